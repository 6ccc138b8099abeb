// LevelMeterTest.cpp: the level meter on synthetic blocks whose levels are known in closed form.
#include "LevelMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace
{

const double rate = 22050.0;
const int blockFrames = 5512; // one 250 ms measurement at 22050 Hz

// A reproducible uniform deviate in [-1, 1).
struct Noise {
    std::uint32_t state = 12345u;
    double Next()
    {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / 8388608.0 - 1.0;
    }
    // Approximately normal, unit variance (the sum of twelve uniforms).
    double Gaussian()
    {
        double sum = 0.0;
        for (int i = 0; i < 12; i++)
            sum += (Next() + 1.0) / 2.0;
        return sum - 6.0;
    }
};

std::vector<float> Make(int frames, const std::function<double(int)>& at)
{
    std::vector<float> samples(static_cast<size_t>(frames));
    for (int i = 0; i < frames; i++)
        samples[static_cast<size_t>(i)] = static_cast<float>(at(i));
    return samples;
}

double Sine(int i, double hz) { return std::sin(2.0 * M_PI * hz * i / rate); }

struct Case {
    const char* name;
    std::vector<float> samples;
    double rmsDbfs;  // expected; -inf for silence
    double peakDbfs; // expected; -inf for silence
    long long clipped;
    long long clippedTolerance;
    double snrLow, snrHigh; // the SNR lies within; both NaN: no SNR
};

std::vector<Case> Cases()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Noise noise;
    Noise gauss;
    // A sine of amplitude 2 cut at full scale spends two thirds of its time there; its mean
    // square is 2/3 + (4/3) (1/2 - 3 sqrt(3) / (4 pi)) / ... worked out: 0.78194.
    const double clippedMeanSquare =
        2.0 / 3.0 + (4.0 / 3.0) * (3.0 / M_PI) * (M_PI / 6.0 - std::sqrt(3.0) / 4.0);
    // 20 dB: a half-scale sine (mean square 1/8) over noise of mean square 1/800.
    const double sigma = std::sqrt(0.125 / 100.0);
    return {
        {"silence", Make(blockFrames, [](int) { return 0.0; }), -inf, -inf, 0, 0, nan, nan},
        {"half-scale sine", Make(blockFrames, [](int i) { return 0.5 * Sine(i, 440.0); }), -9.03,
         -6.02, 0, 0, 60.0, 400.0},
        {"full-scale square",
         Make(blockFrames, [](int i) { return Sine(i, 441.0) >= 0.0 ? 1.0 : -1.0; }), 0.0, 0.0,
         blockFrames, 0, 4.5, 8.0},
        {"clipped sine",
         Make(blockFrames,
              [](int i) { return std::max(-1.0, std::min(1.0, 2.0 * Sine(i, 440.0))); }),
         10.0 * std::log10(clippedMeanSquare), 0.0, blockFrames * 2 / 3, blockFrames / 50, 5.0,
         15.0},
        {"uniform noise", Make(blockFrames, [&](int) { return 0.5 * noise.Next(); }),
         20.0 * std::log10(0.5 / std::sqrt(3.0)), -6.02, 0, 0, -60.0, 0.0},
        {"sine 20 dB over noise",
         Make(blockFrames, [&](int i) { return 0.5 * Sine(i, 1234.5) + sigma * gauss.Gaussian(); }),
         10.0 * std::log10(0.125 + sigma * sigma), -5.0, 0, 0, 19.0, 21.0},
    };
}

} // namespace

TEST(LevelMeter, ReadsEachSyntheticBlock)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        LevelMeter meter;
        // Two blocks of one line, as when a line averages two measurements.
        const int split = blockFrames / 3;
        meter.Add(c.samples.data(), split);
        meter.Add(c.samples.data() + split, blockFrames - split);
        const ChannelLevel level = meter.Take();
        EXPECT_EQ(level.frames, blockFrames);
        if (std::isinf(c.rmsDbfs)) {
            EXPECT_TRUE(std::isinf(level.rmsDbfs) && level.rmsDbfs < 0) << level.rmsDbfs;
            EXPECT_TRUE(std::isinf(level.peakDbfs) && level.peakDbfs < 0) << level.peakDbfs;
        } else {
            EXPECT_NEAR(level.rmsDbfs, c.rmsDbfs, 0.1);
            EXPECT_NEAR(level.peakDbfs, c.peakDbfs, c.name[0] == 's' ? 1.5 : 0.1);
        }
        EXPECT_NEAR(static_cast<double>(level.clipped), static_cast<double>(c.clipped),
                    static_cast<double>(c.clippedTolerance));
        if (std::isnan(c.snrLow)) {
            EXPECT_TRUE(std::isnan(level.snrDb)) << level.snrDb;
        } else {
            EXPECT_GE(level.snrDb, c.snrLow);
            EXPECT_LE(level.snrDb, c.snrHigh);
        }
    }
}

TEST(LevelMeter, HalfScaleSineReadsMinusNineAndMinusSix)
{
    // The figures a user checks the meter by, at every rate and over a full line's block.
    for (double r : {11025.0, 22050.0, 44100.0}) {
        SCOPED_TRACE(r);
        const int frames = static_cast<int>(r / 4);
        LevelMeter meter;
        const std::vector<float> block =
            Make(frames, [r](int i) { return 0.5 * std::sin(2.0 * M_PI * 660.0 * i / r); });
        meter.Add(block.data(), frames);
        const ChannelLevel level = meter.Take();
        EXPECT_NEAR(level.rmsDbfs, -9.0, 0.5);
        EXPECT_NEAR(level.peakDbfs, -6.0, 0.5);
        EXPECT_EQ(level.clipped, 0);
    }
}

TEST(LevelMeter, TakeStartsTheNextLineAfresh)
{
    LevelMeter meter;
    const std::vector<float> loud = Make(blockFrames, [](int i) { return Sine(i, 440.0); });
    const std::vector<float> quiet = Make(blockFrames, [](int i) { return 0.01 * Sine(i, 440.0); });
    meter.Add(loud.data(), blockFrames);
    EXPECT_GT(meter.Take().clipped, 0);
    meter.Add(quiet.data(), blockFrames);
    const ChannelLevel level = meter.Take();
    EXPECT_EQ(level.clipped, 0);
    EXPECT_EQ(level.frames, blockFrames);
    EXPECT_NEAR(level.peakDbfs, -40.0, 0.1);
    const ChannelLevel none = meter.Take();
    EXPECT_EQ(none.frames, 0);
    EXPECT_TRUE(std::isnan(none.rmsDbfs)); // no level at all, which is not silence
    EXPECT_TRUE(std::isnan(none.peakDbfs));
    EXPECT_TRUE(std::isnan(none.snrDb));
}

TEST(LevelMeter, SamplesThatAreNotNumbersCountAsClippedAndLeaveTheSumsAlone)
{
    std::vector<float> block = Make(blockFrames, [](int i) { return 0.5 * Sine(i, 440.0); });
    block[10] = std::numeric_limits<float>::quiet_NaN();
    block[20] = std::numeric_limits<float>::infinity();
    LevelMeter meter;
    meter.Add(block.data(), blockFrames);
    const ChannelLevel level = meter.Take();
    EXPECT_EQ(level.clipped, 2);
    EXPECT_NEAR(level.rmsDbfs, -9.03, 0.1);
    EXPECT_NEAR(level.peakDbfs, -6.02, 0.1);
}

// The windows and transforms a meter keeps are each of their own block length: a length met
// again, after others have come and pushed it out or not, splits its block as a new meter does.
TEST(LevelMeter, EveryBlockLengthSplitsAsAFreshMeterSplitsIt)
{
    Noise noise;
    const std::vector<float> block =
        Make(blockFrames, [&](int i) { return 0.3 * Sine(i, 440.0) + 0.01 * noise.Gaussian(); });
    // Lengths around one transform size and across several, more than the meter keeps.
    const int lengths[] = {5512, 5511, 5512, 1000, 4097, 4096, 2000, 300, 5511, 5512, 1000};
    LevelMeter kept;
    for (const int n : lengths) {
        SCOPED_TRACE(n);
        double tone = 0, noiseEnergy = 0, freshTone = 0, freshNoise = 0;
        kept.SplitTone(block.data(), n, &tone, &noiseEnergy);
        LevelMeter fresh;
        fresh.SplitTone(block.data(), n, &freshTone, &freshNoise);
        EXPECT_EQ(tone, freshTone);
        EXPECT_EQ(noiseEnergy, freshNoise);
        EXPECT_GT(tone, 100 * noiseEnergy); // a clean tone, so the split means something
    }
}
