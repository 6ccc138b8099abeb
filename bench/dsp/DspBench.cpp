// DspBench.cpp: cost of the transform and of one measurement by either estimator, with the
// real-time factor (seconds of audio measured per second of CPU) next to each time; and the
// noise floor of both estimators (the spread of successive readings of one tone) beside the
// Cramer-Rao bound.
#include "Fft.h"
#include "FrequencyEstimator.h"
#include "SpectralEstimator.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{

const double rate = 44100.0; // Hz

std::vector<float> Tone(double frequency, int count)
{
    std::vector<float> s(count);
    for (int i = 0; i < count; ++i)
        s[i] = static_cast<float>(0.5 * std::sin(6.283185307179586 * frequency * i / rate));
    return s;
}

void RealTimeFactor(benchmark::State& state, double audioSeconds)
{
    state.counters["realtime_x"] =
        benchmark::Counter(audioSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ComplexFft1024(benchmark::State& state)
{
    const int n = 1024;
    const std::vector<float> in = Tone(1000.0, n);
    std::vector<float> re(n), im(n);
    ComplexFft(n, false, in.data(), nullptr, re.data(), im.data()); // builds the tables
    for (auto _ : state) {
        ComplexFft(n, false, in.data(), nullptr, re.data(), im.data());
        benchmark::DoNotOptimize(re.data());
        benchmark::ClobberMemory();
    }
    RealTimeFactor(state, n / rate);
}
BENCHMARK(BM_ComplexFft1024);

// One channel's measurement over state.range(0) ms of a 1000 Hz tone.
void BM_EstimateFrequency(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0) * rate / 1000);
    const std::vector<float> samples = Tone(1000.0, count);
    float frequency = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(EstimateFrequency(samples.data(), count, rate, &frequency));
        benchmark::ClobberMemory();
    }
    if (!(frequency > 1000.0f && frequency < 1010.0f))
        state.SkipWithError("the tone was not measured");
    RealTimeFactor(state, count / rate);
}
BENCHMARK(BM_EstimateFrequency)
    ->Arg(100)
    ->Arg(250)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMicrosecond);

// The same with the spectral estimator, its transform planned before the timing starts as in a
// collection after its first tick. Clean tones take one Newton step, noisy ones two.
void BM_SpectralEstimate(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0) * rate / 1000);
    std::vector<float> samples = Tone(1000.0, count);
    if (state.range(1)) { // 20 dB SNR
        std::mt19937 random(1);
        std::normal_distribution<double> gauss(0.0, 0.5 / std::sqrt(2 * 100.0));
        for (float& v : samples)
            v += static_cast<float>(gauss(random));
    }
    SpectralEstimator estimator;
    float frequency = 0.0f;
    estimator.Estimate(samples.data(), count, rate, &frequency);
    for (auto _ : state) {
        benchmark::DoNotOptimize(estimator.Estimate(samples.data(), count, rate, &frequency));
        benchmark::ClobberMemory();
    }
    if (!(std::fabs(frequency - 1000.0f) < 0.1f))
        state.SkipWithError("the tone was not measured");
    RealTimeFactor(state, count / rate);
}
BENCHMARK(BM_SpectralEstimate)
    ->ArgNames({"ms", "noisy"})
    ->ArgsProduct({{100, 250, 1000, 2000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// The noise floor: 240 successive 250 ms readings (one minute) of a 440 Hz tone of amplitude 0.5
// at 44100 Hz, clean or at 20 dB SNR, by the estimator named in the first argument (0
// autocorrelation, 1 spectral). Counters: mean_Hz and std_Hz of the readings, and crb_Hz, the
// Cramer-Rao bound on the standard deviation, fs / (2 pi) sqrt(12 / (SNR N (N^2 - 1))) for N
// samples (0 for a clean tone). The time is that of the whole minute.
void BM_NoiseFloor(benchmark::State& state)
{
    const bool spectral = state.range(0) == 1;
    const bool noisy = state.range(1) == 1;
    const int count = static_cast<int>(0.25 * rate);
    const int readings = 240;
    const double snr = 100.0;
    // Each block starts at its own phase of the tone, as the blocks of a collection do (a
    // whole minute of one 440 Hz sine would start every 250 ms block at the same phase).
    std::vector<float> minute(static_cast<size_t>(count) * readings);
    std::mt19937 random(7);
    std::normal_distribution<double> gauss(0.0, 0.5 / std::sqrt(2 * snr));
    std::uniform_real_distribution<double> phase(0.0, 6.283185307179586);
    for (int r = 0; r < readings; ++r) {
        const double p = phase(random);
        for (int i = 0; i < count; ++i)
            minute[static_cast<size_t>(r) * count + i] =
                static_cast<float>(0.5 * std::sin(6.283185307179586 * 440.0 * i / rate + p) +
                                   (noisy ? gauss(random) : 0.0));
    }
    SpectralEstimator estimator;
    std::vector<double> values;
    for (auto _ : state) {
        values.clear();
        for (int r = 0; r < readings; ++r) {
            const float* block = &minute[static_cast<size_t>(r) * count];
            // The spectral reading in double: its spread is below a float's step at 440 Hz.
            double f = 0.0;
            float single = 0.0f;
            const bool ok = spectral ? estimator.Estimate(block, count, rate, &f)
                                     : EstimateFrequency(block, count, rate, &single);
            if (ok)
                values.push_back(spectral ? f : single);
        }
    }
    if (static_cast<int>(values.size()) < readings) {
        state.SkipWithError("a reading was not valid");
        return;
    }
    double mean = 0.0, spread = 0.0;
    for (double v : values)
        mean += v / readings;
    for (double v : values)
        spread += (v - mean) * (v - mean) / readings;
    spread = std::sqrt(spread);
    const double N = count;
    state.counters["mean_Hz"] = mean;
    state.counters["std_Hz"] = spread;
    state.counters["crb_Hz"] =
        noisy ? rate / 6.283185307179586 * std::sqrt(12.0 / (snr * N * (N * N - 1))) : 0.0;
}
BENCHMARK(BM_NoiseFloor)
    ->ArgNames({"spectral", "noisy"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A dual-channel collection's measurement tick: both channels of a 2000 ms period. The share of
// the period it costs is 1 / realtime_x.
void BM_TwoChannelMeasurement2000ms(benchmark::State& state)
{
    const double period = 2.0; // s
    const int count = static_cast<int>(period * rate);
    const std::vector<float> left = Tone(1000.0, count), right = Tone(1500.0, count);
    float f1 = 0.0f, f2 = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(EstimateFrequency(left.data(), count, rate, &f1));
        benchmark::DoNotOptimize(EstimateFrequency(right.data(), count, rate, &f2));
        benchmark::ClobberMemory();
    }
    if (!(f1 > 1000.0f && f1 < 1010.0f && f2 > 1500.0f && f2 < 1515.0f))
        state.SkipWithError("the tones were not measured");
    RealTimeFactor(state, period);
}
BENCHMARK(BM_TwoChannelMeasurement2000ms)->Unit(benchmark::kMillisecond);

void BM_TwoChannelSpectralMeasurement2000ms(benchmark::State& state)
{
    const double period = 2.0; // s
    const int count = static_cast<int>(period * rate);
    const std::vector<float> left = Tone(1000.0, count), right = Tone(1500.0, count);
    SpectralEstimator estimator; // one per recorder, shared by its channels
    float f1 = 0.0f, f2 = 0.0f;
    estimator.Estimate(left.data(), count, rate, &f1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(estimator.Estimate(left.data(), count, rate, &f1));
        benchmark::DoNotOptimize(estimator.Estimate(right.data(), count, rate, &f2));
        benchmark::ClobberMemory();
    }
    if (!(std::fabs(f1 - 1000.0f) < 0.01f && std::fabs(f2 - 1500.0f) < 0.01f))
        state.SkipWithError("the tones were not measured");
    RealTimeFactor(state, period);
}
BENCHMARK(BM_TwoChannelSpectralMeasurement2000ms)->Unit(benchmark::kMillisecond);

} // namespace
