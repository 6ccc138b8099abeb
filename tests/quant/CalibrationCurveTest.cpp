// CalibrationCurveTest.cpp: the curve fits, limits, linearity test and inverse prediction
// against numbers worked out by hand from the textbook formulas (Miller and Miller's worked
// fluorescence example; ISO 8466-2's closed form for a quadratic; the weighted formulas of the
// Eurachem guide), not by the code under test.
#include "CalibrationCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

CalibrationCurve Fit(const std::vector<double>& x, const std::vector<double>& y,
                     CurveSettings settings = {})
{
    CalibrationCurve c;
    std::string error;
    EXPECT_TRUE(FitCalibration(x, y, settings, &c, &error)) << error;
    return c;
}

} // namespace

TEST(CalibrationCurve, UnweightedLineAsInTheTextbook)
{
    // Miller and Miller, the fluorescence standards: b 1.93, a 1.52, s_y/x 0.4329, and the
    // three unknowns 0.72 +- 0.26, 6.21 +- 0.24, 11.13 +- 0.26 (s_x0, one measurement each).
    const CalibrationCurve c =
        Fit({0, 2, 4, 6, 8, 10, 12}, {2.1, 5.0, 9.0, 12.6, 17.3, 21.0, 24.7});
    EXPECT_NEAR(c.b, 1.9303571429, 1e-9);
    EXPECT_NEAR(c.a, 1.5178571429, 1e-9);
    EXPECT_EQ(c.c, 0.0);
    EXPECT_NEAR(c.residualSd, 0.4328477132, 1e-9);
    EXPECT_NEAR(c.r2, 0.9977603861, 1e-9); // r = 0.9989
    EXPECT_EQ(c.dof, 5);
    EXPECT_NEAR(c.t95, 2.5706, 1e-4); // the tables' t(0.975; 5)
    EXPECT_EQ(c.low, 0.0);
    EXPECT_EQ(c.high, 12.0);
    ASSERT_TRUE(c.hasLimits);
    EXPECT_NEAR(c.lod, 0.7399653784, 1e-9); // 3.3 s / b
    EXPECT_NEAR(c.loq, 2.2423193285, 1e-9); // 10 s / b
    const struct {
        double response, amount, sd;
    } unknowns[] = {{2.9, 0.7160037003, 0.2645697710},
                    {13.5, 6.2072155412, 0.2397542227},
                    {23.0, 11.1285846438, 0.2631932593}};
    for (const auto& u : unknowns) {
        SCOPED_TRACE(u.response);
        const AmountEstimate e = EstimateAmount(c, u.response);
        ASSERT_TRUE(e.known);
        EXPECT_NEAR(e.amount, u.amount, 1e-9);
        EXPECT_NEAR(e.sd, u.sd, 1e-9);
        EXPECT_NEAR(e.low, u.amount - c.t95 * u.sd, 1e-9);
        EXPECT_NEAR(e.high, u.amount + c.t95 * u.sd, 1e-9);
    }
    // Mandel's test on these seven: PG 1.561 against F(0.99; 1, 4) = 21.20: a line will do.
    ASSERT_TRUE(c.linearity.tested);
    EXPECT_NEAR(c.linearity.statistic, 1.5611307420, 1e-8);
    EXPECT_NEAR(c.linearity.critical, 21.1977, 1e-3);
    EXPECT_FALSE(c.linearity.quadraticNeeded);
}

TEST(CalibrationCurve, WeightedAndThroughTheOrigin)
{
    CurveSettings weighted;
    weighted.weighting = Weighting::InverseAmount;
    CalibrationCurve c = Fit({1, 2, 4, 8, 16}, {2.3, 4.1, 8.4, 15.6, 32.9}, weighted);
    EXPECT_NEAR(c.a, 0.2180035651, 1e-9);
    EXPECT_NEAR(c.b, 2.0067736185, 1e-9);
    EXPECT_NEAR(c.residualSd, 0.2893896719, 1e-9);
    EXPECT_NEAR(c.r2, 0.9986659217, 1e-9);
    AmountEstimate e = EstimateAmount(c, 10.0);
    EXPECT_NEAR(e.amount, 4.8744892521, 1e-9);
    EXPECT_NEAR(e.sd, 0.2139671715, 1e-9); // with w0 the weight of 1/x0

    CurveSettings origin;
    origin.throughOrigin = true;
    c = Fit({1, 2, 3, 4, 5}, {2.1, 3.9, 6.2, 7.8, 10.1}, origin);
    EXPECT_EQ(c.a, 0.0);
    EXPECT_NEAR(c.b, 2.0036363636, 1e-9);
    EXPECT_NEAR(c.residualSd, 0.1652821279, 1e-9);
    EXPECT_EQ(c.dof, 4);
    EXPECT_NEAR(c.lod, 0.2722205646, 1e-9);
    e = EstimateAmount(c, 5.0);
    EXPECT_NEAR(e.amount, 2.4954627949, 1e-9);
    EXPECT_NEAR(e.sd, 0.0870358796, 1e-9); // (s / b) sqrt(1 + y0^2 / (b^2 sum x^2))
}

TEST(CalibrationCurve, QuadraticDetectorIsToldAndRecovered)
{
    const std::vector<double> x = {1, 2, 3, 4, 5, 6};
    const std::vector<double> y = {10.2, 19.1, 27.2, 34.0, 40.3, 45.8};
    // The line misses the bend, and Mandel's test says so: PG 371.6 > F(0.99; 1, 3) = 34.12.
    const CalibrationCurve line = Fit(x, y);
    ASSERT_TRUE(line.linearity.tested);
    EXPECT_NEAR(line.linearity.statistic, 371.5989847716, 1e-6);
    EXPECT_NEAR(line.linearity.critical, 34.1162, 1e-3);
    EXPECT_TRUE(line.linearity.quadraticNeeded);

    CurveSettings quadratic;
    quadratic.model = CurveModel::Quadratic;
    const CalibrationCurve c = Fit(x, y, quadratic);
    EXPECT_NEAR(c.a, 0.56, 1e-9);
    EXPECT_NEAR(c.b, 10.1221428571, 1e-9);
    EXPECT_NEAR(c.c, -0.4321428571, 1e-9);
    EXPECT_NEAR(c.residualSd, 0.1369741025, 1e-9);
    EXPECT_EQ(c.dof, 3);
    // ISO 8466-2's closed form for s_x0 gives 0.0204761757 at 2.7335133439.
    const AmountEstimate e = EstimateAmount(c, 25.0);
    ASSERT_TRUE(e.known);
    EXPECT_NEAR(e.amount, 2.7335133439, 1e-9);
    EXPECT_NEAR(e.sd, 0.0204761757, 1e-9);
    // The line's amount for the same response is off by several times that deviation.
    EXPECT_GT(std::fabs(EstimateAmount(line, 25.0).amount - e.amount), 5 * e.sd);
    // Past the curve's top there is no amount, and the flag says where it lies.
    const AmountEstimate top = EstimateAmount(c, 70.0);
    EXPECT_FALSE(top.known);
    EXPECT_STREQ(AmountFlag(c, top), "above_range");
}

TEST(CalibrationCurve, FlagsInTheirOrder)
{
    // lod 0.74, loq 2.24, range 0 - 12 (the textbook line).
    const CalibrationCurve c =
        Fit({0, 2, 4, 6, 8, 10, 12}, {2.1, 5.0, 9.0, 12.6, 17.3, 21.0, 24.7});
    const struct {
        double amount;
        const char* flag;
    } cases[] = {{0.5, "below_lod"}, {1.5, "below_loq"}, {6.0, "ok"}, {12.5, "above_range"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.amount);
        EXPECT_STREQ(AmountFlag(c, EstimateAmount(c, c.ResponseAt(k.amount))), k.flag);
    }
    // Standards from 2 up: below the lowest, above the loq.
    const CalibrationCurve high = Fit({2, 4, 6, 8}, {5.0, 9.0, 12.6, 17.3});
    EXPECT_STREQ(AmountFlag(high, EstimateAmount(high, high.ResponseAt(1.9))), "below_range");
}

TEST(CalibrationCurve, RefusesWhatCannotGiveACurve)
{
    CurveSettings weighted;
    weighted.weighting = Weighting::InverseAmountSquared;
    CurveSettings quadratic;
    quadratic.model = CurveModel::Quadratic;
    const struct {
        const char* what;
        std::vector<double> x, y;
        CurveSettings settings;
        std::string error;
    } cases[] = {
        {"two standards",
         {1, 2},
         {1, 2},
         {},
         "a linear curve needs at least 3 standards at 2 or "
         "more amounts, with a degree of freedom left; 2 "
         "standards at 2 amounts were given"},
        {"one amount three times",
         {2, 2, 2},
         {1, 1.1, 0.9},
         {},
         "a linear curve needs at least 3 "
         "standards at 2 or more amounts, "
         "with a degree of freedom left; 3 "
         "standards at 1 amounts were "
         "given"},
        {"quadratic of three",
         {1, 2, 3},
         {1, 2, 3},
         quadratic,
         "a quadratic curve needs at least 4 standards at 3 or more amounts, with a degree of "
         "freedom left; 3 standards at 3 amounts were given"},
        {"blank weighted", {0, 1, 2}, {0, 1, 2}, weighted, "amount 0 cannot be weighted 1/x2"},
        {"negative amount", {-1, 1, 2}, {0, 1, 2}, {}, "amount -1 is not a number of 0 or more"},
        {"falling response",
         {1, 2, 3},
         {3, 2, 1.1},
         {},
         "the response does not rise with the amount (slope -0.95)"},
        {"not a number",
         {1, 2, 3},
         {1, NAN, 3},
         {},
         "the response of the standard of amount 2 is not a finite number"},
        {"turning back",
         {1, 2, 3, 4, 5},
         {1, 4, 5, 4, 1},
         quadratic,
         "the fitted curve turns back inside the calibrated range"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        CalibrationCurve c;
        std::string error;
        EXPECT_FALSE(FitCalibration(k.x, k.y, k.settings, &c, &error));
        EXPECT_EQ(error, k.error);
    }
}
