// FrequencyEstimatorTest.cpp: the estimator on synthetic tones, its lag-domain curve against a
// direct computation in double, the peak search and the cubic fit.
#include "FrequencyEstimator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

namespace
{

const double pi = 3.141592653589793;

// Amplitude 0.5, phase 0: 0.5 sin(2 pi f i / rate), or a square wave of the same phase that is
// +0.5 over the first half of every period and -0.5 over the second.
std::vector<float> Tone(double frequency, double rate, int count, bool square = false)
{
    std::vector<float> s(count);
    for (int i = 0; i < count; ++i) {
        if (square) {
            const double phase = std::fmod(frequency * i / rate, 1.0);
            s[i] = phase < 0.5 ? 0.5f : -0.5f;
        } else {
            s[i] = static_cast<float>(0.5 * std::sin(2 * pi * frequency * i / rate));
        }
    }
    return s;
}

struct Curve {
    bool made = false;
    std::vector<float> values; // all 1024 entries
};

Curve Autocorrelation(const std::vector<float>& samples, int count)
{
    Curve c;
    float* result = nullptr;
    int length = 0;
    c.made = PrunedAutocorrelation(samples.data(), count, 1024, &result, &length);
    if (c.made) {
        EXPECT_EQ(length, 512);
        c.values.assign(result, result + 1024);
        delete[] result;
    }
    return c;
}

// The position of the maximum of the cubic through (0,y0) .. (3,y3), in double, from the
// Lagrange form's derivative.
double ReferenceCubicMaximum(double y0, double y1, double y2, double y3)
{
    const double a = (-y0 + 3 * y1 - 3 * y2 + y3) / 6;
    const double b = (2 * y0 - 5 * y1 + 4 * y2 - y3) / 2;
    const double c = (-11 * y0 + 18 * y1 - 9 * y2 + 2 * y3) / 6;
    const double root = std::sqrt(4 * b * b - 12 * a * c);
    const double x1 = (-2 * b + root) / (6 * a), x2 = (-2 * b - root) / (6 * a);
    return 6 * a * x1 + 2 * b < 0 ? x1 : x2;
}

} // namespace

TEST(FrequencyEstimator, ReadsSyntheticTones)
{
    // The method reads slightly high (up to about 1 % at these sizes), and measurements already
    // stored were made with this arithmetic, so each estimate is pinned to 0.05 Hz as well as
    // being checked against the true frequency.
    const struct {
        const char* what;
        double frequency, rate;
        int count;
        bool square;
        double expected;
    } cases[] = {
        {"1000 Hz at 22050 Hz", 1000, 22050, 2205, false, 1004.39},
        {"440 Hz at 22050 Hz", 440, 22050, 2205, false, 442.79},
        {"500 Hz square at 22050 Hz", 500, 22050, 2205, true, 503.38},
        {"1000 Hz at 11025 Hz", 1000, 11025, 2205, false, 1005.12},
        {"200 Hz at 11025 Hz", 200, 11025, 2205, false, 201.43},
        {"1000 Hz at 44100 Hz", 1000, 44100, 4410, false, 1005.22},
        {"440 Hz at 44100 Hz", 440, 44100, 4410, false, 443.70},
        {"5000 Hz at 44100 Hz", 5000, 44100, 4410, false, 5033.71},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<float> s = Tone(c.frequency, c.rate, c.count, c.square);
        float frequency = -1.0f;
        EXPECT_TRUE(EstimateFrequency(s.data(), c.count, c.rate, &frequency));
        EXPECT_NEAR(frequency, c.expected, 0.05);
        EXPECT_GT(frequency, c.frequency);
        EXPECT_LT(frequency, c.frequency * 1.01);
    }
}

TEST(FrequencyEstimator, NoEstimateLeavesTheSlotAlone)
{
    const struct {
        const char* what;
        std::vector<float> samples;
        int count;
    } cases[] = {
        {"silence", std::vector<float>(4410, 0.0f), 4410},
        {"1023 samples", Tone(1000, 22050, 1023), 1023},
        {"no samples", std::vector<float>(1, 0.5f), 0},
        {"negative count", std::vector<float>(1, 0.5f), -5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        float frequency = 123.0f;
        EXPECT_FALSE(EstimateFrequency(c.samples.data(), c.count, 22050, &frequency));
        EXPECT_EQ(frequency, 123.0f);
    }
}

TEST(FrequencyEstimator, OutOfRangeFrequencyIsWrittenButNotValid)
{
    // 21000 Hz at 44100 Hz gives a lag below 2.2 samples: above 20000 Hz.
    const std::vector<float> high = Tone(21000, 44100, 4410);
    float frequency = 123.0f;
    EXPECT_FALSE(EstimateFrequency(high.data(), 4410, 44100, &frequency));
    EXPECT_GT(frequency, 20000.0f);

    // The same 1000 Hz lag (about 22 samples) read with a rate of 0.5 Hz is far below 1 Hz.
    const std::vector<float> tone = Tone(1000, 22050, 2205);
    frequency = 123.0f;
    EXPECT_FALSE(EstimateFrequency(tone.data(), 2205, 0.5, &frequency));
    EXPECT_NEAR(frequency, 0.5 / (22050 / 1004.39), 1e-5);
}

TEST(PrunedAutocorrelation, CountsHalfOverlappingWindows)
{
    // Sound only in the first 512 samples: every window after the first is silent and adds
    // exactly 0, so the averaged curve is the first window's divided by the window count.
    std::vector<float> s = Tone(1000, 22050, 2048);
    std::fill(s.begin() + 512, s.end(), 0.0f);

    const Curve one = Autocorrelation(s, 1024);
    ASSERT_TRUE(one.made);
    const struct {
        int count, windows;
    } cases[] = {{1535, 1}, {1536, 2}, {2047, 2}, {2048, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " samples");
        const Curve curve = Autocorrelation(s, c.count);
        ASSERT_TRUE(curve.made);
        for (int i = 0; i < 512; ++i)
            ASSERT_NEAR(curve.values[i], one.values[i] / c.windows, 1e-6 * one.values[i])
                << "lag " << i;
    }

    float* untouched = nullptr;
    int length = -1;
    EXPECT_FALSE(PrunedAutocorrelation(s.data(), 1023, 1024, &untouched, &length));
    EXPECT_EQ(untouched, nullptr);
    EXPECT_EQ(length, -1);
}

TEST(PrunedAutocorrelation, MatchesDirectComputation)
{
    // One window of a 440 Hz tone at 22050 Hz, computed in double with direct sums: Bartlett
    // window, |X|^2 to the power 1/3, its transform, clipped, pruned at twice the lag, clipped.
    // The float path (two transforms and the cube root) ends within 2e-6 of the curve's height
    // at lag 0; the bound allows 5e-6.
    const std::vector<float> s = Tone(440, 22050, 1024);
    const int n = 1024, half = 512;
    std::vector<double> windowed(n), spectrum(n), acf(half);
    for (int i = 0; i < n; ++i)
        windowed[i] = s[i] * (i < half ? double(i) / half : 1.0 - double(i - half) / half);
    for (int k = 0; k < n; ++k) {
        std::complex<double> sum = 0.0;
        for (int t = 0; t < n; ++t)
            sum += windowed[t] * std::polar(1.0, 2 * pi * ((t * k) % n) / n);
        spectrum[k] = std::cbrt(std::norm(sum));
    }
    for (int lag = 0; lag < half; ++lag) {
        double sum = 0.0;
        for (int k = 0; k < n; ++k)
            sum += spectrum[k] * std::cos(2 * pi * ((lag * k) % n) / n);
        acf[lag] = std::max(sum, 0.0);
    }
    std::vector<double> pruned(half);
    for (int i = 0; i < half; ++i) {
        const double twice = i % 2 == 0 ? acf[i / 2] : (acf[(i - 1) / 2] + acf[(i + 1) / 2]) / 2;
        pruned[i] = std::max(acf[i] - twice, 0.0);
    }

    const Curve curve = Autocorrelation(s, n);
    ASSERT_TRUE(curve.made);
    const double tolerance = 5e-6 * acf[0];
    EXPECT_EQ(curve.values[0], 0.0f);
    for (int i = 0; i < half; ++i)
        ASSERT_NEAR(curve.values[i], pruned[i], tolerance) << "lag " << i;
    for (int i = half; i < n; ++i)
        ASSERT_EQ(curve.values[i], 0.0f) << "entry " << i;
}

TEST(CubicMaximum, FitsTheFourValues)
{
    // Through (0,0), (1,1), (2,0), (3,0): f'(x) = 1.5x^2 - 5x + 3, maximum at (5 - sqrt 7) / 3;
    // the other root, about 2.549, is the minimum.
    float peak = -1.0f;
    const double x = (5 - std::sqrt(7.0)) / 3;
    EXPECT_NEAR(CubicMaximum(0, 1, 0, 0, &peak), x, 1e-6);
    EXPECT_NEAR(peak, 0.5 * x * x * x - 2.5 * x * x + 3 * x, 1e-6);
    EXPECT_NEAR(x, 0.785, 1e-3);
    EXPECT_NEAR(peak, 1.056, 1e-3);

    // x^3 + x rises everywhere: no critical point, the value slot stays as it was.
    peak = 7.0f;
    EXPECT_EQ(CubicMaximum(0, 2, 10, 30, &peak), -1.0f);
    EXPECT_EQ(peak, 7.0f);

    // Four values on a parabola have no cubic term: the value is not a number.
    CubicMaximum(0, 1, 1, 0, &peak);
    EXPECT_TRUE(std::isnan(peak));
}

TEST(FindPeakLag, PicksTheHighestFittedMaximum)
{
    const double twinPeak = 2 + ReferenceCubicMaximum(1, 3, 1, 0);
    const struct {
        const char* what;
        std::vector<float> values; // the last entry is values[count]
        double lag;                // 0: no peak
    } cases[] = {
        {"only falling", {5, 4, 3, 2, 1, 0, 0}, 0},
        {"only rising", {0, 1, 2, 3, 4, 5, 0}, 0},
        {"flat", {2, 2, 2, 2, 2, 2}, 0},
        {"negative maximum", {-3, -2, -1, -2, -3, -4, 0}, 0},
        {"parabola around the peak", {0, 0, 1, 1, 0, 0, 0, 0}, 0},
        {"two equal peaks: the smaller lag", {0, 0, 1, 3, 1, 0, 0, 1, 3, 1, 0, 0, 0}, twinPeak},
        {"higher second peak",
         {0, 0, 1, 3, 1, 0, 0, 1, 4, 1, 0, 0, 0},
         7 + ReferenceCubicMaximum(1, 4, 1, 0)},
        {"peak at lag 1: the fit starts there",
         {0, 2, 1, 0, 0, 0},
         1 + ReferenceCubicMaximum(2, 1, 0, 0)},
        {"last peak reads values[count]",
         {0, 0, 1, 2, 3, 2, 1},
         3 + ReferenceCubicMaximum(2, 3, 2, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int count = static_cast<int>(c.values.size()) - 1;
        EXPECT_NEAR(FindPeakLag(c.values.data(), count), c.lag, 1e-5);
    }
}
