// PostWindowBench.cpp: what opening a long recording costs: loading a two-channel data file of
// one and ten million lines in the one reading that also checks it, and one full-view paint of
// the graph that shows it. Beside them, in the same run, what a user's own tool pays for the
// same file: a plain C loop that reads every line and sums both columns, as awk '{a += $2; b
// += $3}' would; and the whole opening of the post-collection window from the menu (the check
// and load on the menu's worker, then the window built on the table) against every number of
// the file parsed with fast_float and summed, pair by pair, as a ratio with its spread over
// five repetitions. Needs DISPLAY.
#include "Configuration.h"
#include "DataFileLoad.h"
#include "FastFloatSum.h"
#include "Frm_Post.h"
#include "PointTableLoader.h"
#include "QVGraph.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/init.h>

namespace
{

const int lineCount = 1000000;
std::string dataDir;
std::string settingsPath;

// A recording as the collection window writes it: two tones drifting around 440 Hz.
bool WriteDataFile(const std::string& path, int lines)
{
    FILE* file = fopen(path.c_str(), "w");
    if (!file)
        return false;
    for (int i = 0; i < lines; ++i)
        fprintf(file, "%i\t%f\t%f\n", i, 440.0 + 20.0 * std::sin(i * 0.001),
                445.0 + 20.0 * std::cos(i * 0.0007));
    return fclose(file) == 0;
}

// The file of state.range(0) lines, written the first time a benchmark asks for it.
const std::string& DataFile(int lines)
{
    static std::map<int, std::string> files;
    auto it = files.find(lines);
    if (it == files.end()) {
        const std::string path = dataDir + "/lines_" + std::to_string(lines) + ".dat";
        if (!WriteDataFile(path, lines))
            std::remove(path.c_str());
        it = files.emplace(lines, path).first;
    }
    return it->second;
}

void RemoveDataFiles()
{
    for (int lines : {lineCount, 10 * lineCount})
        std::remove((dataDir + "/lines_" + std::to_string(lines) + ".dat").c_str());
}

// Bytes the program holds from the allocator, mapped blocks included: unlike the resident set,
// this does not depend on what an earlier iteration left cached.
long HeldBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long>(info.uordblks + info.hblkhd);
}

// The baseline: every line read and both columns converted and summed, with nothing kept.
void BM_AwkEquivalent(benchmark::State& state)
{
    const int lines = static_cast<int>(state.range(0));
    const std::string& path = DataFile(lines);
    for (auto _ : state) {
        FILE* file = fopen(path.c_str(), "r");
        if (!file) {
            state.SkipWithError("the data file did not open");
            return;
        }
        char line[4096];
        double sums[3] = {0, 0, 0};
        long count = 0;
        while (fgets(line, sizeof line, file)) {
            char* p = line;
            for (int field = 0; field < 3; ++field) {
                char* end;
                const double value = strtod(p, &end);
                if (end == p)
                    break;
                sums[field] += value;
                p = end;
            }
            ++count;
        }
        fclose(file);
        if (count != lines) {
            state.SkipWithError("the baseline read another number of lines");
            return;
        }
        benchmark::DoNotOptimize(sums);
    }
    state.SetItemsProcessed(state.iterations() * lines);
}

void BM_Load(benchmark::State& state)
{
    const int lines = static_cast<int>(state.range(0));
    const std::string& path = DataFile(lines);
    long tableBytes = 0;
    for (auto _ : state) {
        const long before = HeldBytes();
        PointTableLoader loader;
        if (!loader.Load(path.c_str()) || loader.GetPointCount() != lines) {
            state.SkipWithError("the data file did not load");
            return;
        }
        tableBytes = HeldBytes() - before;
        benchmark::DoNotOptimize(loader.GetRow(lines - 1));
    }
    state.SetItemsProcessed(state.iterations() * lines);
    state.counters["bytes_per_row"] = static_cast<double>(tableBytes) / lines;
}

// The reading the menu's worker does: the check and the load in one.
void BM_CheckAndLoad(benchmark::State& state)
{
    const int lines = static_cast<int>(state.range(0));
    const std::string& path = DataFile(lines);
    for (auto _ : state) {
        PointTableLoader loader;
        if (!loader.CheckAndLoad(path.c_str()) || loader.GetPointCount() != lines) {
            state.SkipWithError("the data file did not pass the check and load");
            return;
        }
        benchmark::DoNotOptimize(loader.GetRow(lines - 1));
    }
    state.SetItemsProcessed(state.iterations() * lines);
}

// The post-collection window opened on the file as the menu opens it, over the fast_float sum
// of the same file, one of each in turn.
void BM_OpenWindowOverFastFloatSum(benchmark::State& state)
{
    const int lines = static_cast<int>(state.range(0));
    const std::string& path = DataFile(lines);
    using Clock = std::chrono::steady_clock;
    double sumReference = 0.0, sumWindow = 0.0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        long numbers = 0;
        benchmark::DoNotOptimize(FastFloatSum(path, &numbers));
        sumReference += std::chrono::duration<double>(Clock::now() - start).count();
        if (numbers != 3L * lines) {
            state.SkipWithError("the reference did not read every number");
            return;
        }
        start = Clock::now();
        DataFileLoad work(path);
        while (!work.WaitFor(std::chrono::milliseconds(100)))
            ;
        Frm_Post* post = work.Succeeded() ? new Frm_Post(nullptr, path, work.GetLoader()) : nullptr;
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const bool ready = post && post->IsReady();
        if (post)
            post->Destroy();
        wxTheApp->ProcessIdle();
        if (!ready) {
            state.SkipWithError("the window did not open on the file");
            return;
        }
        sumWindow += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["x_sum"] = sumWindow / sumReference;
    state.counters["reference_s"] = sumReference / static_cast<double>(state.iterations());
}

double Least(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double Largest(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

void BM_DrawMillionPointView(benchmark::State& state)
{
    PointTableLoader loader;
    if (!loader.Load(DataFile(lineCount).c_str())) {
        state.SkipWithError("the data file did not load");
        return;
    }
    Configuration config(settingsPath.c_str());
    wxFrame* frame = new wxFrame(nullptr, -1, "bench");
    QVGraph* graph = new QVGraph(frame, &config, 2, lineCount, 0, 0, 100, 100);
    for (int r = 0; r < lineCount; ++r)
        graph->AddPointPair(loader.GetRow(r)[0].y, loader.GetRow(r)[1].y);
    graph->SetGraphWidth(lineCount);
    // The whole range of both channels in view, with a margin, as the window opens on it.
    double lo = loader.GetRow(0)[0].y, hi = lo;
    for (int r = 0; r < lineCount; ++r)
        for (int c = 0; c < 2; ++c) {
            lo = std::min(lo, static_cast<double>(loader.GetRow(r)[c].y));
            hi = std::max(hi, static_cast<double>(loader.GetRow(r)[c].y));
        }
    graph->SetY0(TruncateToInt(lo - (hi - lo) * 0.05));
    graph->SetGraphHeight(TruncateToInt((hi - lo) * 1.1));
    graph->SetChannel2Offset(loader.GetRow(0)[0].y - loader.GetRow(0)[1].y);
    graph->ShowBaseline(true);
    graph->SetBaseline(static_cast<float>(lo));
    graph->ShowThreshold(true);
    graph->SetThreshold(config.peak_threshold);

    wxBitmap bitmap(600, 200, 24);
    wxMemoryDC dc(bitmap);
    for (auto _ : state)
        graph->Draw(dc);
    state.SetItemsProcessed(state.iterations() * lineCount * 2); // segments per channel
    dc.SelectObject(wxNullBitmap);
    frame->Destroy();
    wxTheApp->ProcessIdle();
}

BENCHMARK(BM_AwkEquivalent)->Arg(lineCount)->Arg(10 * lineCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->Arg(lineCount)->Arg(10 * lineCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckAndLoad)->Arg(lineCount)->Arg(10 * lineCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenWindowOverFastFloatSum)
    ->Arg(10 * lineCount)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseManualTime()
    ->ComputeStatistics("min", Least)
    ->ComputeStatistics("max", Largest)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawMillionPointView)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::string dir =
        (getenv("TMPDIR") ? std::string(getenv("TMPDIR")) : "/tmp") + "/postwindow_bench_XXXXXX";
    if (!mkdtemp(dir.data())) {
        fprintf(stderr, "No temporary directory for the data file\n");
        return 1;
    }
    dataDir = dir;
    settingsPath = dir + "/default.cfg";
    FILE* settings = fopen(settingsPath.c_str(), "w"); // every setting at its default
    if (!settings || fclose(settings) != 0) {
        fprintf(stderr, "Cannot write the benchmark's files in %s\n", dir.c_str());
        return 1;
    }

    // The window reads its settings from the working directory: every one at its default.
    if (chdir(dir.c_str()) != 0) {
        fprintf(stderr, "Cannot work in %s\n", dir.c_str());
        return 1;
    }
    wxApp::SetInstance(new wxApp);
    int result = 1;
    if (wxEntryStart(argc, argv) && wxTheApp->CallOnInit()) {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        wxTheApp->OnExit();
        result = 0;
    } else {
        fprintf(stderr, "The toolkit could not start (is DISPLAY set?)\n");
    }
    wxEntryCleanup();
    RemoveDataFiles();
    std::remove(settingsPath.c_str());
    rmdir(dir.c_str());
    return result;
}
