// GridLines.cpp: the thinning stride and the walk over the lines that can be seen.
#include "GridLines.h"

#include <cmath>

// Tries 1, 2, 5, 10, ... until the gap is wide enough: spacing 10 at 0.1 pixels per unit gives
// gaps of 1, 2, 5, then 10 pixels, so the stride is 10.
double GridStride(double spacing, double pixelsPerUnit)
{
    static constexpr double mantissas[] = {1.0, 2.0, 5.0};
    constexpr double widest = 1e300;
    if (!(spacing > 0.0) || !std::isfinite(spacing))
        return 1.0;
    double chosen = 1.0;
    for (double decade = 1.0;; decade *= 10.0)
        for (double m : mantissas) {
            const double stride = decade * m;
            const double step = spacing * stride;
            // Also ends the search when pixelsPerUnit is 0 or NaN, as the gap test below then
            // never holds; the last stride that fitted is returned.
            if (!(step <= widest))
                return chosen;
            chosen = stride;
            if (step * pixelsPerUnit >= MinGridGap)
                return chosen;
        }
}

void ForEachGridLine(double spacing, double pixelsPerUnit, double first, double end, double reach,
                     const std::function<void(double)>& line)
{
    if (!(spacing > 0.0) || !(pixelsPerUnit > 0.0) || !std::isfinite(pixelsPerUnit))
        return;
    const double step = spacing * GridStride(spacing, pixelsPerUnit);
    const double firstVisible = first - reach / pixelsPerUnit;
    // Multiples counted from 0, each from its own whole number so that none drifts.
    const double k0 = firstVisible > 0 ? std::floor(firstVisible / step) : 0.0;
    // NaN differs from every number, so the first line is always drawn.
    double previous = NAN;
    for (int i = 0; i < MostGridLines; i++) {
        const double g = (k0 + i) * step;
        // Written negated so that a NaN, as from 0 times an infinite step, ends the walk too.
        if (!(g < end))
            return;
        // Past 2^53, k0 + i can round to the same double twice running.
        if (g != previous)
            line(g);
        previous = g;
    }
}
