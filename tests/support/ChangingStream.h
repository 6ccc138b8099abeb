// ChangingStream.h: a read-only stream whose contents change when it is rewound, as a file
// does that another program cuts short or extends between two passes over it.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/types.h>

namespace changing_stream_detail
{

struct State {
    std::string first;  // until the first rewind
    std::string second; // from then on
    bool rewound = false;
    size_t position = 0;
    const std::string& Text() const { return rewound ? second : first; }
};

inline ssize_t Read(void* cookie, char* buffer, size_t size)
{
    State& s = *static_cast<State*>(cookie);
    const std::string& text = s.Text();
    const size_t n = s.position < text.size() ? std::min(size, text.size() - s.position) : 0;
    std::memcpy(buffer, text.data() + s.position, n);
    s.position += n;
    return static_cast<ssize_t>(n);
}

inline int Seek(void* cookie, off64_t* offset, int whence)
{
    State& s = *static_cast<State*>(cookie);
    if (whence != SEEK_SET || *offset != 0)
        return -1; // readers of data files only ever go back to the start
    s.rewound = true;
    s.position = 0;
    return 0;
}

inline int Close(void* cookie)
{
    delete static_cast<State*>(cookie);
    return 0;
}

} // namespace changing_stream_detail

// A stream that reads first, and after being rewound reads second; fclose frees it.
inline FILE* OpenChangingStream(const std::string& first, const std::string& second)
{
    using namespace changing_stream_detail;
    cookie_io_functions_t functions{};
    functions.read = Read;
    functions.seek = Seek;
    functions.close = Close;
    return fopencookie(new State{first, second}, "r", functions);
}
