// TimeAxis.cpp: nominal and measured row times both ways, and a peak's place among them.
#include "TimeAxis.h"

#include "Plural.h"
#include "SmallFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <utility>

TimeAxis TimeAxis::Nominal(double secondsPerLine)
{
    TimeAxis t;
    if (std::isfinite(secondsPerLine) && secondsPerLine > 0.0)
        t.interval = secondsPerLine;
    return t;
}

TimeAxis TimeAxis::Measured(std::vector<double> seconds)
{
    TimeAxis t;
    t.measured = std::move(seconds);
    const size_t n = t.measured.size();
    t.interval = n > 1 ? (t.measured.back() - t.measured.front()) / static_cast<double>(n - 1)
                       : (n == 1 ? t.measured[0] : 0.0);
    return t;
}

double TimeAxis::EndInterval(bool last) const
{
    const size_t n = measured.size();
    if (n < 2)
        return 0.0;
    return last ? measured[n - 1] - measured[n - 2] : measured[1] - measured[0];
}

double TimeAxis::SecondsAt(double row) const
{
    if (!measured.empty()) {
        const double lastRow = static_cast<double>(measured.size() - 1);
        // A row that is not a number has no time, as on a nominal axis: a crossing not found
        // must not read as one at the first row's time.
        if (std::isnan(row))
            return row;
        if (row <= 0.0)
            return measured[0] + row * EndInterval(false);
        if (row >= lastRow)
            return measured.back() + (row - lastRow) * EndInterval(true);
        const size_t r = static_cast<size_t>(row);
        return measured[r] + (row - static_cast<double>(r)) * (measured[r + 1] - measured[r]);
    }
    return (row + 1.0) * interval;
}

double TimeAxis::RowAt(double seconds) const
{
    if (!measured.empty()) {
        const size_t n = measured.size();
        if (!(seconds > measured[0])) {
            const double step = EndInterval(false);
            return step > 0.0 && !std::isnan(seconds) ? (seconds - measured[0]) / step : 0.0;
        }
        if (seconds >= measured[n - 1]) {
            const double step = EndInterval(true);
            const size_t first =
                std::lower_bound(measured.begin(), measured.end(), measured[n - 1]) -
                measured.begin();
            if (seconds == measured[n - 1] || !(step > 0.0))
                return static_cast<double>(first);
            return static_cast<double>(n - 1) + (seconds - measured[n - 1]) / step;
        }
        // The first row at or after seconds; the row before it lies before seconds.
        const size_t r =
            std::lower_bound(measured.begin(), measured.end(), seconds) - measured.begin();
        if (measured[r] == seconds)
            return static_cast<double>(r);
        const double before = measured[r - 1];
        return static_cast<double>(r - 1) + (seconds - before) / (measured[r] - before);
    }
    return interval > 0.0 ? seconds / interval - 1.0 : 0.0;
}

std::vector<double> TimeAxis::Span(int first, int count) const
{
    std::vector<double> seconds(count > 0 ? static_cast<size_t>(count) : 0);
    for (int i = 0; i < count; ++i)
        seconds[static_cast<size_t>(i)] = At(first + i);
    return seconds;
}

namespace
{

// The latest time a times file may give, in ms: some thirty thousand years, far past any run,
// and small enough that every time and difference of times stays an ordinary number.
const double maxElapsedMs = 1e15;
// The most a line of a times file, with its header, may take on average.
const size_t maxTimesLineBytes = 1024;

} // namespace

bool ReadTimesFile(const std::string& path, int rows, TimeAxis* axis, std::string* error)
{
    // A log's line of times, levels included, is some hundred bytes: a file far larger than its
    // rows' lines could be, or a device or FIFO (which would never end, or wait for a writer),
    // is no times file of this data file, and is not read.
    const std::string what = "a times file of " + Plural(rows, "line");
    SmallFileRules rules;
    rules.what = what.c_str();
    rules.maxBytes = (static_cast<size_t>(rows > 0 ? rows : 0) + 1) * maxTimesLineBytes;
    if (!CheckSmallFile(path, rules, error))
        return false;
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
    std::vector<double> read;
    long lineNumber = 1;
    while (static_cast<int>(read.size()) < rows && std::getline(in, line)) {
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
        if (!indexWhole || index != static_cast<long>(read.size()) || !whole || errno != 0 ||
            !std::isfinite(elapsed) || elapsed < 0.0 || elapsed > maxElapsedMs ||
            (!read.empty() && seconds < read.back())) {
            *error = "line " + std::to_string(lineNumber) + " is not the next line's time";
            return false;
        }
        read.push_back(seconds);
    }
    // Times for more lines than the data file has belong to another run (or this one's file
    // lost lines): using the first of them would put every peak at a time of that other run.
    long long extra = 0;
    while (std::getline(in, line))
        if (!line.empty() && line != "\r")
            ++extra;
    if (static_cast<int>(read.size()) < rows || extra > 0) {
        *error = "has times for " + std::to_string(read.size() + extra) + " lines, the data file " +
                 std::to_string(rows);
        return false;
    }
    *axis = TimeAxis::Measured(std::move(read));
    return true;
}

PeakTimes TimesOfPeak(const TimeAxis& axis, int selectionStart, int start, int apex, int end,
                      double halfWidthRows)
{
    const auto at = [&](int row) { return axis.At(selectionStart + row); };
    PeakTimes t;
    t.start = at(start);
    t.apex = at(apex);
    t.end = at(end);
    t.width = end > start ? halfWidthRows * (t.end - t.start) / (end - start) : 0.0;
    return t;
}
