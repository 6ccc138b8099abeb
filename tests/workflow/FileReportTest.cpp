// FileReportTest.cpp: a data file's report made of the options over its starting values: the
// text and the times only where a product needs them, the refusals when they must be there,
// and the baselines under each channel in either mode.
#include "FileReport.h"
#include "CollectionRecord.h"
#include "MadeTable.h"
#include "PeakTable.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace
{

// Two peaks on a slowly rising line, 40 rows.
std::vector<float> Trace()
{
    // Rows 10 to 14 stand 30 above the line and rows 25 to 28 stand 20 above it; the line itself
    // climbs from 400 to 407.8. The thresholds and baselines expected below rest on these numbers.
    std::vector<float> v;
    for (int r = 0; r < 40; ++r)
        v.push_back(400.0f + 0.2f * r + (r >= 10 && r <= 14 ? 30.0f : 0.0f) +
                    (r >= 25 && r <= 28 ? 20.0f : 0.0f));
    return v;
}

// Members are initialised in the order they are declared, so table must stay ahead of rows, which
// is built from it. Loaded() hands out a bare pointer into rows, good only while the fixture lives
// and rows is not resized.
class FileReports : public ScratchDir
{
protected:
    std::vector<std::vector<DataPoint>> table = OneChannel(Trace());
    std::vector<DataPoint*> rows = Rows(table);
    LoadedRows Loaded() { return {rows.data(), static_cast<int>(rows.size()), 1}; }
};

TEST_F(FileReports, TheTextOnlyWhereItIsShown)
{
    SelectionOptions options;
    options.hasBaseline = true;
    options.baseline = 400.0;
    // In constant mode the rising line gets at most 7.8 above the baseline of 400, under this
    // threshold of 10, while the raised rows stand at least 25 above it (row 25 is 425).
    options.hasThreshold = true;
    options.threshold = 10;
    for (const BaselineMode mode : {BaselineMode::Constant, BaselineMode::Drift}) {
        SCOPED_TRACE(BaselineModeName(mode));
        options.baselineMode = mode;
        options.hasDriftLambda = true; // no times to follow
        ReportNeeds needs;
        needs.times = false;
        FileReport withText, without;
        Problem problem;
        ASSERT_TRUE(MakeFileReport("run.dat", Loaded(), options, 0, needs, &withText, &problem))
            << problem.text;
        // needs is reused with this one field changed, so a difference between the two reports
        // comes from the text setting alone.
        needs.text = TextWanted::No;
        ASSERT_TRUE(MakeFileReport("run.dat", Loaded(), options, 0, needs, &without, &problem))
            << problem.text;
        // The count comes from the report's own peaks, so text and peaks must agree. The leading
        // line break pins the number to the start of a line; without it "2 peaks found" would also
        // match inside "12 peaks found".
        const std::string found =
            "\n" + std::to_string(PeakRows(*withText.report).size()) + " peaks found\n";
        EXPECT_NE(withText.report->text.find(found), std::string::npos) << withText.report->text;
        EXPECT_EQ(without.report->text, "");
        // The same peaks either way.
        const TimeAxis none;
        EXPECT_EQ(PeakCsvLines("f", PeakRows(*without.report), without.selection, none, mode),
                  PeakCsvLines("f", PeakRows(*withText.report), withText.selection, none, mode));
    }
}

TEST_F(FileReports, TheTimesWhereTheyAreNeeded)
{
    // made is the expected result of MakeFileReport, timed whether the rows end up with times. A
    // case that is made expects an empty problem; one that is not leaves the notes unchecked.
    const struct {
        const char* what;
        bool record;
        bool timesWanted;
        BaselineMode mode;
        TimesNeed need;
        bool made, timed;
        std::vector<std::string> notes;
        Problem problem;
    } cases[] = {
        {"not wanted: not read",
         true,
         false,
         BaselineMode::Constant,
         TimesNeed::Optional,
         true,
         false,
         {},
         {}},
        {"wanted", true, true, BaselineMode::Constant, TimesNeed::Optional, true, true, {}, {}},
        {"a drift baseline follows them, wanted or not",
         true,
         false,
         BaselineMode::Drift,
         TimesNeed::Optional,
         true,
         true,
         {},
         {}},
        {"wanted, none there: a note",
         false,
         true,
         BaselineMode::Constant,
         TimesNeed::Optional,
         true,
         false,
         {"run.dat: no run record (run.dat.json); no times in seconds"},
         {}},
        {"none for a drift baseline: its period in rows is told with it",
         false,
         false,
         BaselineMode::Drift,
         TimesNeed::Optional,
         true,
         false,
         {"run.dat: no run record (run.dat.json); no times in seconds; the drift baseline's "
          "period is chosen in rows"},
         {}},
        {"required",
         false,
         true,
         BaselineMode::Constant,
         TimesNeed::Required,
         false,
         false,
         {},
         {"run.dat", "no run record (run.dat.json) to give the rows' times; give "
                     "--seconds-per-line or --times"}},
        {"for retention windows",
         false,
         true,
         BaselineMode::Constant,
         TimesNeed::ForRetentionWindows,
         false,
         false,
         {},
         {"run.dat", "no run record (run.dat.json) to give the rows' times, which the retention "
                     "windows need"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one path, so a record left by the case before must go first; when there
        // is none, the failed removal is ignored.
        std::remove("run.dat.json");
        if (c.record) {
            ASSERT_NO_FATAL_FAILURE(WriteCollectionRecord("run.dat", 1)); // 0.25 s a line
        }
        SelectionOptions options;
        options.baselineMode = c.mode;
        ReportNeeds needs;
        needs.times = c.timesWanted;
        needs.timesNeed = c.need;
        FileReport made;
        Problem problem;
        EXPECT_EQ(MakeFileReport("run.dat", Loaded(), options, 10, needs, &made, &problem), c.made);
        EXPECT_EQ(problem.subject, c.problem.subject);
        EXPECT_EQ(problem.text, c.problem.text);
        if (!c.made)
            continue;
        EXPECT_EQ(made.times.Known(), c.timed);
        // The record is the one source of times laid out here, so this follows timed as well. In
        // the first case the file exists yet hasRecord must be false: it was not read.
        EXPECT_EQ(made.hasRecord, c.timed);
        EXPECT_EQ(made.notes, c.notes);
        if (c.timed) {
            // Times count from one line, not from zero: at 0.25 s a line, row 3 is at (3 + 1) x
            // 0.25 = 1.0 s.
            EXPECT_DOUBLE_EQ(made.times.At(3), 1.0);
        }
    }
}

// The baseline under each channel at every selection row: the selection's own in constant mode,
// the estimate in drift mode, as the exports draw them.
TEST_F(FileReports, BaselinesUnderEverySelectionRow)
{
    ReportSelection s;
    s.baseline = 401.0f;
    s.threshold = 10;
    s.start = 5;
    s.width = 30;
    for (const BaselineMode mode : {BaselineMode::Constant, BaselineMode::Drift}) {
        SCOPED_TRACE(BaselineModeName(mode));
        std::vector<double> baselines[2];
        std::string refusal;
        std::unique_ptr<PeakReport> report(MakeSelectionReport(
            Loaded(), s, mode, DriftParameters(), TextWanted::No, baselines, &refusal));
        ASSERT_NE(report, nullptr) << refusal;
        ASSERT_EQ(baselines[0].size(), 30u);
        EXPECT_TRUE(baselines[1].empty());
        if (mode == BaselineMode::Constant) {
            EXPECT_EQ(baselines[0], std::vector<double>(30, 401.0));
        } else {
            // Below the peaks, on the rising line: about 400 + 0.2 x row.
            EXPECT_NEAR(baselines[0][0], 401.0, 0.5);
            // Index i is row 5 + i, so index 29 is row 34: 400 + 0.2 x 34 = 406.8. Index 0 is row
            // 5, whose 401.0 equals the constant baseline too, so it is this check that tells an
            // estimate from a flat line.
            EXPECT_NEAR(baselines[0][29], 406.8, 0.5);
        }
    }
}

} // namespace
