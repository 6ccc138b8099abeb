// RowView.cpp: views kept inside the table, and the paging, zooming and dragging of them.
#include "RowView.h"

#include <algorithm>
#include <cmath>

namespace
{

// Rounds a finite double into lo .. hi; NaN goes to lo.
int ClampToInt(double value, int lo, int hi)
{
    if (!(value > lo)) // NaN included
        return lo;
    if (value >= hi)
        return hi;
    return static_cast<int>(value);
}

} // namespace

RowView KeepInside(RowView v, int rows)
{
    rows = std::max(rows, 0);
    if (rows < NarrowestRows)
        return RowView{0, NarrowestRows};
    v.width = std::clamp(v.width, NarrowestRows, rows);
    v.start = std::clamp(v.start, 0, rows - v.width);
    return v;
}

RowView WithStart(RowView v, int rows, int start)
{
    if (rows < NarrowestRows)
        return KeepInside(v, rows);
    v.start = std::clamp(start, 0, rows - NarrowestRows);
    v.width = std::clamp(v.width, NarrowestRows, rows - v.start);
    return v;
}

RowView WithWidth(RowView v, int rows, int width)
{
    if (rows < NarrowestRows)
        return KeepInside(v, rows);
    v.width = std::clamp(width, NarrowestRows, rows);
    v.start = std::clamp(v.start, 0, rows - v.width);
    return v;
}

RowView PageView(RowView v, int rows, int direction)
{
    v = KeepInside(v, rows);
    if (rows < NarrowestRows || direction == 0)
        return v;
    // A whole view width: the next screen starts at the row after the last one shown. long
    // long, since start + width may pass what an int holds.
    const long long step = v.width;
    const long long start = direction > 0 ? v.start + step : v.start - step;
    v.start = static_cast<int>(std::clamp<long long>(start, 0, rows - v.width));
    return v;
}

double RowAtPixel(const RowView& v, double column, int pixels)
{
    if (pixels <= 0)
        return v.start;
    const int width = std::max(v.width, NarrowestRows);
    return v.start + column * (width - 1) / pixels;
}

RowView ZoomView(RowView v, int rows, double anchorRow, double factor)
{
    v = KeepInside(v, rows);
    if (rows < NarrowestRows || !std::isfinite(factor) || !(factor > 0.0) || factor == 1.0)
        return v;
    int width = ClampToInt(std::round(v.width * factor), NarrowestRows, rows);
    if (width == v.width) // a small view still moves by a row
        width = std::clamp(factor < 1.0 ? v.width - 1 : v.width + 1, NarrowestRows, rows);
    if (!std::isfinite(anchorRow))
        anchorRow = v.start + (v.width - 1) / 2.0;
    anchorRow = std::clamp(anchorRow, static_cast<double>(v.start),
                           static_cast<double>(v.start) + v.width - 1);
    // The anchor keeps its share of the view on either side.
    const double share = v.width > 1 ? (anchorRow - v.start) / (v.width - 1) : 0.5;
    const double start = anchorRow - share * (width - 1);
    v.width = width;
    v.start = ClampToInt(std::round(start), 0, rows - width);
    return v;
}

RowView DragView(RowView v, int rows, int from, int to, int pixels)
{
    v = KeepInside(v, rows);
    if (rows < NarrowestRows || pixels <= 0)
        return v;
    const int left = std::clamp(std::min(from, to), 0, pixels - 1);
    const int right = std::clamp(std::max(from, to), 0, pixels - 1);
    const double first = std::floor(RowAtPixel(v, left, pixels));
    const double last = std::ceil(RowAtPixel(v, right, pixels));
    const int start = ClampToInt(first, 0, rows - NarrowestRows);
    const int end = ClampToInt(last, start + NarrowestRows - 1, rows - 1);
    return RowView{start, end - start + 1};
}
