// TimeAxis.cpp: nominal and measured row times, and a peak's place among them.
#include "TimeAxis.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

TimeAxis NominalTimeAxis(int rows, double secondsPerLine)
{
    TimeAxis axis;
    axis.seconds.resize(rows > 0 ? rows : 0);
    for (int r = 0; r < rows; ++r)
        axis.seconds[r] = (r + 1.0) * secondsPerLine;
    axis.uniform = true;
    axis.interval = secondsPerLine;
    return axis;
}

namespace
{

// The latest time a times file may give, in ms: some thirty thousand years, far past any run,
// and small enough that every time and difference of times stays an ordinary number.
const double maxElapsedMs = 1e15;

} // namespace

bool ReadTimesFile(const std::string& path, int rows, TimeAxis* axis, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = std::strerror(errno);
        return false;
    }
    std::string line;
    // A log that measured levels adds their columns after these three.
    const std::string columns = "index,utc,elapsed_ms";
    if (!std::getline(in, line) || (line != columns && line != columns + "\r" &&
                                    line.compare(0, columns.size() + 1, columns + ",") != 0)) {
        *error = "not a times file (its first line is not index,utc,elapsed_ms)";
        return false;
    }
    TimeAxis read;
    read.uniform = false;
    long lineNumber = 1;
    while (static_cast<int>(read.seconds.size()) < rows && std::getline(in, line)) {
        ++lineNumber;
        const size_t first = line.find(',');
        const size_t second = first == std::string::npos ? first : line.find(',', first + 1);
        char* end = nullptr;
        const long index = second == std::string::npos ? -1 : std::strtol(line.c_str(), &end, 10);
        const char* ms = second == std::string::npos ? "" : line.c_str() + second + 1;
        errno = 0;
        char* msEnd = nullptr;
        const double elapsed = std::strtod(ms, &msEnd);
        const bool whole = msEnd != ms && (*msEnd == '\0' || *msEnd == '\r' || *msEnd == ',');
        const double seconds = elapsed / 1000.0;
        const bool indexWhole = end && end != line.c_str() && *end == ',';
        if (!indexWhole || index != static_cast<long>(read.seconds.size()) || !whole ||
            errno != 0 || !std::isfinite(elapsed) || elapsed < 0.0 || elapsed > maxElapsedMs ||
            (!read.seconds.empty() && seconds < read.seconds.back())) {
            *error = "line " + std::to_string(lineNumber) + " is not the next line's time";
            return false;
        }
        read.seconds.push_back(seconds);
    }
    // Times for more lines than the data file has belong to another run (or this one's file
    // lost lines): using the first of them would put every peak at a time of that other run.
    long long extra = 0;
    while (std::getline(in, line))
        if (!line.empty() && line != "\r")
            ++extra;
    if (static_cast<int>(read.seconds.size()) < rows || extra > 0) {
        *error = "has times for " + std::to_string(read.seconds.size() + extra) +
                 " lines, the data file " + std::to_string(rows);
        return false;
    }
    read.interval = rows > 1 ? (read.seconds.back() - read.seconds.front()) / (rows - 1)
                             : (rows == 1 ? read.seconds[0] : 0.0);
    *axis = read;
    return true;
}

PeakTimes TimesOfPeak(const TimeAxis& axis, int selectionStart, int start, int apex, int end,
                      double halfWidthRows)
{
    const auto at = [&](int row) { return axis.seconds[selectionStart + row]; };
    PeakTimes t;
    t.start = at(start);
    t.apex = at(apex);
    t.end = at(end);
    t.width = end > start ? halfWidthRows * (t.end - t.start) / (end - start) : 0.0;
    return t;
}
