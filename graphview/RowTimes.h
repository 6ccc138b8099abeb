// RowTimes.h: when each row of a data file was written, in seconds after its collection
// started, for a graph's time axis and its read-out: from the run record's nominal line interval
// (row r at (r + 1) x the interval, as the tool's peak tables and plots count it) or from a
// logger's times file beside the data. No toolkit; any thread.
#pragma once

#include "TimeAxis.h"

#include <string>
#include <vector>

class RowTimes
{
public:
    RowTimes() = default; // not known

    // Row r at (r + 1) x secondsPerLine; not known unless secondsPerLine is finite and above 0.
    static RowTimes Nominal(double secondsPerLine);
    // Row r at seconds[r] (non-decreasing, as a times file gives them); not known when empty.
    static RowTimes Measured(std::vector<double> seconds);

    bool Known() const { return interval > 0.0 || !measured.empty(); }
    bool Uniform() const { return measured.empty(); }
    // Seconds at a row, fractional rows in between two rows' times. Before the first and after
    // the last measured row the times go on at the nearest interval. 0 when not known.
    double SecondsAt(double row) const;
    // The (fractional) row at a time: the inverse of SecondsAt where the times rise; where
    // several rows share one time, the first of them.
    double RowAt(double seconds) const;
    // The times of rows 0 .. rows - 1 as the tool's peak tables and exports take them; not
    // known (no seconds) when these are not.
    TimeAxis Axis(int rows) const;

private:
    double interval = 0.0;        // s per row, nominal; 0 with measured times
    std::vector<double> measured; // s per row
    double EndInterval(bool last) const;
};

// How the rows of the data file at dataPath (of `rows` rows) are timed: a times file beside it
// (NAME-times.csv for NAME.dat, as a logger writes one) whose times cover every row, else the
// nominal interval of its run record, else not known. *source (optional) says which, in words
// ("times from run-times.csv", "0.250 s per row from the run record"); *problem (optional) says
// why a times file beside the data was not used, empty if there is none.
RowTimes RowTimesForDataFile(const std::string& dataPath, int rows, std::string* source = nullptr,
                             std::string* problem = nullptr);
// NAME-times.csv beside NAME.dat (or NAME-times.csv beside NAME for a name without extension).
std::string TimesFilePath(const std::string& dataPath);
