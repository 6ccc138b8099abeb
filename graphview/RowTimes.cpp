// RowTimes.cpp: nominal and measured row times, both ways, and where a data file's come from.
#include "RowTimes.h"

#include "DataFormat.h"
#include "RunRecord.h"

#include <algorithm>
#include <cmath>
#include <sys/stat.h>

// Converts between row numbers and seconds for a data file, from either one nominal interval or a
// list of measured times. A non-empty list takes precedence over the interval in each conversion,
// and an object with neither answers 0 or an empty axis. RowTimesForDataFile picks the source: the
// times file named by TimesFilePath first, then the run record. SecondsAt and RowAt interpolate
// inside the measured list and carry on past its ends with the gaps that EndInterval supplies.
RowTimes RowTimes::Nominal(double secondsPerLine)
{
    RowTimes t;
    if (std::isfinite(secondsPerLine) && secondsPerLine > 0.0)
        t.interval = secondsPerLine;
    return t;
}

RowTimes RowTimes::Measured(std::vector<double> seconds)
{
    RowTimes t;
    t.measured = std::move(seconds);
    return t;
}

// With fewer than two measured times there is no gap to extend by; the 0 makes SecondsAt hold the
// single time and RowAt skip its division.
double RowTimes::EndInterval(bool last) const
{
    const size_t n = measured.size();
    if (n < 2)
        return 0.0;
    return last ? measured[n - 1] - measured[n - 2] : measured[1] - measured[0];
}

double RowTimes::SecondsAt(double row) const
{
    if (!measured.empty()) {
        const double lastRow = static_cast<double>(measured.size() - 1);
        if (!(row > 0.0)) // NaN included
            return measured[0] + (std::isnan(row) ? 0.0 : row * EndInterval(false));
        // Must come before the interpolation, which reads measured[r + 1]. With times 2, 5 and 9,
        // row 3 gives 9 + 1 x 4 = 13 and row 1.5 gives 5 + 0.5 x 4 = 7.
        if (row >= lastRow)
            return measured.back() + (row - lastRow) * EndInterval(true);
        const size_t r = static_cast<size_t>(row);
        return measured[r] + (row - static_cast<double>(r)) * (measured[r + 1] - measured[r]);
    }
    return (row + 1.0) * interval;
}

double RowTimes::RowAt(double seconds) const
{
    if (!measured.empty()) {
        const size_t n = measured.size();
        if (!(seconds > measured[0])) {
            const double step = EndInterval(false);
            return step > 0.0 && !std::isnan(seconds) ? (seconds - measured[0]) / step : 0.0;
        }
        if (seconds >= measured[n - 1]) {
            const double step = EndInterval(true);
            // Times 1, 4, 4 give row 1 for 4 s, and also for anything later, since step is then 0.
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
        // Times at or beyond either end have returned by now, so r is at least 1 and the divisor
        // is above 0. With 2, 5 and 9, 7 s gives 1 + 2 / 4 = 1.5.
        const double before = measured[r - 1];
        return static_cast<double>(r - 1) + (seconds - before) / (measured[r] - before);
    }
    return interval > 0.0 ? seconds / interval - 1.0 : 0.0;
}

TimeAxis RowTimes::Axis(int rows) const
{
    if (!measured.empty()) {
        TimeAxis axis;
        axis.uniform = false;
        axis.seconds.assign(measured.begin(),
                            measured.begin() + std::clamp<long long>(rows, 0, measured.size()));
        const size_t n = axis.seconds.size();
        // The mean gap over the rows taken, not over the whole list. A single row uses its own
        // time, as if it ended one interval after the start.
        axis.interval = n > 1 ? (axis.seconds.back() - axis.seconds.front()) / (n - 1)
                              : (n == 1 ? axis.seconds[0] : 0.0);
        return axis;
    }
    if (interval > 0.0)
        return NominalTimeAxis(rows, interval);
    return TimeAxis();
}

std::string TimesFilePath(const std::string& dataPath)
{
    const size_t slash = dataPath.rfind('/');
    const size_t dot = dataPath.rfind('.');
    // A dot in a folder's name is no extension: a.b/run becomes a.b/run-times.csv.
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (hasExtension ? dataPath.substr(0, dot) : dataPath) + "-times.csv";
}

RowTimes RowTimesForDataFile(const std::string& dataPath, int rows, std::string* source,
                             std::string* problem)
{
    if (problem)
        problem->clear();
    const std::string timesPath = TimesFilePath(dataPath);
    const size_t slash = timesPath.rfind('/');
    const std::string timesName =
        slash == std::string::npos ? timesPath : timesPath.substr(slash + 1);
    struct stat st;
    if (stat(timesPath.c_str(), &st) == 0) {
        TimeAxis axis;
        std::string error;
        if (ReadTimesFile(timesPath, rows, &axis, &error)) {
            if (source)
                *source = "times from " + timesName;
            return RowTimes::Measured(std::move(axis.seconds));
        }
        // Stays set when the run record then supplies the times, so a caller can receive both a
        // source and a problem.
        if (problem)
            *problem = timesPath + ": " + error;
    }
    RunRecord record;
    if (ReadRunRecord(dataPath, &record) == RunRecordStatus::Read &&
        std::isfinite(record.secondsPerLine) && record.secondsPerLine > 0) {
        if (source)
            *source = FormatFixed(record.secondsPerLine, 3) + " s per row from the run record";
        return RowTimes::Nominal(record.secondsPerLine);
    }
    if (source)
        *source = "no times";
    return RowTimes();
}
