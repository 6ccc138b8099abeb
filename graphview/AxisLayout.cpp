// AxisLayout.cpp: the margins the labels need, and the ticks that fit.
#include "AxisLayout.h"

#include "AxisTicks.h"
#include "PixelMap.h"

#include <algorithm>
#include <cmath>

AxisLayout LayOutAxes(int w, int h, const AxisView& view, const LabelExtent& extent)
{
    AxisLayout layout;
    const LabelSize em = extent("0");
    const int textHeight = std::max(em.height, 1);
    const int digit = std::max(em.width, 1);
    // Above the area: the "Hz" caption, and room for the top label's upper half; below it the
    // ticks and one line of labels; to the right, room for the last label's right half.
    const int top = textHeight + textHeight / 2;
    const int bottom = TickLength + LabelGap + textHeight + 2;
    const int right = 2 * digit + TickLength;
    const int plotHeight = h - top - bottom;
    if (plotHeight < 1)
        return layout;

    const double height = view.height > 0 ? view.height : 1.0;
    const double yScale = plotHeight / height;
    // Labels at least two lines apart, so that they never touch, and no finer than a float's
    // values (some 1e-7 of them) are: far from 0 a finer step only lengthens the labels.
    const double magnitude = std::fmax(std::fabs(view.y0), std::fabs(view.y0 + height));
    const double yStep = TickStep(yScale, 2.0 * textHeight, std::fmax(1e-6, magnitude * 1e-7));
    int left = extent("Hz").width;
    const std::vector<AxisTick> yTicks = AxisTicks(view.y0, view.y0 + height, yStep);
    for (const AxisTick& t : yTicks)
        left = std::max(left, extent(t.label).width);
    left += TickLength + LabelGap + 2;
    const int plotWidth = w - left - right;
    if (plotWidth < 1)
        return layout;
    layout.left = left;
    layout.top = top;
    layout.width = plotWidth;
    layout.height = plotHeight;
    for (const AxisTick& t : yTicks) {
        int row = 0;
        if (ToPixel(plotHeight - (t.value - view.y0) * yScale, row) && row >= 0 &&
            row <= plotHeight)
            layout.yTicks.push_back({row, t.label});
    }

    // Along the bottom: seconds when the rows' times are known and rise across the view,
    // otherwise the points' rows, in whole rows.
    const int graphWidth = std::max(view.graphWidth, 2);
    const double xScale = static_cast<double>(plotWidth) / (graphWidth - 1);
    const double firstPoint = view.startX;
    const double lastPoint = static_cast<double>(view.startX) + graphWidth - 1;
    double low = firstPoint, high = lastPoint, minimumStep = 1.0;
    const TimeAxis* times = view.times && view.times->Known() ? view.times : nullptr;
    if (times) {
        const double s0 = times->SecondsAt(view.timeRow0 + firstPoint);
        const double s1 = times->SecondsAt(view.timeRow0 + lastPoint);
        if (std::isfinite(s0) && std::isfinite(s1) && s1 > s0) {
            low = s0;
            high = s1;
            minimumStep = 1e-6;
        } else {
            times = nullptr;
        }
    }
    layout.xUnit = times ? "s" : "row";
    const double perUnit = plotWidth / (high - low);
    // The labels' width depends on the step: a first guess from six digits, then the widest
    // label of that guess with two digits' room between labels.
    const double guess = TickStep(perUnit, 6.0 * digit, minimumStep);
    int widest = 0;
    for (const AxisTick& t : AxisTicks(low, high, guess))
        widest = std::max(widest, extent(t.label).width);
    const double xStep = TickStep(perUnit, std::max(widest, digit) + 2.0 * digit, minimumStep);
    for (const AxisTick& t : AxisTicks(low, high, xStep)) {
        const double point = times ? times->RowAt(t.value) - view.timeRow0 : t.value;
        int column = 0;
        if (ToPixel((point - view.startX) * xScale, column) && column >= 0 && column <= plotWidth)
            layout.xTicks.push_back({column, t.label});
    }
    return layout;
}
