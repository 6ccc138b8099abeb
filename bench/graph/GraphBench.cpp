// GraphBench.cpp: time of one QVGraph::Draw into a 600 x 200 memory bitmap, for a live-sized
// ring and for a long recording shown whole and scrolled to its end. Needs DISPLAY.
#include "Configuration.h"
#include "QVGraph.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/init.h>

#include <cmath>
#include <cstdio>

namespace
{
// points: added to a ring of that many rows, two channels; view: points across the graph,
// ending at the newest.
void DrawTwoChannels(benchmark::State& state)
{
    const int points = static_cast<int>(state.range(0));
    const int view = static_cast<int>(state.range(1));
    Configuration config(QUORVEX_TEST_DATA "/graph_empty.cfg"); // the default look
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "graph bench");
    QVGraph* graph = new QVGraph(frame, &config, 2, points, 0, 0, 100, 100);
    for (int n = 0; n < points; n++)
        graph->AddPointPair(1500.0f + 800.0f * std::sin(n * 0.01f),
                            1200.0f + 600.0f * std::cos(n * 0.013f));
    graph->SetStartX(points - view);
    graph->SetGraphWidth(view);
    graph->SetY0(0);
    graph->SetGraphHeight(3000);
    graph->SetBaseline(1000.0f);
    graph->SetThreshold(30);
    graph->ShowBaseline(true);
    graph->ShowThreshold(true);

    wxBitmap bitmap(600, 200, 24);
    {
        wxMemoryDC dc(bitmap);
        for (auto _ : state)
            graph->Draw(dc);
    }
    state.SetLabel(std::to_string(points) + " points, " + std::to_string(view) + " in view");
    frame->Destroy();
    wxTheApp->ProcessIdle();
}
BENCHMARK(DrawTwoChannels)
    ->Args({1000, 1000})
    ->Args({1000000, 1000000})
    ->Args({1000000, 1000})
    ->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        fprintf(stderr, "The toolkit could not start (is DISPLAY set?)\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
