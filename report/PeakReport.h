// PeakReport.h: the analysis behind a report, free of any toolkit so that the report window and
// command-line tools share it: the selected rows clipped to the baseline, the peaks of each
// channel, their trapezoidal areas and the report text.
#pragma once

#include "DataPoint.h"

#include <cstddef>
#include <string>

// One detected peak of one channel; the list of a channel runs in ascending start.
struct PeakRecord {
    int start = 0;  // first row (index into the processed rows)
    int end = 0;    // last row, always greater than start
    float area = 0; // Hz x rows above the baseline
    PeakRecord* next = nullptr;
};

// The lowest and highest y value shown when the processed traces are scaled to fit.
struct GraphView {
    int y0 = 0;     // Hz at the bottom edge
    int height = 0; // Hz from bottom to top edge
};

// One peak's share of its channel's total area, as the report states it.
struct PeakShare {
    bool known = true;    // false when the channel's total is not finite (the sum overflowed)
    float percent = 0.0f; // area / total * 100; 0 when the total is 0 (every area is 0 then)
};
PeakShare ShareOfTotal(float area, float total);

class PeakReport
{
public:
    // Copies rows startX .. startX + graphWidth - 1 of table (borrowed, read only here), each
    // value raised to at least baseline (Hz); channel2Offset (Hz) is added to the second channel
    // first. channels is 1 or 2. A selection of no rows is allowed and has no peaks. When memory
    // for the copy runs out the report holds no rows and IsComplete() is false.
    PeakReport(const DataPoint* const* table, int channels, int startX, int graphWidth,
               float baseline, int threshold, float channel2Offset);
    ~PeakReport();
    PeakReport(const PeakReport&) = delete;
    PeakReport& operator=(const PeakReport&) = delete;

    // Finds the peaks of every channel (replacing any earlier result) and returns the report
    // text; it ends without a line end. A peak that finds no memory for its record is left
    // out, and IsComplete() turns false.
    std::string BuildPeakReport();

    // False when memory ran out for the copy or a peak record: the report is not the whole one.
    bool IsComplete() const { return complete; }

    // The processed value of row i (0 .. rowCount - 1) and channel c, Hz.
    float Value(int i, int c) const { return values[static_cast<size_t>(i) * channels + c]; }

    // Checks a closed region (rows start .. end) against the threshold and records it.
    void AddPeak(int start, int end, int channel);
    // Area above the baseline over rows start .. end by the trapezoidal rule, one row per step.
    float IntegrateArea(int start, int end, int channel) const;

    // The processed rows in the raw data file's layout: index within the selection, then one
    // "%f" value per channel, tab-separated, each line ended by "\n". Always uses ".".
    std::string ProcessedDataText() const { return ProcessedDataText(0, rowCount); }
    // The lines of at most count rows from row first on.
    std::string ProcessedDataText(int first, int count) const;

    // The view that shows every processed value with 5 % of their range above and below.
    GraphView FitView() const;

    int rowCount = 0;
    int channels = 0;
    float baseline = 0.0f;            // Hz
    int threshold = 0;                // Hz above the baseline
    PeakRecord** peakLists = nullptr; // head per channel, null when none; owned
    float* totalAreas = nullptr;      // per channel; owned
    std::string text;                 // the report text, once a session has built it

private:
    float* values = nullptr; // the processed values, row by row, channels a row; owned
    bool complete = true;
    // The last record of each channel's list, so that a long selection with many peaks is
    // not walked again for every peak appended.
    PeakRecord** peakTails = nullptr;
    // The records live in blocks of 16, 32, 64 ... records rather than one allocation each: a
    // long selection finds thousands of peaks, and each allocation costs more than the record.
    // Block k holds 16 << k records; MaxBlocks of them hold more peaks than an int counts.
    static const int MaxBlocks = 28;
    PeakRecord* recordBlocks[MaxBlocks] = {};
    int blocksUsed = 0;       // blocks allocated
    size_t recordsInLast = 0; // records taken from the last of them

    PeakRecord* NewRecord();
    void DetectPeaks(int channel);
    void FreePeaks();
};
