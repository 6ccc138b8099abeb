// DataScan.h: what a long data file hides from a reader: a channel stuck on one value, values
// the estimator can never give (0, which a channel that never measured keeps, and anything not
// strictly between 1 and 20000 Hz), and a tail frozen on one value after the signal was lost.
#pragma once

#include "DataPoint.h"

#include <cstdio>
#include <functional>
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

// The scan row by row as a file is read, in memory that does not grow with the file: the
// findings so far are held in memory up to some thousands, and beyond that in temporary files
// (in memory still when none can be made). Add each row, then End; Count then tells how many
// findings there are, and Emit hands them over in the order ScanRows gives them.
class RowScan
{
public:
    RowScan(int channels, const ScanLimits& limits);
    ~RowScan();
    RowScan(const RowScan&) = delete;
    RowScan& operator=(const RowScan&) = delete;

    // The next row's values, one per channel (Hz, as loaded).
    void Add(const float* y);
    // No row follows: closes the runs and ranges that reach the last row.
    void End();
    long long Count() const;
    // Hands every finding to take, in order, until take returns false; false then, and when a
    // temporary file could not be read back.
    bool Emit(const std::function<bool(const Finding&)>& take);

    // The findings held in memory before they go to temporary files.
    static constexpr size_t heldFindings = 1 << 16;

private:
    // The findings of one channel's runs, or of its ranges: each in order of its first row.
    struct Sequence {
        std::vector<Finding> held;
        FILE* spilled = nullptr; // those written out before the held ones
        long long spilledCount = 0;
    };
    struct Channel {
        int runFirst = 0;
        float runValue = 0.0f;
        bool rangeOpen = false;
        Finding::Kind rangeKind = Finding::Zero;
        int rangeFirst = 0;
        float rangeValue = 0.0f;
    };

    void Keep(int sequence, const Finding& finding);
    void Spill();

    int channels;
    ScanLimits limits;
    int rows = 0; // rows added so far
    Channel state[2];
    Sequence sequences[4]; // channel 0's runs and ranges, then channel 1's
    size_t heldCount = 0;
    bool spillFailed = false;
};

// Scans rowCount rows of `channels` points (y in Hz). Findings come in order of their first
// row, then channel, then kind. Runs compare the values as loaded (single precision). The run
// that reaches the last row is reported as a frozen tail (when long enough) and never also as
// a stuck run.
std::vector<Finding> ScanRows(const DataPoint* const* rows, int rowCount, int channels,
                              const ScanLimits& limits);

// One line, with its line end: "<file>: channel <c>, rows <first>-<last>: <what>", c counting
// from 1 as the windows name the channels (finding.channel from 0), where what
// is "run of <n> identical values (<v> Hz)", "0 Hz", "outside 1-20000 Hz" or
// "frozen tail of <n> identical values (<v> Hz)"; values printed with "%f".
std::string FormatFinding(const std::string& file, const Finding& finding);
