// SpectralEstimatorTest.cpp: the spectral estimator against tones of known frequency: clean and
// noisy sines over the rates, frequencies and block lengths of a collection, rich waveforms,
// noise without a tone, and blocks that cannot be measured.
#include "SpectralEstimator.h"
#include "FrequencyEstimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{

const double twoPi = 6.283185307179586;

// out[n] += amplitude * cos(2 pi f n / rate + phase) for n < count, by a rotating phasor
// restarted from exact values every 256 samples (a cosine per sample would be most of the
// tests' time).
void AddCosine(double f, double rate, int count, double amplitude, double phase, double* out)
{
    const double step = twoPi * f / rate;
    const double cr = std::cos(step), ci = std::sin(step);
    double re = 0.0, im = 0.0;
    for (int n = 0; n < count; ++n) {
        if (n % 256 == 0) {
            re = std::cos(step * n + phase);
            im = std::sin(step * n + phase);
        }
        out[n] += amplitude * re;
        const double t = re * cr - im * ci;
        im = re * ci + im * cr;
        re = t;
    }
}

// amplitude * cos(2 pi f n / rate + phase), rounded to float as a sound card delivers it.
std::vector<float> Sine(double f, double rate, int count, double amplitude, double phase)
{
    std::vector<double> sum(count, 0.0);
    AddCosine(f, rate, count, amplitude, phase, sum.data());
    return std::vector<float>(sum.begin(), sum.end());
}

// The Cramer-Rao bound on the standard deviation (Hz) of any unbiased estimate of the frequency
// of one real sinusoid of amplitude A in white Gaussian noise of variance s^2, from N samples
// at rate fs (Rife & Boorstyn 1974): var(omega) >= 12 / (SNR N (N^2 - 1)) rad^2/sample^2,
// with SNR = A^2 / (2 s^2), and f = omega fs / (2 pi).
double CramerRaoHz(double snr, int n, double rate)
{
    const double N = n;
    return rate / twoPi * std::sqrt(12.0 / (snr * N * (N * N - 1)));
}

// Unit Gaussian noise, drawn once: long enough that the blocks of one table row never reuse a
// sample (64 blocks of at most 44100 samples).
const std::vector<float>& Noise()
{
    static const std::vector<float> noise = [] {
        std::mt19937 random(2);
        std::normal_distribution<double> gauss(0.0, 1.0);
        std::vector<float> v(1 << 22);
        for (float& x : v)
            x = static_cast<float>(gauss(random));
        return v;
    }();
    return noise;
}

int Samples(double rate, double ms) { return static_cast<int>(rate * ms / 1000.0); }

struct Block {
    double rate; // Hz
    double ms;   // block length
};

const Block blocks[] = {
    {11025, 100},  {11025, 250}, {11025, 1000}, {22050, 100},  {22050, 250},
    {22050, 1000}, {44100, 100}, {44100, 250},  {44100, 1000},
};

TEST(SpectralEstimator, CleanSinesAreReadWithoutBias)
{
    const double tones[] = {100.0, 261.63, 440.0, 1000.0, 2500.0, 3333.3, 5000.0};
    SpectralEstimator estimator;
    std::mt19937 random(1);
    std::uniform_real_distribution<double> phase(0.0, twoPi);
    for (const Block& b : blocks)
        for (double f : tones) {
            SCOPED_TRACE(std::to_string(f) + " Hz at " + std::to_string(b.rate) + " Hz, " +
                         std::to_string(b.ms) + " ms");
            const int count = Samples(b.rate, b.ms);
            for (int trial = 0; trial < 3; ++trial) {
                const std::vector<float> s = Sine(f, b.rate, count, 0.5, phase(random));
                double reading = 0.0;
                ASSERT_TRUE(estimator.Estimate(s.data(), count, b.rate, &reading));
                EXPECT_LT(std::fabs(reading / f - 1), 1e-6) << reading;
            }
        }
}

// With white Gaussian noise at 40, 20, 10 and 0 dB SNR: the RMS error over many blocks stays
// within 2x the Cramer-Rao bound (3x at 0 dB), and no single reading is off by more than 3 %.
// The Hann-weighted fit is expected near 1.53x (its asymptotic efficiency); 64 blocks measure
// the RMS to about 9 %.
TEST(SpectralEstimator, NoisySinesStayNearTheCramerRaoBound)
{
    const double tones[] = {100.0, 1000.0, 5000.0};
    const struct {
        double db;
        double factor;
    } levels[] = {{40, 2.0}, {20, 2.0}, {10, 2.0}, {0, 3.0}};
    const int trials = 64;
    SpectralEstimator estimator;
    std::mt19937 random(2);
    std::uniform_real_distribution<double> phase(0.0, twoPi);
    const std::vector<float>& noise = Noise();
    for (const Block& b : blocks)
        for (double f : tones)
            for (const auto& level : levels) {
                SCOPED_TRACE(std::to_string(f) + " Hz at " + std::to_string(b.rate) + " Hz, " +
                             std::to_string(b.ms) + " ms, " + std::to_string(level.db) + " dB");
                const int count = Samples(b.rate, b.ms);
                const double amplitude = 0.5;
                const double snr = std::pow(10.0, level.db / 10);
                const double sigma = amplitude / std::sqrt(2 * snr);
                double squares = 0.0, worst = 0.0;
                int invalid = 0;
                std::vector<float> s(count);
                std::vector<double> tone(count);
                for (int trial = 0; trial < trials; ++trial) {
                    std::fill(tone.begin(), tone.end(), 0.0);
                    AddCosine(f, b.rate, count, amplitude, phase(random), tone.data());
                    const float* w = &noise[static_cast<size_t>(trial) * count];
                    for (int n = 0; n < count; ++n)
                        s[n] = static_cast<float>(tone[n] + sigma * w[n]);
                    double reading = 0.0;
                    if (!estimator.Estimate(s.data(), count, b.rate, &reading)) {
                        ++invalid;
                        continue;
                    }
                    squares += (reading - f) * (reading - f);
                    worst = std::max(worst, std::fabs(reading / f - 1));
                }
                EXPECT_EQ(invalid, 0);
                const double rms = std::sqrt(squares / trials);
                EXPECT_LT(rms, level.factor * CramerRaoHz(snr, count, b.rate))
                    << "RMS " << rms << " Hz, bound " << CramerRaoHz(snr, count, b.rate);
                EXPECT_LT(worst, 0.03);
            }
}

// Band-limited waveforms (harmonics below 0.45 of the rate) with the phase of every harmonic
// following the fundamental's: the reading is the fundamental, not the strongest line.
TEST(SpectralEstimator, RichWaveformsReadTheirFundamental)
{
    const struct {
        const char* name;
        double (*amplitude)(int k); // of harmonic k
    } waves[] = {
        {"square", [](int k) { return k % 2 ? 1.0 / k : 0.0; }},
        {"triangle", [](int k) { return k % 2 ? ((k / 2) % 2 ? -1.0 : 1.0) / (k * k) : 0.0; }},
        {"sawtooth", [](int k) { return 1.0 / k; }},
        {"pulse of 10 % duty", [](int k) { return std::sin(3.141592653589793 * k * 0.1) / k; }},
        {"second harmonic twice as strong", [](int k) { return k == 1   ? 0.5
                                                               : k == 2 ? 1.0
                                                                        : 0; }},
    };
    const double tones[] = {100.0, 220.0, 440.0, 1000.0, 2000.0};
    SpectralEstimator estimator;
    for (const auto& w : waves)
        for (const Block& b : blocks)
            for (double f : tones) {
                SCOPED_TRACE(std::string(w.name) + " of " + std::to_string(f) + " Hz at " +
                             std::to_string(b.rate) + " Hz, " + std::to_string(b.ms) + " ms");
                const int count = Samples(b.rate, b.ms);
                const int harmonics = static_cast<int>(0.45 * b.rate / f);
                std::vector<double> sum(count, 0.0);
                for (int k = 1; k <= harmonics; ++k)
                    if (w.amplitude(k) != 0.0) // sin(k (t + 0.7)) = cos(k (t + 0.7) - pi / 2)
                        AddCosine(k * f, b.rate, count, 0.3 * w.amplitude(k), k * 0.7 - twoPi / 4,
                                  sum.data());
                const std::vector<float> s(sum.begin(), sum.end());
                double reading = 0.0;
                ASSERT_TRUE(estimator.Estimate(s.data(), count, b.rate, &reading));
                EXPECT_LT(std::fabs(reading / f - 1), 1e-5) << reading;
            }
}

// No tone, no reading: the slot keeps what it held.
TEST(SpectralEstimator, NoiseWithoutAToneIsNoReading)
{
    SpectralEstimator estimator;
    std::mt19937 random(3);
    std::uniform_int_distribution<int> lsb(-1, 1);
    const double levels[] = {1e-4, 0.01, 0.5};
    for (const Block& b :
         {Block{11025, 100}, Block{22050, 250}, Block{44100, 1000}, Block{44100, 2000}}) {
        const int count = Samples(b.rate, b.ms);
        std::vector<float> s(count);
        for (int trial = 0; trial < 20; ++trial) {
            SCOPED_TRACE(std::to_string(b.rate) + " Hz, " + std::to_string(b.ms) + " ms, trial " +
                         std::to_string(trial));
            for (float& v : s)
                v = static_cast<float>(lsb(random)) / 32768.0f; // dither of one 16-bit step
            float slot = 123.0f;
            EXPECT_FALSE(estimator.Estimate(s.data(), count, b.rate, &slot)) << slot;
            EXPECT_EQ(slot, 123.0f);
            for (double level : levels) {
                std::normal_distribution<double> gauss(0.0, level);
                for (float& v : s)
                    v = static_cast<float>(gauss(random));
                EXPECT_FALSE(estimator.Estimate(s.data(), count, b.rate, &slot)) << slot;
                EXPECT_EQ(slot, 123.0f);
            }
        }
    }
}

TEST(SpectralEstimator, BlocksThatCannotBeMeasured)
{
    const double rate = 22050;
    const std::vector<float> tone = Sine(1000, rate, 4410, 0.5, 0.0);
    std::vector<float> withNan = tone;
    withNan[100] = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> withInfinity = tone;
    withInfinity[4000] = std::numeric_limits<float>::infinity();
    const std::vector<float> silence(4410, 0.0f);
    const std::vector<float> offset(4410, 0.25f);
    const std::vector<float> nearNyquist = Sine(rate / 2 - 10, rate, 4410, 0.5, 0.3);
    const std::vector<float> aboveTheRange = Sine(20500, 44100, 4410, 0.5, 0.3);
    const std::vector<float> belowTheResolution = Sine(15, rate, 4410, 0.5, 0.3); // 3 cycles
    const struct {
        const char* what;
        const float* samples;
        int count;
        double rate;
    } cases[] = {
        {"no samples", tone.data(), 0, rate},
        {"1023 samples", tone.data(), 1023, rate},
        {"silence", silence.data(), 4410, rate},
        {"a constant offset", offset.data(), 4410, rate},
        {"a NaN sample", withNan.data(), 4410, rate},
        {"an infinite sample", withInfinity.data(), 4410, rate},
        {"10 Hz below the Nyquist frequency", nearNyquist.data(), 4410, rate},
        {"20500 Hz, above the valid range", aboveTheRange.data(), 4410, 44100},
        {"3 cycles in the block", belowTheResolution.data(), 4410, rate},
        {"a sample rate of 0", tone.data(), 4410, 0.0},
        {"a NaN sample rate", tone.data(), 4410, std::numeric_limits<double>::quiet_NaN()},
    };
    SpectralEstimator estimator;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        float slot = 123.0f;
        EXPECT_FALSE(estimator.Estimate(c.samples, c.count, c.rate, &slot)) << slot;
        EXPECT_EQ(slot, 123.0f);
    }
    float slot = 0.0f;
    EXPECT_TRUE(estimator.Estimate(tone.data(), 1024, rate, &slot)); // the shortest block
    EXPECT_NEAR(slot, 1000.0f, 1e-3f);
}

// Blocks of any length, primes among them; a transform is planned once per size and reused.
TEST(SpectralEstimator, BlocksOfAnyLength)
{
    const double rate = 44100;
    SpectralEstimator estimator;
    const int lengths[] = {1024, 1031, 2205, 4409, 11025, 11027, 65537, 88200};
    for (int count : lengths) {
        SCOPED_TRACE(count);
        const std::vector<float> s = Sine(523.25, rate, count, 0.25, 1.0);
        double reading = 0.0;
        ASSERT_TRUE(estimator.Estimate(s.data(), count, rate, &reading));
        EXPECT_LT(std::fabs(reading / 523.25 - 1), 1e-6) << reading;
    }
    // 11025 and 11027 share a transform size: 7 sizes; then a ninth and tenth size push the
    // oldest plans out.
    EXPECT_EQ(estimator.GetPlanCount(), 7);
    for (int count : {1200, 1300, 1400}) {
        const std::vector<float> s = Sine(523.25, rate, count, 0.25, 1.0);
        double reading = 0.0;
        EXPECT_TRUE(estimator.Estimate(s.data(), count, rate, &reading));
    }
    EXPECT_EQ(estimator.GetPlanCount(), SpectralEstimator::maxPlans);

    // A collection's blocks differ by a few frames; they share one transform size.
    SpectralEstimator collection;
    for (int count : {11025, 11100, 11200, 11025, 11250}) {
        const std::vector<float> s = Sine(440, rate, count, 0.5, 0.0);
        double reading = 0.0;
        EXPECT_TRUE(collection.Estimate(s.data(), count, rate, &reading));
    }
    EXPECT_EQ(collection.GetPlanCount(), 1);
}

TEST(SpectralEstimator, TransformSizeIsTheNextProductOfTwosThreesAndFives)
{
    // Independent answer: the first number from count up with no prime factor above 5.
    auto smooth = [](int n) {
        for (int p : {2, 3, 5})
            while (n % p == 0)
                n /= p;
        return n == 1;
    };
    for (int count : {1024, 1025, 1102, 2205, 4410, 11025, 22050, 44100, 65537, 88200, 441000}) {
        SCOPED_TRACE(count);
        int expected = count;
        while (!smooth(expected))
            ++expected;
        EXPECT_EQ(SpectralEstimator::TransformSize(count), expected);
    }
}

// Where the autocorrelation reads high or not at all, the spectral estimator reads the tone.
TEST(SpectralEstimator, ReadsWhereTheAutocorrelationCannot)
{
    const double rate = 22050;
    const struct {
        const char* what;
        double f;
        int count;
    } cases[] = {
        {"440 Hz, read 443 Hz by the autocorrelation", 440, 2205},
        {"1000 Hz, read 1004 Hz by the autocorrelation", 1000, 2205},
        {"30 Hz, below the autocorrelation's lowest 43 Hz", 30, 4410},
    };
    SpectralEstimator estimator;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<float> s = Sine(c.f, rate, c.count, 0.5, 0.0);
        float autocorrelation = 0.0f, spectral = 0.0f;
        EstimateFrequency(s.data(), c.count, rate, &autocorrelation);
        ASSERT_TRUE(estimator.Estimate(s.data(), c.count, rate, &spectral));
        EXPECT_GT(std::fabs(autocorrelation / c.f - 1), 1e-3);
        EXPECT_LT(std::fabs(spectral / c.f - 1), 1e-6);
    }
}

} // namespace
