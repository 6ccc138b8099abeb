// TimeAxis.h: when each row of a data file was written, in seconds after its collection started,
// the one type every part that shows or writes times takes (the graphs' axes and read-outs, the
// peak tables, the plot, the interchange file, the amounts): from the run record's nominal line
// interval or from the logger's times file; and where a peak lies on it. No toolkit; any thread.
#pragma once

#include <string>
#include <vector>

class TimeAxis
{
public:
    TimeAxis() = default; // not known

    // Row r is written when its line is complete: secondsPerLine after the previous one, the
    // first one secondsPerLine after the start, so row r is at (r + 1) x secondsPerLine. Not
    // known unless secondsPerLine is finite and above 0. Holds no time per row, so that the
    // axis of ten million rows costs nothing.
    static TimeAxis Nominal(double secondsPerLine);
    // Row r at seconds[r] (non-decreasing, as a times file gives them); not known when empty.
    static TimeAxis Measured(std::vector<double> seconds);

    bool Known() const { return interval > 0.0 || !measured.empty(); }
    // Rows evenly spaced (a nominal interval) rather than measured.
    bool Uniform() const { return measured.empty(); }
    // Seconds between rows: the nominal one, or the mean of the measured ones (the only time of
    // a file of one row). 0 when not known.
    double Interval() const { return interval; }
    // Seconds of row (0 up to the rows timed; for a nominal axis any row from 0).
    double At(int row) const
    {
        return measured.empty() ? (row + 1.0) * interval : measured[static_cast<size_t>(row)];
    }
    // Seconds at a row, fractional rows in between two rows' times. Before the first and after
    // the last measured row the times go on at the nearest interval. 0 when not known; NaN for
    // a row that is not a number.
    double SecondsAt(double row) const;
    // The (fractional) row at a time: the inverse of SecondsAt where the times rise; where
    // several rows share one time, the first of them.
    double RowAt(double seconds) const;
    // The seconds of rows first .. first + count - 1, as the plot takes them.
    std::vector<double> Span(int first, int count) const;

    std::string injectionUtc; // ISO 8601 start of the run when known

private:
    double interval = 0.0;        // s per row: nominal, or the mean of the measured
    std::vector<double> measured; // s per row; empty for a nominal axis
    double EndInterval(bool last) const;
};

// The logger's times file ("index,utc,elapsed_ms" then one line per data line) for a file of
// rows rows: false with a reason when it cannot be read, is a folder, FIFO or device, is larger
// than (rows + 1) KiB, is not such a file, does not give a time (0 to 1e15 ms) for every row in
// order, or gives times for more lines than rows.
bool ReadTimesFile(const std::string& path, int rows, TimeAxis* axis, std::string* error);

struct PeakTimes {
    double start = 0.0; // s
    double apex = 0.0;
    double end = 0.0;
    double width = 0.0; // s at half height
};
// Rows are the selection's (selectionStart is their table row 0); halfWidthRows the peak's
// width at half height in rows, taken at the peak's mean row spacing on the axis.
PeakTimes TimesOfPeak(const TimeAxis& axis, int selectionStart, int start, int apex, int end,
                      double halfWidthRows);
