// GraphBench.cpp: time of one QVGraph::Draw into a 600 x 200 memory bitmap, for a live-sized
// ring and for a long recording shown whole and scrolled to its end, and the heap the graph's
// points take (bytes_per_point: measured by the allocator, less what an empty graph takes);
// and what one change of the post-collection window's view costs on ten million rows: the new
// rows, the vertical span that follows them, and the redraw with numbered axes of a graph that
// borrows the table, as the window's does; and what a new point of a live collection costs its
// graph, with and without numbered axes. Needs DISPLAY.
#include "Configuration.h"
#include "DataFormat.h"
#include "QVGraph.h"
#include "ValueRanges.h"
#include "WxBenchMain.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/init.h>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
// Bytes in use on the heap, small blocks and mapped ones alike.
double HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks) + static_cast<double>(info.hblkhd);
}

void Fill(QVGraph* graph, int channels, int points)
{
    for (int n = 0; n < points; n++) {
        const float left = 1500.0f + 800.0f * std::sin(n * 0.01f);
        if (channels == 2)
            graph->AddPointPair(left, 1200.0f + 600.0f * std::cos(n * 0.013f));
        else
            graph->AddPoint(left);
    }
}

// A graph of `points` rows made and filled, as the post-collection window does; the heap it
// took, less that of a graph without rows (the window itself).
double GraphHeap(wxFrame* frame, Configuration& config, int channels, int points)
{
    const double empty0 = HeapInUse();
    QVGraph* empty = new QVGraph(frame, &config, channels, 0, 0, 0, 100, 100);
    const double empty1 = HeapInUse();
    QVGraph* graph = new QVGraph(frame, &config, channels, points, 0, 0, 100, 100);
    Fill(graph, channels, points);
    const double full = HeapInUse();
    graph->Destroy();
    empty->Destroy();
    return (full - empty1) - (empty1 - empty0);
}

// Args: channels, ring rows (each filled once), points across the graph ending at the newest.
void Draw(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    const int points = static_cast<int>(state.range(1));
    const int view = static_cast<int>(state.range(2));
    Configuration config(QUORVEX_TEST_DATA "/graph_empty.cfg"); // the default look
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "graph bench");
    const double heap = GraphHeap(frame, config, channels, points);
    QVGraph* graph = new QVGraph(frame, &config, channels, points, 0, 0, 100, 100);
    Fill(graph, channels, points);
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
    state.counters["bytes_per_point"] = heap / points;
    state.SetLabel(std::to_string(channels) + " channel(s), " + std::to_string(points) +
                   " points, " + std::to_string(view) + " in view");
    frame->Destroy();
    wxTheApp->ProcessIdle();
}
BENCHMARK(Draw)
    ->Args({2, 1000, 1000})
    ->Args({2, 1000000, 1000000})
    ->Args({2, 1000000, 1000})
    ->Args({1, 1000000, 1000000})
    ->Args({2, 10000000, 10000000})
    ->Unit(benchmark::kMicrosecond);

// Args: rows (two channels). Each iteration is one change as the window makes it when the user
// drags, wheels, pages or types: a view of between a tenth and all of the rows, its vertical
// span from the table's extremes, and a paint of an 800 x 400 graph with its axes.
void ViewChange(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    Configuration config(QUORVEX_TEST_DATA "/graph_empty.cfg");
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "graph bench");
    PointTable table = AllocatePointTable(rows, 2);
    if (!table) {
        state.SkipWithError("not enough memory");
        frame->Destroy();
        return;
    }
    for (int n = 0; n < rows; n++) {
        table[n][0] = {static_cast<float>(n), 1500.0f + 800.0f * std::sin(n * 1e-5f)};
        table[n][1] = {static_cast<float>(n), 1200.0f + 600.0f * std::cos(n * 1.3e-5f)};
    }
    const ValueRanges ranges(table, rows, 2);
    const TableRows borrowed(table, rows, 2, &ranges);
    QVGraph* graph = new QVGraph(frame, &config, borrowed);
    graph->ShowAxes(true);
    graph->SetRowTimes(TimeAxis::Nominal(0.25));
    graph->SetBaseline(1000.0f);
    graph->SetThreshold(30);
    graph->ShowBaseline(true);
    graph->ShowThreshold(true);
    wxBitmap bitmap(800, 400, 24);
    {
        wxMemoryDC dc(bitmap);
        long long step = 0;
        for (auto _ : state) {
            const int width = rows - static_cast<int>(step % 10) * (rows / 10);
            const int start = static_cast<int>((rows - width) / 2);
            graph->SetStartX(start);
            graph->SetGraphWidth(width);
            const GraphView span = ranges.ViewOf(start, width, 0.0f);
            graph->SetY0(span.y0);
            graph->SetGraphHeight(span.height);
            graph->Draw(dc);
            step++;
        }
    }
    state.SetLabel(std::to_string(rows) + " rows, 2 channels, 800 x 400 with axes");
    frame->Destroy();
    wxTheApp->ProcessIdle(); // the graph goes before the rows it borrows
    FreePointTable(table, rows);
}
BENCHMARK(ViewChange)->Arg(10000000)->Unit(benchmark::kMillisecond);

// Args: axes (0 or 1). What the collection window's tick adds to the run's for each new point:
// the point into the live graph's ring of 1000 (two channels, the newest 100 in view, the ring
// long wrapped), the view moved on, and a paint of a 700 x 400 graph, with numbered axes (Hz,
// and seconds at 0.1 s a line) or without. periods_x: how many such paints fit in a 10 ms
// period, the shortest a collection runs at.
void LivePoint(benchmark::State& state)
{
    const bool axes = state.range(0) != 0;
    Configuration config(QUORVEX_TEST_DATA "/graph_empty.cfg");
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "graph bench");
    QVGraph* graph = new QVGraph(frame, &config, 2, 1000, 0, 0, 100, 3000);
    Fill(graph, 2, 5000);
    graph->SetRowTimes(TimeAxis::Nominal(0.1));
    graph->ShowAxes(axes);
    wxBitmap bitmap(700, 400, 24);
    {
        wxMemoryDC dc(bitmap);
        long long n = 5000;
        for (auto _ : state) {
            graph->AddPointPair(1500.0f + 800.0f * std::sin(n * 0.01f),
                                1200.0f + 600.0f * std::cos(n * 0.013f));
            n++;
            graph->SetStartX(std::max(0, graph->GetPointCount() - graph->GetGraphWidth() - 1));
            graph->Draw(dc);
        }
    }
    state.counters["periods_x"] =
        benchmark::Counter(0.010, benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel(axes ? "with axes" : "without axes");
    frame->Destroy();
    wxTheApp->ProcessIdle();
}
BENCHMARK(LivePoint)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv) { return RunBenchmarksWithToolkit(argc, argv); }
