// ValueRanges.cpp: block summaries of a table's values and the view of a run of rows.
#include "ValueRanges.h"

#include "PeakReport.h" // ReportedValue
#include "ViewMargin.h"

#include <algorithm>
#include <cmath>

namespace
{

// The first pair replaces the default 0 .. 0, which would otherwise pull 0 into a range such as 50
// .. 60. Callers pass values that are not NaN, with low no higher than high.
void Include(ValueRanges::Range& range, double low, double high)
{
    if (!range.any) {
        range.low = low;
        range.high = high;
        range.any = true;
        return;
    }
    range.low = std::min(range.low, low);
    range.high = std::max(range.high, high);
}

} // namespace

// Reads every value once and keeps a low, a high and a NaN flag per block for Of and HasNaN.
// Channels beyond two are ignored, as the arrays hold two.
ValueRanges::ValueRanges(const DataPoint* const* table, int rows, int channels)
    : table(table), rows(std::max(rows, 0)), channels(std::clamp(channels, 0, 2))
{
    if (this->rows == 0)
        this->channels = 0;
    // Rounded up, so a short last block gets a summary too: 257 rows make 2 blocks, the second
    // holding row 256 alone.
    const int blocks = (this->rows + BlockRows - 1) / BlockRows;
    for (int c = 0; c < this->channels; ++c) {
        lows[c].assign(blocks, NAN);
        highs[c].assign(blocks, NAN);
        nans[c].assign(blocks, 0);
        for (int b = 0; b < blocks; ++b) {
            const int end = std::min(this->rows, (b + 1) * BlockRows);
            float low = NAN, high = NAN;
            for (int r = b * BlockRows; r < end; ++r) {
                const float v = table[r][c].y;
                if (std::isnan(v)) {
                    // The flag is for HasNaN; the block's other values still count towards its low
                    // and high, which Of needs.
                    nans[c][b] = 1;
                    continue;
                }
                // A comparison with NaN is false, so the isnan test is what lets the first value
                // in.
                if (std::isnan(low) || v < low)
                    low = v;
                if (std::isnan(high) || v > high)
                    high = v;
            }
            lows[c][b] = low;
            highs[c][b] = high;
        }
    }
}

void ValueRanges::Scan(int c, int first, int last, Range& range) const
{
    for (int r = first; r <= last; ++r) {
        const double v = table[r][c].y;
        if (!std::isnan(v))
            Include(range, v, v);
    }
}

ValueRanges::Range ValueRanges::Of(int c, int first, int last) const
{
    Range range;
    if (c < 0 || c >= channels)
        return range;
    first = std::max(first, 0);
    last = std::min(last, rows - 1);
    if (first > last)
        return range;
    // Rows 100 .. 1000, for example, lie in blocks 0 to 3: 100 .. 255 and 768 .. 1000 are read row
    // by row, blocks 1 and 2 from their summaries.
    const int firstBlock = first / BlockRows;
    const int lastBlock = last / BlockRows;
    if (firstBlock == lastBlock) {
        Scan(c, first, last, range);
        return range;
    }
    // The partial blocks at the ends row by row, the whole ones between from their summaries.
    Scan(c, first, (firstBlock + 1) * BlockRows - 1, range);
    for (int b = firstBlock + 1; b < lastBlock; ++b)
        if (!std::isnan(lows[c][b]))
            Include(range, lows[c][b], highs[c][b]);
    Scan(c, lastBlock * BlockRows, last, range);
    return range;
}

// A NaN fails both comparisons and leaves lo and hi alone, so it is noted in a flag of its own;
// the final lo != lo catches a NaN the caller started with.
bool ScanRows(const DataPoint* const* table, int c, int first, int last, float& low, float& high)
{
    float lo = low, hi = high;
    bool nan = false;
    for (int r = first; r <= last; ++r) {
        const float v = table[r][c].y;
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
        nan = nan || v != v;
    }
    low = lo;
    high = hi;
    return nan || lo != lo;
}

// Unlike Of, this clamps nothing: the first row is read at once, so c and both rows must lie in
// the table.
bool ValueRanges::HasNaN(int c, int first, int last, float& low, float& high) const
{
    low = high = table[first][c].y;
    const int firstBlock = first / BlockRows;
    const int lastBlock = last / BlockRows;
    // With no whole block in between, at most 512 rows are read directly.
    if (lastBlock - firstBlock < 2)
        return ScanRows(table, c, first, last, low, high);
    // The partial blocks at the ends row by row, the whole ones between from their summaries.
    for (int b = firstBlock + 1; b < lastBlock; ++b)
        if (nans[c][b])
            return true;
    if (ScanRows(table, c, first, (firstBlock + 1) * BlockRows - 1, low, high) ||
        ScanRows(table, c, lastBlock * BlockRows, last, low, high))
        return true;
    // The flags have ruled out NaN in these blocks, so their lows and highs are real numbers that
    // std::min and std::max can compare.
    for (int b = firstBlock + 1; b < lastBlock; ++b) {
        low = std::min(low, lows[c][b]);
        high = std::max(high, highs[c][b]);
    }
    return false;
}

GraphView ValueRanges::ViewOf(int start, int width, float offset) const
{
    // Summed as long long because start + width may pass what an int holds; the cut to rows - 1
    // comes before the cast back.
    const long long last = static_cast<long long>(start) + width - 1;
    Range drawn = Of(0, start, static_cast<int>(std::min<long long>(last, rows - 1)));
    if (channels == 2) {
        const Range second = Of(1, start, static_cast<int>(std::min<long long>(last, rows - 1)));
        // Adding the offset is monotonic, so the shifted extremes are the extremes shifted.
        if (second.any)
            Include(drawn, ReportedValue(static_cast<float>(second.low), 1, offset),
                    ReportedValue(static_cast<float>(second.high), 1, offset));
    }
    GraphView view;
    if (!drawn.any) {
        view.y0 = 0;
        view.height = 1;
        return view;
    }
    return WholeView(WithViewMargin(drawn.low, drawn.high));
}

GraphView ZoomSpan(GraphView span, double anchorHz, double factor)
{
    if (!std::isfinite(factor) || !(factor > 0.0) || factor == 1.0)
        return span;
    // At least 1, so that the division for share below never meets a zero height.
    const double height = std::max(span.height, 1.0);
    // From one end of the views there are to the other at most.
    constexpr double tallest = 2 * ViewLimitHz;
    double zoomed = std::clamp(std::round(height * factor), 1.0, tallest);
    // Rounding can swallow a small zoom: height 4 by 0.9 gives 3.6, rounded back to 4, so it steps
    // to 3. At height 1 zooming in stays at 1.
    if (zoomed == height)
        zoomed = std::clamp(factor < 1.0 ? height - 1.0 : height + 1.0, 1.0, tallest);
    const double bottom = span.y0, top = bottom + height;
    if (!std::isfinite(anchorHz))
        anchorHz = (bottom + top) / 2.0;
    anchorHz = std::clamp(anchorHz, bottom, top);
    // The anchor's fraction of the height is kept: for 100 .. 200 around 125 by 0.4, share is 0.25
    // and the height 40, so the bottom is 125 - 10 = 115.
    const double share = (anchorHz - bottom) / height;
    GraphView out;
    out.height = zoomed;
    out.y0 = std::clamp(std::round(anchorHz - share * zoomed), -ViewLimitHz, ViewLimitHz);
    return out;
}
