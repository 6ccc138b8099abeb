// ColumnThinning.cpp: merged strokes, the extremes of a run of values, and the column walk.
#include "ColumnThinning.h"

#include "PeakReport.h" // ReportedValue
#include "ValueRanges.h"

#include <algorithm>
#include <cmath>

void StrokeMerger::Add(int x1, int y1, int x2, int y2)
{
    if (!merge) {
        Stroke(x1, y1, x2, y2);
        return;
    }
    if (x1 == x2) {
        if (open && x1 == column && y1 == end) {
            top = std::min(top, y2);
            bottom = std::max(bottom, y2);
            end = y2;
            return;
        }
        Finish();
        open = true;
        column = x1;
        top = std::min(y1, y2);
        bottom = std::max(y1, y2);
        end = y2;
        return;
    }
    Finish();
    StrokeOnce(x1, y1, x2, y2);
}

void StrokeMerger::Finish()
{
    if (!open)
        return;
    open = false;
    StrokeOnce(column, top, column, bottom);
}

void StrokeMerger::StrokeOnce(int x1, int y1, int x2, int y2)
{
    const bool same = (x1 == last[0] && y1 == last[1] && x2 == last[2] && y2 == last[3]) ||
                      (x1 == last[2] && y1 == last[3] && x2 == last[0] && y2 == last[1]);
    if (stroked && same)
        return;
    Stroke(x1, y1, x2, y2);
    stroked = true;
    last[0] = x1;
    last[1] = y1;
    last[2] = x2;
    last[3] = y2;
}

namespace
{

// The lowest and highest of data[0 .. n - 1] (n >= 1), written so that the compiler can use the
// processor's vector minimum and maximum; true if any of them is NaN (low and high are then of
// no use).
bool ScanExtremes(const float* data, long long n, float& low, float& high)
{
    float lo = data[0], hi = data[0];
    int nan = 0;
    for (long long k = 0; k < n; k++) {
        const float v = data[k];
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
        nan |= v != v;
    }
    low = lo;
    high = hi;
    return nan != 0 || lo != lo;
}

} // namespace

bool WrappedValues::HasNaN(long long p, long long q, float& low, float& high) const
{
    // The run may wrap past the end of a ring: two pieces then.
    const long long from = Index(p);
    const long long n = q - p + 1;
    const long long piece = std::min(n, length - from);
    if (ScanExtremes(data + from, piece, low, high))
        return true;
    if (piece == n)
        return false;
    float low2 = 0.0f, high2 = 0.0f;
    if (ScanExtremes(data, n - piece, low2, high2))
        return true;
    low = std::min(low, low2);
    high = std::max(high, high2);
    return false;
}

bool TableValues::HasNaN(long long p, long long q, float& low, float& high) const
{
    if (ranges)
        return ranges->HasNaN(channel, static_cast<int>(p), static_cast<int>(q), low, high);
    low = high = At(p);
    return ScanRows(table, channel, static_cast<int>(p), static_cast<int>(q), low, high);
}

template <class Values>
void ThinTrace(const PixelMap& map, const Values& values, const TraceStyle& style, long long first,
               long long last, SegmentSink& sink)
{
    if (first > last)
        return;
    const auto column = [&](long long p) {
        int x = 0;
        map.Column(static_cast<double>(p), x);
        return x;
    };
    const auto row = [&](float value, int& y) {
        return map.Row(ReportedValue(value, style.channel, style.channel2Offset) + style.above, y);
    };
    if (map.xScale >= 1.0) { // a column or more a point: every segment
        for (long long p = first; p < last; p++) {
            int y1 = 0, y2 = 0;
            if (row(values.At(p), y1) && row(values.At(p + 1), y2))
                sink.Add(column(p), y1, column(p + 1), y2);
        }
        return;
    }
    // Column by column. Within one, the segments between points that are not NaN run up and
    // down its one vertical line; a run of them covers what a line from its lowest to its
    // highest value covers, which is drawn as the chain first, lowest, highest, last so that
    // merged strokes come out as they would have. Between columns the last point of one is
    // joined to the first of the next.
    bool previousValid = false;
    int previousColumn = 0, previousRow = 0;
    const auto chain = [&](int x, float firstValue, float low, float high, float lastValue) {
        int yFirst = 0, yLow = 0, yHigh = 0, yLast = 0;
        row(firstValue, yFirst);
        row(low, yLow);
        row(high, yHigh);
        row(lastValue, yLast);
        sink.Add(x, yFirst, x, yLow);
        sink.Add(x, yLow, x, yHigh);
        sink.Add(x, yHigh, x, yLast);
    };
    long long p = first;
    while (p <= last) {
        const int x = column(p);
        // The last point on column x: truncation toward zero puts the points of (k - 1, k] on
        // k below 0 and those of [k, k + 1) on k from 0 on; rounding is then corrected.
        const double k = x;
        const double end = x >= 0 ? std::ceil(map.startX + (k + 1) / map.xScale) - 1
                                  : std::floor(map.startX + k / map.xScale);
        long long q = static_cast<long long>(
            std::clamp(end, static_cast<double>(p), static_cast<double>(last)));
        while (q < last && column(q + 1) == x)
            q++;
        while (q > p && column(q) != x)
            q--;

        // Most columns hold no NaN: their extremes come from one tight pass.
        float low = 0.0f, high = 0.0f;
        if (!values.HasNaN(p, q, low, high)) {
            const float firstValue = values.At(p);
            const float lastValue = values.At(q);
            int yFirst = 0;
            row(firstValue, yFirst);
            if (previousValid)
                sink.Add(previousColumn, previousRow, x, yFirst);
            if (q > p)
                chain(x, firstValue, low, high, lastValue);
            previousValid = true;
            row(lastValue, previousRow);
            previousColumn = x;
            p = q + 1;
            continue;
        }

        bool inRun = false;
        int count = 0;
        float firstValue = 0.0f, lastValue = 0.0f;
        const auto finishRun = [&] {
            if (inRun && count >= 2)
                chain(x, firstValue, low, high, lastValue);
            inRun = false;
            count = 0;
        };
        for (long long n = p; n <= q; n++) {
            const float v = values.At(n);
            if (std::isnan(v)) {
                finishRun();
                continue;
            }
            if (!inRun) {
                if (n == p && previousValid) {
                    int y = 0;
                    row(v, y);
                    sink.Add(previousColumn, previousRow, x, y);
                }
                inRun = true;
                firstValue = low = high = v;
                count = 0;
            }
            low = std::min(low, v);
            high = std::max(high, v);
            lastValue = v;
            count++;
        }
        // Only the column's last point joins the next column.
        previousValid = inRun;
        if (inRun)
            row(lastValue, previousRow);
        previousColumn = x;
        finishRun();
        p = q + 1;
    }
}

template void ThinTrace<WrappedValues>(const PixelMap&, const WrappedValues&, const TraceStyle&,
                                       long long, long long, SegmentSink&);
template void ThinTrace<TableValues>(const PixelMap&, const TableValues&, const TraceStyle&,
                                     long long, long long, SegmentSink&);
