// PeakMetricsTest.cpp: plates, tailing, asymmetry, resolution and signal to noise against their
// closed forms for Gaussians, and against crossings found here on the exact curve of a tailing
// peak.
#include "PeakMetrics.h"
#include "EmgFormula.h"
#include "PeakReport.h"
#include "ReportSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{

const double pi = 3.14159265358979323846;

// Where f, falling from its apex, crosses level on the given side: bisection on the curve.
double Crossing(const std::function<double(double)>& f, double apex, double level, int side)
{
    double near = apex, far = apex + side;
    while (f(far) > level)
        far = apex + 2.0 * (far - apex);
    for (int i = 0; i < 200; ++i) {
        const double middle = 0.5 * (near + far);
        (f(middle) > level ? near : far) = middle;
    }
    return 0.5 * (near + far);
}

double Apex(const std::function<double(double)>& f, double from, double to)
{
    double best = from;
    for (double x = from; x <= to; x += 1e-3)
        if (f(x) > f(best))
            best = x;
    return best;
}

// One channel of rows values from f above 1000 Hz, with a fixed pattern of noise whose peak to
// peak is 2 x noise.
struct SampledTrace {
    std::vector<DataPoint> points;
    std::vector<DataPoint*> table;
    SampledTrace(int rows, const std::function<double(double)>& f, double noise)
        : points(rows), table(rows)
    {
        const double pattern[5] = {1, -1, 0.5, -0.25, 0};
        for (int i = 0; i < rows; ++i) {
            points[i] = {static_cast<float>(i),
                         static_cast<float>(1000.0 + f(i) + noise * pattern[i % 5])};
            table[i] = &points[i];
        }
    }
};

struct Measured {
    std::vector<PeakRow> rows;
    std::vector<PeakMetrics> metrics;
};

Measured Measure(SampledTrace& run, const TimeAxis& times, int threshold = 10)
{
    ReportSelection s;
    s.baseline = 1000.0f;
    s.threshold = threshold;
    s.width = static_cast<int>(run.points.size());
    s.valleys = ValleyRule::Significant;
    const std::unique_ptr<PeakReport> report(MakeReport(run.table.data(), 1, s));
    Measured m;
    m.rows = PeakRows(*report, OpenEnds::Listed);
    m.metrics = MeasurePeaks(m.rows, *report, times, 0, [&](int i, int) {
        return static_cast<double>(run.points[i].y) - 1000.0;
    });
    return m;
}

} // namespace

// Gaussians of sd 8 rows at 0.5 s a row: plates (tR / sigma)^2, tailing and asymmetry 1,
// resolution 1.18 (t2 - t1) / (w1 + w2) with w = 2.3548 sigma, and signal to noise 2 H / h for
// noise of a known peak to peak.
TEST(PeakMetrics, AGaussiansAreItsClosedForms)
{
    const double sigma = 8.0, dt = 0.5;
    const double apexes[2] = {300.0, 420.0}, heights[2] = {200.0, 80.0};
    SampledTrace run(
        700,
        [&](double x) {
            return heights[0] * std::exp(-0.5 * std::pow((x - apexes[0]) / sigma, 2)) +
                   heights[1] * std::exp(-0.5 * std::pow((x - apexes[1]) / sigma, 2));
        },
        0.4);
    const Measured m = Measure(run, TimeAxis::Nominal(dt));
    ASSERT_EQ(m.rows.size(), 2u);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const PeakMetrics& p = m.metrics[k];
        const double tR = (apexes[k] + 1) * dt; // row r is at (r + 1) x 0.5 s
        EXPECT_NEAR(p.plates, std::pow(tR / (sigma * dt), 2), 0.01 * p.plates);
        // Within what the noise moves a foot's crossing (some 0.2 of 17 rows).
        EXPECT_NEAR(p.tailing, 1.0, 0.02);
        EXPECT_NEAR(p.asymmetry, 1.0, 0.02);
        // The noise: 2 x 0.4 Hz from top to bottom of its pattern (the rows by the peaks' feet
        // carry a little of their tails as well).
        const double sn = 2.0 * m.rows[k].height / (2 * 0.4);
        EXPECT_NEAR(p.signalToNoise, sn, 0.1 * sn);
    }
    EXPECT_TRUE(std::isnan(m.metrics[0].resolution)); // the channel's first peak
    const double w = 2.3548 * sigma * dt;
    EXPECT_NEAR(m.metrics[1].resolution, 1.18 * (apexes[1] - apexes[0]) * dt / (2 * w), 0.01);
    // Without times tR counts rows from the file's first, which is row 1.
    const Measured rows = Measure(run, TimeAxis());
    EXPECT_NEAR(rows.metrics[0].plates, std::pow((apexes[0] + 1) / sigma, 2),
                0.01 * rows.metrics[0].plates);
    EXPECT_NEAR(rows.metrics[1].resolution, m.metrics[1].resolution, 1e-9);
}

// A tailing peak (an exponentially modified Gaussian): its tailing at 5 % and asymmetry at 10 %
// of its height, and its plates at half height, as its exact curve gives them.
TEST(PeakMetrics, ATailingPeaksAsItsCurveGivesThem)
{
    const struct {
        double sigma, tau;
    } cases[] = {{6.0, 3.0}, {6.0, 8.0}, {4.0, 12.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tau);
        const auto f = [&](double x) { return Emg(x, 2000.0, 300.0, c.sigma, c.tau); };
        SampledTrace run(800, f, 0.0);
        const Measured m = Measure(run, TimeAxis::Nominal(1.0));
        ASSERT_EQ(m.rows.size(), 1u);
        const double apex = Apex(f, 290, 330), height = f(apex);
        const auto at = [&](double fraction, int side) {
            return Crossing(f, apex, fraction * height, side);
        };
        const double f5 = apex - at(0.05, -1), w5 = at(0.05, 1) - at(0.05, -1);
        const double a10 = apex - at(0.1, -1), b10 = at(0.1, 1) - apex;
        const double w50 = at(0.5, 1) - at(0.5, -1);
        const PeakMetrics& p = m.metrics[0];
        EXPECT_GT(p.tailing, 1.05); // it tails
        EXPECT_NEAR(p.tailing, w5 / (2 * f5), 0.02 * p.tailing);
        EXPECT_NEAR(p.asymmetry, b10 / a10, 0.02 * p.asymmetry);
        // The trace's apex is a row, the curve's lies between rows.
        EXPECT_NEAR(p.plates, 5.54 * std::pow((apex + 1) / w50, 2), 0.03 * p.plates);
    }
}

// Where a neighbour fused above a peak's foot hides it, the foot's measures are not given; the
// width at half height is then twice the side that shows, and a trace with no rows outside its
// peaks has no noise to measure.
TEST(PeakMetrics, WhatCannotBeMeasuredIsNotGiven)
{
    const double sigma = 6.0;
    SampledTrace fused(
        400,
        [&](double x) {
            return 200 * std::exp(-0.5 * std::pow((x - 180) / sigma, 2)) +
                   200 * std::exp(-0.5 * std::pow((x - 180 - 2.2 * sigma) / sigma, 2));
        },
        0.0);
    // The times of a times file as well as a fixed interval, both 1 s a row: the former places
    // a row it is not given at its first time, which must not turn a foot not found into one at
    // that time. The widths then agree, and the plates follow each axis's retention time.
    std::vector<double> read(400);
    for (size_t i = 0; i < read.size(); ++i)
        read[i] = 600.0 + static_cast<double>(i);
    const TimeAxis axes[] = {TimeAxis::Nominal(1.0), TimeAxis::Measured(read)};
    std::vector<double> widths;
    for (const TimeAxis& times : axes) {
        const Measured m = Measure(fused, times);
        ASSERT_EQ(m.rows.size(), 2u);
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE(k);
            EXPECT_TRUE(std::isnan(m.metrics[k].tailing));
            EXPECT_TRUE(std::isnan(m.metrics[k].asymmetry));
            ASSERT_FALSE(std::isnan(m.metrics[k].plates));
            const double tR = times.SecondsAt(m.rows[k].apex);
            widths.push_back(tR / std::sqrt(m.metrics[k].plates / 5.54));
        }
        EXPECT_FALSE(std::isnan(m.metrics[1].resolution));
    }
    for (int k = 0; k < 2; ++k) {
        EXPECT_GT(widths[k], 2.3548 * sigma); // a fused side is wider than the component's
        EXPECT_NEAR(widths[2 + k], widths[k], 0.05 * widths[k]);
    }

    SampledTrace all(
        50, [](double x) { return 50 + 40 * std::sin(pi * x / 49); }, 0.0);
    const Measured whole = Measure(all, TimeAxis());
    ASSERT_EQ(whole.rows.size(), 1u);
    EXPECT_FALSE(whole.rows[0].closed); // it never comes back: the open region, still measured
    EXPECT_TRUE(std::isnan(whole.metrics[0].signalToNoise));
}
