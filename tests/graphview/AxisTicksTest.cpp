// AxisTicksTest.cpp: tick steps of 1, 2 or 5 times a power of ten at the gap the labels need,
// the ticks of a span, and their texts.
#include "AxisTicks.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{

// Keeps the texts in tick order, so a case compares its whole list at once and a missing, extra or
// misplaced tick fails it. No ticks give an empty list.
std::vector<std::string> Labels(const std::vector<AxisTick>& ticks)
{
    std::vector<std::string> labels;
    for (const AxisTick& t : ticks)
        labels.push_back(t.label);
    return labels;
}

TEST(AxisTicks, StepIsTheSmallestOneTwoFiveThatLeavesTheGap)
{
    const double inf = std::numeric_limits<double>::infinity();
    // minimumStep is a floor under the step: at 1000 px a unit a 40 px gap needs 0.04, which
    // rounds up to 0.05, but a floor of 1 makes it 1. An expected step of 0 stands for a scale
    // that allows no ticks.
    const struct {
        const char* what;
        double pixelsPerUnit, gap, minimumStep, step;
    } cases[] = {
        {"10 px per Hz, 40 px apart: 4 Hz rounds up to 5", 10.0, 40.0, 0.0, 5.0},
        {"exactly 2", 20.0, 40.0, 0.0, 2.0},
        {"exactly 10", 4.0, 40.0, 0.0, 10.0},
        {"just over 10 goes to 20", 3.99, 40.0, 0.0, 20.0},
        {"just over 2 goes to 5", 19.9, 40.0, 0.0, 5.0},
        {"fine: 0.2", 250.0, 40.0, 0.0, 0.2},
        {"0.05", 1000.0, 40.0, 0.0, 0.05},
        {"coarse: a million rows on 600 px", 600.0 / 1e6, 60.0, 0.0, 100000.0},
        {"whole rows only", 1000.0, 40.0, 1.0, 1.0},
        {"whole rows, coarse anyway", 2.0, 40.0, 1.0, 20.0},
        {"no pixels", 0.0, 40.0, 0.0, 0.0},
        {"negative scale", -3.0, 40.0, 0.0, 0.0},
        {"infinite scale", inf, 40.0, 0.0, 0.0},
        {"NaN scale", std::nan(""), 40.0, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const double step = TickStep(c.pixelsPerUnit, c.gap, c.minimumStep);
        // The tolerance shrinks with the expected step, so where 0 is expected the result must be
        // exactly 0, and NaN fails too.
        EXPECT_NEAR(step, c.step, c.step * 1e-12);
        if (step > 0.0) { // the gap is kept
            EXPECT_GE(step * c.pixelsPerUnit, c.gap * (1 - 1e-9));
        }
    }
}

// Every step is 1, 2 or 5 times a power of ten, and the next smaller one would be too close.
TEST(AxisTicks, StepsAcrossTheDecadesAreOneTwoFive)
{
    const double gap = 50.0;
    // A factor of 1.37 does not divide a decade evenly, so the roughly 130 scales fall at many
    // different places between 1, 2, 5 and 10.
    for (double scale = 1e-9; scale < 1e9; scale *= 1.37) {
        SCOPED_TRACE(scale);
        const double step = TickStep(scale, gap);
        // Stops here on a zero step, whose logarithm would make the power and mantissa below
        // meaningless.
        ASSERT_GT(step, 0.0);
        // The small addition keeps a whole power of ten from falling into the decade below if its
        // logarithm comes out a hair low, which would give a mantissa of 10. A step of 0.05 has
        // logarithm -1.3, so the power is 0.01 and the mantissa 5.
        const double power = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
        const double mantissa = step / power;
        EXPECT_TRUE(std::fabs(mantissa - 1) < 1e-9 || std::fabs(mantissa - 2) < 1e-9 ||
                    std::fabs(mantissa - 5) < 1e-9)
            << mantissa;
        EXPECT_GE(step * scale, gap * (1 - 1e-9));
        // The neighbour below 1, 2 or 5 is 0.5, 1 or 2 times the same power. At a scale of 4 a gap
        // of 50 needs 12.5 units: the step is 20, and the smaller 10 would leave only 40 pixels.
        const double smaller = std::fabs(mantissa - 1) < 1e-9   ? 0.5 * power
                               : std::fabs(mantissa - 2) < 1e-9 ? power
                                                                : 2 * power;
        EXPECT_LT(smaller * scale, gap);
    }
}

TEST(AxisTicks, TicksStandAtMultiplesOfTheStepWithinTheSpan)
{
    // Decimals follow the step, not the value: a step of 0.05 writes 1 as "1.00". An empty list is
    // the expected answer both for a span without a multiple and for input that cannot be walked.
    const struct {
        const char* what;
        double low, high, step;
        std::vector<std::string> labels;
    } cases[] = {
        {"Hz", 439.0, 461.0, 5.0, {"440", "445", "450", "455", "460"}},
        {"ends included", 440.0, 460.0, 10.0, {"440", "450", "460"}},
        {"ends reversed", 460.0, 440.0, 10.0, {"440", "450", "460"}},
        {"decimals", 0.05, 0.61, 0.2, {"0.2", "0.4", "0.6"}},
        {"hundredths", 1.0, 1.1, 0.05, {"1.00", "1.05", "1.10"}},
        {"across zero, no -0",
         -0.3,
         0.3,
         0.1,
         {"-0.3", "-0.2", "-0.1", "0.0", "0.1", "0.2", "0.3"}},
        {"seconds", 0.25, 12.5, 5.0, {"5", "10"}},
        {"no tick inside", 1.1, 1.9, 1.0, {}},
        {"large", 0.0, 3e6, 1e6, {"0", "1000000", "2000000", "3000000"}},
        {"huge steps in powers of ten", 0.0, 4e15, 2e15, {"0", "2e15", "4e15"}},
        {"no step", 0.0, 10.0, 0.0, {}},
        {"too many", 0.0, 1e6, 1.0, {}},
        {"not finite", 0.0, std::numeric_limits<double>::infinity(), 1.0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<AxisTick> ticks = AxisTicks(c.low, c.high, c.step);
        EXPECT_EQ(Labels(ticks), c.labels);
        for (const AxisTick& t : ticks) {
            // fmin and fmax put reversed ends in order; the slack allows for a multiple of the
            // step rounding to just outside an end it should meet.
            EXPECT_GE(t.value, std::fmin(c.low, c.high) - 1e-9);
            EXPECT_LE(t.value, std::fmax(c.low, c.high) + 1e-9);
            const double k = t.value / c.step;
            EXPECT_NEAR(k, std::round(k), 1e-9);
        }
    }
}

// Far from 0 a double holds only every so many whole steps: each tick it can hold comes once,
// and the walk ends (the graph's span reaches a float's top, 3.4e38 Hz).
TEST(AxisTicks, TicksFarFromZeroComeOnceEach)
{
    // Doubles near 1e17 lie 16 apart.
    std::vector<double> values;
    // 1e17 + 1 rounds back to 1e17, so the 65 whole steps of this span collapse onto five distinct
    // doubles.
    for (const AxisTick& t : AxisTicks(1e17, 1e17 + 64, 1.0))
        values.push_back(t.value);
    EXPECT_EQ(values, (std::vector<double>{1e17, 1e17 + 16, 1e17 + 32, 1e17 + 48, 1e17 + 64}));
    // The step is far below the spacing of doubles here, so adding it changes nothing; a walk that
    // waited for the value to move would never end.
    EXPECT_EQ(AxisTicks(3.3e38, 3.3e38, 1e-6).size(), 1u);
}

TEST(AxisTicks, LabelsUseAPointWhateverTheLocale)
{
    // Copied into a string because a later setlocale call may overwrite the text its returned
    // pointer refers to.
    const std::string previous = setlocale(LC_NUMERIC, nullptr);
    bool found = false;
    // Systems spell locale names differently. A failed setlocale returns null and leaves the
    // locale as it was, so the next name can be tried.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
        if (setlocale(LC_NUMERIC, name)) {
            found = true;
            break;
        }
    const std::string label = TickLabel(2.5, 0.5);
    // The locale belongs to the whole process, so it is restored before the skip or the check can
    // end the test.
    setlocale(LC_NUMERIC, previous.c_str());
    // Without a comma locale the label would have been made with a point anyway, and the check
    // would prove nothing.
    if (!found)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    EXPECT_EQ(label, "2.5");
}

} // namespace
