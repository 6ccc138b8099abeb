// GridLines.cpp: the thinning stride and the walk over the lines that can be seen.
#include "GridLines.h"

#include <cmath>

long long GridStride(long long spacing, double pixelsPerUnit)
{
    // 1, 2, 5, 10, 20, 50, ... The lines of a view stand at least 2^-32 pixels a unit apart
    // (an int's span over one pixel), so a step of 2^40 units is beyond what any view needs;
    // stopping there keeps the step well within long long, whatever the arguments.
    static constexpr int mantissas[] = {1, 2, 5};
    constexpr double widest = 1LL << 40;
    if (spacing <= 0)
        return 1;
    long long chosen = 1;
    for (long long decade = 1;; decade *= 10)
        for (int m : mantissas) {
            const long long stride = decade * m;
            const double step = static_cast<double>(spacing) * static_cast<double>(stride);
            if (step > widest)
                return chosen;
            chosen = stride;
            if (step * pixelsPerUnit >= MinGridGap)
                return chosen;
        }
}

void ForEachGridLine(long long spacing, double pixelsPerUnit, double first, long long end,
                     double reach, const std::function<void(long long)>& line)
{
    if (spacing <= 0)
        return;
    const long long step = spacing * GridStride(spacing, pixelsPerUnit);
    const double firstVisible = first - reach / pixelsPerUnit;
    long long g = 0;
    if (firstVisible > 0)
        g = static_cast<long long>(std::floor(firstVisible / step)) * step;
    for (; g < end; g += step)
        line(g);
}
