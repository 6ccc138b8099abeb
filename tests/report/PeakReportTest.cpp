// PeakReportTest.cpp: processing of a selection, the peak scan, the areas and the report text.
#include "PeakReport.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// A loaded table as the post-collection window holds it; x is the row's number in its file.
class Table
{
public:
    explicit Table(const std::vector<std::vector<float>>& columns)
    {
        channels = static_cast<int>(columns.size());
        rows = static_cast<int>(columns[0].size());
        storage.resize(rows * channels);
        for (int r = 0; r < rows; ++r) {
            pointers.push_back(&storage[r * channels]);
            for (int c = 0; c < channels; ++c)
                pointers[r][c] = {static_cast<float>(r), columns[c][r]};
        }
    }
    DataPoint** get() { return pointers.data(); }
    int rows = 0;
    int channels = 0;

private:
    std::vector<DataPoint> storage;
    std::vector<DataPoint*> pointers;
};

struct Peak {
    int start;
    int end;
    float area;
};

std::vector<Peak> PeaksOf(const PeakReport& report, int channel)
{
    std::vector<Peak> peaks;
    for (const PeakRecord* p = report.peakLists[channel]; p; p = p->next)
        peaks.push_back({p->start, p->end, p->area});
    return peaks;
}

std::string Fixed2(double v)
{
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.2f", v);
    return buffer;
}

} // namespace

TEST(PeakReport, WorkedExampleMatchesTheGoldenReport)
{
    Table table({{100, 120, 150, 130, 140, 100, 100}});
    PeakReport report(table.get(), 1, 0, table.rows, 100.0f, 10, 0.0f);
    const std::string text = report.BuildPeakReport();
    EXPECT_EQ(text, ReadFile(QUORVEX_TEST_DATA "/report_worked_example.txt"));
    EXPECT_FLOAT_EQ(report.totalAreas[0], 140.0f);
}

TEST(PeakReport, ScanFollowsTheTwoStateRules)
{
    const struct {
        const char* what;
        std::vector<float> values;
        int threshold;
        std::vector<Peak> peaks;
    } cases[] = {
        {"first row above the baseline opens at row 0", {120, 130, 100}, 10, {{0, 2, 40}}},
        {"open region at the end is dropped", {100, 120, 100, 130, 140}, 10, {{0, 2, 20}}},
        {"region never closes", {100, 120, 150, 130}, 10, {}},
        {"maximum exactly at baseline + threshold", {100, 110, 100}, 10, {{0, 2, 10}}},
        {"maximum just below baseline + threshold", {100, 109.99f, 100}, 10, {}},
        {"threshold 0 keeps a tiny region", {100, 100.5f, 100}, 0, {{0, 2, 0.5f}}},
        {"negative threshold keeps every closed region",
         {100, 100.25f, 100, 101, 100},
         -5,
         {{0, 2, 0.25f}, {2, 4, 1}}},
        {"valley split", {100, 120, 150, 130, 140, 100, 100}, 10, {{0, 3, 85}, {3, 5, 55}}},
        {"sub-threshold sub-peak before a split", {100, 105, 102, 150, 100}, 10, {{2, 4, 51}}},
        {"one row above between two baseline rows", {100, 100, 130, 100, 100}, 10, {{1, 3, 30}}},
        {"values below the baseline are clipped", {90, 130, 80, 100}, 10, {{0, 2, 30}}},
        {"flat top is one peak", {100, 120, 120, 100}, 10, {{0, 3, 40}}},
        {"equal values after a descent keep it descending",
         {100, 150, 120, 120, 140, 100},
         10,
         {{0, 3, 80}, {3, 5, 50}}},
        {"never leaves the baseline", {100, 100, 100}, 10, {}},
        {"a rise after a closed peak opens on the last baseline row",
         {100, 120, 100, 100, 100, 130, 100},
         10,
         {{0, 2, 20}, {4, 6, 30}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Table table({c.values});
        PeakReport report(table.get(), 1, 0, table.rows, 100.0f, c.threshold, 0.0f);
        report.BuildPeakReport();
        const std::vector<Peak> found = PeaksOf(report, 0);
        ASSERT_EQ(found.size(), c.peaks.size());
        float total = 0;
        for (size_t k = 0; k < found.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(found[k].start, c.peaks[k].start);
            EXPECT_EQ(found[k].end, c.peaks[k].end);
            EXPECT_NEAR(found[k].area, c.peaks[k].area, 1e-3);
            total += found[k].area;
        }
        EXPECT_FLOAT_EQ(report.totalAreas[0], total);
    }
}

// With a noise of 1 Hz a valley must lie more than 10 Hz below the peaks on both of its sides.
TEST(PeakReport, SignificantValleysMergeTheShallowOnesShallowestFirst)
{
    const struct {
        const char* what;
        std::vector<float> values;
        double noise;
        std::vector<Peak> peaks;
    } cases[] = {
        {"a shallow valley joins its two peaks", {100, 150, 145, 150, 100}, 1, {{0, 4, 145}}},
        {"a deep valley still splits", {100, 150, 120, 150, 100}, 1, {{0, 2, 60}, {2, 4, 60}}},
        {"a valley exactly at the limit is merged", {100, 150, 140, 150, 100}, 1, {{0, 4, 140}}},
        {"just past the limit it splits",
         {100, 150, 139.9f, 150, 100},
         1,
         {{0, 2, 69.95f}, {2, 4, 69.95f}}},
        {"the lower side decides", {100, 200, 145, 150, 100}, 1, {{0, 4, 195}}},
        // Valleys at rows 2 (5 Hz deep) and 4 (7 Hz): the shallower goes first, after which the
        // valley at row 4 lies 52 Hz below both sides and is where the peak splits.
        {"of two close dips the deeper one stays",
         {100, 200, 150, 155, 148, 200, 100},
         1,
         {{0, 4, 229}, {4, 6, 124}}},
        // Merged rather than dropped: the sub-threshold shoulder is part of the big peak.
        {"a shoulder below the threshold is kept in the peak",
         {100, 105, 102, 150, 100},
         1,
         {{0, 4, 57}}},
        {"no noise is the rule of every valley",
         {100, 120, 150, 130, 140, 100, 100},
         0,
         {{0, 3, 85}, {3, 5, 55}}},
        // As under the rule of every valley, what a valley split off a region the selection
        // ends in is reported, and only the open rest after its last valley is not: that rest
        // never merges, however shallow the valley before it.
        {"what every valley splits off an open region stays",
         {100, 150, 120, 150, 145, 150},
         1,
         {{0, 2, 60}, {2, 4, 82.5f}}},
        {"a peak before a shallow valley into the open rest stays",
         {100, 150, 145, 150},
         1,
         {{0, 2, 72.5f}}},
        {"closed pieces of an open region still merge",
         {100, 150, 145, 150, 140, 150},
         1,
         {{0, 4, 165}}},
        {"separate regions are judged apart",
         {100, 150, 145, 150, 100, 130, 125, 130, 100},
         1,
         {{0, 4, 145}, {4, 8, 85}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Table table({c.values});
        PeakReport report(table.get(), 1, 0, table.rows, 100.0f, 10, 0.0f);
        report.valleys = ValleyRule::Significant;
        report.noise[0] = c.noise;
        report.BuildPeakReport();
        const std::vector<Peak> found = PeaksOf(report, 0);
        ASSERT_EQ(found.size(), c.peaks.size());
        for (size_t k = 0; k < found.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(found[k].start, c.peaks[k].start);
            EXPECT_EQ(found[k].end, c.peaks[k].end);
            EXPECT_NEAR(found[k].area, c.peaks[k].area, 1e-3);
        }
    }
}

// Random traces of peaks, shoulders and noise, many of them ending above the baseline: whatever
// the noise, every peak that the rule of every valley records lies inside one the significant
// rule records, no area goes missing, and both rules leave the same region open at the end.
TEST(PeakReport, SignificantValleysNeverLoseAPeakOfEveryValley)
{
    unsigned state = 2024;
    const auto uniform = [&] {
        state = state * 1103515245u + 12345u;
        return ((state >> 8) + 0.5) / 16777216.0;
    };
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        const int rows = 20 + static_cast<int>(uniform() * 400);
        std::vector<float> values(rows, 1000.0f);
        const int peaks = 1 + static_cast<int>(uniform() * 6);
        for (int k = 0; k < peaks; ++k) {
            const double apex = uniform() * rows, width = 1 + uniform() * rows / 8.0;
            const double height = uniform() * 300;
            for (int i = 0; i < rows; ++i)
                values[i] +=
                    static_cast<float>(height * std::exp(-0.5 * std::pow((i - apex) / width, 2)));
        }
        const double wobble = uniform() * 3;
        const double tail = uniform() < 0.5 ? uniform() : 0.0; // a trace ending a little high
        for (int i = 0; i < rows; ++i)
            values[i] += static_cast<float>(wobble * (uniform() - 0.5) + (i > rows / 2 ? tail : 0));
        Table table({values});
        const int threshold = static_cast<int>(uniform() * 20);
        PeakReport every(table.get(), 1, 0, rows, 1000.0f, threshold, 0.0f);
        every.BuildPeakReport();
        PeakReport significant(table.get(), 1, 0, rows, 1000.0f, threshold, 0.0f);
        significant.valleys = ValleyRule::Significant;
        significant.noise[0] = uniform() * 4;
        significant.BuildPeakReport();
        const std::vector<Peak> fine = PeaksOf(every, 0);
        const std::vector<Peak> merged = PeaksOf(significant, 0);
        double fineTotal = 0, mergedTotal = 0;
        for (const Peak& p : fine) {
            fineTotal += p.area;
            bool inside = false;
            for (const Peak& q : merged)
                inside = inside || (q.start <= p.start && p.end <= q.end);
            EXPECT_TRUE(inside) << "rows " << p.start << "-" << p.end;
        }
        for (const Peak& q : merged)
            mergedTotal += q.area;
        EXPECT_GE(mergedTotal, fineTotal * (1 - 1e-5));
        EXPECT_EQ(every.OpenEnd(0).open, significant.OpenEnd(0).open);
        EXPECT_EQ(every.OpenEnd(0).start, significant.OpenEnd(0).start);
        EXPECT_EQ(every.OpenEnd(0).area, significant.OpenEnd(0).area);
    }
}

// The significant rule as its words have it, merging one valley at a time: of all valleys
// the shallowest (the leftmost of equals), while it is no deeper than the limit. The report
// finds the same peaks without going over the valleys again for every merge. The pieces are
// those of the rule of every valley with no threshold, on traces of whole hertz, so that many
// valleys and peaks are equal.
TEST(PeakReport, SignificantValleysMergeAsOneAtATimeWould)
{
    unsigned state = 77;
    const auto next = [&](unsigned n) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % n;
    };
    for (int trial = 0; trial < 2000; ++trial) {
        SCOPED_TRACE(trial);
        std::vector<float> values{100};
        const int rows = 3 + static_cast<int>(next(60));
        for (int i = 1; i < rows; ++i)
            values.push_back(100.0f + static_cast<float>(next(next(4) == 0 ? 3 : 12)));
        values.push_back(100);
        Table table({values});
        const double noise = next(5) / 2.0;
        PeakReport every(table.get(), 1, 0, table.rows, 100.0f, -1, 0.0f);
        every.BuildPeakReport();
        // The expected peaks: each region's pieces (joined where one ends on the row the next
        // starts on, above the baseline), merged one valley at a time.
        std::vector<Peak> expected;
        const std::vector<Peak> pieces = PeaksOf(every, 0);
        for (size_t first = 0; first < pieces.size();) {
            size_t last = first;
            while (last + 1 < pieces.size() && pieces[last + 1].start == pieces[last].end &&
                   values[pieces[last].end] != 100)
                ++last;
            std::vector<int> bounds{pieces[first].start};
            std::vector<double> highest;
            for (size_t k = first; k <= last; ++k) {
                bounds.push_back(pieces[k].end);
                double m = 0;
                for (int i = pieces[k].start; i <= pieces[k].end; ++i)
                    m = std::max(m, static_cast<double>(values[i]));
                highest.push_back(m);
            }
            for (;;) {
                size_t best = 0;
                double bestDepth = 0;
                for (size_t v = 1; v < highest.size(); ++v) {
                    const double depth = std::min(highest[v - 1], highest[v]) - values[bounds[v]];
                    if (best == 0 || depth < bestDepth) {
                        best = v;
                        bestDepth = depth;
                    }
                }
                if (best == 0 || bestDepth > 10 * noise)
                    break;
                highest[best - 1] = std::max(highest[best - 1], highest[best]);
                highest.erase(highest.begin() + static_cast<long>(best));
                bounds.erase(bounds.begin() + static_cast<long>(best));
            }
            for (size_t k = 0; k + 1 < bounds.size(); ++k)
                expected.push_back({bounds[k], bounds[k + 1], 0});
            first = last + 1;
        }
        PeakReport significant(table.get(), 1, 0, table.rows, 100.0f, -1, 0.0f);
        significant.valleys = ValleyRule::Significant;
        significant.noise[0] = noise;
        significant.BuildPeakReport();
        const std::vector<Peak> found = PeaksOf(significant, 0);
        ASSERT_EQ(found.size(), expected.size());
        for (size_t k = 0; k < found.size(); ++k) {
            EXPECT_EQ(found[k].start, expected[k].start) << k;
            EXPECT_EQ(found[k].end, expected[k].end) << k;
        }
    }
}

// A region the selection ends in is not in the report's text nor its totals, but it is noted
// with its rows and area, under either rule, when it reaches the threshold as a peak would.
TEST(PeakReport, ARegionOpenAtTheEndIsNotedApart)
{
    const struct {
        const char* what;
        std::vector<float> values;
        ValleyRule rule;
        std::vector<Peak> peaks;
        bool open;
        Peak rest; // the open region
    } cases[] = {
        {"a rise that never comes back",
         {100, 120, 150, 130},
         ValleyRule::All,
         {},
         true,
         {0, 3, 85}},
        {"a last peak that does not fall back to the baseline",
         {100, 150, 100, 200, 130, 103},
         ValleyRule::All,
         {{0, 2, 50}},
         true,
         {2, 5, 131.5f}},
        {"the piece after the last valley",
         {100, 150, 120, 150, 145, 150},
         ValleyRule::All,
         {{0, 2, 60}, {2, 4, 82.5f}},
         true,
         {4, 5, 47.5f}},
        {"the same under the significant rule",
         {100, 150, 145, 150},
         ValleyRule::Significant,
         {{0, 2, 72.5f}},
         true,
         {2, 3, 47.5f}},
        {"too low to be a peak", {100, 150, 100, 105}, ValleyRule::All, {{0, 2, 50}}, false, {}},
        {"the trace ends on the baseline",
         {100, 150, 100},
         ValleyRule::All,
         {{0, 2, 50}},
         false,
         {}},
        {"a single row above the baseline", {150}, ValleyRule::All, {}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Table table({c.values});
        PeakReport report(table.get(), 1, 0, table.rows, 100.0f, 10, 0.0f);
        report.valleys = c.rule;
        report.noise[0] = 1;
        const std::string text = report.BuildPeakReport();
        const std::vector<Peak> found = PeaksOf(report, 0);
        ASSERT_EQ(found.size(), c.peaks.size());
        double total = 0;
        for (size_t k = 0; k < found.size(); ++k) {
            EXPECT_EQ(found[k].start, c.peaks[k].start) << k;
            EXPECT_EQ(found[k].end, c.peaks[k].end) << k;
            total += found[k].area;
        }
        EXPECT_EQ(report.totalAreas[0], total);
        EXPECT_NE(text.find("\n" + std::to_string(found.size()) + " peaks found\n"),
                  std::string::npos);
        const OpenRegion& open = report.OpenEnd(0);
        EXPECT_EQ(open.open, c.open);
        if (!c.open)
            continue;
        EXPECT_EQ(open.start, c.rest.start);
        EXPECT_EQ(open.end, c.rest.end);
        EXPECT_NEAR(open.area, c.rest.area, 1e-3);
        EXPECT_EQ(
            text.find("between " + std::to_string(c.rest.start) + " " + std::to_string(c.rest.end)),
            std::string::npos);
    }
}

TEST(PeakReport, TraceNoiseIsTheStandardDeviationOfTheNoiseAlone)
{
    // Normal noise of 2 Hz on a slow ramp with a tall narrow peak and a step: neither the
    // signal nor the outliers move the robust estimate far.
    std::vector<float> values;
    unsigned state = 12345;
    const auto uniform = [&] {
        state = state * 1103515245u + 12345u;
        return ((state >> 8) + 0.5) / 16777216.0;
    };
    for (int i = 0; i < 20000; ++i) {
        const double gaussian =
            std::sqrt(-2 * std::log(uniform())) * std::cos(2 * 3.14159265358979 * uniform());
        double v = 440 + i * 0.001 + 2 * gaussian;
        v += 300 * std::exp(-0.5 * std::pow((i - 5000) / 30.0, 2));
        if (i >= 12000)
            v += 50;
        if (i % 997 == 0)
            v += 1000; // a glitch now and then
        values.push_back(static_cast<float>(v));
    }
    Table table({values, values});
    EXPECT_NEAR(TraceNoise(table.get(), 0, 0, table.rows, 0.0f), 2.0, 0.1);
    // The offset of the second channel does not change its noise.
    EXPECT_NEAR(TraceNoise(table.get(), 1, 0, table.rows, -220.0f), 2.0, 0.1);

    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        std::vector<float> values;
        double noise;
    } cases[] = {
        {"a flat trace", {440, 440, 440, 440}, 0},
        {"one row", {440}, 0},
        {"two rows give one difference", {440, 441}, 0},
        // Differences 1, -1, 1, -1: median 1 (the upper one), deviations 0, 2, 0, 2 -> 2.
        {"alternating", {440, 441, 440, 441, 440}, 1.482602218505602 * 2 / std::sqrt(2.0)},
        // The differences next to the infinity and the NaN are left out: 1, 1 remain.
        {"values that are not finite", {440, inf, 441, 442, nan, 450, 451}, 0},
        {"nothing finite", {inf, nan, inf}, 0},
        {"the float range's ends", {3e38f, -3e38f, 3e38f, 3e38f, 3e38f}, 0},
        // Differences 3e38, -3e38, 3e38, -3e38 deviate by 6e38 from their median, more than a
        // float holds: the deviation stops at the largest float and the noise stays finite.
        {"deviations beyond the float range",
         {0, 3e38f, 0, 3e38f, 0},
         1.482602218505602 * std::numeric_limits<float>::max() / std::sqrt(2.0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Table small({c.values});
        EXPECT_DOUBLE_EQ(TraceNoise(small.get(), 0, 0, small.rows, 0.0f), c.noise);
    }
    // Only the rows asked for count.
    Table part({{440, 440, 440, 440, 500, 400, 500, 400}});
    EXPECT_EQ(TraceNoise(part.get(), 0, 0, 4, 0.0f), 0.0);
    EXPECT_GT(TraceNoise(part.get(), 0, 3, 5, 0.0f), 100.0);
}

TEST(PeakReport, OffsetLiftsTheSecondChannelOnly)
{
    // The same raw values on both channels: below the baseline they vanish on channel 0, the
    // offset lifts channel 1 into one peak.
    Table table({{70, 95, 70}, {70, 95, 70}});
    PeakReport report(table.get(), 2, 0, 3, 100.0f, 10, 20.0f);
    const float expected[3][2] = {{100, 100}, {100, 115}, {100, 100}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(report.Value(i, c), expected[i][c]);
    }
    report.BuildPeakReport();
    EXPECT_TRUE(PeaksOf(report, 0).empty());
    ASSERT_EQ(PeaksOf(report, 1).size(), 1u);
    EXPECT_EQ(PeaksOf(report, 1)[0].start, 0);
    EXPECT_EQ(PeaksOf(report, 1)[0].end, 2);
    EXPECT_FLOAT_EQ(PeaksOf(report, 1)[0].area, 15.0f);
}

TEST(PeakReport, TwoChannelReportFromAnOffsetSelection)
{
    // Rows 0 and 1 lie before the selection; they must not show in the numbering.
    Table table({{500, 500, 100, 130, 100, 120, 100}, {500, 500, 95, 95, 125, 95, 95}});
    PeakReport report(table.get(), 2, 2, 5, 100.0f, 10, 5.0f);
    EXPECT_EQ(report.rowCount, 5);
    EXPECT_EQ(report.Value(0, 0), 100.0f); // row 0 is the table's row 2
    EXPECT_EQ(report.BuildPeakReport(), "--------------- BEGIN PEAK REPORT ---------------\n"
                                        "PEAKS FOR CHANNEL 0 ---------------------------\n"
                                        "1 - Peak found between 0 2\n"
                                        "Area of integration: 30.00\n"
                                        "Percentage of total area: 60.00%\n"
                                        "\n"
                                        "2 - Peak found between 2 4\n"
                                        "Area of integration: 20.00\n"
                                        "Percentage of total area: 40.00%\n"
                                        "\n"
                                        "2 peaks found\n"
                                        "\n"
                                        "PEAKS FOR CHANNEL 1 ---------------------------\n"
                                        "1 - Peak found between 1 3\n"
                                        "Area of integration: 30.00\n"
                                        "Percentage of total area: 100.00%\n"
                                        "\n"
                                        "1 peaks found\n"
                                        "---------------- END PEAK REPORT ----------------");
    EXPECT_EQ(report.ProcessedDataText(), "0\t100.000000\t100.000000\n"
                                          "1\t130.000000\t100.000000\n"
                                          "2\t100.000000\t130.000000\n"
                                          "3\t120.000000\t100.000000\n"
                                          "4\t100.000000\t100.000000\n");
}

TEST(PeakReport, OneRowSelectionHasNoPeaks)
{
    Table table({{100, 300, 100}, {100, 300, 100}});
    PeakReport report(table.get(), 2, 1, 1, 100.0f, 10, 0.0f);
    EXPECT_EQ(report.BuildPeakReport(), "--------------- BEGIN PEAK REPORT ---------------\n"
                                        "PEAKS FOR CHANNEL 0 ---------------------------\n"
                                        "0 peaks found\n"
                                        "\n"
                                        "PEAKS FOR CHANNEL 1 ---------------------------\n"
                                        "0 peaks found\n"
                                        "---------------- END PEAK REPORT ----------------");
    EXPECT_EQ(report.ProcessedDataText(), "0\t300.000000\t300.000000\n");
}

TEST(PeakReport, ZeroTotalAreaPrintsZeroPercent)
{
    // The smallest float above a baseline of 0, next to a baseline row: its half-trapezoid
    // rounds to 0, so a peak is recorded with area 0 and the channel's total is 0.
    const float tiny = std::numeric_limits<float>::denorm_min();
    Table table({{tiny, 0}});
    PeakReport report(table.get(), 1, 0, 2, 0.0f, 0, 0.0f);
    EXPECT_EQ(report.BuildPeakReport(), "--------------- BEGIN PEAK REPORT ---------------\n"
                                        "PEAKS FOR CHANNEL 0 ---------------------------\n"
                                        "1 - Peak found between 0 1\n"
                                        "Area of integration: 0.00\n"
                                        "Percentage of total area: 0.00%\n"
                                        "\n"
                                        "1 peaks found\n"
                                        "---------------- END PEAK REPORT ----------------");
    EXPECT_EQ(report.totalAreas[0], 0.0f);
}

// Values near the top of the float range: a total of many areas is held in double precision
// and still gives each peak its share; an area whose single-precision sum overflows on the way
// is made in double and kept when it fits a float; what does not fit (an area, or a value the
// channel 2 offset takes beyond the range) refuses the report, naming the first such place.
TEST(PeakReport, NearTheFloatMaximumEveryNumberStaysFinite)
{
    const float big = 3e38f;
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* what;
        std::vector<std::vector<float>> columns;
        float baseline;
        float offset;
        std::vector<float> areas;       // channel 0's, when the report stands
        std::vector<std::string> share; // their percentages as the text gives them
        ReportRefusal refusal;
    } cases[] = {
        {"four areas whose total leaves the range",
         {{0, 1e38f, 0, 1e38f, 0, 1e38f, 0, 1e38f, 0}},
         0,
         0,
         {1e38f, 1e38f, 1e38f, 1e38f},
         {"25.00", "25.00", "25.00", "25.00"},
         {}},
        {"an apex whose doubled height leaves the range",
         {{0, big, 0}},
         0,
         0,
         {big},
         {"100.00"},
         {}},
        {"an area beyond the range", {{0, big, big, 0}}, 0, 0, {}, {}, {true, 0, 0, 1, 3}},
        {"a second peak's area beyond it",
         {{0, 100, 0, big, big, big, 0}},
         0,
         0,
         {},
         {},
         {true, 0, 2, 2, 6}},
        {"heights beyond the range above a low baseline",
         {{-big, big, -big}},
         -big,
         0,
         {},
         {},
         {true, 0, 0, 1, 2}},
        {"channel 2 taken beyond the range by its offset",
         {{0, 100, 0, 0}, {0, 10, big, 0}},
         0,
         big,
         {},
         {},
         {true, 1, 2, 0, 2}},
        {"an infinite value", {{0, 100, inf, 0}}, 0, 0, {}, {}, {true, 0, 2, 0, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Table table(c.columns);
        PeakReport report(table.get(), table.channels, 0, table.rows, c.baseline, 10, c.offset);
        const std::string text = report.BuildPeakReport();
        const ReportRefusal& r = report.GetRefusal();
        EXPECT_EQ(r.refused, c.refusal.refused);
        if (c.refusal.refused) {
            EXPECT_EQ(r.channel, c.refusal.channel);
            EXPECT_EQ(r.row, c.refusal.row);
            EXPECT_EQ(r.peak, c.refusal.peak);
            EXPECT_EQ(r.end, c.refusal.end);
            continue;
        }
        const std::vector<Peak> peaks = PeaksOf(report, 0);
        ASSERT_EQ(peaks.size(), c.areas.size());
        double total = 0.0;
        for (size_t k = 0; k < peaks.size(); ++k) {
            EXPECT_EQ(peaks[k].area, c.areas[k]) << k;
            total += c.areas[k];
            EXPECT_NE(text.find("Area of integration: " + Fixed2(c.areas[k]) +
                                "\nPercentage of total area: " + c.share[k] + "%\n"),
                      std::string::npos)
                << text;
        }
        EXPECT_EQ(report.totalAreas[0], total);
        EXPECT_EQ(text.find("inf"), std::string::npos) << text;
        EXPECT_EQ(text.find("nan"), std::string::npos) << text;
        EXPECT_EQ(text.find("n/a"), std::string::npos) << text;
    }
}

TEST(PeakReport, NonFiniteInputsStaySafe)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* what;
        std::vector<float> values;
        float baseline;
        int peaks;
    } cases[] = {
        {"NaN values become the baseline", {100, nan, nan, 100}, 100, 0},
        {"a NaN inside a peak is the baseline", {100, 150, nan, 150, 100}, 100, 2},
        {"NaN baseline finds nothing", {100, 150, 100}, nan, 0},
        {"infinite value gives an infinite area", {100, inf, 100}, 100, 1},
        {"infinite baseline clips everything", {100, inf, 100}, inf, 0},
        {"negative infinite baseline never closes", {100, 150, 100}, -inf, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Table table({c.values});
        PeakReport report(table.get(), 1, 0, table.rows, c.baseline, 10, 0.0f);
        const std::string text = report.BuildPeakReport();
        EXPECT_EQ(static_cast<int>(PeaksOf(report, 0).size()), c.peaks);
        EXPECT_NE(text.find(std::to_string(c.peaks) + " peaks found\n"), std::string::npos);
        EXPECT_EQ(text.find("nan"), std::string::npos) << text;
        const GraphView view = report.FitView(); // must not reach an undefined conversion
        (void)view;
    }
}

TEST(PeakReport, NegativeBaselineUsesTheRegionsOwnMaximum)
{
    // With an offset that pushes the second channel below 0, the region's maximum is -95;
    // it is 5 Hz above a baseline of -100, short of the 10 Hz threshold.
    Table table({{0, 0, 0}, {100, 105, 100}});
    PeakReport report(table.get(), 2, 0, 3, -100.0f, 10, -200.0f);
    report.BuildPeakReport();
    EXPECT_TRUE(PeaksOf(report, 1).empty());
}

TEST(PeakReport, NumbersIgnoreTheLocale)
{
    // Needs a locale whose decimal separator is a comma.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    Table table({{100, 120.5f, 100}});
    PeakReport report(table.get(), 1, 0, 3, 100.0f, 10, 0.0f);
    const std::string text = report.BuildPeakReport();
    const std::string data = report.ProcessedDataText();
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_NE(text.find("Area of integration: 20.50\n"), std::string::npos) << text;
    EXPECT_EQ(data, "0\t100.000000\n1\t120.500000\n2\t100.000000\n");
}

// Each line of the texts is put together in a fixed buffer before it is appended: the widest
// numbers there are, over more channels than a recording has, must come out whole.
TEST(PeakReport, WidestNumbersComeOutWhole)
{
    const float big = std::numeric_limits<float>::max();
    std::vector<std::vector<float>> columns(17, std::vector<float>{-big, big, -big});
    columns[0] = {-big, -big / 2, -big};
    Table table(columns);
    PeakReport report(table.get(), table.channels, 0, table.rows, -big, 0, 0.0f);
    std::string expected;
    for (int r = 0; r < table.rows; ++r) {
        expected += std::to_string(r);
        for (int c = 0; c < table.channels; ++c) {
            char buffer[400];
            std::snprintf(buffer, sizeof buffer, "\t%f", columns[c][r]);
            expected += buffer;
        }
        expected += '\n';
    }
    EXPECT_EQ(report.ProcessedDataText(), expected);

    // Channel 0 rises half the largest float above the baseline and comes back: its area is
    // that half, printed in full with its 39 digits.
    const std::string text = report.BuildPeakReport();
    ASSERT_NE(report.peakLists[0], nullptr);
    const std::string area = Fixed2(report.peakLists[0]->area);
    EXPECT_NE(text.find("1 - Peak found between 0 2\nArea of integration: " + area +
                        "\nPercentage of total area: "),
              std::string::npos)
        << text;
    EXPECT_GE(area.size(), 42u);
}

TEST(PeakReport, FitViewAddsFivePercentAndTruncates)
{
    const struct {
        const char* what;
        std::vector<std::vector<float>> columns;
        GraphView view;
    } cases[] = {
        // range 100: margin 5, bottom 95, height 110
        {"one channel", {{100, 150, 200}}, {95, 110}},
        // range 33: margin 1.65, bottom 108.35 -> 108, height 36.3 -> 36
        {"truncation toward zero", {{110, 143, 120}}, {108, 36}},
        // channel 1's values count for both ends
        {"two channels", {{100, 120, 100}, {100, 300, 100}}, {90, 220}},
        {"all values equal", {{440, 440, 440}}, {440, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Table table(c.columns);
        PeakReport report(table.get(), table.channels, 0, table.rows, 0.0f, 10, 0.0f);
        const GraphView view = report.FitView();
        EXPECT_EQ(view.y0, c.view.y0);
        EXPECT_EQ(view.height, c.view.height);
    }
}
