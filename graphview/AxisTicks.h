// AxisTicks.h: the numbers along a graph's axes: ticks at multiples of 1, 2 or 5 times a power
// of ten, as far apart as the labels need, with as many decimals as the step has. No toolkit;
// any thread.
#pragma once

#include <string>
#include <vector>

struct AxisTick {
    double value = 0.0; // in the axis' unit (Hz, s or rows)
    std::string label;
};

// The smallest step of 1, 2 or 5 times a power of ten (of at least minimumStep) whose ticks
// stand at least minimumGap pixels apart on an axis of pixelsPerUnit; 0 when there is none (no
// pixels, or a scale that is not finite).
double TickStep(double pixelsPerUnit, double minimumGap, double minimumStep = 0.0);

// The ticks at the multiples of step from low to high (either end included), ascending and each
// value once; at most MaxTicks of them, none for a step of 0 or ends that are not finite.
constexpr int MaxTicks = 200;
std::vector<AxisTick> AxisTicks(double low, double high, double step);

// value written with the decimals step needs ("0.5" for steps of 0.5, "120" for steps of 20),
// with "." whatever the locale and never "-0"; steps of a million million and more in powers of
// ten ("2e15").
std::string TickLabel(double value, double step);
