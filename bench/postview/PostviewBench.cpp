// PostviewBench.cpp: what opening a long recording costs: loading a million-line two-channel
// data file (both passes), and one full-view paint of the graph that shows it. Needs DISPLAY.
#include "Configuration.h"
#include "PointTableLoader.h"
#include "QVGraph.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/init.h>

namespace
{

// Shared by the file writer, the row loops and the item counts; the last valid row index is
// therefore lineCount - 1.
const int lineCount = 1000000;
// Both paths are filled in by main before the benchmarks run, since a benchmark function receives
// nothing but its State.
std::string dataPath;
std::string settingsPath;

// A recording as the collection window writes it: two tones drifting around 440 Hz.
bool WriteDataFile(const std::string& path)
{
    FILE* file = fopen(path.c_str(), "w");
    if (!file)
        return false;
    // Row 0 is written as 0, 440.000000 and 465.000000; the first tone repeats about every 6283
    // rows, the second about every 8976.
    for (int i = 0; i < lineCount; ++i)
        fprintf(file, "%i\t%f\t%f\n", i, 440.0 + 20.0 * std::sin(i * 0.001),
                445.0 + 20.0 * std::cos(i * 0.0007));
    // Output is buffered, so a full disk may show only when the last of it is flushed at closing.
    return fclose(file) == 0;
}

void BM_LoadMillionLines(benchmark::State& state)
{
    for (auto _ : state) {
        // Built anew in each iteration, so the time includes setting up and freeing the loader as
        // well as reading.
        PointTableLoader loader;
        if (!loader.Load(dataPath.c_str())) {
            state.SkipWithError("the data file did not load");
            return;
        }
        benchmark::DoNotOptimize(loader.GetRow(lineCount - 1));
    }
    state.SetItemsProcessed(state.iterations() * lineCount);
}

// Loading the file and filling the graph come before the timed loop, so only Draw is measured.
void BM_DrawMillionPointView(benchmark::State& state)
{
    PointTableLoader loader;
    if (!loader.Load(dataPath.c_str())) {
        state.SkipWithError("the data file did not load");
        return;
    }
    Configuration config(settingsPath.c_str());
    wxFrame* frame = new wxFrame(nullptr, -1, "bench");
    QVGraph* graph = new QVGraph(frame, &config, 2, lineCount, 0, 0, 100, 100);
    for (int r = 0; r < lineCount; ++r)
        graph->AddPointPair(loader.GetRow(r)[0].y, loader.GetRow(r)[1].y);
    graph->SetGraphWidth(lineCount);
    graph->SetY0(TruncateToInt(loader.GetBottom()));
    graph->SetGraphHeight(TruncateToInt(loader.GetTop() - loader.GetBottom()));
    graph->SetChannel2Offset(loader.GetFirstRowOffset());
    graph->ShowBaseline(true);
    graph->SetBaseline(loader.GetInitialBaseline());
    graph->ShowThreshold(true);
    graph->SetThreshold(config.peak_threshold);

    wxBitmap bitmap(600, 200, 24);
    wxMemoryDC dc(bitmap);
    for (auto _ : state)
        graph->Draw(dc);
    state.SetItemsProcessed(state.iterations() * lineCount * 2); // segments per channel
    dc.SelectObject(wxNullBitmap);
    // Destroy only queues a top-level window for deletion, and no event loop runs here;
    // ProcessIdle carries it out while config, whose address the graph was given, still exists.
    frame->Destroy();
    wxTheApp->ProcessIdle();
}

BENCHMARK(BM_LoadMillionLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawMillionPointView)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Takes the benchmark flags out of argv; a leftover argument ends the program before any
    // folder is made.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::string dir =
        (getenv("TMPDIR") ? std::string(getenv("TMPDIR")) : "/tmp") + "/postview_bench_XXXXXX";
    // mkdtemp replaces the X's in dir itself, so the paths below use the real name.
    if (!mkdtemp(dir.data())) {
        fprintf(stderr, "No temporary directory for the data file\n");
        return 1;
    }
    dataPath = dir + "/million.dat";
    settingsPath = dir + "/default.cfg";
    FILE* settings = fopen(settingsPath.c_str(), "w"); // every setting at its default
    if (!settings || fclose(settings) != 0 || !WriteDataFile(dataPath)) {
        fprintf(stderr, "Cannot write the benchmark's files in %s\n", dir.c_str());
        return 1;
    }

    // Must precede wxEntryStart, which initialises the instance it finds; wxEntryCleanup deletes
    // it.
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
    std::remove(dataPath.c_str());
    std::remove(settingsPath.c_str());
    // rmdir removes only an empty folder, so both files go first.
    rmdir(dir.c_str());
    return result;
}
