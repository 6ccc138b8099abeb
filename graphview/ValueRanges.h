// ValueRanges.h: the lowest and highest value of any run of rows of a loaded table, in time that
// grows with the run's length divided by a block of rows, so that a graph's vertical span can
// follow a view of millions of rows at every step of the user's. No toolkit; any thread once
// built.
#pragma once

#include "DataPoint.h"
#include "PeakReport.h" // GraphView

#include <vector>

class ValueRanges
{
public:
    // Rows summarised together; a query reads at most two partial blocks row by row.
    static constexpr int BlockRows = 256;

    // table: rows rows of channels (1 or 2) points, borrowed for the object's life and unchanged.
    ValueRanges(const DataPoint* const* table, int rows, int channels);

    struct Range {
        double low = 0.0;
        double high = 0.0;
        bool any = false; // false: the rows hold no value that is not NaN
    };
    // Over rows first .. last (clamped to the table) of channel c, NaN left out.
    Range Of(int c, int first, int last) const;
    // Over rows first .. last (within the table) of channel c, every value taken as stored:
    // whether any is NaN, and if none is, the lowest and highest in low and high. This is what
    // a graph's column of those rows draws, found from the summaries of the whole blocks among
    // them.
    bool HasNaN(int c, int first, int last, float& low, float& high) const;

    // The view over rows start .. start + width - 1 as the graph draws them (channel 2 with
    // offset added as a report adds it, ReportedValue), with 5 % of their span as margin below and
    // above, in whole Hz truncated toward zero: the starting view's rule over a part of the file.
    // A run that holds no value gets the view 0 .. 1 Hz.
    GraphView ViewOf(int start, int width, float offset) const;

private:
    const DataPoint* const* table = nullptr;
    int rows = 0;
    int channels = 0;
    std::vector<float> lows[2];         // per block
    std::vector<float> highs[2];        // per block; NaN for a block of NaN only
    std::vector<unsigned char> nans[2]; // per block: 1 if it holds a NaN
    void Scan(int c, int first, int last, Range& range) const;
};

// Takes rows first .. last of channel c of table into low and high (which start as the caller
// sets them), row by row as a graph's column scan does; true if one of them is NaN (low and high
// are then of no use).
bool ScanRows(const DataPoint* const* table, int c, int first, int last, float& low, float& high);

// span zoomed by factor (below 1 in, above 1 out) around anchorHz, which stays at its height on
// the graph: in whole Hz, at least 1 Hz high, each zoom changing the height by at least 1 Hz
// while it can; within +-ViewLimitHz.
GraphView ZoomSpan(GraphView span, double anchorHz, double factor);
