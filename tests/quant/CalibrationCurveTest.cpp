// CalibrationCurveTest.cpp: the curve fits, limits, linearity test and inverse prediction
// against numbers worked out by hand from the textbook formulas (Miller and Miller's worked
// fluorescence example; ISO 8466-2's closed form for a quadratic; the weighted formulas of the
// Eurachem guide), not by the code under test.
#include "CalibrationCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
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

TEST(CalibrationCurve, ThroughTheOriginTheUncentredR2OfTheCertifiedData)
{
    // NIST's StRD regressions without an intercept, NoInt1 and NoInt2: the certified slope, its
    // standard deviation, the residual SD and R^2 = 1 - SS_res / sum y^2 (the centred form gives
    // -0.157 for NoInt1, whose line fits to 0.06 %).
    CurveSettings origin;
    origin.throughOrigin = true;
    const struct {
        const char* name;
        std::vector<double> x, y;
        double b, sdB, residualSd, r2;
    } cases[] = {
        {"NoInt1",
         {60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70},
         {130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140},
         2.07438016528926,
         0.165289256198347e-1,
         3.56753034006338,
         0.999365492298663},
        {"NoInt2",
         {4, 5, 6},
         {3, 4, 4},
         0.727272727272727,
         0.420827318078129e-1,
         0.369274472937998,
         0.993348115299335},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const CalibrationCurve c = Fit(k.x, k.y, origin);
        EXPECT_NEAR(c.b, k.b, 1e-12);
        EXPECT_EQ(c.a, 0.0);
        EXPECT_NEAR(c.residualSd, k.residualSd, 1e-12);
        EXPECT_NEAR(c.r2, k.r2, 1e-12);
        EXPECT_NEAR(c.slopeT, k.b / k.sdB, 1e-9); // the slope's t against its certified SD
    }
    // With an intercept r2 stays the centred one (Miller and Miller's r = 0.9989).
    EXPECT_NEAR(Fit({0, 2, 4, 6, 8, 10, 12}, {2.1, 5.0, 9.0, 12.6, 17.3, 21.0, 24.7}).r2,
                0.9977603861, 1e-9);
}

TEST(CalibrationCurve, LimitsFromBlanksWhenThereAreSome)
{
    const std::vector<double> x = {0, 2, 4, 6, 8, 10, 12};
    const std::vector<double> y = {2.1, 5.0, 9.0, 12.6, 17.3, 21.0, 24.7};
    const double b = 1.9303571429;
    const struct {
        const char* what;
        std::vector<double> blanks;
        LimitsSource from;
        double noise;
    } cases[] = {
        // Deviations -0.1, 0.2, -0.2, 0.1 from their mean: SD sqrt(0.1 / 3).
        {"four blanks", {2.0, 2.3, 1.9, 2.2}, LimitsSource::Blanks, 0.1825741858},
        {"one blank has no spread", {2.0}, LimitsSource::Fit, 0.4328477132},
        {"blanks without a response scatter by nothing",
         {0, 0, 0},
         LimitsSource::Fit,
         0.4328477132},
        {"none", {}, LimitsSource::Fit, 0.4328477132},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        CalibrationCurve c;
        std::string error;
        ASSERT_TRUE(FitCalibration(x, y, {}, &c, &error, k.blanks)) << error;
        ASSERT_TRUE(c.hasLimits);
        EXPECT_EQ(c.limitsFrom, k.from);
        EXPECT_NEAR(c.noiseSd, k.noise, 1e-9);
        EXPECT_NEAR(c.lod, 3.3 * k.noise / b, 1e-9);
        EXPECT_NEAR(c.loq, 10.0 * k.noise / b, 1e-9);
        EXPECT_EQ(c.blanks, k.blanks);
    }
}

TEST(CalibrationCurve, WeightedLimitsAreTheNoiseNearZero)
{
    // Ten replicates at each of seven levels over two decades, each scattering by 1 % of its
    // response (10 Hz s per unit): near amount 0 the noise is 0.1 at the lowest level, so the
    // lod is 3.3 x 0.1 / 10 = 0.033 whatever the response does at the top. 1/x2 is the weighting
    // that describes this scatter and must find it; the overall weighted residual SD would not
    // (it is a response of weight 1, a weight the scaled weights give some middle level).
    std::mt19937 random(2024);
    std::normal_distribution<double> z(0.0, 1.0);
    std::vector<double> x, y;
    for (double level : {1.0, 2.0, 5.0, 10.0, 20.0, 50.0, 100.0})
        for (int r = 0; r < 10; ++r) {
            x.push_back(level);
            y.push_back(10.0 * level * (1.0 + 0.01 * z(random)));
        }
    CurveSettings squared;
    squared.weighting = Weighting::InverseAmountSquared;
    const CalibrationCurve c = Fit(x, y, squared);
    EXPECT_NEAR(c.lod, 0.033, 0.2 * 0.033);
    EXPECT_NEAR(c.loq, 0.1, 0.2 * 0.1);
    // The noise is the weighted residual variance taken at the lowest standard's raw weight:
    // sum (1/x_i^2) r_i^2 / (1/x_low^2) / dof, whatever scale the weights are given.
    double variance = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double r = y[i] - c.ResponseAt(x[i]);
        variance += r * r / (x[i] * x[i]);
    }
    variance /= c.dof;
    EXPECT_NEAR(c.noiseSd, std::sqrt(variance), 1e-9 * std::sqrt(variance));
    // The lowest standards lie far above the limits they give, as they do in truth.
    for (size_t i = 0; i < 10; ++i)
        EXPECT_GT(EstimateAmount(c, y[i]).amount, 10.0 * c.loq) << y[i];
}

TEST(CalibrationCurve, DinLimitsOfTheStandardsExample)
{
    // The calibration of DIN 32645's example as the chemCal package publishes it: ten
    // standards from 0.05 to 0.50 in steps of 0.05, the line y = 2480.868 + 9661.929 x with
    // s_y / b = 0.0199022 (its inverse prediction of y = 3500: x = 0.10548 with standard error
    // 0.0221562). The limits depend on nothing else, so the residuals here are our own with that
    // sum of squares, orthogonal to the line. The standard gives a decision limit of 0.07 and a
    // detection limit of 0.14 (Dintest 0.0698), Procontrol 3.1 a quantitation limit of 0.2121
    // (chemCal 0.2120) at alpha = beta = 1 %, k = 3.
    const double a = 2480.8676169522, b = 9661.9294633758, sy = 192.2936930998;
    const double residual[10] = {1, -1, -1, 1, 0, 0, 1, -1, -1, 1}; // sum 0, sum i r 0, sum r^2 8
    std::vector<double> x, y;
    for (int i = 1; i <= 10; ++i) {
        x.push_back(0.05 * i);
        y.push_back(a + b * x.back() + sy * residual[i - 1]);
    }
    CurveSettings din;
    din.limits = LimitsRule::Din32645;
    const CalibrationCurve c = Fit(x, y, din);
    EXPECT_NEAR(c.b, b, 1e-6);
    EXPECT_NEAR(c.residualSd, sy, 1e-6);
    const AmountEstimate e = EstimateAmount(c, 3500.0);
    EXPECT_NEAR(e.amount, 0.1054792, 5e-8);
    EXPECT_NEAR(e.sd, 0.02215619, 5e-9);
    ASSERT_TRUE(c.hasLimits);
    EXPECT_EQ(c.limitsFrom, LimitsSource::Fit);
    EXPECT_NEAR(c.decisionLimit, 0.0698127, 5e-8);
    EXPECT_NEAR(c.lod, 0.1396, 5e-5);
    EXPECT_NEAR(c.loq, 0.2120, 1e-4);
    EXPECT_NEAR(c.loq, 0.2121, 2e-4);
    // A result below the decision limit is not detected; one between it and x_BG is detected
    // but not quantified.
    EXPECT_STREQ(AmountFlag(c, EstimateAmount(c, c.ResponseAt(0.06))), "below_lod");
    EXPECT_STREQ(AmountFlag(c, EstimateAmount(c, c.ResponseAt(0.10))), "below_loq");
    EXPECT_STREQ(AmountFlag(c, EstimateAmount(c, c.ResponseAt(0.30))), "ok");

    // The method is a line's, unweighted and with an intercept.
    CalibrationCurve other;
    std::string error;
    din.weighting = Weighting::InverseAmount;
    EXPECT_FALSE(FitCalibration(x, y, din, &other, &error));
    EXPECT_EQ(error, "DIN 32645's limits need an unweighted line with an intercept");
}

TEST(CalibrationCurve, ReplicatesNarrowTheInterval)
{
    // ISO 8466-1's 1/k term for the mean response of k injections, against the closed forms:
    // unweighted (s_y / b) sqrt(1/k + 1/n + (y0 - mean y)^2 / (b^2 Q_x)), and weighted Miller and
    // Miller's (s_y / b) sqrt(1 / (w0 k) + 1/n + (y0 - mean_w y)^2 / (b^2 (sum w x^2 - n
    // mean_w x^2))), worked out by hand for these standards.
    const CalibrationCurve plain =
        Fit({0, 2, 4, 6, 8, 10, 12}, {2.1, 5.0, 9.0, 12.6, 17.3, 21.0, 24.7});
    CurveSettings weighted;
    weighted.weighting = Weighting::InverseAmount;
    const CalibrationCurve inverse = Fit({1, 2, 4, 8, 16}, {2.3, 4.1, 8.4, 15.6, 32.9}, weighted);
    const struct {
        const CalibrationCurve* curve;
        double response;
        int replicates;
        double amount, sd;
    } cases[] = {
        {&plain, 13.5, 1, 6.2072155412, 0.2397542227},
        {&plain, 13.5, 3, 6.2072155412, 0.1547970095},
        {&inverse, 10.0, 1, 4.8744892521, 0.2139671715},
        {&inverse, 10.0, 4, 4.8744892521, 0.1277577519},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.replicates);
        const AmountEstimate e = EstimateAmount(*k.curve, k.response, k.replicates);
        EXPECT_NEAR(e.amount, k.amount, 1e-9);
        EXPECT_NEAR(e.sd, k.sd, 1e-9);
        EXPECT_NEAR(e.high - e.low, 2.0 * k.curve->t95 * k.sd, 1e-9);
    }
}

TEST(CalibrationCurve, RefusesASlopeNotSignificantlyAboveZero)
{
    // Responses that scatter by more than they rise: b = 0.2 with a standard error of 0.5715,
    // t = 0.350 against t(0.95; 3) = 2.353.
    CalibrationCurve c;
    std::string error;
    EXPECT_FALSE(FitCalibration({1, 2, 3, 4, 5}, {10, 12, 9, 13, 10.5}, {}, &c, &error));
    EXPECT_EQ(error,
              "the slope 0.2 is not significantly above 0 (t 0.349927 <= t(0.95; 3) 2.35336)");
}
