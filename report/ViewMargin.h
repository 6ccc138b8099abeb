// ViewMargin.h: the room every view of a trace leaves below and above what it draws (the
// report's graph, the post-collection window's opening view, the plot, the window's vertical
// span): 5 % of the span from the lowest value drawn to the highest, on either side.
#pragma once

struct ViewSpan {
    double bottom = 0.0; // Hz
    double top = 0.0;    // Hz
};

inline ViewSpan WithViewMargin(double low, double high)
{
    const double margin = (high - low) * 0.05;
    return {low - margin, high + margin};
}
