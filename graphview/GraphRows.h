// GraphRows.h: the points a graph draws, by point number (the first ever added, or a table's
// first row, is point 0): a ring of the newest points that a live graph appends to, or a loaded
// table that the graph only borrows. Each strokes a channel's segments for a view, thinned to
// each pixel column's extremes where that changes no pixel. No toolkit; any thread, one at a
// time.
#pragma once

#include "ColumnThinning.h"
#include "DataPoint.h"

class ValueRanges;

class GraphRows
{
public:
    virtual ~GraphRows() = default;
    virtual int Channels() const = 0; // 1 or 2
    // Points 0 .. Count() - 1 have been added (a ring holds only the newest of them).
    virtual long long Count() const = 0;
    // The value held for point `point` of channel c (0-based), without channel 2's offset;
    // false if there is none.
    virtual bool ValueAt(long long point, int c, float& value) const = 0;
    // Channel c's segments from point first to last + 1 (first .. last within 0 .. Count() - 1:
    // the points in view) through map into sink, with offset added to channel 2 as a report adds
    // it: a segment joins two points held one right after the other. With thin set (the sink's
    // strokes merge, so a pixel drawn twice stays as it was), more points than columns come down
    // to each column's extremes.
    virtual void Trace(const PixelMap& map, int c, float offset, long long first, long long last,
                       bool thin, SegmentSink& sink) const = 0;

protected:
    GraphRows() = default;
    GraphRows(const GraphRows&) = default;
    GraphRows& operator=(const GraphRows&) = default;
};

// The newest `capacity` points of one or two channels. Point n is in row n mod capacity, so a
// row's point follows from the row and the count alone: the ring takes 4 bytes a point and
// channel.
class PointRing : public GraphRows
{
public:
    // Holds no points when capacity is 0 or less, or when its memory could not be had.
    PointRing(int channels, int capacity);
    ~PointRing() override;
    PointRing(const PointRing&) = delete;
    PointRing& operator=(const PointRing&) = delete;
    // False when memory for the ring ran out: it then holds nothing.
    bool HasStorage() const { return !storageFailed; }

    // Channel 1's next point; on two channels, that row's channel 2 keeps what it held.
    void Add(float value);
    // The next point of both channels (of channel 1 alone on a one-channel ring).
    void AddPair(float left, float right);

    int Channels() const override { return channels; }
    long long Count() const override { return count; }
    bool ValueAt(long long point, int c, float& value) const override;
    void Trace(const PixelMap& map, int c, float offset, long long first, long long last, bool thin,
               SegmentSink& sink) const override;

private:
    // The point that ring row `row` holds in channel c, -1 if none.
    long long PointOf(int row) const;
    long long PointOf(int row, int c) const;
    void Advance();
    void TraceRows(const PixelMap& map, int c, float offset, int first, int last,
                   SegmentSink& sink) const;

    int channels = 1;
    int capacity = 0;
    // The values only, channel by channel (channel c's row i at c * capacity + i).
    float* values = nullptr;
    // Channel 2's points (-1: never written), made once Add has left a row's channel 2 with an
    // older point than its channel 1; until then channel 2 goes by the row.
    long long* secondPoints = nullptr;
    bool storageFailed = false;
    int writeIndex = 0;
    long long count = 0; // points added since construction
};

// A loaded table of rows x channels points, borrowed for the object's life and unchanged; row r
// is point r. ranges (optional) summarises the same table, and spares a view of many rows per
// column from reading every one.
class TableRows : public GraphRows
{
public:
    TableRows(const DataPoint* const* table, int rows, int channels,
              const ValueRanges* ranges = nullptr);

    int Channels() const override { return channels; }
    long long Count() const override { return rows; }
    bool ValueAt(long long point, int c, float& value) const override;
    void Trace(const PixelMap& map, int c, float offset, long long first, long long last, bool thin,
               SegmentSink& sink) const override;

private:
    const DataPoint* const* table = nullptr;
    int rows = 0;
    int channels = 1;
    const ValueRanges* ranges = nullptr;
};
