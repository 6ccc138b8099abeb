// PixelMap.cpp: the clamped truncation onto pixels, the points in view and the column's point.
#include "PixelMap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

bool ToPixel(double value, int& pixel)
{
    if (std::isnan(value))
        return false;
    if (value >= PixelLimit)
        pixel = PixelLimit;
    else if (value <= -PixelLimit)
        pixel = -PixelLimit;
    else
        pixel = static_cast<int>(value);
    return true;
}

bool VisiblePoints(const PixelMap& map, double reach, long long lowest, long long highest,
                   long long& first, long long& last)
{
    // The segment from x to x + 1 spans the columns of both; truncation pulls columns toward 0,
    // hence a point more on either side.
    double lo = map.startX - 1 - reach / map.xScale - 1;
    double hi = map.startX + (map.w + reach) / map.xScale + 1;
    lo = std::max(lo, static_cast<double>(lowest));
    hi = std::min(hi, static_cast<double>(highest));
    if (!(lo <= hi)) // NaN scales included
        return false;
    first = static_cast<long long>(std::floor(lo));
    last = static_cast<long long>(std::ceil(hi));
    return true;
}

long long RowAtColumn(int column, int width, long long startX, int graphWidth)
{
    if (width <= 0)
        return startX;
    graphWidth = std::max(graphWidth, 2);
    column = std::clamp(column, 0, width - 1);
    // The drawing puts point startX + k on column trunc(k * xScale); the guess from dividing
    // may be one off either way, so its neighbours are weighed too.
    const double xScale = static_cast<double>(width) / (graphWidth - 1);
    const long long guess = static_cast<long long>(std::floor(column / xScale));
    long long best = -1;
    long long bestDistance = 0;
    for (long long k = std::max(guess - 1, 0LL); k <= guess + 1; k++) {
        int drawnAt = 0;
        ToPixel(k * xScale, drawnAt);
        const long long distance = std::llabs(static_cast<long long>(drawnAt) - column);
        if (best < 0 || distance < bestDistance) {
            best = k;
            bestDistance = distance;
        }
    }
    return startX + best;
}
