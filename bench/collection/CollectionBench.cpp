// CollectionBench.cpp: the cost of keeping a run's audio (FLAC encoding by the keeper's writer)
// per second of two-channel 44.1 kHz input, with the real-time factor beside it; and one tick
// of a collection that keeps its audio and measures its levels, at a 10 ms period and at the
// default 100 ms, with how many times over the tick fits in its period; and what measuring the
// levels adds to a tick, as its ratio to the spectral estimate of the same frames.
#include "AudioBlocks.h"
#include "AudioKeeper.h"
#include "CollectionRun.h"
#include "LineSink.h"
#include "Recorder.h"
#include "SpectralEstimator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

const double rate = 44100.0;

// A scratch file of this process, removed when the benchmark ends.
struct Scratch {
    explicit Scratch(const char* name)
    {
        const char* dir = std::getenv("TMPDIR");
        path = std::string(dir && *dir ? dir : "/tmp") + "/quorvex_bench_" +
               std::to_string(getpid()) + "_" + name;
    }
    ~Scratch()
    {
        std::remove(path.c_str());
        std::remove(AudioBlocksPath(path).c_str());
    }
    std::string path;
};

// Two channels of a tone with a little noise, on a 16-bit card's grid (as FLAC meets it).
std::vector<float> Input(int frames, long first)
{
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    unsigned noise = 12345u;
    for (int i = 0; i < frames; i++)
        for (int c = 0; c < 2; c++) {
            noise = noise * 1664525u + 1013904223u;
            const double x = 0.5 * std::sin(2 * M_PI * (600.0 + 500.0 * c) * (first + i) / rate) +
                             1e-3 * ((noise >> 8) / 8388608.0 - 1.0);
            out[static_cast<size_t>(i) * 2 + c] =
                static_cast<float>(std::lround(x * 32767) / 32768.0);
        }
    return out;
}

void BM_KeepAudioFlacPerSecond(benchmark::State& state)
{
    const Scratch file("keep.flac");
    const int seconds = 5;
    const std::vector<float> input = Input(static_cast<int>(rate) * seconds, 0);
    std::vector<float> left(input.size() / 2), right(input.size() / 2);
    for (size_t i = 0; i < left.size(); i++) {
        left[i] = input[2 * i];
        right[i] = input[2 * i + 1];
    }
    for (auto _ : state) {
        AudioKeeper keeper;
        std::string error;
        if (!keeper.Open(file.path, 2, rate, true, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        // In the callback's chunks, as the audio thread hands them over; Close waits until the
        // writer has encoded and written every frame.
        for (size_t done = 0; done < left.size(); done += Recorder::framesPerBuffer) {
            const int n =
                static_cast<int>(std::min<size_t>(Recorder::framesPerBuffer, left.size() - done));
            const float* channels[] = {left.data() + done, right.data() + done};
            keeper.Push(channels, n);
        }
        if (!keeper.Close(&error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    // Per second of input: the time divided by the seconds kept.
    state.counters["s_audio"] =
        benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel("5 s of 2 x 44.1 kHz per iteration");
}
BENCHMARK(BM_KeepAudioFlacPerSecond)->Unit(benchmark::kMillisecond)->UseRealTime();

// One tick of a collection that keeps its audio: the period's frames arrive in the callback,
// then the run measures them (both estimators' work, the levels, the block log) and writes its
// line. Argument: the period in ms.
void BM_CollectionTickKeepingAudio(benchmark::State& state)
{
    const int periodMs = static_cast<int>(state.range(0));
    const Scratch file("tick.flac");
    AudioKeeper keeper;
    AudioBlocksFile blocks;
    std::string error;
    if (!keeper.Open(file.path, 2, rate, true, &error) ||
        !blocks.Open(AudioBlocksPath(file.path), true, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    Recorder recorder(2);
    recorder.Prepare(rate);
    recorder.SetKeeper(&keeper);
    CollectionSettings settings;
    settings.sampleRate = rate;
    settings.periodMs = periodMs;
    settings.channels = 2;
    TextSink lines;
    CollectionRun run(settings, recorder, lines);
    run.SetBlockLog(&blocks);
    const CollectionRun::Clock::time_point start{};
    run.Begin(start);
    const int frames = static_cast<int>(rate * periodMs / 1000);
    const std::vector<float> input = Input(frames, 0);
    for (auto _ : state) {
        for (int done = 0; done < frames; done += static_cast<int>(Recorder::framesPerBuffer)) {
            const int n = std::min(frames - done, static_cast<int>(Recorder::framesPerBuffer));
            Recorder::RecordCallback(input.data() + 2 * done, nullptr,
                                     static_cast<unsigned long>(n), nullptr, 0, &recorder);
        }
        benchmark::DoNotOptimize(run.Tick(run.NextDue()));
    }
    recorder.Close();
    keeper.Close(&error);
    blocks.Close(&error);
    // How many ticks of this cost fit into one period.
    state.counters["periods_x"] =
        benchmark::Counter(periodMs / 1000.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CollectionTickKeepingAudio)
    ->Arg(10)
    ->Arg(100)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// One tick of a collection with the spectral estimator that measures its levels, over the
// spectral estimate alone of the same frames (both channels), each iteration one of each: what
// the levels add to a tick. Argument: the period in ms.
void BM_TickWithLevelsOverSpectralEstimate(benchmark::State& state)
{
    const int periodMs = static_cast<int>(state.range(0));
    Recorder recorder(2);
    recorder.Prepare(rate);
    CollectionSettings settings;
    settings.sampleRate = rate;
    settings.periodMs = periodMs;
    settings.channels = 2;
    settings.estimator = EstimatorKind::Spectral;
    TextSink lines;
    CollectionRun run(settings, recorder, lines);
    const CollectionRun::Clock::time_point start{};
    run.Begin(start);
    const int frames = static_cast<int>(rate * periodMs / 1000);
    const std::vector<float> input = Input(frames, 0);
    std::vector<float> channel[2];
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            channel[c].push_back(input[static_cast<size_t>(i) * 2 + c]);
    SpectralEstimator estimator;
    using Clock = std::chrono::steady_clock;
    double sumTick = 0.0, sumEstimate = 0.0;
    for (auto _ : state) {
        Clock::time_point begin = Clock::now();
        for (int c = 0; c < 2; ++c) {
            float hz = 0.0f;
            benchmark::DoNotOptimize(estimator.Estimate(channel[c].data(), frames, rate, &hz));
        }
        sumEstimate += std::chrono::duration<double>(Clock::now() - begin).count();
        for (int done = 0; done < frames; done += static_cast<int>(Recorder::framesPerBuffer)) {
            const int n = std::min(frames - done, static_cast<int>(Recorder::framesPerBuffer));
            Recorder::RecordCallback(input.data() + 2 * done, nullptr,
                                     static_cast<unsigned long>(n), nullptr, 0, &recorder);
        }
        begin = Clock::now();
        benchmark::DoNotOptimize(run.Tick(run.NextDue()));
        const double tick = std::chrono::duration<double>(Clock::now() - begin).count();
        sumTick += tick;
        state.SetIterationTime(tick);
    }
    recorder.Close();
    state.counters["x_estimate"] = sumTick / sumEstimate;
}
BENCHMARK(BM_TickWithLevelsOverSpectralEstimate)
    ->Arg(50)
    ->Arg(100)
    ->Arg(250)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace
