// ExportSourceTest.cpp: what every peak table is made from: here, the noise under a peak's
// signal to noise, taken only from rows that hold a reading.
#include "ExportSource.h"
#include "ReportSession.h"

#include "MadeTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

// A clean peak of 200 Hz on 1000 Hz with a fixed pattern of 0.5 Hz noise, after `warmup` rows
// of 0 Hz (a collection's lines before its first reading) and with `gaps` such rows near it.
std::vector<float> PeakRun(int warmup, const std::vector<int>& gaps)
{
    const float pattern[5] = {0.5f, -0.5f, 0.25f, -0.125f, 0.0f};
    std::vector<float> v(static_cast<size_t>(warmup), 0.0f);
    for (int i = 0; i < 300; ++i)
        v.push_back(static_cast<float>(
            1000.0 + 200.0 * std::exp(-0.5 * std::pow((i - 150) / 6.0, 2)) + pattern[i % 5]));
    for (int g : gaps)
        v[static_cast<size_t>(warmup + g)] = 0.0f;
    return v;
}

double SignalToNoise(const std::vector<float>& values)
{
    auto table = OneChannel(values);
    auto rows = Rows(table);
    ReportSelection s;
    s.baseline = 1000.0f;
    s.threshold = 30;
    s.width = static_cast<int>(values.size());
    const std::unique_ptr<PeakReport> report(MakeReport(rows.data(), 1, s));
    ExportSource source;
    source.table = rows.data();
    source.channels = 1;
    source.selection = s;
    source.report = report.get();
    const std::vector<PeakRow> peaks = PeakTableRows(source);
    EXPECT_EQ(peaks.size(), 1u);
    return peaks.empty() ? 0.0 : peaks[0].metrics.signalToNoise;
}

} // namespace

// 2 x 200 Hz over the pattern's 1 Hz from top to bottom, whatever rows without a reading the
// run holds before the peak or beside it.
TEST(ExportSource, RowsWithoutAReadingAreNoNoise)
{
    const struct {
        const char* what;
        int warmup;
        std::vector<int> gaps;
    } cases[] = {
        {"no such rows", 0, {}},
        {"20 rows before the first reading", 20, {}},
        {"two dropouts near the peak", 0, {100, 205}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(SignalToNoise(PeakRun(c.warmup, c.gaps)), 400.0, 40.0);
    }
}
