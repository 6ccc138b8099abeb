// FastFloatSum.h: the reference the reading of data files is measured against: every number
// of a file parsed with fast_float (the correctly rounding parser the program reads them with)
// and summed, the file read in 64 KiB blocks, nothing kept. What a program that only had to
// parse the numbers would pay.
#pragma once

#include <fast_float/fast_float.h>

#include <algorithm>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

// The sum of the file's numbers (a run of digits, points and a minus read as far as fast_float
// takes it); *numbers counts them. 0 numbers for a file that does not open.
inline double FastFloatSum(const std::string& path, long* numbers)
{
    const int fd = open(path.c_str(), O_RDONLY);
    std::vector<char> buffer(1 << 16);
    size_t held = 0;
    double sum = 0.0;
    *numbers = 0;
    for (bool end = false; !end && fd >= 0;) {
        const ssize_t got = read(fd, buffer.data() + held, buffer.size() - held);
        end = got <= 0;
        held += got > 0 ? static_cast<size_t>(got) : 0;
        const char* p = buffer.data();
        const char* const last = p + held;
        // A number may run across the block's end: only whole lines are parsed before it.
        const char* stop = last;
        if (!end)
            while (stop > p && stop[-1] != '\n')
                --stop;
        while (p < stop) {
            if (!((*p >= '0' && *p <= '9') || *p == '.' || *p == '-')) {
                ++p;
                continue;
            }
            double value;
            const auto r = fast_float::from_chars(p, stop, value);
            if (r.ec != std::errc()) {
                ++p;
                continue;
            }
            sum += value;
            ++*numbers;
            p = r.ptr;
        }
        held = static_cast<size_t>(last - stop);
        std::copy(stop, last, buffer.data());
    }
    if (fd >= 0)
        close(fd);
    return sum;
}
