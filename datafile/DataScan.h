// DataScan.h: what a long data file hides from a reader: a channel stuck on one value, values
// the estimator can never give (0, which a channel that never measured keeps, and anything not
// strictly between 1 and 20000 Hz), and a tail frozen on one value after the signal was lost.
#pragma once

#include "DataPoint.h"

#include <string>
#include <vector>

struct ScanLimits {
    int maxRun = 10; // a run of more identical values than this is reported (>= 1)
    int tailRun = 3; // a last run of at least this many identical values is a frozen tail (>= 2)
};

struct Finding {
    enum Kind { StuckRun, Zero, OutOfRange, FrozenTail };
    Kind kind = StuckRun;
    int channel = 0; // 0 or 1, as the report numbers channels
    int first = 0;   // first row, counted from 0 as the report and --start count them
    int last = 0;    // last row, inclusive
    float value = 0; // Hz, the repeated value (runs and tails)
};

// Scans rowCount rows of `channels` points (y in Hz). Findings come in order of their first
// row, then channel, then kind. Runs compare the values as loaded (single precision). The run
// that reaches the last row is reported as a frozen tail (when long enough) and never also as
// a stuck run.
std::vector<Finding> ScanRows(const DataPoint* const* rows, int rowCount, int channels,
                              const ScanLimits& limits);

// One line, with its line end: "<file>: channel <c>, rows <first>-<last>: <what>", where what
// is "run of <n> identical values (<v> Hz)", "0 Hz", "outside 1-20000 Hz" or
// "frozen tail of <n> identical values (<v> Hz)"; values printed with "%f".
std::string FormatFinding(const std::string& file, const Finding& finding);
