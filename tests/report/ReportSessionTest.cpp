// ReportSessionTest.cpp: the starting values of a loaded table, the drawn span for an offset,
// which selections fit, and the report a session makes.
#include "ReportSession.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{

// A loaded table as the post-collection window holds it: rows of one or two channels.
class Table
{
public:
    explicit Table(const std::vector<std::vector<float>>& rowValues)
    {
        for (size_t r = 0; r < rowValues.size(); ++r) {
            std::vector<DataPoint> row;
            for (float y : rowValues[r])
                row.push_back({static_cast<float>(r), y});
            storage.push_back(row);
        }
        for (auto& row : storage)
            pointers.push_back(row.data());
        channels = storage.empty() ? 0 : static_cast<int>(storage[0].size());
    }
    const DataPoint* const* get() const { return pointers.data(); }
    int rows() const { return static_cast<int>(storage.size()); }
    int channels = 0;

private:
    std::vector<std::vector<DataPoint>> storage;
    std::vector<DataPoint*> pointers;
};

} // namespace

TEST(ReportSession, StartingValuesOfTheLoadedTable)
{
    const float huge = std::numeric_limits<float>::infinity(); // sixty digits load as this
    const struct {
        const char* what;
        std::vector<std::vector<float>> rows;
        double baselineEntry;
        float baseline, offset;
        int sliderMin, sliderMax;
        double y0, height;
        int widest, startXRange;
    } cases[] = {
        // 440 .. 460: margin 1, slider and view 439 .. 461.
        {"one channel", {{440}, {445}, {450}, {455}, {460}}, 440, 440, 0, 439, 461, 439, 22, 5, 4},
        // 440.7 .. 470: margin 1.465; the slider and the graph take the truncated 440.
        {"fractional first value",
         {{440.7f}, {470}, {455}},
         440.7f,
         440,
         0,
         439,
         471,
         439,
         32,
         3,
         2},
        // The offset, channel 1 minus channel 2 of the first line, draws channel 2 at 450 and
        // 485 Hz: the span runs from 450 to 485, and the baseline is the first line's 450.
        {"two channels, channel 2 lower",
         {{450, 445}, {470, 480}},
         450,
         450,
         5,
         448,
         486,
         448,
         38,
         2,
         1},
        // 440 and 660 Hz tones: channel 2 is drawn on channel 1, at 440 .. 450 Hz.
        {"two channels, channel 2 higher",
         {{440, 660}, {450, 670}, {440, 660}},
         440,
         440,
         -220,
         439,
         450,
         439,
         11,
         3,
         2},
        // An infinity is no reading: the second line is the first measured one, and the view
        // spans it alone (445 Hz both, channel 2 drawn 5 Hz lower).
        {"an infinite first value",
         {{440, huge}, {445, 450}},
         445,
         445,
         -5,
         445,
         445,
         445,
         0,
         2,
         1},
        // A collection's lines of 0 Hz before its first reading: the values start from the
        // first line whose channels both measured, and the view leaves the zeros out.
        {"0 Hz lines before the first reading",
         {{0, 0}, {450, 0}, {0, 445}, {450, 445}, {470, 480}},
         450,
         450,
         5,
         448,
         486,
         448,
         38,
         5,
         4},
        {"one channel from 0 Hz", {{0}, {0}, {440}, {460}}, 440, 440, 0, 439, 461, 439, 22, 4, 3},
        // Nothing measured at all: the first line, as ever.
        {"only 0 Hz", {{0, 0}, {0, 0}}, 0, 0, 0, 0, 0, 0, 0, 2, 1},
        {"empty table", {}, 0, 0, 0, 0, 0, 0, 0, 2, 1},
        {"one row", {{440}}, 440, 440, 0, 440, 440, 440, 0, 2, 1},
        {"all values equal",
         {{440, 440}, {440, 440}, {440, 440}},
         440,
         440,
         0,
         440,
         440,
         440,
         0,
         3,
         2},
        // Beyond the slider's end the slider and the graph's baseline stop at 1e9 Hz; the view
        // keeps the true span.
        {"values near 3e9 Hz",
         {{3e9f}, {1.5e9f}, {3e9f}},
         3e9f,
         1e9f,
         0,
         1000000000,
         1000000000,
         1425000000,
         1650000000,
         3,
         2},
        {"an infinity",
         {{440}, {huge}, {450}},
         440,
         440,
         0,
         -1000000000,
         1000000000,
         -ViewLimitHz, // the view stops short of the infinity, finite
         2 * ViewLimitHz,
         3,
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Table table(c.rows);
        const ReportSession session(table.get(), table.rows(), table.channels, 21);
        const StartingValues& start = session.GetStart();
        EXPECT_EQ(start.baselineEntry, c.baselineEntry);
        EXPECT_EQ(start.selection.baseline, c.baseline);
        EXPECT_EQ(start.selection.threshold, 21);
        EXPECT_EQ(start.selection.offset, c.offset);
        EXPECT_EQ(start.selection.start, 0);
        EXPECT_EQ(start.selection.width, table.rows());
        EXPECT_EQ(start.baselineSlider.minimum, c.sliderMin);
        EXPECT_EQ(start.baselineSlider.maximum, c.sliderMax);
        EXPECT_EQ(start.view.y0, c.y0);
        EXPECT_EQ(start.view.height, c.height);
        EXPECT_EQ(start.widestView, c.widest);
        EXPECT_EQ(start.startXRange, c.startXRange);
    }
}

TEST(ReportSession, FirstMeasuredRow)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        std::vector<std::vector<float>> rows;
        int first;
    } cases[] = {
        {"measured from the start", {{440, 660}, {0, 0}}, 0},
        {"after 0 Hz lines", {{0, 0}, {0, 0}, {440, 660}}, 2},
        {"one channel still at 0", {{440, 0}, {0, 660}, {441, 661}}, 2},
        {"not finite", {{inf, 660}, {nan, 660}, {440, 660}}, 2},
        {"one channel", {{0}, {440}}, 1},
        {"nothing measured", {{0, 0}, {0, 0}}, 0},
        {"empty", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Table table(c.rows);
        EXPECT_EQ(FirstMeasuredRow(table.get(), table.rows(), table.channels), c.first);
        const ReportSession session(table.get(), table.rows(), table.channels, 10);
        EXPECT_EQ(session.GetStart().measuredRow, c.first);
    }
}

// The 0 Hz lines stay out of the view whatever offset the user types.
TEST(ReportSession, ViewForAnOffsetLeavesOutTheLinesBeforeTheFirstReading)
{
    const Table table({{0, 0}, {0, 0}, {440, 660}, {450, 700}, {440, 660}});
    const ReportSession session(table.get(), table.rows(), 2, 10);
    const GraphView view = session.ViewFor(-220);
    EXPECT_EQ(view.y0, 438);
    EXPECT_EQ(view.height, 44);
    const SliderRange range = session.BaselineSliderFor(-220);
    EXPECT_EQ(range.minimum, 438);
    EXPECT_EQ(range.maximum, 482);
}

// The span follows the offset the user types: channel 2 moves, channel 1 stays.
TEST(ReportSession, ViewCoversTheTracesAsDrawnForAnyOffset)
{
    const Table table({{440, 660}, {450, 700}, {440, 660}});
    const ReportSession session(table.get(), table.rows(), 2, 10);
    const struct {
        float offset;
        double y0, height;
        int sliderMin, sliderMax;
    } cases[] = {
        // channel 2 drawn at 660 .. 700: span 440 .. 700, margin 13
        {0, 427, 286, 427, 713},
        // at 440 .. 480: span 440 .. 480, margin 2
        {-220, 438, 44, 438, 482},
        // at 160 .. 200, below channel 1: span 160 .. 450, margin 14.5
        {-500, 145, 319, 145, 464},
        // at about 3e9 Hz: the view holds it (beyond an int), the slider stops at its end
        {3e9f, -149999576, 3300000360, -149999576, 1000000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        const GraphView view = session.ViewFor(c.offset);
        EXPECT_EQ(view.y0, c.y0);
        EXPECT_EQ(view.height, c.height);
        const SliderRange range = session.BaselineSliderFor(c.offset);
        EXPECT_EQ(range.minimum, c.sliderMin);
        EXPECT_EQ(range.maximum, c.sliderMax);
    }
}

TEST(ReportSession, SelectionsThatFit)
{
    const Table table({{100}, {120}, {100}, {130}, {100}});
    const ReportSession session(table.get(), table.rows(), 1, 10);
    const struct {
        int start, width;
        bool fits;
    } cases[] = {
        {0, 5, true},   {0, 2, true},
        {3, 2, true},   {4, 2, false},
        {0, 6, false},  {0, 1, false},
        {-1, 3, false}, {2, 3, true},
        {2, -5, false}, {std::numeric_limits<int>::max(), 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " + " + std::to_string(c.width));
        ReportSelection s = session.GetStart().selection;
        s.start = c.start;
        s.width = c.width;
        EXPECT_EQ(session.Fits(s), c.fits);
        const std::unique_ptr<PeakReport> report(session.MakeReport(s));
        EXPECT_EQ(report != nullptr, c.fits);
    }
}

TEST(ReportSession, ReportOfASelection)
{
    // The worked example from row 2 of a table whose first rows lie elsewhere.
    const Table table({{500}, {500}, {100}, {120}, {150}, {130}, {140}, {100}, {100}});
    const ReportSession session(table.get(), table.rows(), 1, 0);
    const ReportSelection s{100.0f, 10, 0.0f, 2, 7};
    const std::unique_ptr<PeakReport> report(session.MakeReport(s));
    ASSERT_NE(report, nullptr);
    EXPECT_TRUE(report->IsComplete());
    EXPECT_EQ(report->text, "--------------- BEGIN PEAK REPORT ---------------\n"
                            "PEAKS FOR CHANNEL 0 ---------------------------\n"
                            "1 - Peak found between 0 3\n"
                            "Area of integration: 85.00\n"
                            "Percentage of total area: 60.71%\n"
                            "\n"
                            "2 - Peak found between 3 5\n"
                            "Area of integration: 55.00\n"
                            "Percentage of total area: 39.29%\n"
                            "\n"
                            "2 peaks found\n"
                            "---------------- END PEAK REPORT ----------------");
    const std::vector<PeakRow> rows = PeakRows(*report);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].start, 0);
    EXPECT_EQ(rows[1].end, 5);
    // The shares the text prints, from the one rule.
    EXPECT_TRUE(rows[0].share.known);
    EXPECT_FLOAT_EQ(rows[0].share.percent, 85.0f / 140.0f * 100);
    EXPECT_FLOAT_EQ(rows[1].share.percent, 55.0f / 140.0f * 100);
}

TEST(ReportSession, ShareOfTotal)
{
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* what;
        float area;
        double total;
        bool known;
        float percent;
    } cases[] = {
        {"a part", 25, 100, true, 25},
        {"the whole", 3, 3, true, 100},
        {"nothing of nothing", 0, 0, true, 0},
        {"an infinite total", 1e38f, inf, false, 0},
        {"an infinite area", inf, inf, false, 0},
        // Many areas near the top of the float range: the total is held in double.
        {"a total beyond a float", 1e38f, 4e38, true, 25},
        {"the largest float's share of twice itself", FLT_MAX, 2.0 * FLT_MAX, true, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PeakShare share = ShareOfTotal(c.area, c.total);
        EXPECT_EQ(share.known, c.known);
        if (c.known) {
            EXPECT_FLOAT_EQ(share.percent, c.percent);
        }
    }
}

// A report no float holds is refused, with its place counted in the file's rows whatever the
// selection's first row, from either baseline: a value that channel 2's offset takes beyond the
// range, an area beyond it; nothing is handed back.
TEST(ReportSession, AReportBeyondTheFloatRangeIsRefusedWithItsFileRows)
{
    const float big = 3e38f;
    const std::string beyond = "beyond what a single-precision value holds (3.4e38)";
    const struct {
        const char* what;
        std::vector<std::vector<float>> rows;
        ReportSelection selection;
        bool drift;
        std::string refusal;
    } cases[] = {
        {"an offset value",
         {{0, 0}, {0, 0}, {0, 0}, {100, 10}, {0, big}, {0, 0}},
         {0.0f, 10, big, 2, 4},
         false,
         "row 4, channel 2: the processed value is " + beyond},
        {"an offset value above a drift baseline",
         {{0, 0}, {0, 0}, {0, 0}, {100, 10}, {0, big}, {0, 0}},
         {0.0f, 10, big, 2, 4},
         true,
         "row 4, channel 2: the processed value is " + beyond},
        {"an area",
         {{500}, {500}, {0}, {50}, {0}, {big}, {big}, {0}},
         {0.0f, 10, 0.0f, 2, 6},
         false,
         "peak 2 of channel 1 (rows 4-7): its area is " + beyond},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Table table(c.rows);
        std::string refusal;
        std::vector<double> baselines[2];
        DriftParameters stiff;
        stiff.lambda = 100;
        PeakReport* report = c.drift
                                 ? MakeDriftReport(table.get(), table.channels, c.selection, stiff,
                                                   baselines, &refusal)
                                 : MakeReport(table.get(), table.channels, c.selection, &refusal);
        EXPECT_EQ(report, nullptr);
        delete report;
        EXPECT_EQ(refusal, c.refusal);
    }
}

namespace
{

// Two overlapping chromatographic peaks of 100 and 150 Hz on a 440 Hz tone, 400 and 500 rows
// wide and 2000 rows apart, with normal noise of 1 Hz (a fixed seed) on every row of both channels.
std::vector<std::vector<float>> NoisyTwoPeaks(int rows, unsigned seed)
{
    std::vector<std::vector<float>> values;
    unsigned state = seed;
    const auto uniform = [&] {
        state = state * 1103515245u + 12345u;
        return ((state >> 8) + 0.5) / 16777216.0;
    };
    const auto gaussian = [&] {
        return std::sqrt(-2 * std::log(uniform())) * std::cos(2 * 3.14159265358979 * uniform());
    };
    for (int i = 0; i < rows; ++i) {
        const double signal = 100 * std::exp(-0.5 * std::pow((i - rows * 0.4) / 400, 2)) +
                              150 * std::exp(-0.5 * std::pow((i - rows * 0.5) / 500, 2));
        values.push_back({static_cast<float>(440 + signal + gaussian()),
                          static_cast<float>(660 + signal + gaussian())});
    }
    return values;
}

} // namespace

TEST(ReportSession, SignificantValleysFindTwoNoisyPeaksWhereEveryValleyFindsMany)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        const Table table(NoisyTwoPeaks(20000, seed));
        const ReportSession session(table.get(), table.rows(), 2, 10);
        // 4 Hz above the tone leaves the baseline's own noise below it.
        ReportSelection s{444.0f, 10, -220.0f, 0, table.rows()};
        const std::unique_ptr<PeakReport> all(session.MakeReport(s));
        ASSERT_NE(all, nullptr);
        s.valleys = ValleyRule::Significant;
        const std::unique_ptr<PeakReport> significant(session.MakeReport(s));
        ASSERT_NE(significant, nullptr);

        std::vector<int> allCounts(2), counts(2);
        for (const PeakRow& row : PeakRows(*all))
            ++allCounts[row.channel];
        for (const PeakRow& row : PeakRows(*significant))
            ++counts[row.channel];
        for (int c = 0; c < 2; ++c) {
            SCOPED_TRACE(c);
            EXPECT_GT(allCounts[c], 20);
            EXPECT_EQ(counts[c], 2);
            EXPECT_NEAR(significant->noise[c], 1.0, 0.05);
        }
        // The split lies in the valley between the apexes, and the two peaks hold nearly all
        // of the area the noisy pieces held.
        const std::vector<PeakRow> rows = PeakRows(*significant);
        EXPECT_GT(rows[0].end, 8000);
        EXPECT_LT(rows[0].end, 11000);
        EXPECT_EQ(rows[0].end, rows[1].start);
        EXPECT_GT(rows[0].apex, 7500);
        EXPECT_LT(rows[1].apex, 11500);
        EXPECT_NEAR(significant->totalAreas[0], all->totalAreas[0], all->totalAreas[0] * 0.01);

        // The text states the rule and each channel's noise after its first line; the rest is
        // the report of those two peaks.
        const std::string& text = significant->text;
        const std::string second =
            text.substr(text.find('\n') + 1, text.find("\nPEAKS") - text.find('\n') - 1);
        EXPECT_EQ(second, ValleyRuleText(*significant));
        EXPECT_EQ(second.rfind("Valleys: significant, split only where deeper than 10 x the "
                               "noise (channel 0: ",
                               0),
                  0u)
            << second;
        EXPECT_NE(second.find(" Hz, channel 1: "), std::string::npos) << second;
        EXPECT_NE(text.find("\n2 peaks found\n---"), std::string::npos);
        // The rule of every valley says nothing: its text is the report as it always was.
        EXPECT_EQ(all->text.find("Valleys"), std::string::npos);
    }
}

TEST(ReportSession, SignificantValleysInDriftMode)
{
    // A slow drift of 30 Hz under the same two peaks: the drift report judges valleys on the
    // values above its baseline, with their own noise.
    std::vector<std::vector<float>> values = NoisyTwoPeaks(20000, 7);
    for (size_t i = 0; i < values.size(); ++i)
        values[i][0] += static_cast<float>(30.0 * i / values.size());
    const Table table(values);
    ReportSelection s{0.0f, 10, -220.0f, 0, table.rows()};
    s.valleys = ValleyRule::Significant;
    const std::unique_ptr<PeakReport> report(
        MakeDriftReport(table.get(), 2, s, DriftParameters(), nullptr));
    ASSERT_NE(report, nullptr);
    std::vector<int> counts(2);
    for (const PeakRow& row : PeakRows(*report))
        ++counts[row.channel];
    EXPECT_EQ(counts[0], 2);
    EXPECT_EQ(counts[1], 2);
    // Both lines that say how the report was made follow the first, the baseline's first.
    const std::string& text = report->text;
    const size_t baselineLine = text.find("\nBaseline: drift");
    const size_t valleysLine = text.find("\nValleys: significant");
    EXPECT_NE(baselineLine, std::string::npos);
    EXPECT_NE(valleysLine, std::string::npos);
    EXPECT_LT(baselineLine, valleysLine);
}

// The drift baseline's stiffness follows a period on the rows' own times where those give a
// spacing; elsewhere the caller's parameters stand, whatever the times hold.
TEST(ReportSession, DriftParametersFromTheRowsTimes)
{
    DriftParameters given;
    given.lambda = 5e5;
    given.asymmetry = 0.01;
    const TimeAxis nominal = TimeAxis::Nominal(0.25);
    const TimeAxis measured = TimeAxis::Measured({0.05, 0.2, 0.25, 0.4});
    const TimeAxis none;
    const TimeAxis zero = TimeAxis::Measured({0.0, 0.0, 0.0});
    const TimeAxis endless = TimeAxis::Measured({0.0, std::numeric_limits<double>::infinity()});
    const TimeAxis notANumber = TimeAxis::Measured({0.0, std::nan("")});
    // A period given is followed at the rows' spacing; none given is chosen from the run, at
    // least DefaultDriftPeriodS (DefaultDriftPeriodRows rows where the rows have no spacing).
    const struct {
        const char* what;
        const TimeAxis& times;
        double periodS;
        bool follows;
        double rowsPerPeriod; // when a period is given
    } cases[] = {
        {"a nominal interval, the period chosen", nominal, 0.0, true, 0.0},
        {"a nominal interval, a period given", nominal, 5.0, true, 20.0},
        {"measured times: their mean spacing", measured, 0.0, true, 0.0},
        {"measured times, a period given", measured, 20.0, true, 20.0 / (0.35 / 3)},
        {"no times", none, 0.0, false, 0.0},
        {"no times, a period given: rows it is", none, 5.0, false, 0.0},
        {"times that do not advance", zero, 0.0, false, 0.0},
        {"an endless interval", endless, 0.0, false, 0.0},
        {"an interval that is not a number", notANumber, 0.0, false, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DriftFollowsTimes(c.times), c.follows);
        const DriftParameters p = DriftForRun(c.times, c.periodS, given);
        EXPECT_EQ(p.asymmetry, given.asymmetry);
        if (!c.follows || c.periodS == 0.0) {
            EXPECT_TRUE(p.automatic);
            EXPECT_EQ(p.secondsPerRow, c.follows ? c.times.Interval() : 0.0);
            EXPECT_EQ(p.periodS, c.follows ? DefaultDriftPeriodS : 0.0);
            EXPECT_EQ(p.periodRows, c.follows ? 0.0 : DefaultDriftPeriodRows);
            continue;
        }
        EXPECT_FALSE(p.automatic);
        EXPECT_EQ(p.periodS, c.periodS);
        // lambda = (rows per period / bin / 2 pi)^4, groups of rows past 100 rows a period.
        const int bin =
            c.rowsPerPeriod > 100.0 ? static_cast<int>(std::ceil(c.rowsPerPeriod / 100.0)) : 1;
        EXPECT_EQ(p.binRows, bin);
        EXPECT_NEAR(p.lambda, std::pow(c.rowsPerPeriod / bin / (2.0 * M_PI), 4), 1e-6 * p.lambda);
    }
}
