// ViewMargin.h: the room every view of a trace leaves below and above what it draws (the
// report's graph, the post-collection window's opening view, the plot, the window's vertical
// span): 5 % of the span from the lowest value drawn to the highest, on either side.
#pragma once

#include <cmath>

struct ViewSpan {
    double bottom = 0.0; // Hz
    double top = 0.0;    // Hz
};

inline ViewSpan WithViewMargin(double low, double high)
{
    const double margin = (high - low) * 0.05;
    return {low - margin, high + margin};
}

// A graph's vertical view: whole Hz, in double, so that values far beyond an int's range (a
// float reaches 3.4e38) have a view that covers them.
struct GraphView {
    double y0 = 0.0;     // Hz at the bottom edge
    double height = 0.0; // Hz from bottom to top edge
};

// No view reaches beyond this many Hz either way: past any float, and where an infinite value
// is drawn (at the edge), so that the view stays finite.
constexpr double ViewLimitHz = 1e39;

// span as a graph's view: its bottom and height truncated toward zero to whole Hz, its ends held
// within +-ViewLimitHz (NaN at the bottom end).
inline GraphView WholeView(const ViewSpan& span)
{
    const auto held = [](double hz) {
        return hz > ViewLimitHz ? ViewLimitHz : hz > -ViewLimitHz ? hz : -ViewLimitHz;
    };
    const double bottom = held(span.bottom), top = std::fmax(held(span.top), bottom);
    return {std::trunc(bottom), std::trunc(top - bottom)};
}
