// AxisTicks.cpp: tick steps, tick lists and their labels.
#include "AxisTicks.h"

#include "DataFormat.h"

#include <algorithm>
#include <cmath>

namespace
{

// From this step on a label in plain digits grows past what an axis has room for.
constexpr double PlainLimit = 1e12;

// 10^exponent, exactly for the exponents a double holds exactly.
double PowerOfTen(int exponent)
{
    double p = 1.0;
    for (int i = 0; i < exponent; ++i)
        p *= 10.0;
    for (int i = 0; i > exponent; --i)
        p /= 10.0;
    return p;
}

// The decimal exponent of step, a 1, 2 or 5 times a power of ten.
int ExponentOf(double step) { return static_cast<int>(std::floor(std::log10(step) + 1e-9)); }

} // namespace

double TickStep(double pixelsPerUnit, double minimumGap, double minimumStep)
{
    if (!std::isfinite(pixelsPerUnit) || !(pixelsPerUnit > 0.0) || !std::isfinite(minimumGap))
        return 0.0;
    double least = std::fmax(minimumGap, 0.0) / pixelsPerUnit;
    if (std::isfinite(minimumStep) && minimumStep > least)
        least = minimumStep;
    if (!std::isfinite(least) || least > 1e300)
        return 0.0;
    if (!(least > 1e-300))
        least = 1e-300;
    const int exponent = static_cast<int>(std::floor(std::log10(least)));
    // log10 may land one off for values at a power of ten; the walk starts one decade lower.
    for (int e = exponent - 1; e <= exponent + 1; ++e) {
        const double decade = PowerOfTen(e);
        for (const double m : {1.0, 2.0, 5.0}) {
            const double step = m * decade;
            if (step >= least * (1.0 - 1e-12))
                return step;
        }
    }
    return 10.0 * PowerOfTen(exponent + 1);
}

std::vector<AxisTick> AxisTicks(double low, double high, double step)
{
    std::vector<AxisTick> ticks;
    if (!(step > 0.0) || !std::isfinite(step) || !std::isfinite(low) || !std::isfinite(high))
        return ticks;
    if (low > high)
        std::swap(low, high);
    // Each tick is k x step for a whole k, so ticks do not gather rounding as they go.
    const double first = std::ceil(low / step - 1e-9);
    const double last = std::floor(high / step + 1e-9);
    if (!(last - first < MaxTicks)) // too many, or a quotient that is not finite
        return ticks;
    // Counted in whole steps: far from 0 a double may not tell k from k + 1, and such ticks
    // would all be one.
    for (int i = 0; first + i <= last && i < MaxTicks; i++) {
        AxisTick tick;
        tick.value = (first + i) * step;
        if (!ticks.empty() && tick.value == ticks.back().value)
            continue;
        tick.label = TickLabel(tick.value, step);
        ticks.push_back(tick);
    }
    return ticks;
}

std::string TickLabel(double value, double step)
{
    if (!std::isfinite(value))
        return value > 0 ? "inf" : value < 0 ? "-inf" : "nan";
    if (!(step > 0.0) || !std::isfinite(step))
        step = 1.0;
    if (std::fabs(value) < step * 1e-6)
        value = 0.0; // no "-0"
    if (value == 0.0 && step >= PlainLimit)
        return "0";
    const int exponent = ExponentOf(step);
    if (step >= PlainLimit) {
        // Whole multiples of the step's power of ten: "2e15", "15e14".
        const std::string mantissa = FormatFixed(value / PowerOfTen(exponent), 0);
        return (mantissa == "-0" ? "0" : mantissa) + "e" + std::to_string(exponent);
    }
    const int decimals = exponent < 0 ? -exponent : 0;
    return FormatFixed(value, decimals);
}
