// ColumnThinning.h: the segments of a trace as a graph strokes them, and how a trace of more
// points than pixel columns comes down to a few strokes a column. Lines are drawn without
// antialiasing, so a pixel drawn twice with one pen stays as it was: a long recording shown
// whole puts thousands of segments on each column, which cover what one line from their lowest
// to their highest value covers. No toolkit; any thread.
#pragma once

#include "PixelMap.h"

#include "DataPoint.h"

class ValueRanges;

// Receives a trace's segments, in pixels, in the order they are drawn.
class SegmentSink
{
public:
    virtual void Add(int x1, int y1, int x2, int y2) = 0;

protected:
    ~SegmentSink() = default;
};

// Strokes the segments it is given. With merge set, consecutive vertical segments on one
// column, each starting where the one before ended, become one line from the run's top to its
// bottom: collinear strokes of one width that touch cover exactly the shape of the stroke over
// their hull, and an aliased, opaque, solid pen colours a pixel the same however often it is
// drawn, so the picture is the same. A segment identical to the line just stroked is left out
// for the same reason. Without merge every segment is its own line, because antialiased or
// translucent strokes darken where they overlap.
class StrokeMerger : public SegmentSink
{
public:
    explicit StrokeMerger(bool merge) : merge(merge) {}
    StrokeMerger(const StrokeMerger&) = delete;
    StrokeMerger& operator=(const StrokeMerger&) = delete;
    bool Merges() const { return merge; }
    void Add(int x1, int y1, int x2, int y2) override;
    // Strokes the open run, if any; call once the trace's last segment has been added.
    void Finish();

protected:
    ~StrokeMerger() = default;
    // Draws one line.
    virtual void Stroke(int x1, int y1, int x2, int y2) = 0;

private:
    void StrokeOnce(int x1, int y1, int x2, int y2);

    const bool merge;
    bool open = false; // a vertical run is being gathered
    int column = 0;
    int top = 0;
    int bottom = 0;
    int end = 0; // row where the run's newest segment ended
    bool stroked = false;
    int last[4] = {}; // the line stroked last
};

// How a trace's values are drawn: as a report measures channel `channel` (ReportedValue, with
// channel 2's offset), plus `above` (a threshold drawn over a baseline curve).
struct TraceStyle {
    int channel = 0;
    float channel2Offset = 0.0f;
    float above = 0.0f;
};

// Values by point number from an array: point p's is data[(p - firstPoint) mod length], so that
// a ring that has wrapped reads in the order its points came (a baseline curve: firstPoint its
// first point, length its size).
struct WrappedValues {
    const float* data = nullptr;
    long long firstPoint = 0;
    long long length = 0;
    float At(long long p) const { return data[Index(p)]; }
    long long Index(long long p) const
    {
        const long long i = (p - firstPoint) % length;
        return i < 0 ? i + length : i;
    }
    // Whether any of points p .. q is NaN; if none is, low and high get their extremes.
    bool HasNaN(long long p, long long q, float& low, float& high) const;
};

// One channel of a loaded table, by row; ranges (optional: null scans every row) gives the
// extremes of whole blocks of rows, so that a column of thousands of rows reads a few hundred.
struct TableValues {
    const DataPoint* const* table = nullptr;
    int channel = 0;
    const ValueRanges* ranges = nullptr;
    float At(long long p) const { return table[p][channel].y; }
    bool HasNaN(long long p, long long q, float& low, float& high) const;
};

// Points first .. last of values (every one of them held, in order) through map into sink: with
// a column or more a point, every segment between two placeable values; with more points than
// columns, column by column, each run of values that are not NaN as the chain first, lowest,
// highest, last on its column, and the last point of a column joined to the first of the next.
// Either way the pixels are those of every segment drawn on its own.
template <class Values>
void ThinTrace(const PixelMap& map, const Values& values, const TraceStyle& style, long long first,
               long long last, SegmentSink& sink);

extern template void ThinTrace<WrappedValues>(const PixelMap&, const WrappedValues&,
                                              const TraceStyle&, long long, long long,
                                              SegmentSink&);
extern template void ThinTrace<TableValues>(const PixelMap&, const TableValues&, const TraceStyle&,
                                            long long, long long, SegmentSink&);
