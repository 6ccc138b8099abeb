// AxisLayout.h: where a graph's numbered axes go on a drawing of w x h pixels: the area left to
// the traces inside them, and the ticks along the left edge (Hz) and the bottom one (seconds
// when the rows' times are known and rise across the view, rows otherwise) with their labels.
// Text is measured by the caller's extent, so the layout fits whatever font draws it. No
// toolkit; any thread.
#pragma once

#include "TimeAxis.h"

#include <functional>
#include <string>
#include <vector>

struct LabelSize {
    int width = 0;
    int height = 0;
};
using LabelExtent = std::function<LabelSize(const std::string&)>;

// A tick's mark runs this many pixels out from the area's edge, and its label starts LabelGap
// beyond that.
constexpr int TickLength = 4;
constexpr int LabelGap = 2;

// What the axes number: points startX .. startX + graphWidth - 1 across, y0 .. y0 + height Hz
// up; point p is row timeRow0 + p of the file, timed by times (optional).
struct AxisView {
    int startX = 0;
    int graphWidth = 2;
    double y0 = 0.0;
    double height = 1.0; // at least 1 Hz is shown
    const TimeAxis* times = nullptr;
    long long timeRow0 = 0;
};

struct AxisLayout {
    struct Tick {
        int pixel = 0; // column or row inside the area
        std::string label;
    };
    // The traces' area; empty (all 0) when the drawing is too small for axes and traces.
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<Tick> yTicks; // Hz, from the area's top
    std::vector<Tick> xTicks; // from the area's left
    std::string xUnit;        // "s" or "row"
};

AxisLayout LayOutAxes(int w, int h, const AxisView& view, const LabelExtent& extent);
