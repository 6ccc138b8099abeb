// PeakBench.cpp: the steps of a report that grow with a long selection, without the toolkit:
// the valley rules on noise (one long region of millions of dips), the drift baseline of a
// file without times against a plain awk-like sum of the same file (each line split into its
// fields and each field converted, as `awk '{ s += $2 }'` does it), whole as the tool runs it
// and as the step alone, the drift's period given or chosen from the run, and the fit of fused
// peaks against the drop line, over a run and a cluster at a time. bytes_per_row is the most the
// heap held while the step ran (the loaded table included for the whole command), per row.
#include "PeakFit.h"
#include "PeakReport.h"
#include "ReportCommands.h"
#include "ReportSession.h"
#include "TimeAxis.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

// Every allocation through new is counted, so that a step's peak heap is known.
namespace
{
std::atomic<size_t> heapNow{0};
std::atomic<size_t> heapPeak{0};

void* Counted(size_t size)
{
    void* p = std::malloc(size ? size : 1);
    if (p) {
        const size_t now = heapNow += malloc_usable_size(p);
        size_t peak = heapPeak.load();
        while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
        }
    }
    return p;
}

void Uncounted(void* p)
{
    if (p) {
        heapNow -= malloc_usable_size(p);
        std::free(p);
    }
}
} // namespace

void* operator new(size_t size)
{
    if (void* p = Counted(size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Counted(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Counted(size); }
void operator delete(void* p) noexcept { Uncounted(p); }
void operator delete[](void* p) noexcept { Uncounted(p); }
void operator delete(void* p, size_t) noexcept { Uncounted(p); }
void operator delete[](void* p, size_t) noexcept { Uncounted(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Uncounted(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Uncounted(p); }

namespace
{

// The heap's peak from now on, above what it holds now.
class PeakHeap
{
public:
    PeakHeap() : base(heapNow.load()) { heapPeak = base; }
    double Above() const { return static_cast<double>(heapPeak.load() - base); }

private:
    size_t base;
};

// A one-channel trace of rows values: 1000 Hz with normal noise of 1 Hz, a slow drift of a few
// hertz and, every `every` rows (0: none), a peak of 200 Hz some 20 rows wide.
std::vector<float> Trace(int rows, int every)
{
    std::mt19937 random(12345);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<float> values(rows);
    for (int i = 0; i < rows; ++i) {
        double v = 1000.0 + noise(random) + 3.0 * std::sin(i * 2e-6);
        if (every > 0)
            v += 200.0 * std::exp(-0.5 * std::pow((i % every - every / 2) / 8.0, 2));
        values[i] = static_cast<float>(v);
    }
    return values;
}

class Table
{
public:
    explicit Table(const std::vector<float>& values) : points(values.size()), rows(values.size())
    {
        for (size_t i = 0; i < values.size(); ++i) {
            points[i] = {static_cast<float>(i), values[i]};
            rows[i] = &points[i];
        }
    }
    const DataPoint* const* get() const { return rows.data(); }
    int size() const { return static_cast<int>(rows.size()); }

private:
    std::vector<DataPoint> points;
    std::vector<DataPoint*> rows;
};

// Args: rows, then the rule (0 every valley, 1 significant). Noise standing 10 Hz above the
// baseline: one region of rows that closes on its last row, with a dip every few rows.
void Valleys(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    std::vector<float> values = Trace(rows, 0);
    values.back() = 990.0f;
    const Table table(values);
    ReportSelection s;
    s.baseline = 990.0f;
    s.threshold = 5;
    s.width = rows;
    s.valleys = state.range(1) ? ValleyRule::Significant : ValleyRule::All;
    size_t peaks = 0;
    for (auto _ : state) {
        PeakReport* report = MakeReport(table.get(), 1, s);
        peaks = PeakRows(*report).size();
        delete report;
    }
    state.counters["peaks"] = static_cast<double>(peaks);
}
BENCHMARK(Valleys)
    ->ArgsProduct({{1000000, 10000000}, {0, 1}})
    ->ArgNames({"rows", "significant"})
    ->Unit(benchmark::kMillisecond);

// A data file of the trace with a peak every 5000 rows, in a scratch folder, written once per
// row count; no run record beside it, so the tool knows no times.
class DataFiles
{
public:
    ~DataFiles()
    {
        for (const auto& file : files)
            std::remove(file.second.c_str());
        if (!dir.empty())
            rmdir(dir.c_str());
    }
    const std::string& Dir()
    {
        if (dir.empty()) {
            char pattern[] = "/tmp/peak_bench.XXXXXX";
            dir = mkdtemp(pattern) ? pattern : "";
        }
        return dir;
    }
    const std::string& Of(int rows)
    {
        std::string& path = files[rows];
        if (!path.empty())
            return path;
        path = Dir() + "/run" + std::to_string(rows) + ".dat";
        FILE* out = std::fopen(path.c_str(), "w");
        const std::vector<float> values = Trace(rows, 5000);
        for (int i = 0; i < rows; ++i)
            std::fprintf(out, "%d\t%f\n", i, values[i]);
        std::fclose(out);
        return path;
    }

private:
    std::string dir;
    std::map<int, std::string> files;
};
DataFiles dataFiles;

// Args: rows. The reference: every line split at its tabs and each field converted.
void AwkSum(benchmark::State& state)
{
    const std::string& path = dataFiles.Of(static_cast<int>(state.range(0)));
    double sum = 0.0;
    for (auto _ : state) {
        FILE* in = std::fopen(path.c_str(), "r");
        char line[256];
        sum = 0.0;
        while (std::fgets(line, sizeof line, in)) {
            char* field = line;
            int n = 0;
            for (char* p = line;; ++p) {
                if (*p == '\t' || *p == '\n' || *p == '\0') {
                    const char end = *p;
                    *p = '\0';
                    const double v = std::strtod(field, nullptr);
                    if (++n == 2)
                        sum += v;
                    if (end != '\t')
                        break;
                    field = p + 1;
                }
            }
        }
        std::fclose(in);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(AwkSum)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);

// Args: rows. quorvex-cli report FILE --baseline-mode drift --csv OUT, whole: check, load, drift
// baseline, peaks and the peak table.
void DriftWithoutTimes(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    ReportOptions options;
    options.files = {dataFiles.Of(rows)};
    options.baselineMode = BaselineMode::Drift;
    options.csvPath = "/dev/null";
    double heap = 0.0;
    for (auto _ : state) {
        const PeakHeap peak;
        if (RunReport(options) != 0)
            state.SkipWithError("the report failed");
        heap = peak.Above();
    }
    state.counters["bytes_per_row"] = heap / rows;
}
BENCHMARK(DriftWithoutTimes)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);

// Args: rows. The drift report alone, from the loaded rows.
void DriftStep(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const Table table(Trace(rows, 5000));
    ReportSelection s;
    s.threshold = 30;
    s.width = rows;
    double heap = 0.0;
    size_t peaks = 0;
    for (auto _ : state) {
        const PeakHeap peak;
        std::vector<double> baselines[2];
        PeakReport* report = MakeDriftReport(table.get(), 1, s, DriftForRun(TimeAxis()), baselines);
        peaks = PeakRows(*report).size();
        heap = peak.Above();
        delete report;
    }
    state.counters["peaks"] = static_cast<double>(peaks);
    state.counters["bytes_per_row"] = heap / rows;
}
BENCHMARK(DriftStep)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);

// Args: the drift period in s (0: chosen from the run). A run of 1 000 000 rows at 0.1 s a row
// with 200 peaks (every 5000 rows): the drift report from the loaded rows, its period given or
// chosen (which takes a first fit to find the widest peak).
void DriftPeriod(benchmark::State& state)
{
    const int rows = 1000000;
    const Table table(Trace(rows, 5000));
    ReportSelection s;
    s.threshold = 30;
    s.width = rows;
    const DriftParameters drift =
        DriftForRun(TimeAxis::Nominal(0.1), static_cast<double>(state.range(0)));
    size_t peaks = 0;
    double period = 0.0;
    for (auto _ : state) {
        std::vector<double> baselines[2];
        DriftParameters used;
        PeakReport* report =
            MakeDriftReport(table.get(), 1, s, drift, baselines, nullptr, TextWanted::Yes, &used);
        peaks = PeakRows(*report).size();
        period = used.periodS;
        delete report;
    }
    state.counters["peaks"] = static_cast<double>(peaks);
    state.counters["period_s"] = period;
}
BENCHMARK(DriftPeriod)->Arg(20)->Arg(0)->ArgName("period_s")->Unit(benchmark::kMillisecond);

// 1 000 000 rows with 200 pairs of touching peaks (100 and 60 Hz, 5 rows sd, 16 rows apart,
// every 5000 rows) on 1 Hz of noise.
std::vector<float> FusedPairs(int rows)
{
    std::mt19937 random(12345);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<float> values(rows);
    for (int i = 0; i < rows; ++i) {
        const double a = (i % 5000 - 2500) / 5.0, b = (i % 5000 - 2516) / 5.0;
        values[i] = static_cast<float>(1000.0 + noise(random) + 100.0 * std::exp(-0.5 * a * a) +
                                       60.0 * std::exp(-0.5 * b * b));
    }
    return values;
}

// Args: 0 the drop line, 1 the fit. The level-baseline report of those pairs.
void Integration(benchmark::State& state)
{
    const int rows = 1000000;
    const Table table(FusedPairs(rows));
    ReportSelection s;
    s.baseline = 1000.0f;
    s.threshold = 10;
    s.width = rows;
    s.integration = state.range(0) ? IntegrationRule::Fit : IntegrationRule::Drop;
    size_t peaks = 0, fitted = 0;
    for (auto _ : state) {
        PeakReport* report = MakeReport(table.get(), 1, s);
        const std::vector<PeakRow> found = PeakRows(*report);
        peaks = found.size();
        fitted = 0;
        for (const PeakRow& r : found)
            fitted += r.fitted;
        delete report;
    }
    state.counters["peaks"] = static_cast<double>(peaks);
    state.counters["fitted"] = static_cast<double>(fitted);
}
BENCHMARK(Integration)->Arg(0)->Arg(1)->ArgName("fit")->Unit(benchmark::kMillisecond);

// Args: the peaks of one cluster. The fit of a cluster alone: peaks of 100 and 60 Hz in turn,
// 5 rows sd, 16 rows apart, on 1 Hz of noise, 40 rows either side.
void FitOneCluster(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const int n = 80 + 16 * (count - 1);
    std::mt19937 random(12345);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<float> y(n);
    std::vector<PeakGuess> guesses;
    for (int k = 0; k < count; ++k)
        guesses.push_back({40.0 + 16.0 * k, k % 2 ? 60.0 : 100.0, 11.8});
    for (int i = 0; i < n; ++i) {
        double v = noise(random);
        for (const PeakGuess& g : guesses)
            v += g.height * std::exp(-0.5 * std::pow((i - g.apex) / 5.0, 2));
        y[i] = static_cast<float>(v);
    }
    bool fitted = false;
    for (auto _ : state) {
        const ClusterFit fit = FitCluster(y.data(), n, guesses, FitResidualLimit(1.0, 100.0));
        fitted = fit.fitted;
        benchmark::DoNotOptimize(fit.rmse);
    }
    if (!fitted)
        state.SkipWithError("the cluster did not fit");
}
BENCHMARK(FitOneCluster)->Arg(2)->Arg(4)->Arg(8)->ArgName("peaks")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // The tool reads its settings from the working directory; the bench runs where there are
    // none.
    if (dataFiles.Dir().empty() || chdir(dataFiles.Dir().c_str()) != 0)
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
