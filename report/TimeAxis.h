// TimeAxis.h: when each row of a data file was written, in seconds after its collection
// started, from the run record's nominal line interval or from the logger's times file; and
// where a peak lies on that axis. No toolkit; any thread.
#pragma once

#include <string>
#include <vector>

struct TimeAxis {
    // Seconds after the start for each row of the file; empty when they are not known.
    std::vector<double> seconds;
    bool uniform = true;      // rows evenly spaced (a nominal interval) rather than measured
    double interval = 0.0;    // s between rows: the nominal one, or the mean of the measured ones
    std::string injectionUtc; // ISO 8601 start of the run when known
    bool Known() const { return !seconds.empty(); }
};

// Row r is written when its line is complete: secondsPerLine after the previous one, the first
// one secondsPerLine after the start, so row r is at (r + 1) x secondsPerLine.
TimeAxis NominalTimeAxis(int rows, double secondsPerLine);

// The logger's times file ("index,utc,elapsed_ms" then one line per data line) for a file of
// rows rows: false with a reason when it cannot be read, is not such a file, does not give a
// time (0 to 1e15 ms) for every row in order, or gives times for more lines than rows.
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
