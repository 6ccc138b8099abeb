// DspBench.cpp: cost of the transform and of one measurement, with the real-time factor
// (seconds of audio measured per second of CPU) next to each time.
#include "Fft.h"
#include "FrequencyEstimator.h"

#include <benchmark/benchmark.h>

#include <cmath>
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
BENCHMARK(BM_EstimateFrequency)->Arg(100)->Arg(1000)->Arg(2000)->Unit(benchmark::kMicrosecond);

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

} // namespace
