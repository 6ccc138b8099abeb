// PlotBench.cpp: what a picture of a long recording costs: a million two-channel rows drawn
// to PNG, SVG and PDF (the decimated path such a file takes), the whole plot command on a
// million-line file (check, load, report, draw, write), and the drifting baseline under a
// million rows; the PDF report of a million-line file; the two valley rules on ten million rows;
// the numbers of a million peaks placed where they fit.
#include "DriftBaseline.h"
#include "ReportCommands.h"
#include "ReportSession.h"
#include "TracePlot.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

const int millionRows = 1000000;

PlotInput MillionRows()
{
    PlotInput in;
    in.title = "million.dat";
    in.subtitle = "baseline 440.00 Hz (constant), threshold 30 Hz";
    in.threshold = 30;
    for (int c = 0; c < 2; ++c) {
        PlotChannel ch;
        ch.index = c;
        ch.values.resize(millionRows);
        ch.baseline.assign(millionRows, 440.0);
        for (int i = 0; i < millionRows; ++i)
            ch.values[i] = 440.0 + 20.0 * std::sin(i * 0.001 + c) + 3.0 * std::sin(i * 1.7);
        for (int k = 0; k < 200; ++k)
            ch.peaks.push_back({k * 5000, k * 5000 + 3000, k * 5000 + 1500, k + 1});
        in.channels.push_back(ch);
    }
    for (int i = 0; i < millionRows; ++i)
        in.seconds.push_back(0.1 * (i + 1));
    return in;
}

void BM_PlotMillionRows(benchmark::State& state)
{
    const PlotInput in = MillionRows();
    const PlotFormat format = static_cast<PlotFormat>(state.range(0));
    for (auto _ : state) {
        std::string bytes, error;
        if (!RenderTracePlot(in, format, 1200, 600, &bytes, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetItemsProcessed(state.iterations() * millionRows * 2);
}
BENCHMARK(BM_PlotMillionRows)
    ->Arg(static_cast<int>(PlotFormat::Png))
    ->Arg(static_cast<int>(PlotFormat::Svg))
    ->Arg(static_cast<int>(PlotFormat::Pdf))
    ->Unit(benchmark::kMillisecond);

// A million peaks, as noise read at threshold 0 gives them (two million rows, every other one a
// peak's apex of 1 to 10 Hz), drawn to a 1200 x 600 image: the numbers that fit are found
// among them all, the tallest first; `numbers` counts those drawn.
void BM_PlotMillionPeaks(benchmark::State& state)
{
    PlotInput in;
    in.title = "noise.dat";
    PlotChannel ch;
    const int rows = 2 * millionRows;
    ch.values.resize(rows);
    ch.baseline.assign(rows, 1000.0);
    unsigned seed = 1;
    for (int i = 0; i < rows; ++i) {
        seed = seed * 1103515245u + 12345u;
        ch.values[i] = i % 2 ? 1001.0 + 9.0 * ((seed >> 8) / 16777216.0) : 1000.0;
    }
    for (int k = 1; k + 1 < rows; k += 2)
        ch.peaks.push_back({k - 1, k + 1, k, static_cast<int>(ch.peaks.size()) + 1});
    in.channels.push_back(std::move(ch));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1200, 600);
    PlotLayout layout;
    for (auto _ : state) {
        cairo_t* cr = cairo_create(surface);
        DrawTracePlot(cr, in, 1200, 600, true, &layout);
        cairo_destroy(cr);
    }
    cairo_surface_destroy(surface);
    state.counters["numbers"] = static_cast<double>(layout.labels.size());
    state.SetItemsProcessed(state.iterations() *
                            static_cast<long long>(in.channels[0].peaks.size()));
}
BENCHMARK(BM_PlotMillionPeaks)->Unit(benchmark::kMillisecond);

// A folder of the benchmark's own holding million.dat, a million two-channel lines of a 200 Hz
// peak every 5000 rows on 440 Hz (channel 2 3 Hz above); removed with all that was written
// into it.
class MillionLineFile
{
public:
    MillionLineFile()
    {
        std::string pattern = std::filesystem::temp_directory_path() / "quorvex_plot_bench.XXXXXX";
        if (!mkdtemp(pattern.data()))
            return;
        dir = pattern;
        dataPath = dir + "/million.dat";
        FILE* f = std::fopen(dataPath.c_str(), "w");
        if (!f)
            return;
        for (int i = 0; i < millionRows; ++i) {
            const double u = std::fmod(i, 5000.0) - 2500.0;
            const double v = 440.0 + 200.0 * std::exp(-0.5 * (u / 100.0) * (u / 100.0));
            std::fprintf(f, "%i\t%f\t%f\n", i, v, v + 3.0);
        }
        written = std::fclose(f) == 0;
    }
    ~MillionLineFile()
    {
        std::error_code ignored;
        if (!dir.empty())
            std::filesystem::remove_all(dir, ignored);
    }
    MillionLineFile(const MillionLineFile&) = delete;
    MillionLineFile& operator=(const MillionLineFile&) = delete;

    std::string dir, dataPath;
    bool written = false;
};

// quorvex-cli plot on a million-line two-channel file with its run record, to PNG.
void BM_PlotCommandMillionLineFile(benchmark::State& state)
{
    const MillionLineFile file;
    if (!file.written) {
        state.SkipWithError("the data file could not be written");
        return;
    }
    PlotOptions options;
    options.file = file.dataPath;
    options.outPath = file.dir + "/million.png";
    options.hasThreshold = true; // no settings file needed
    options.threshold = 30;
    options.times.hasSecondsPerLine = true;
    options.times.secondsPerLine = 0.1;
    for (auto _ : state) {
        if (RunPlot(options) != 0) {
            state.SkipWithError("the plot failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * millionRows);
}
BENCHMARK(BM_PlotCommandMillionLineFile)->Unit(benchmark::kMillisecond);

// quorvex-cli report --pdf on a million-line two-channel file: check, load, report, the file's
// SHA-256, the document with 200 peaks a channel (five pages of table), and the write.
void BM_PdfReportCommandMillionLineFile(benchmark::State& state)
{
    const MillionLineFile file;
    if (!file.written) {
        state.SkipWithError("the data file could not be written");
        return;
    }
    ReportOptions options;
    options.files = {file.dataPath};
    options.pdfPath = file.dir + "/million.pdf";
    options.hasBaseline = true;
    options.baseline = 441.0;
    options.hasThreshold = true; // no settings file needed
    options.threshold = 30;
    options.times.hasSecondsPerLine = true;
    options.times.secondsPerLine = 0.1;
    for (auto _ : state) {
        if (RunReport(options) != 0) {
            state.SkipWithError("the report failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * millionRows);
}
BENCHMARK(BM_PdfReportCommandMillionLineFile)->Unit(benchmark::kMillisecond);

// The report of ten million noisy rows (two peaks every 100 000 rows under 1 Hz of noise):
// every valley (range 0), where the noise splits the peaks into hundreds of thousands, or only
// the significant ones (range 1), which adds the noise estimate and the merging of valleys.
void BM_ValleyRulesTenMillionRows(benchmark::State& state)
{
    const int rows = 10000000;
    std::vector<DataPoint> storage(rows);
    std::vector<DataPoint*> table(rows);
    unsigned seed = 1;
    for (int i = 0; i < rows; ++i) {
        seed = seed * 1103515245u + 12345u;
        const double noise = ((seed >> 8) / 16777216.0 - 0.5) * 3.46; // 1 Hz standard deviation
        const double u1 = (std::fmod(i, 100000.0) - 40000.0) / 4000.0;
        const double u2 = (std::fmod(i, 100000.0) - 60000.0) / 5000.0;
        const double v =
            440.0 + 100.0 * std::exp(-0.5 * u1 * u1) + 150.0 * std::exp(-0.5 * u2 * u2) + noise;
        storage[i] = {static_cast<float>(i), static_cast<float>(v)};
        table[i] = &storage[i];
    }
    ReportSelection s;
    s.baseline = 444.0f;
    s.threshold = 10;
    s.width = rows;
    s.valleys = state.range(0) ? ValleyRule::Significant : ValleyRule::All;
    size_t peaks = 0;
    for (auto _ : state) {
        std::unique_ptr<PeakReport> report(MakeReport(table.data(), 1, s));
        if (!report) {
            state.SkipWithError("no memory for the report");
            break;
        }
        peaks = PeakRows(*report).size();
    }
    state.counters["peaks"] = static_cast<double>(peaks);
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_ValleyRulesTenMillionRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_DriftBaselineMillionRows(benchmark::State& state)
{
    std::vector<double> values(millionRows);
    for (int i = 0; i < millionRows; ++i) {
        const double u = std::fmod(i, 5000.0) - 2500.0;
        values[i] = 440.0 + 1e-5 * i + 200.0 * std::exp(-0.5 * (u / 100.0) * (u / 100.0));
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(EstimateDriftBaseline(values, DriftParameters()).data());
    state.SetItemsProcessed(state.iterations() * millionRows);
}
BENCHMARK(BM_DriftBaselineMillionRows)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
