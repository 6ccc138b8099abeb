// DataScan.cpp: runs, impossible values and frozen tails, channel by channel.
#include "DataScan.h"

#include "DataFormat.h"
#include "EstimatorKind.h" // the readings' bounds

#include <algorithm>

namespace
{

// The estimators only report frequencies strictly inside these bounds.
bool Measurable(float value) { return value > LowestReading && value < HighestReading; }

// Appends one channel's findings in two independent passes, so the same rows can be reported
// twice: five rows of 0 Hz that end the file give both a Zero and a FrozenTail under the default
// limits.
void ScanChannel(const DataPoint* const* rows, int rowCount, int c, const ScanLimits& limits,
                 std::vector<Finding>& out)
{
    // Runs of identical values.
    for (int first = 0; first < rowCount;) {
        const float value = rows[first][c].y;
        int last = first;
        while (last + 1 < rowCount && rows[last + 1][c].y == value)
            ++last;
        const int length = last - first + 1;
        // The run that touches the last row is judged by tailRun alone. With the defaults, 10
        // equal values in mid-file pass and 11 are reported, while 3 are enough at the end.
        const bool tail = last == rowCount - 1;
        if (tail && length >= limits.tailRun)
            out.push_back({Finding::FrozenTail, c, first, last, value});
        else if (!tail && length > limits.maxRun)
            out.push_back({Finding::StuckRun, c, first, last, value});
        first = last + 1;
    }
    // Ranges of consecutive rows that no measurement can have produced.
    for (int first = 0; first < rowCount;) {
        const float value = rows[first][c].y;
        if (Measurable(value)) {
            ++first;
            continue;
        }
        // A range holds one kind only: the values 0, 0, 25000 give Zero for the first two rows and
        // OutOfRange for the third. The value kept is the range's first; the others may differ,
        // and FormatFinding prints none for these kinds.
        const Finding::Kind kind = value == 0.0f ? Finding::Zero : Finding::OutOfRange;
        int last = first;
        while (last + 1 < rowCount) {
            const float next = rows[last + 1][c].y;
            if (Measurable(next) || (next == 0.0f) != (kind == Finding::Zero))
                break;
            ++last;
        }
        out.push_back({kind, c, first, last, value});
        first = last + 1;
    }
}

} // namespace

std::vector<Finding> ScanRows(const DataPoint* const* rows, int rowCount, int channels,
                              const ScanLimits& limits)
{
    std::vector<Finding> findings;
    for (int c = 0; c < channels; ++c)
        ScanChannel(rows, rowCount, c, limits, findings);
    // The channels were scanned one after the other, so their findings must be merged into row
    // order. Kinds that start on the same row of a channel follow the enum's order, which puts
    // Zero before FrozenTail.
    std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
        if (a.first != b.first)
            return a.first < b.first;
        if (a.channel != b.channel)
            return a.channel < b.channel;
        return a.kind < b.kind;
    });
    return findings;
}

std::string FormatFinding(const std::string& file, const Finding& f)
{
    // Both ends are inclusive: rows 4-14 are 11 values.
    const int length = f.last - f.first + 1;
    std::string line = file + ": channel " + std::to_string(f.channel) + ", rows " +
                       std::to_string(f.first) + "-" + std::to_string(f.last) + ": ";
    switch (f.kind) {
    case Finding::StuckRun:
        line += "run of " + std::to_string(length) + " identical values (" +
                FormatFixed(f.value, 6) + " Hz)";
        break;
    case Finding::Zero:
        line += "0 Hz";
        break;
    case Finding::OutOfRange:
        line += "outside " + ReadingRangeText();
        break;
    case Finding::FrozenTail:
        line += "frozen tail of " + std::to_string(length) + " identical values (" +
                FormatFixed(f.value, 6) + " Hz)";
        break;
    }
    return line + "\n";
}
