// ReportBench.cpp: what "Generate Report" costs for a selection of two-channel rows: the heap the
// report takes beyond the loaded table (bytes_per_row: measured by the allocator, less what a
// report of two rows takes), the processed copy, its peaks and text alone and with the report
// window and its graph, and the time to make them. Needs DISPLAY.
#include "Frm_Report.h"
#include "PeakReport.h"
#include "ReportSession.h"
#include "WxBenchMain.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>

#include <malloc.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <vector>

namespace
{
// Bytes in use on the heap, small blocks and mapped ones alike.
double HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks) + static_cast<double>(info.hblkhd);
}

// A loaded two-channel table: a 440 Hz baseline with a 40 Hz peak every 1000 rows on channel 1,
// and channel 2 220 Hz higher with its peaks in between.
class Table
{
public:
    explicit Table(int rows) : points(static_cast<size_t>(rows) * 2), pointers(rows)
    {
        for (int r = 0; r < rows; ++r) {
            const double a = std::exp(-0.5 * std::pow((r % 1000 - 500) / 20.0, 2));
            const double b = std::exp(-0.5 * std::pow(((r + 500) % 1000 - 500) / 20.0, 2));
            points[2 * r] = {static_cast<float>(r), static_cast<float>(440 + 40 * a)};
            points[2 * r + 1] = {static_cast<float>(r), static_cast<float>(660 + 40 * b)};
            pointers[r] = &points[2 * r];
        }
    }
    DataPoint** get() { return pointers.data(); }

private:
    std::vector<DataPoint> points;
    std::vector<DataPoint*> pointers;
};

// The heap one report of rows rows takes while it exists, and what making it took.
template <class Make> double HeapOf(Make make)
{
    const double before = HeapInUse();
    auto* made = make();
    const double after = HeapInUse();
    delete made;
    return after - before;
}

// Args: selected rows. The processed copy, the peaks and the report text, without a window.
void ReportAlone(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    Table table(rows);
    const auto make = [&](int width) {
        PeakReport* report = new PeakReport(table.get(), 2, 0, width, 440.5f, 10, -220.0f);
        report->BuildPeakReport();
        return report;
    };
    const double overhead = HeapOf([&] { return make(2); });
    const double heap = HeapOf([&] { return make(rows); });
    for (auto _ : state)
        delete make(rows);
    state.counters["bytes_per_row"] = (heap - overhead) / rows;
}
BENCHMARK(ReportAlone)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);

// Args: selected rows. The whole report window as "Generate Report" opens it: its report and its
// graph of the processed rows.
void ReportWindow(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    Table table(rows);
    wxFrame* parent = new wxFrame(nullptr, wxID_ANY, "report bench");
    const auto make = [&](int width) {
        return new Frm_Report(parent, table.get(), 2, 0, width, 440.5f, 10, -220.0f);
    };
    const auto heapOf = [&](int width) {
        const double before = HeapInUse();
        Frm_Report* report = make(width);
        const double after = HeapInUse();
        report->Destroy();
        wxTheApp->ProcessIdle();
        return after - before;
    };
    const double overhead = heapOf(2);
    const double heap = heapOf(rows);
    for (auto _ : state) {
        Frm_Report* report = make(rows);
        state.PauseTiming();
        report->Destroy();
        wxTheApp->ProcessIdle();
        state.ResumeTiming();
    }
    state.counters["bytes_per_row"] = (heap - overhead) / rows;
    parent->Destroy();
    wxTheApp->ProcessIdle();
}
BENCHMARK(ReportWindow)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);

// A table of rows whose both channels peak every four rows (440, 500, 500, 440 Hz): a quarter
// as many peaks a channel as rows, the report of a noisy run split at every dip.
class PeakyTable
{
public:
    explicit PeakyTable(int rows) : points(static_cast<size_t>(rows) * 2), pointers(rows)
    {
        for (int r = 0; r < rows; ++r) {
            const float v = r % 4 == 1 || r % 4 == 2 ? 500.0f : 440.0f;
            points[2 * r] = {static_cast<float>(r), v};
            points[2 * r + 1] = {static_cast<float>(r), v};
            pointers[r] = &points[2 * r];
        }
    }
    DataPoint** get() { return pointers.data(); }

private:
    std::vector<DataPoint> points;
    std::vector<DataPoint*> pointers;
};

// Args: selected rows. A report of rows / 2 peaks shown on screen (its text and its peak table
// laid out), then left: open_ms is the report window until it has been painted, close_ms its
// Destroy until the toolkit has deleted it. The timed loop makes and shows the window.
void HugeReportWindow(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    PeakyTable table(rows);
    wxFrame* parent = new wxFrame(nullptr, wxID_ANY, "report bench");
    double closeSeconds = 0.0;
    long long peaks = 0;
    for (auto _ : state) {
        Frm_Report* report = new Frm_Report(parent, table.get(), 2, 0, rows, 440.0f, 10, 0.0f);
        report->Show(true);
        report->Update();
        wxTheApp->ProcessIdle();
        state.PauseTiming();
        peaks = static_cast<long long>(PeakRows(report->GetPeaks()).size());
        const auto start = std::chrono::steady_clock::now();
        report->Destroy();
        wxTheApp->ProcessIdle();
        closeSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.ResumeTiming();
    }
    state.counters["peaks"] = static_cast<double>(peaks);
    state.counters["close_ms"] = 1000.0 * closeSeconds / static_cast<double>(state.iterations());
    parent->Destroy();
    wxTheApp->ProcessIdle();
}
BENCHMARK(HugeReportWindow)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    // The report window reads its settings from the working directory; an empty file keeps
    // every default without a complaint on stderr.
    std::ofstream("default.cfg", std::ios::app);
    return RunBenchmarksWithToolkit(argc, argv);
}
