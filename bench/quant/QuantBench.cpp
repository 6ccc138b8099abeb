// QuantBench.cpp: what calibrate and quant cost per file: 5 standards and 100 unknowns of
// 10 000 rows each (100 s at 10 ms a row, two compounds on a drifting baseline), written as data
// files with their run records in a scratch folder, then calibrated and quantified whole, as
// the tool does it (check, load, drift baseline, peaks, curves, outputs). seconds_per_file is
// the time of one file. Batch: a sequence of 1 000 such runs (5 standards, 2 blanks, 993
// unknowns) through batch whole, in one process and in one per processor; files_per_second and
// the speed-up between the two are the figures.
#include "BatchCommands.h"
#include "QuantCommands.h"
#include "RunRecord.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

const int rows = 10000;
const double secondsPerRow = 0.01;

// A data file of one channel with alpha at 30 s and beta at 60 s, amount x of each.
void WriteRun(const std::string& path, double x)
{
    std::string text;
    char line[64];
    for (int i = 0; i < rows; ++i) {
        const double t = (i + 1) * secondsPerRow;
        const double v = 1000.0 + 4.0 * std::sin(3.14159265 * t / 100.0) + 0.05 * t +
                         40.0 * x * std::exp(-0.5 * std::pow((t - 30.0) / 1.5, 2)) +
                         20.0 * x * std::exp(-0.5 * std::pow((t - 60.0) / 1.5, 2));
        std::snprintf(line, sizeof line, "%d\t%f\n", i, v);
        text += line;
    }
    std::ofstream(path) << text;
    RunRecord record;
    record.programVersion = ProgramVersionText();
    record.sampleRate = 44100;
    record.channels = 1;
    record.periodMs = 10;
    record.pointsAvg = 1;
    record.estimator = "spectral";
    record.secondsPerLine = secondsPerRow;
    record.finished = true;
    record.lineCount = rows;
    std::ofstream(RunRecordPath(path)) << RunRecordJson(record);
}

class Scratch
{
public:
    Scratch()
    {
        char pattern[] = "/tmp/quant_bench.XXXXXX";
        dir = mkdtemp(pattern) ? pattern : "";
        std::ofstream(dir + "/method.json")
            << R"({ "amount_unit": "mg/L", "response": "area", "model": "linear",
              "weighting": "1/x", "through_origin": false, "baseline_mode": "drift",
              "threshold": 1, "compounds": [
              {"name": "alpha", "channel": 0, "retention_s": 30.0, "window_s": 2.5},
              {"name": "beta", "channel": 0, "retention_s": 60.0, "window_s": 2.5} ] })";
        for (int level = 1; level <= 5; ++level) {
            const std::string file = dir + "/s" + std::to_string(level) + ".dat";
            WriteRun(file, level);
            standards.push_back(file + "=" + std::to_string(level));
        }
        for (int k = 0; k < 100; ++k) {
            unknowns.push_back(dir + "/u" + std::to_string(k) + ".dat");
            WriteRun(unknowns.back(), 0.5 + 0.05 * k);
        }
    }
    ~Scratch() { std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string dir;
    std::vector<std::string> standards;
    std::vector<std::string> unknowns;
};

Scratch& Files()
{
    static Scratch scratch;
    return scratch;
}

// The sequence of the batch benchmark, in a folder of its own.
class Archive
{
public:
    static const int runs = 1000;
    Archive()
    {
        char pattern[] = "/tmp/quant_bench_batch.XXXXXX";
        dir = mkdtemp(pattern) ? pattern : "";
        std::ofstream(dir + "/method.json") << std::ifstream(Files().dir + "/method.json").rdbuf();
        std::string sequence = "file,type,amount,level,replicate_of\n";
        for (int i = 0; i < runs; ++i) {
            const std::string name = "r" + std::to_string(i) + ".dat";
            const int level = i < 5 ? i + 1 : 0;
            WriteRun(dir + "/" + name, level > 0 ? level
                                       : i < 7   ? 0.01 * (i - 4)
                                                 : 0.5017 + 0.00397 * i);
            sequence += name +
                        (level > 0 ? ",standard," + std::to_string(level)
                         : i < 7   ? std::string(",blank,")
                                   : std::string(",unknown,")) +
                        ",,\n";
        }
        std::ofstream(dir + "/seq.csv") << sequence;
    }
    ~Archive() { std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string dir;
};

// Runs f with stdout sent to /dev/null (calibrate prints its table there).
template <class F> int Quietly(F f)
{
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    const int status = f();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(null);
    close(saved);
    return status;
}

void Calibrate(benchmark::State& state)
{
    Scratch& s = Files();
    CalibrateOptions o;
    o.methodPath = s.dir + "/method.json";
    o.standards = s.standards;
    o.outPath = s.dir + "/cal.json";
    for (auto _ : state)
        if (Quietly([&] { return RunCalibrate(o); }) != 0)
            state.SkipWithError("calibrate failed");
    state.counters["seconds_per_file"] = benchmark::Counter(
        static_cast<double>(s.standards.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(Calibrate)->Unit(benchmark::kMillisecond);

void Quant(benchmark::State& state)
{
    Scratch& s = Files();
    CalibrateOptions c;
    c.methodPath = s.dir + "/method.json";
    c.standards = s.standards;
    c.outPath = s.dir + "/cal.json";
    if (Quietly([&] { return RunCalibrate(c); }) != 0) {
        state.SkipWithError("calibrate failed");
        return;
    }
    QuantOptions o;
    o.methodPath = c.methodPath;
    o.calibrationPath = c.outPath;
    o.files = s.unknowns;
    o.csvPath = s.dir + "/amounts.csv";
    for (auto _ : state)
        if (RunQuant(o) != 0)
            state.SkipWithError("quant failed");
    // Every compound found in every file, or the time is not that of the whole work.
    std::ifstream csv(o.csvPath);
    std::string line;
    int found = 0;
    while (std::getline(csv, line))
        found += line.find(",mg/L,not_found") == std::string::npos;
    if (found != 1 + 2 * static_cast<int>(s.unknowns.size()))
        state.SkipWithError("a compound was not found");
    state.counters["seconds_per_file"] = benchmark::Counter(
        static_cast<double>(s.unknowns.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(Quant)->Unit(benchmark::kMillisecond);

// Arg: the worker processes (0: one per processor).
void Batch(benchmark::State& state)
{
    static Archive archive;
    BatchOptions o;
    o.methodPath = archive.dir + "/method.json";
    o.input = archive.dir + "/seq.csv";
    o.outPath = archive.dir + "/cal.json";
    o.csvPath = archive.dir + "/amounts.csv";
    o.jobs = static_cast<int>(state.range(0));
    for (auto _ : state)
        if (Quietly([&] { return RunBatch(o); }) != 0)
            state.SkipWithError("batch failed");
    state.counters["jobs"] =
        o.jobs > 0 ? o.jobs : static_cast<double>(sysconf(_SC_NPROCESSORS_ONLN));
    state.counters["files_per_second"] =
        benchmark::Counter(Archive::runs, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(Batch)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
