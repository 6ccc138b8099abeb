// ViewMargin.h: the room every view of a trace leaves below and above what it draws (the
// report's graph, the post-collection window's opening view, the plot, the window's vertical
// span): 5 % of the span from the lowest value drawn to the highest, on either side.
#pragma once

#include <cmath>

struct ViewSpan {
    double bottom = 0.0; // Hz
    double top = 0.0;    // Hz
    // The lowest and highest value the span was made around, which a view of it must show
    // (NaN: none given).
    double low = std::nan("");
    double high = std::nan("");
};

inline ViewSpan WithViewMargin(double low, double high)
{
    const double margin = (high - low) * 0.05;
    return {low - margin, high + margin, low, high};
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
// within +-ViewLimitHz (NaN at the bottom end). Where that would leave the span's lowest or
// highest value outside the view (a margin under the hertz or two the truncations take: a trace
// of 883.6 .. 887.5 Hz viewed up to 887 Hz), the view reaches to the whole hertz beyond it.
inline GraphView WholeView(const ViewSpan& span)
{
    const auto held = [](double hz) {
        return hz > ViewLimitHz ? ViewLimitHz : hz > -ViewLimitHz ? hz : -ViewLimitHz;
    };
    const double bottom = held(span.bottom), top = std::fmax(held(span.top), bottom);
    GraphView view{std::trunc(bottom), std::trunc(top - bottom)};
    if (std::isfinite(span.low) && span.low < view.y0) {
        const double y0 = std::floor(span.low);
        view.height += view.y0 - y0;
        view.y0 = y0;
    }
    if (std::isfinite(span.high) && span.high > view.y0 + view.height)
        view.height = std::ceil(span.high) - view.y0;
    return view;
}
