// PeakFitTest.cpp: the model of a peak, and fused pairs parted by fitting where the valley's drop
// line parts them wrongly.
#include "PeakFit.h"
#include "EmgFormula.h"
#include "PeakReport.h"
#include "ReportSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

const double pi = 3.14159265358979323846;

// A table of one channel, with noise of a fixed pattern: +-noise in a sequence that repeats
// every seven rows and averages 0.
class Trace
{
public:
    Trace(int rows, double base, double noise,
          const std::vector<std::function<double(double)>>& peaks)
        : points(rows), table(rows)
    {
        const double pattern[7] = {1, -1, 0.5, -0.5, 1, -0.5, -0.5};
        for (int i = 0; i < rows; ++i) {
            double v = base + noise * pattern[i % 7];
            for (const auto& p : peaks)
                v += p(i);
            points[i] = {static_cast<float>(i), static_cast<float>(v)};
            table[i] = &points[i];
        }
    }
    DataPoint** Table() { return table.data(); }
    int Rows() const { return static_cast<int>(points.size()); }

private:
    std::vector<DataPoint> points;
    std::vector<DataPoint*> table;
};

// As a lab reports a noisy run: only significant valleys split a region, so that the noise on
// a peak's top makes no peaks of its own.
std::unique_ptr<PeakReport> Report(Trace& trace, IntegrationRule rule, int threshold = 10)
{
    ReportSelection s;
    s.baseline = 1000.0f;
    s.threshold = threshold;
    s.width = trace.Rows();
    s.valleys = ValleyRule::Significant;
    s.integration = rule;
    return std::unique_ptr<PeakReport>(MakeReport(trace.Table(), 1, s));
}

} // namespace

TEST(PeakFit, TheModelIsTheExponentiallyModifiedGaussian)
{
    const struct {
        double area, mu, sigma, tau;
    } cases[] = {{100, 50, 5, 5}, {250, 40, 3, 10}, {80, 60, 8, 2}, {10, 20, 1, 0.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tau);
        const EmgComponent e{c.area, c.mu, c.sigma, c.tau};
        double sum = 0.0;
        for (double x = c.mu - 20 * c.sigma; x < c.mu + 20 * c.sigma + 40 * c.tau; x += 0.01) {
            const double v = EmgValue(e, x);
            EXPECT_NEAR(v, Emg(x, c.area, c.mu, c.sigma, c.tau), 1e-9 * c.area) << x;
            sum += v * 0.01;
        }
        EXPECT_NEAR(sum, c.area, 1e-6 * c.area); // its integral is its area
    }
    // A tail far shorter than the width is the Gaussian itself (shifted by the tail), where
    // the book's formula has long since overflowed.
    const EmgComponent narrow{100, 50, 4, 1e-3 * 4};
    for (double x = 30; x <= 70; x += 2.5) {
        const double u = x - 50 - 4e-3;
        EXPECT_NEAR(EmgValue(narrow, x),
                    100 / (4 * std::sqrt(2 * pi)) * std::exp(-0.5 * u * u / 16), 1e-5)
            << x;
    }
}

// Two peaks of equal width at 2.5 to 6 widths apart, alike and one twice the other, Gaussian and
// tailing: the drop line at the valley minimum parts an unlike or tailing pair some percent
// wrong, the fit every pair within 2 % each.
TEST(PeakFit, FusedPairsPartedByTheirModelsAreas)
{
    const double sigma = 6.0;
    const struct {
        const char* what;
        double apart;     // sigmas between the apexes
        double second;    // the second peak's height over the first's
        double tau;       // rows; 0: Gaussians
        double dropWorst; // the drop line misses by at least this (0: not checked)
    } cases[] = {
        {"Gaussians 2.5 sigma apart", 2.5, 1.0, 0.0, 0.0},
        {"Gaussians 2.5 sigma apart, one 0.75 of the other", 2.5, 0.75, 0.0, 0.02},
        {"Gaussians 3 sigma apart, one twice the other", 3.0, 0.5, 0.0, 0.03},
        {"Gaussians 4 sigma apart", 4.0, 1.0, 0.0, 0.0},
        {"Gaussians 6 sigma apart", 6.0, 1.0, 0.0, 0.0},
        {"tailing peaks 3 sigma apart", 3.0, 1.0, 4.0, 0.05},
        {"tailing peaks 5 sigma apart, one twice the other", 5.0, 0.5, 6.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const double first = 150, second = first + c.apart * sigma;
        const double heights[2] = {200.0, 200.0 * c.second};
        std::vector<std::function<double(double)>> shapes;
        double truth[2];
        for (int k = 0; k < 2; ++k) {
            const double mu = k == 0 ? first : second;
            const double h = heights[k];
            if (c.tau > 0.0) {
                const double area = h * sigma * std::sqrt(2 * pi);
                shapes.push_back([=](double x) { return Emg(x, area, mu, sigma, c.tau); });
                truth[k] = area;
            } else {
                shapes.push_back([=](double x) {
                    return h * std::exp(-0.5 * (x - mu) * (x - mu) / (sigma * sigma));
                });
                truth[k] = h * sigma * std::sqrt(2 * pi);
            }
        }
        Trace trace(450, 1000.0, 0.2, shapes);
        const auto fit = Report(trace, IntegrationRule::Fit);
        const auto drop = Report(trace, IntegrationRule::Drop);
        ASSERT_NE(fit, nullptr);
        ASSERT_NE(drop, nullptr);
        const std::vector<PeakRow> fitted = PeakRows(*fit), dropped = PeakRows(*drop);
        ASSERT_EQ(fitted.size(), 2u);
        ASSERT_EQ(dropped.size(), 2u);
        EXPECT_TRUE(fit->GetFitFallbacks().empty()) << fit->GetFitFallbacks()[0].why;
        double worst = 0.0;
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE(k);
            EXPECT_TRUE(fitted[k].fitted);
            EXPECT_NEAR(fitted[k].area, truth[k], 0.02 * truth[k]);
            EXPECT_LT(fitted[k].fitRmse, 0.5);
            EXPECT_NEAR(fitted[k].component.sigma, sigma, 0.1 * sigma);
            worst = std::max(worst, std::fabs(dropped[k].area - truth[k]) / truth[k]);
        }
        EXPECT_GE(worst, c.dropWorst);
        // Rows, apexes and heights are the trace's, whichever rule parts the areas; the total
        // is the model's.
        EXPECT_EQ(fitted[0].start, dropped[0].start);
        EXPECT_EQ(fitted[1].end, dropped[1].end);
        EXPECT_EQ(fitted[1].apex, dropped[1].apex);
        EXPECT_NEAR(fit->totalAreas[0], fitted[0].area + fitted[1].area, 1e-3 * truth[0]);
        EXPECT_NE(fit->text.find("\nIntegration: fit, each cluster of touching peaks by a sum "
                                 "of exponentially modified Gaussians"),
                  std::string::npos)
            << fit->text;
    }
}

// A cluster the model does not describe (two flat-topped plateaus) keeps the drop line's areas,
// and the report says which peaks and why; a peak standing alone is never fitted.
TEST(PeakFit, WhatTheModelCannotHoldKeepsTheDropLine)
{
    const auto plateau = [](double from, double to, double h) {
        return [=](double x) { return x >= from && x <= to ? h : 0.0; };
    };
    const auto ramp = [](double from, double to, double h) {
        return [=](double x) {
            return x > from && x < to ? h * (1.0 - std::fabs(2 * x - from - to) / (to - from))
                                      : 0.0;
        };
    };
    Trace trace(400, 1000.0, 0.0,
                {plateau(50, 80, 100), plateau(81, 110, 60), ramp(81, 85, 30), ramp(250, 290, 80)});
    const auto fit = Report(trace, IntegrationRule::Fit);
    const auto drop = Report(trace, IntegrationRule::Drop);
    ASSERT_NE(fit, nullptr);
    const std::vector<PeakRow> fitted = PeakRows(*fit), dropped = PeakRows(*drop);
    ASSERT_EQ(fitted.size(), dropped.size());
    ASSERT_GE(fitted.size(), 3u);
    for (size_t k = 0; k < fitted.size(); ++k) {
        EXPECT_FALSE(fitted[k].fitted) << k;
        EXPECT_EQ(fitted[k].area, dropped[k].area) << k;
    }
    ASSERT_EQ(fit->GetFitFallbacks().size(), 1u);
    const FitFallback& f = fit->GetFitFallbacks()[0];
    EXPECT_EQ(f.firstPeak, 1);
    EXPECT_EQ(f.lastPeak, static_cast<int>(fitted.size()) - 1);
    EXPECT_EQ(FitFallbackText(f, 100).rfind("channel 1, peaks 1-" + std::to_string(f.lastPeak) +
                                                " (rows " + std::to_string(100 + f.start) + "-" +
                                                std::to_string(100 + f.end) +
                                                "): by the drop line, ",
                                            0),
              0u);
    EXPECT_NE(fit->text.find("; channel 0, peaks 1-"), std::string::npos) << fit->text;
    const std::vector<std::string> notes = ReportNotes(*fit, nullptr, nullptr, 0, NoteVoice::Tool);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], FitFallbackText(f, 0));

    // A run of touching peaks longer than the fit takes is left to the drop line at once, the
    // report saying so: nine Gaussians 2.5 sd apart.
    std::vector<std::function<double(double)>> comb;
    for (int k = 0; k < MaxFitPeaks + 1; ++k)
        comb.push_back([k](double x) {
            const double u = (x - 100.0 - 10.0 * k) / 4.0;
            return 100.0 * std::exp(-0.5 * u * u);
        });
    Trace longRun(300, 1000.0, 0.0, comb);
    const auto many = Report(longRun, IntegrationRule::Fit);
    ASSERT_NE(many, nullptr);
    ASSERT_EQ(PeakRows(*many).size(), static_cast<size_t>(MaxFitPeaks + 1));
    ASSERT_EQ(many->GetFitFallbacks().size(), 1u);
    EXPECT_EQ(many->GetFitFallbacks()[0].why, "9 peaks, more than the fit takes (8)");
    EXPECT_EQ(many->GetFitFallbacks()[0].lastPeak, MaxFitPeaks + 1);
}
