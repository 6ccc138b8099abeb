// GridLines.h: where a graph's grid lines stand: at multiples of the spacing counted from 0, so
// that they scroll with the data, and never closer together than MinGridGap pixels. In double,
// since a vertical span may run to the float range's ends. No toolkit; any thread.
#pragma once

#include <functional>

// Grid lines closer than this many pixels are thinned out.
constexpr int MinGridGap = 8;

// How many grid spacings apart the lines are drawn: the first of 1, 2, 5, 10, 20, 50, ... that
// puts them at least MinGridGap pixels apart at pixelsPerUnit (pixels per point or per Hz); the
// search ends at a step of 1e300 units, beyond any view.
double GridStride(double spacing, double pixelsPerUnit);

// A walk that meets more lines than this ends: multiples too close for a double to tell apart.
constexpr int MostGridLines = 10000;

// One axis's grid lines at multiples of spacing (points or Hz), thinned by GridStride: those
// from the first that can reach the area (reach pixels before its first unit, first) up to
// before end, each handed to line once. A long recording scrolled to its end would otherwise
// step through all of it on every paint. Nothing for a spacing or a scale that is not above 0.
void ForEachGridLine(double spacing, double pixelsPerUnit, double first, double end, double reach,
                     const std::function<void(double)>& line);
