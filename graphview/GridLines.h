// GridLines.h: where a graph's grid lines stand: at multiples of the spacing counted from 0, so
// that they scroll with the data, and never closer together than MinGridGap pixels. No toolkit;
// any thread.
#pragma once

#include <functional>

// Grid lines closer than this many pixels are thinned out.
constexpr int MinGridGap = 8;

// How many grid spacings apart the lines are drawn: the first of 1, 2, 5, 10, 20, 50, ... that
// puts them at least MinGridGap pixels apart at pixelsPerUnit (pixels per point or per Hz).
long long GridStride(long long spacing, double pixelsPerUnit);

// One axis's grid lines at multiples of spacing (points or Hz), thinned by GridStride: those
// from the first that can reach the area (reach pixels before its first unit, first) up to
// before end, each handed to line. A long recording scrolled to its end would otherwise step
// through all of it on every paint.
void ForEachGridLine(long long spacing, double pixelsPerUnit, double first, long long end,
                     double reach, const std::function<void(long long)>& line);
