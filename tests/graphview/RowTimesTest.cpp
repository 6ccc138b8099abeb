// RowTimesTest.cpp: nominal and measured row times both ways, and which a data file gets.
#include "RowTimes.h"
#include "RunRecord.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{

// Checks the conversion between row numbers and seconds in both directions, for evenly spaced rows
// and for a list of measured times, and then the choice between the two for a data file on disk.
// The conversion tests run each pair both ways, so the two directions must be inverses of each
// other. The file tests build up a scratch folder step by step: first the data alone, then a run
// record, then a times file, then one that is too short. Each step relies on the files the earlier
// ones left there.
TEST(RowTimes, NominalRowsAreOneIntervalApartFromTheFirstInterval)
{
    const RowTimes t = RowTimes::Nominal(0.25);
    ASSERT_TRUE(t.Known());
    EXPECT_TRUE(t.Uniform());
    // Row 0 ends the first interval, so seconds = (row + 1) * 0.25: row 2.5 gives 3.5 * 0.25 =
    // 0.875, and row -1 is second 0. Fractions of rows and rows before the first are valid input.
    const struct {
        double row, seconds;
    } cases[] = {{0, 0.25}, {1, 0.5}, {3, 1.0}, {2.5, 0.875}, {-1, 0.0}, {999999, 250000.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_DOUBLE_EQ(t.SecondsAt(c.row), c.seconds);
        EXPECT_DOUBLE_EQ(t.RowAt(c.seconds), c.row);
    }
    // An interval has to be positive and finite; with any of these no times are known. The same
    // holds for a default object and an empty list.
    for (const double bad : {0.0, -1.0, std::nan(""), HUGE_VAL}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(RowTimes::Nominal(bad).Known());
    }
    EXPECT_FALSE(RowTimes().Known());
    EXPECT_FALSE(RowTimes::Measured({}).Known());
}

TEST(RowTimes, MeasuredTimesInterpolateAndGoOnAtTheEndIntervals)
{
    // Uneven rows, and rows 3 and 4 written at the same time.
    const RowTimes t = RowTimes::Measured({1.0, 1.5, 3.5, 4.0, 4.0, 5.0});
    ASSERT_TRUE(t.Known());
    EXPECT_FALSE(t.Uniform());
    // Between rows the time is linear: row 1.5 lies halfway from 1.5 s to 3.5 s, so 2.5 s.
    // Outside, the nearest interval is repeated: row 7 is two rows of 1 s after 5 s, row -2 two
    // rows of 0.5 s before 1 s.
    const struct {
        const char* what;
        double row, seconds;
    } there[] = {
        {"first row", 0, 1.0},         {"between", 1.5, 2.5},     {"a row", 2, 3.5},
        {"last row", 5, 5.0},          {"after the end", 7, 7.0}, // 1 s apart at the end
        {"before the start", -2, 0.0},                            // 0.5 s apart at the start
    };
    for (const auto& c : there) {
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(t.SecondsAt(c.row), c.seconds);
        EXPECT_DOUBLE_EQ(t.RowAt(c.seconds), c.row);
    }
    // Two rows share this time, so it has no single inverse and can't stand in the table that is
    // checked both ways.
    EXPECT_DOUBLE_EQ(t.RowAt(4.0), 3.0); // the first of the rows of that time
    EXPECT_DOUBLE_EQ(t.RowAt(4.5), 4.5);
    // One time has no interval to go on with, so every row gets that time and every time gets row
    // 0.
    EXPECT_DOUBLE_EQ(RowTimes::Measured({2.0}).SecondsAt(3), 2.0);
    EXPECT_DOUBLE_EQ(RowTimes::Measured({2.0}).RowAt(9.0), 0.0);
}

TEST(RowTimes, TimesFileIsNamedAfterTheDataFile)
{
    // An extension is cut off the last part of the path alone: the dot in a folder's name stays,
    // and so does one that begins the file's name.
    EXPECT_EQ(TimesFilePath("/data/run.dat"), "/data/run-times.csv");
    EXPECT_EQ(TimesFilePath("run"), "run-times.csv");
    EXPECT_EQ(TimesFilePath("/data.d/run"), "/data.d/run-times.csv");
    EXPECT_EQ(TimesFilePath("/data/.hidden"), "/data/.hidden-times.csv");
}

class DataFileTimes : public ScratchDir
{
protected:
    void SetUp() override
    {
        ScratchDir::SetUp();
        // A fatal failure in the base's SetUp returns from that function but not from this one, so
        // it has to be asked for before the folder is used.
        ASSERT_FALSE(HasFatalFailure());
        // The temporary stream closes at the end of the statement, so the three rows are on disk
        // before anything reads them.
        std::ofstream(dir + "/run.dat") << "0\t440\n1\t441\n2\t442\n";
    }
    void WriteRecord(double secondsPerLine)
    {
        RunRecord record;
        record.channels = 1;
        record.sampleRate = 22050;
        record.periodMs = 250;
        record.pointsAvg = 1;
        record.secondsPerLine = secondsPerLine;
        std::string error;
        ASSERT_TRUE(WriteRunRecord(dir + "/run.dat", record, &error)) << error;
    }
};

TEST_F(DataFileTimes, ATimesFileBesideTheDataComesBeforeTheRunRecord)
{
    std::string source, problem;
    EXPECT_FALSE(RowTimesForDataFile(dir + "/run.dat", 3, &source, &problem).Known());
    EXPECT_EQ(source, "no times");
    EXPECT_EQ(problem, "");

    WriteRecord(0.25);
    RowTimes t = RowTimesForDataFile(dir + "/run.dat", 3, &source, &problem);
    EXPECT_TRUE(t.Uniform());
    EXPECT_DOUBLE_EQ(t.SecondsAt(2), 0.75);
    EXPECT_EQ(source, "0.250 s per row from the run record");

    // The run record is still there, so this shows which of the two wins. Row 1 is at 520 ms,
    // hence 0.52 s; the x in the utc column shows that the times don't come from there.
    std::ofstream(dir + "/run-times.csv") << "index,utc,elapsed_ms\n0,x,300\n1,x,520\n2,x,800\n";
    t = RowTimesForDataFile(dir + "/run.dat", 3, &source, &problem);
    EXPECT_FALSE(t.Uniform());
    EXPECT_DOUBLE_EQ(t.SecondsAt(1), 0.52);
    EXPECT_EQ(source, "times from run-times.csv");
    EXPECT_EQ(problem, "");

    // One that does not cover every row is not used, and says why.
    std::ofstream(dir + "/run-times.csv") << "index,utc,elapsed_ms\n0,x,300\n";
    // The fallback still gives usable times, so the problem has to be reported beside them and not
    // in place of them.
    t = RowTimesForDataFile(dir + "/run.dat", 3, &source, &problem);
    EXPECT_TRUE(t.Uniform());
    EXPECT_EQ(source, "0.250 s per row from the run record");
    EXPECT_EQ(problem, dir + "/run-times.csv: has times for 1 lines, the data file 3");
}

} // namespace
