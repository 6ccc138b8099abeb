// FuzzSupport.h: what the fuzz targets share: the input as a stream in memory, a stream that
// captures what the code under test prints, quiet diagnostics, and a check that turns a broken
// promise into a finding.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

// The input as a read-only stream in memory, for the readers that take an open stream; the
// caller's reader closes it. It reads and seeks as a file of those bytes would. A stdio stream
// allocates its buffer on first read, which under the sanitizers (fill, quarantine, fresh
// pages) cost more than the parsing of a small input; so each stream gets its cookie and
// buffer from a small pool instead, handed back when the stream closes.
namespace fuzz_memory
{

struct Stream {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;
    bool open = false;
    char buffer[4096];
};

// More streams than any target keeps open at once (the most is two).
inline Stream pool[4];

inline ssize_t Read(void* cookie, char* to, size_t wanted)
{
    Stream& s = *static_cast<Stream*>(cookie);
    const size_t left = s.size - s.position;
    const size_t n = wanted < left ? wanted : left;
    if (n > 0)
        std::memcpy(to, s.data + s.position, n);
    s.position += n;
    return static_cast<ssize_t>(n);
}

inline int Seek(void* cookie, off64_t* offset, int whence)
{
    Stream& s = *static_cast<Stream*>(cookie);
    const off64_t base = whence == SEEK_SET   ? 0
                         : whence == SEEK_CUR ? static_cast<off64_t>(s.position)
                                              : static_cast<off64_t>(s.size);
    const off64_t to = base + *offset;
    if (to < 0)
        return -1;
    s.position = static_cast<size_t>(to) < s.size ? static_cast<size_t>(to) : s.size;
    *offset = to;
    return 0;
}

inline int Close(void* cookie)
{
    static_cast<Stream*>(cookie)->open = false;
    return 0;
}

} // namespace fuzz_memory

inline FILE* OpenMemory(const uint8_t* data, size_t size)
{
    for (fuzz_memory::Stream& s : fuzz_memory::pool) {
        if (s.open)
            continue;
        const cookie_io_functions_t io = {fuzz_memory::Read, nullptr, fuzz_memory::Seek,
                                          fuzz_memory::Close};
        FILE* stream = fopencookie(&s, "r", io);
        if (!stream || std::setvbuf(stream, s.buffer, _IOFBF, sizeof s.buffer) != 0) {
            std::perror("fopencookie");
            std::abort();
        }
        s.data = data;
        s.size = size;
        s.position = 0;
        s.open = true;
        return stream;
    }
    dprintf(2, "fuzz support: more memory streams open at once than the pool holds\n");
    std::abort();
}

// A stream whose writes are appended to into, for capturing what the code under test prints;
// unbuffered, so that it needs no buffer of its own and into holds every byte at once.
inline FILE* OpenCapture(std::string& into)
{
    const cookie_io_functions_t io = {nullptr,
                                      [](void* cookie, const char* bytes, size_t n) -> ssize_t {
                                          static_cast<std::string*>(cookie)->append(bytes, n);
                                          return static_cast<ssize_t>(n);
                                      },
                                      nullptr, nullptr};
    FILE* stream = fopencookie(&into, "w", io);
    if (!stream || std::setvbuf(stream, nullptr, _IONBF, 0) != 0) {
        std::perror("fopencookie");
        std::abort();
    }
    return stream;
}

// The code under test writes its diagnostics through the stdio stream stderr; pointing that
// stream at /dev/null keeps runs fast. The sanitizers write to descriptor 2 directly and
// libFuzzer keeps the stream it captured at start-up, so their reports still reach the log.
inline void SilenceDiagnostics()
{
    static FILE* const sink = std::fopen("/dev/null", "w");
    if (sink)
        stderr = sink;
}

// A violated expectation is a finding: say which, on the original descriptor, and abort so
// that libFuzzer saves the input.
[[noreturn]] inline void FuzzFailure(const char* what, const char* file, int line)
{
    dprintf(2, "%s:%d: fuzz expectation failed: %s\n", file, line, what);
    std::abort();
}

#define FUZZ_REQUIRE(condition)                                                                    \
    do {                                                                                           \
        if (!(condition))                                                                          \
            FuzzFailure(#condition, __FILE__, __LINE__);                                           \
    } while (0)
