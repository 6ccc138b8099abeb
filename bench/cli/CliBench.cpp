// CliBench.cpp: the tool's commands as a user runs them (the built quorvex-cli, a process of
// its own each time) against what the machine can do with the same file in the same run:
//  - check and report --csv (constant baseline) of a ten-million-line recording against the
//    sum of every number of that file parsed with fast_float, the correctly rounding parser the
//    data files are read with;
//  - check's memory: its largest resident set on that file and on a file of one line;
//  - the drifting baseline of a file without times against mawk summing its columns, with
//    what it holds per row, and --valleys significant against --valleys all on noisy peaks;
//  - measure --estimator spectral against aubio's yinfft (aubio-tools) at the same block and
//    hop sizes, in CPU time; skipped where aubiopitch is not installed.
// Each iteration runs the reference and the command in turn, so a ratio holds when the
// machine's speed drifts; each benchmark repeats five times and gives the mean, median,
// spread (stddev), least and largest of its ratio. The files are written to TMPDIR once.
#include "FastFloatSum.h"

#include <benchmark/benchmark.h>

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{

const long tenMillion = 10000000;
std::string dir; // the benchmark's own folder: its files, and the tool's working directory

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A recording as the collection window writes it: two tones drifting around 440 Hz.
// A data file of the given lines in the benchmark's folder, written by line(file, i) once and
// kept for later runs; one whose writing failed is removed, so that no run reads half a file.
std::string DataFile(const std::string& name, long lines,
                     const std::function<void(FILE*, long)>& line)
{
    const std::string path = dir + "/" + name + "_" + std::to_string(lines) + ".dat";
    if (access(path.c_str(), R_OK) == 0)
        return path;
    FILE* file = std::fopen(path.c_str(), "w");
    for (long i = 0; file && i < lines; ++i)
        line(file, i);
    if (!file || std::fclose(file) != 0)
        std::remove(path.c_str());
    return path;
}

std::string Recording(long lines)
{
    return DataFile("recording", lines, [](FILE* file, long i) {
        std::fprintf(file, "%li\t%f\t%f\n", i, 440.0 + 20.0 * std::sin(i * 0.001),
                     445.0 + 20.0 * std::cos(i * 0.0007));
    });
}

// One channel of noise a few Hz wide on a slow drift: peaks everywhere, split by valleys.
std::string Noise(long lines)
{
    unsigned state = 12345u;
    return DataFile("noise", lines, [&state](FILE* file, long i) {
        state = state * 1664525u + 1013904223u;
        const double noise = (state >> 8) / 16777216.0 * 40.0;
        std::fprintf(file, "%li\t%f\n", i, 440.0 + 10.0 * std::sin(i * 1e-6) + noise);
    });
}

// Two peaks every 100 000 rows under 1 Hz of noise, which splits each into many regions' worth
// of valleys: the case where the valley rules differ most.
std::string NoisyPeaks(long lines)
{
    unsigned seed = 1;
    return DataFile("peaks", lines, [&seed](FILE* file, long i) {
        seed = seed * 1103515245u + 12345u;
        const double noise = ((seed >> 8) / 16777216.0 - 0.5) * 3.46; // 1 Hz standard deviation
        const double u1 = (std::fmod(i, 100000.0) - 40000.0) / 4000.0;
        const double u2 = (std::fmod(i, 100000.0) - 60000.0) / 5000.0;
        std::fprintf(file, "%li\t%f\n", i,
                     440.0 + 100.0 * std::exp(-0.5 * u1 * u1) + 150.0 * std::exp(-0.5 * u2 * u2) +
                         noise);
    });
}

struct Run {
    bool ok = false;
    double wall = 0.0;   // s
    double cpu = 0.0;    // user and system, s
    double maxRss = 0.0; // MiB
};

// Runs the program with args in the benchmark's folder, its output to /dev/null.
Run Spawn(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Run run;
    const std::string cwd = dir;
    // The tool reads default.cfg where it runs: in the folder, which has none.
    char previous[4096];
    if (!getcwd(previous, sizeof previous) || chdir(cwd.c_str()) != 0)
        return run;
    const Clock::time_point start = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (chdir(previous) != 0 || spawned != 0)
        return run;
    int status = 0;
    struct rusage usage {
    };
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.wall = Since(start);
    run.cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec +
              usage.ru_stime.tv_usec * 1e-6;
    run.maxRss = usage.ru_maxrss / 1024.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// The command's wall time over the reference's, iteration by iteration.
template <class Reference>
void Versus(benchmark::State& state, Reference reference, const std::vector<std::string>& command,
            const char* ratioName)
{
    double sumReference = 0.0, sumCommand = 0.0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        if (!reference()) {
            state.SkipWithError("the reference failed");
            return;
        }
        sumReference += Since(start);
        const Run run = Spawn(command);
        if (!run.ok) {
            state.SkipWithError(("failed: " + command[1]).c_str());
            return;
        }
        sumCommand += run.wall;
        state.SetIterationTime(run.wall);
    }
    state.counters[ratioName] = sumCommand / sumReference;
    state.counters["reference_s"] = sumReference / static_cast<double>(state.iterations());
}

void BM_CheckOverFastFloatSum(benchmark::State& state)
{
    const std::string file = Recording(state.range(0));
    Versus(
        state,
        [&] {
            long numbers = 0;
            benchmark::DoNotOptimize(FastFloatSum(file, &numbers));
            return numbers == 3 * state.range(0);
        },
        {QUORVEX_CLI, "check", file}, "x_sum");
}

void BM_ReportCsvOverFastFloatSum(benchmark::State& state)
{
    const std::string file = Recording(state.range(0));
    Versus(
        state,
        [&] {
            long numbers = 0;
            benchmark::DoNotOptimize(FastFloatSum(file, &numbers));
            return numbers == 3 * state.range(0);
        },
        {QUORVEX_CLI, "report", file, "--csv", dir + "/peaks.csv"}, "x_sum");
}

// check's largest resident set on the recording and on one line: the difference is what the
// file's size costs it.
void BM_CheckMemory(benchmark::State& state)
{
    const std::string file = Recording(state.range(0));
    const std::string line = Recording(1);
    double rss = 0.0, floor = 0.0;
    for (auto _ : state) {
        const Run big = Spawn({QUORVEX_CLI, "check", file});
        const Run small = Spawn({QUORVEX_CLI, "check", line});
        if (!big.ok || !small.ok) {
            state.SkipWithError("check failed");
            return;
        }
        rss = big.maxRss;
        floor = small.maxRss;
        state.SetIterationTime(big.wall);
    }
    state.counters["rss_MiB"] = rss;
    state.counters["one_line_rss_MiB"] = floor;
}

// The drifting baseline of a file without times (no run record beside it) against mawk
// summing the file's column; bytes_per_row is its resident set beyond a one-line check's, per
// row.
void BM_DriftOverMawk(benchmark::State& state)
{
    const std::string file = Noise(state.range(0));
    const std::vector<std::string> drift = {
        QUORVEX_CLI, "report", file, "--baseline-mode", "drift", "--csv", dir + "/drift.csv"};
    double sumMawk = 0.0, sumDrift = 0.0, rss = 0.0;
    for (auto _ : state) {
        const Run mawk = Spawn({"mawk", "{a += $2} END {print a}", file});
        const Run run = Spawn(drift);
        if (!mawk.ok || !run.ok) {
            state.SkipWithError("mawk or the drift report failed");
            return;
        }
        sumMawk += mawk.wall;
        sumDrift += run.wall;
        rss = run.maxRss;
        state.SetIterationTime(run.wall);
    }
    const Run small = Spawn({QUORVEX_CLI, "check", Recording(1)});
    state.counters["x_mawk"] = sumDrift / sumMawk;
    state.counters["bytes_per_row"] =
        (rss - small.maxRss) * 1024 * 1024 / static_cast<double>(state.range(0));
}

// --valleys significant against --valleys all on the same noisy peaks, measured from 444 Hz
// with a threshold of 10 Hz.
void BM_SignificantOverAllValleys(benchmark::State& state)
{
    const std::string file = NoisyPeaks(state.range(0));
    const auto report = [&](const char* rule, const char* csv) {
        return Spawn({QUORVEX_CLI, "report", file, "--baseline", "444", "--threshold", "10",
                      "--valleys", rule, "--csv", dir + "/" + csv});
    };
    double sumAll = 0.0, sumSignificant = 0.0;
    for (auto _ : state) {
        const Run all = report("all", "all.csv");
        const Run significant = report("significant", "significant.csv");
        if (!all.ok || !significant.ok) {
            state.SkipWithError("a report failed");
            return;
        }
        sumAll += all.wall;
        sumSignificant += significant.wall;
        state.SetIterationTime(significant.wall);
    }
    state.counters["x_all"] = sumSignificant / sumAll;
}

bool OnPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    for (size_t start = 0; start <= folders.size();) {
        const size_t colon = std::min(folders.find(':', start), folders.size());
        const std::string folder = folders.substr(start, colon - start);
        if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0)
            return true;
        start = colon + 1;
    }
    return false;
}

// A tone in noise at rate Hz, seconds long, as 16-bit WAV.
std::string Tone(int rate, int seconds)
{
    const std::string path =
        dir + "/tone_" + std::to_string(rate) + "_" + std::to_string(seconds) + ".wav";
    if (access(path.c_str(), R_OK) == 0)
        return path;
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return path;
    std::vector<float> block(static_cast<size_t>(rate));
    unsigned state = 12345u;
    for (int s = 0; s < seconds; ++s) {
        for (int i = 0; i < rate; ++i) {
            state = state * 1664525u + 1013904223u;
            const double t = static_cast<double>(s) + static_cast<double>(i) / rate;
            block[static_cast<size_t>(i)] = static_cast<float>(
                0.5 * std::sin(2 * M_PI * 440.0 * t) + 0.05 * ((state >> 8) / 8388608.0 - 1.0));
        }
        sf_write_float(file, block.data(), rate);
    }
    sf_close(file);
    return path;
}

// measure's CPU time over aubiopitch's (yinfft) on five minutes of a tone, blocks of
// period x rate frames one after the other, aubio's blocks and hops of as many frames.
// Arguments: the rate (Hz) and the period (ms).
void BM_MeasureOverAubioYinfft(benchmark::State& state)
{
    const int rate = static_cast<int>(state.range(0));
    const int periodMs = static_cast<int>(state.range(1));
    const std::string frames = std::to_string(static_cast<long>(rate) * periodMs / 1000);
    const std::string file = Tone(rate, 300);
    if (!OnPath("aubiopitch")) {
        state.SkipWithError("aubiopitch is not installed (Debian: aubio-tools)");
        return;
    }
    double sumAubio = 0.0, sumMeasure = 0.0;
    for (auto _ : state) {
        const Run aubio =
            Spawn({"aubiopitch", "-i", file, "-p", "yinfft", "-B", frames, "-H", frames});
        const Run measure = Spawn({QUORVEX_CLI, "measure", file, "--estimator", "spectral",
                                   "--period", std::to_string(periodMs)});
        if (!measure.ok || aubio.cpu <= 0.0) {
            state.SkipWithError("measure or aubiopitch failed");
            return;
        }
        sumAubio += aubio.cpu;
        sumMeasure += measure.cpu;
        state.SetIterationTime(measure.cpu);
    }
    state.counters["x_aubio_cpu"] = sumMeasure / sumAubio;
    state.SetLabel(frames + "-frame blocks and hops");
}

double Least(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double Largest(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

// Five pairs, each its own repetition, so that the ratio's spread shows.
void Paired(benchmark::internal::Benchmark* b)
{
    b->Iterations(1)
        ->Repetitions(5)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->ComputeStatistics("min", Least)
        ->ComputeStatistics("max", Largest);
}

BENCHMARK(BM_CheckOverFastFloatSum)->Arg(tenMillion)->Apply(Paired);
BENCHMARK(BM_ReportCsvOverFastFloatSum)->Arg(tenMillion)->Apply(Paired);
BENCHMARK(BM_CheckMemory)
    ->Arg(tenMillion)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DriftOverMawk)->Arg(tenMillion)->Apply(Paired);
BENCHMARK(BM_SignificantOverAllValleys)->Arg(tenMillion)->Apply(Paired);
BENCHMARK(BM_MeasureOverAubioYinfft)->Args({44100, 100})->Args({44100, 50})->Apply(Paired);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::string folder =
        (getenv("TMPDIR") ? std::string(getenv("TMPDIR")) : "/tmp") + "/cli_bench_XXXXXX";
    if (!mkdtemp(folder.data())) {
        std::fprintf(stderr, "No temporary folder for the benchmark's files\n");
        return 1;
    }
    dir = folder;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The folder is the benchmark's own: all it holds goes with it, whichever files the
    // benchmarks that ran made (a list of names had missed one, and left 181 MB each run).
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return 0;
}
