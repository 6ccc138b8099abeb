// GraphRows.cpp: the ring of a live graph, a borrowed table, and the segments of each.
#include "GraphRows.h"

#include "PeakReport.h" // ReportedValue

#include <algorithm>
#include <cmath>
#include <new>

PointRing::PointRing(int channels, int capacity)
    : channels(std::clamp(channels, 1, 2)), capacity(std::max(capacity, 0))
{
    if (this->capacity == 0)
        return;
    // A long file's ring may not fit in what memory is left: the owner asks HasStorage().
    values = new (std::nothrow) float[static_cast<size_t>(this->capacity) * this->channels];
    if (!values) {
        this->capacity = 0;
        storageFailed = true;
    }
}

PointRing::~PointRing()
{
    delete[] values;
    delete[] secondPoints;
}

long long PointRing::PointOf(int row) const
{
    if (count <= capacity)
        return row < count ? row : -1;
    // Rows before writeIndex hold the newest lap, the others the lap before.
    const long long lapStart = count - writeIndex;
    return row < writeIndex ? lapStart + row : lapStart - capacity + row;
}

long long PointRing::PointOf(int row, int c) const
{
    if (c == 1 && secondPoints)
        return secondPoints[row];
    return PointOf(row);
}

void PointRing::Advance()
{
    count++;
    writeIndex++;
    if (writeIndex == capacity)
        writeIndex = 0;
}

void PointRing::Add(float value)
{
    if (capacity == 0) // an empty file's ring: there is no slot to write
        return;
    if (channels == 2 && !secondPoints) {
        // From here on this row's channel 2 keeps an older point (or none), so channel 2 can no
        // longer go by the row alone: it gets its own point numbers, as they stand now.
        secondPoints = new long long[capacity];
        for (int i = 0; i < capacity; i++)
            secondPoints[i] = PointOf(i);
    }
    values[writeIndex] = value;
    Advance();
}

void PointRing::AddPair(float left, float right)
{
    if (capacity == 0)
        return;
    values[writeIndex] = left;
    if (channels == 2) {
        values[capacity + writeIndex] = right;
        if (secondPoints)
            secondPoints[writeIndex] = count;
    }
    Advance();
}

bool PointRing::ValueAt(long long point, int c, float& value) const
{
    if (c < 0 || c >= channels || point < 0 || point >= count)
        return false;
    const int row = static_cast<int>(point % capacity);
    if (PointOf(row, c) != point)
        return false;
    value = values[static_cast<size_t>(c) * capacity + row];
    return true;
}

void PointRing::Trace(const PixelMap& map, int c, float offset, long long first, long long last,
                      bool thin, SegmentSink& sink) const
{
    if (capacity == 0 || count == 0 || c < 0 || c >= channels)
        return;
    // More points than columns, all of them held in the ring in order: each column's extremes
    // draw what all its segments would.
    if (thin && map.xScale < 1.0 && (c == 0 || (std::isfinite(offset) && !secondPoints)) &&
        first >= count - capacity) {
        WrappedValues v;
        v.data = values + static_cast<size_t>(c) * capacity;
        v.length = capacity;
        TraceStyle style;
        style.channel = c;
        style.channel2Offset = offset;
        ThinTrace(map, v, style, first, std::min(last + 1, count - 1), sink);
        return;
    }
    if (last - first + 1 >= capacity) {
        TraceRows(map, c, offset, 0, capacity - 1, sink);
        return;
    }
    // Rows go in ascending order, as a walk of the whole ring takes them, so that strokes that
    // blend where they overlap come in the same order. Point n is in row n mod capacity (in a
    // second channel that Add left alone, an older lap's point n - k x capacity is).
    const int firstRow = static_cast<int>(first % capacity);
    const int lastRow = static_cast<int>(last % capacity);
    if (firstRow <= lastRow) {
        TraceRows(map, c, offset, firstRow, lastRow, sink);
    } else {
        TraceRows(map, c, offset, 0, lastRow, sink);
        TraceRows(map, c, offset, firstRow, capacity - 1, sink);
    }
}

void PointRing::TraceRows(const PixelMap& map, int c, float offset, int first, int last,
                          SegmentSink& sink) const
{
    const float* y = values + static_cast<size_t>(c) * capacity;
    for (int i = first; i <= last; i++) {
        const long long p = PointOf(i, c);
        if (p < 0) // never written
            continue;
        const int next = i + 1 == capacity ? 0 : i + 1;
        // Only points added one right after the other are joined; the newest point is followed
        // by an unwritten slot or by the oldest point, so the two ends are never joined.
        if (PointOf(next, c) != p + 1)
            continue;
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        if (map.Column(static_cast<double>(p), x1) && map.Row(ReportedValue(y[i], c, offset), y1) &&
            map.Column(static_cast<double>(p + 1), x2) &&
            map.Row(ReportedValue(y[next], c, offset), y2))
            sink.Add(x1, y1, x2, y2);
    }
}

TableRows::TableRows(const DataPoint* const* table, int rows, int channels,
                     const ValueRanges* ranges)
    : table(table), rows(table ? std::max(rows, 0) : 0), channels(std::clamp(channels, 1, 2)),
      ranges(ranges)
{
}

bool TableRows::ValueAt(long long point, int c, float& value) const
{
    if (c < 0 || c >= channels || point < 0 || point >= rows)
        return false;
    value = table[point][c].y;
    return true;
}

void TableRows::Trace(const PixelMap& map, int c, float offset, long long first, long long last,
                      bool thin, SegmentSink& sink) const
{
    if (rows == 0 || c < 0 || c >= channels)
        return;
    first = std::max(first, 0LL);
    last = std::min(last, static_cast<long long>(rows) - 1);
    if (thin && map.xScale < 1.0 && (c == 0 || std::isfinite(offset))) {
        TableValues v;
        v.table = table;
        v.channel = c;
        v.ranges = ranges;
        TraceStyle style;
        style.channel = c;
        style.channel2Offset = offset;
        ThinTrace(map, v, style, first, std::min(last + 1, static_cast<long long>(rows) - 1), sink);
        return;
    }
    for (long long p = first; p <= last && p + 1 < rows; p++) {
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        if (map.Column(static_cast<double>(p), x1) &&
            map.Row(ReportedValue(table[p][c].y, c, offset), y1) &&
            map.Column(static_cast<double>(p + 1), x2) &&
            map.Row(ReportedValue(table[p + 1][c].y, c, offset), y2))
            sink.Add(x1, y1, x2, y2);
    }
}
