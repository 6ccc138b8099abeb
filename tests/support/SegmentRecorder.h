// SegmentRecorder.h: a sink that keeps the segments a trace is drawn with, in order, for the
// tests of the graph's thinning and of the rows it draws from.
#pragma once

#include "ColumnThinning.h"

#include <tuple>
#include <vector>

using Segment = std::tuple<int, int, int, int>; // x1, y1, x2, y2

class SegmentRecorder : public SegmentSink
{
public:
    std::vector<Segment> segments;
    void Add(int x1, int y1, int x2, int y2) override { segments.emplace_back(x1, y1, x2, y2); }
};
