// TimeAxisTest.cpp: row times from the nominal line interval and from the logger's times file,
// both ways, and a peak's place on them.
#include "TimeAxis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

TEST(TimeAxis, NominalRowsAreWrittenOneIntervalApartAfterTheStart)
{
    const TimeAxis axis = TimeAxis::Nominal(0.25);
    ASSERT_TRUE(axis.Known());
    EXPECT_TRUE(axis.Uniform());
    EXPECT_EQ(axis.Interval(), 0.25);
    EXPECT_EQ(axis.Span(0, 4), (std::vector<double>{0.25, 0.5, 0.75, 1.0}));
    EXPECT_EQ(axis.Span(2, 2), (std::vector<double>{0.75, 1.0}));
    const struct {
        double row, seconds;
    } cases[] = {{0, 0.25}, {1, 0.5}, {3, 1.0}, {2.5, 0.875}, {-1, 0.0}, {999999, 250000.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_DOUBLE_EQ(axis.SecondsAt(c.row), c.seconds);
        EXPECT_DOUBLE_EQ(axis.RowAt(c.seconds), c.row);
    }
    // Rows 1..3 of a selection from row 0: start 0.5 s, apex 0.75 s, end 1 s; 1.5 rows at
    // half height are 0.375 s at the peak's spacing.
    const PeakTimes t = TimesOfPeak(axis, 0, 1, 2, 3, 1.5);
    EXPECT_DOUBLE_EQ(t.start, 0.5);
    EXPECT_DOUBLE_EQ(t.apex, 0.75);
    EXPECT_DOUBLE_EQ(t.end, 1.0);
    EXPECT_DOUBLE_EQ(t.width, 0.375);
    // The same peak in a selection that starts at row 1 sits one row later.
    EXPECT_DOUBLE_EQ(TimesOfPeak(axis, 1, 0, 1, 2, 1.5).apex, 0.75);
    for (const double bad : {0.0, -1.0, std::nan(""), HUGE_VAL}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(TimeAxis::Nominal(bad).Known());
    }
    EXPECT_FALSE(TimeAxis().Known());
    EXPECT_FALSE(TimeAxis::Measured({}).Known());
}

TEST(TimeAxis, MeasuredTimesInterpolateAndGoOnAtTheEndIntervals)
{
    // Uneven rows, and rows 3 and 4 written at the same time.
    const TimeAxis t = TimeAxis::Measured({1.0, 1.5, 3.5, 4.0, 4.0, 5.0});
    ASSERT_TRUE(t.Known());
    EXPECT_FALSE(t.Uniform());
    EXPECT_DOUBLE_EQ(t.Interval(), 0.8); // (5 - 1) / 5 rows between
    EXPECT_EQ(t.At(2), 3.5);
    EXPECT_EQ(t.Span(1, 3), (std::vector<double>{1.5, 3.5, 4.0}));
    const struct {
        const char* what;
        double row, seconds;
    } there[] = {
        {"first row", 0, 1.0},         {"between", 1.5, 2.5},     {"a row", 2, 3.5},
        {"last row", 5, 5.0},          {"after the end", 7, 7.0}, // 1 s apart at the end
        {"before the start", -2, 0.0},                            // 0.5 s apart at the start
    };
    // No row, no time: on measured times as on nominal ones.
    EXPECT_TRUE(std::isnan(t.SecondsAt(std::nan(""))));
    EXPECT_TRUE(std::isnan(TimeAxis::Nominal(0.5).SecondsAt(std::nan(""))));
    for (const auto& c : there) {
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(t.SecondsAt(c.row), c.seconds);
        EXPECT_DOUBLE_EQ(t.RowAt(c.seconds), c.row);
    }
    EXPECT_DOUBLE_EQ(t.RowAt(4.0), 3.0); // the first of the rows of that time
    EXPECT_DOUBLE_EQ(t.RowAt(4.5), 4.5);
    // One row: its time is all there is, the mean interval included.
    const TimeAxis one = TimeAxis::Measured({2.0});
    EXPECT_DOUBLE_EQ(one.SecondsAt(3), 2.0);
    EXPECT_DOUBLE_EQ(one.RowAt(9.0), 0.0);
    EXPECT_DOUBLE_EQ(one.Interval(), 2.0);
}

TEST(TimeAxis, TimesFilesAreTakenOnlyWhole)
{
    const std::string path = testing::TempDir() + "quorvex_times_" + std::to_string(getpid());
    const std::string header = "index,utc,elapsed_ms\n";
    const struct {
        const char* what;
        std::string text;
        int rows;
        std::string error; // empty: read
    } cases[] = {
        {"three lines for three rows", header + "0,a,1000\n1,b,2000\n2,c,3500\n", 3, ""},
        {"more lines than rows: another run's times", header + "0,a,1000\n1,b,2000\n2,c,3500\n", 2,
         "has times for 3 lines, the data file 2"},
        {"an empty line after the last", header + "0,a,1000\n1,b,2000\n\n", 2, ""},
        {"a time beyond any run", header + "0,a,1000\n1,b,1e300\n", 2,
         "line 3 is not the next line's time"},
        {"CR LF line ends", "index,utc,elapsed_ms\r\n0,a,1000\r\n1,b,2000\r\n", 2, ""},
        {"no header", "0,a,1000\n", 1,
         "not a times file (its first line is not index,utc,elapsed_ms)"},
        {"empty", "", 1, "not a times file (its first line is not index,utc,elapsed_ms)"},
        {"too few lines", header + "0,a,1000\n", 2, "has times for 1 lines, the data file 2"},
        {"an index out of order", header + "0,a,1000\n2,b,2000\n", 2,
         "line 3 is not the next line's time"},
        {"an index that is no number", header + "x,a,1000\n", 1,
         "line 2 is not the next line's time"},
        {"a time that is no number", header + "0,a,soon\n", 1,
         "line 2 is not the next line's time"},
        {"a time going back", header + "0,a,2000\n1,b,1000\n", 2,
         "line 3 is not the next line's time"},
        {"a missing field", header + "0,1000\n", 1, "line 2 is not the next line's time"},
        {"the level columns of a log",
         "index,utc,elapsed_ms,rms_dbfs_0,peak_dbfs_0,clipped_0,snr_db_0,valid_0\n"
         "0,a,1000,-9.03,-6.02,0,85.10,1\n1,b,2000,-inf,-inf,0,,0\n",
         2, ""},
        {"a header that only starts like ours", "index,utc,elapsed_msec\n0,a,1000\n", 1,
         "not a times file (its first line is not index,utc,elapsed_ms)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(path, std::ios::binary) << c.text;
        TimeAxis axis;
        std::string error;
        EXPECT_EQ(ReadTimesFile(path, c.rows, &axis, &error), c.error.empty());
        EXPECT_EQ(error, c.error);
        if (c.error.empty()) {
            EXPECT_EQ(axis.At(1), 2.0);
            EXPECT_FALSE(axis.Uniform());
            EXPECT_DOUBLE_EQ(axis.Interval(), c.rows == 3 ? 1.25 : 1.0);
        }
    }
    std::remove(path.c_str());
    TimeAxis axis;
    std::string error;
    EXPECT_FALSE(ReadTimesFile(path, 1, &axis, &error));
    EXPECT_EQ(error, "No such file or directory");
}

// What cannot be a data file's times is refused before it is read: a FIFO (before, the reader
// waited for a writer), a device (/dev/zero grew one line without end), a folder, and a file
// larger than 1 KiB for each of its lines and the header.
TEST(TimeAxis, WhatCannotBeATimesFileIsNotRead)
{
    const std::string dir = testing::TempDir() + "quorvex_times_" + std::to_string(getpid());
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((dir + "/fifo.csv").c_str(), 0644), 0);
    const std::string lines = "index,utc,elapsed_ms\n0,a,1000\n1,b,2000\n";
    std::ofstream(dir + "/padded.csv", std::ios::binary) << lines << std::string(3 * 1024, ' ');
    const struct {
        std::string path, error;
    } cases[] = {
        {dir + "/fifo.csv", "a FIFO, not a regular file"},
        {"/dev/zero", "a device, not a regular file"},
        {dir, "Is a directory"},
        {dir + "/padded.csv", "larger than 3 KiB, more than a times file of 2 lines holds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        TimeAxis axis;
        std::string error;
        EXPECT_FALSE(ReadTimesFile(c.path, 2, &axis, &error));
        EXPECT_EQ(error, c.error);
    }
    std::remove((dir + "/fifo.csv").c_str());
    std::remove((dir + "/padded.csv").c_str());
    rmdir(dir.c_str());
}

} // namespace
