// PointTableLoaderTest.cpp: the two passes over a data file, the range and starting values
// they find, and the table they build.
#include "PointTableLoader.h"

#include "ChangingStream.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

struct Row {
    float x;
    float ch1;
    float ch2; // ignored for one-channel files
};

class PointTableLoad : public testing::Test
{
protected:
    std::string path = UniquePath("pointtable.dat");

    void TearDown() override { std::remove(path.c_str()); }

    // Writes text as the data file and loads it; returns what the loader printed.
    std::string Load(PointTableLoader& loader, const std::string& text, bool& opened)
    {
        std::ofstream(path, std::ios::binary) << text;
        testing::internal::CaptureStderr();
        opened = loader.Load(path.c_str());
        return testing::internal::GetCapturedStderr();
    }

    void ExpectRows(const PointTableLoader& loader, const std::vector<Row>& rows)
    {
        ASSERT_EQ(loader.GetPointCount(), static_cast<int>(rows.size()));
        for (size_t r = 0; r < rows.size(); ++r) {
            SCOPED_TRACE("row " + std::to_string(r));
            const DataPoint* row = loader.GetRow(static_cast<int>(r));
            EXPECT_EQ(row[0].x, rows[r].x);
            EXPECT_EQ(row[0].y, rows[r].ch1);
            if (loader.GetChannels() == 2) {
                EXPECT_EQ(row[1].x, rows[r].x);
                EXPECT_EQ(row[1].y, rows[r].ch2);
            }
        }
    }
};

TEST_F(PointTableLoad, ReadsEveryLineIntoARowOfItsChannels)
{
    const struct {
        const char* what;
        const char* text;
        int channels;
        std::vector<Row> rows;
    } cases[] = {
        {"five rising points",
         "0\t440.000000\n1\t445.000000\n2\t450.000000\n3\t455.000000\n4\t460.000000\n",
         1,
         {{0, 440, 0}, {1, 445, 0}, {2, 450, 0}, {3, 455, 0}, {4, 460, 0}}},
        {"fractional first line below the rest",
         "0\t440.7\n1\t470\n2\t450\n",
         1,
         {{0, 440.7f, 0}, {1, 470, 0}, {2, 450, 0}}},
        {"two channels, channel 2 higher",
         "0\t440.000000\t445.000000\n1\t450.0\t452.0\n",
         2,
         {{0, 440, 445}, {1, 450, 452}}},
        {"two channels, channel 2 lower",
         "0 445 440\n1 460 450\n",
         2,
         {{0, 445, 440}, {1, 460, 450}}},
        // The tokenizer keeps a minus inside a token: "5-3" reads as -3.
        {"a minus inside a token", "0 5-3\n", 1, {{0, -3, 0}}},
        {"one line", "7\t440.5\n", 1, {{7, 440.5f, 0}}},
        {"one line without line end", "0 300", 1, {{0, 300, 0}}},
        {"empty file", "", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PointTableLoader loader;
        bool opened = false;
        EXPECT_EQ(Load(loader, c.text, opened), "");
        ASSERT_TRUE(opened);
        EXPECT_EQ(loader.GetChannels(), c.channels);
        ExpectRows(loader, c.rows);
    }
}

// Lines the validator would reject can still reach the loader (a file edited after the
// check): a missing or non-numeric column keeps the previous line's value, and every line
// still counts as one point.
TEST_F(PointTableLoad, BadColumnsKeepThePreviousValue)
{
    const struct {
        const char* what;
        const char* text;
        int channels;
        std::vector<Row> rows;
    } cases[] = {
        {"word for a frequency",
         "0 440\n1 abc\n2 450\n",
         1,
         {{0, 440, 0}, {1, 440, 0}, {2, 450, 0}}},
        {"malformed index", "0 440\n1.2.3 445\n", 1, {{0, 440, 0}, {0, 445, 0}}},
        {"missing frequency", "0 440\n1\n", 1, {{0, 440, 0}, {1, 440, 0}}},
        {"comment instead of channel 2",
         "0 440 445\n1 450 #x\n2 460 465\n",
         2,
         {{0, 440, 445}, {1, 450, 445}, {2, 460, 465}}},
        // The columns carry over from the end of the first pass into the second, so a bad
        // first line takes the last line's values.
        {"bad first line", "0 abc\n1 450\n", 1, {{0, 450, 0}, {1, 450, 0}}},
        // A third column that is never a number leaves channel 1 still readable.
        {"third column never a number", "0 440 abc\n1 450 x\n", 1, {{0, 440, 0}, {1, 450, 0}}},
        // The last line decides the channel count; channel 2 of a two-column line carries
        // over from the line before.
        {"one- then two-channel lines", "0 440\n1 450 455\n", 2, {{0, 440, 455}, {1, 450, 455}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PointTableLoader loader;
        bool opened = false;
        EXPECT_EQ(Load(loader, c.text, opened), "");
        ASSERT_TRUE(opened);
        EXPECT_EQ(loader.GetChannels(), c.channels);
        ExpectRows(loader, c.rows);
    }
}

TEST_F(PointTableLoad, MissingFileLoadsNothing)
{
    PointTableLoader loader;
    const std::string missing = path + ".missing";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(loader.Load(missing.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error opening file " + missing + ".\nError loading input file " + missing + "\n");
    EXPECT_EQ(loader.GetPointCount(), 0);
    EXPECT_EQ(loader.GetChannels(), 0);
    EXPECT_EQ(loader.ReleaseTable(), nullptr);
}

TEST_F(PointTableLoad, ReleasedTableBelongsToTheCaller)
{
    PointTableLoader loader;
    bool opened = false;
    Load(loader, "0 440 445\n1 450 455\n", opened);
    ASSERT_TRUE(opened);
    PointTable table = loader.ReleaseTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(loader.ReleaseTable(), nullptr);
    EXPECT_EQ(table[1][1].y, 455.0f);
    FreePointTable(table, 2); // the sanitizer run reports a double free if the loader kept it
}

// Every line becomes one point, also the pieces of a line longer than the reader's buffer.
TEST_F(PointTableLoad, LongLinesCountAsSeveralPoints)
{
    PointTableLoader loader;
    const std::string longLine = "0 440" + std::string(122, ' ') + "12 \n"; // 127 + 3 characters
    bool opened = false;
    Load(loader, longLine + "1 450\n", opened);
    ASSERT_TRUE(opened);
    ASSERT_EQ(loader.GetPointCount(), 3);
    EXPECT_EQ(loader.GetRow(1)[0].x, 12.0f); // "12 " read as a line of its own; ch1 carried
    EXPECT_EQ(loader.GetRow(1)[0].y, 440.0f);
}

// A number too large for a float (the validator accepts any run of digits) would load as an
// infinity that every sum and output after it carries on: the load refuses the first line that
// holds one, in any column the table keeps, says nothing itself and holds no table. The largest
// float is still a number.
TEST_F(PointTableLoad, NumbersBeyondSinglePrecisionAreRefusedWithTheirLine)
{
    const std::string beyond(60, '9');
    const std::string largest = "340282346638528859811704183484516925440";
    const struct {
        const char* what;
        std::string text;
        long long line; // 0: it loads
    } cases[] = {
        {"channel 1", "0 440\n1 " + beyond + "\n2 440\n", 2},
        {"channel 2", "0 440 445\n1 440 445\n2 440 -" + beyond + "\n", 3},
        {"the index", "0 440\n" + beyond + " 440\n", 2},
        {"half an ulp above the largest float", "0 340282357000000000000000000000000000000\n", 1},
        {"the largest float, both signs", "0 " + largest + " -" + largest + "\n", 0},
        // A one-channel file keeps no third column, so nothing there can be refused.
        {"the third column of a one-channel file", "0 440 x\n1 440 x\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PointTableLoader loader;
        bool opened = false;
        EXPECT_EQ(Load(loader, c.text, opened), "");
        EXPECT_EQ(opened, c.line == 0);
        EXPECT_EQ(loader.GetFailedLine(), c.line);
        if (c.line == 0) {
            EXPECT_EQ(loader.GetFailure(), LoadFailure::None);
            EXPECT_TRUE(std::isfinite(loader.GetRow(0)[0].y));
            continue;
        }
        EXPECT_EQ(loader.GetFailure(), LoadFailure::BeyondSinglePrecision);
        EXPECT_EQ(loader.GetPointCount(), 0);
        EXPECT_EQ(loader.ReleaseTable(), nullptr);
        EXPECT_EQ(loader.DescribeFailure("run.dat"),
                  "run.dat: line " + std::to_string(c.line) +
                      " holds a number beyond what a single-precision value holds (3.4e38)");
    }
}

// Data files always use "."; a process locale with a decimal comma must not change that.
TEST_F(PointTableLoad, ReadsPointsWhateverTheProcessLocale)
{
    PointTableLoader loader;
    const char* const commaLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"};
    const std::string previous = setlocale(LC_NUMERIC, nullptr);
    const char* chosen = nullptr;
    for (const char* name : commaLocales)
        if (setlocale(LC_NUMERIC, name)) {
            chosen = name;
            break;
        }
    if (!chosen)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    ASSERT_EQ(localeconv()->decimal_point[0], ',');
    bool opened = false;
    Load(loader, "0 440.5\n1 1,5\n", opened);
    setlocale(LC_NUMERIC, previous.c_str());
    ASSERT_TRUE(opened);
    EXPECT_EQ(loader.GetRow(0)[0].y, 440.5f);
    // «1,5» is cut as the slice «,5», which reads as 0 in the C locale.
    EXPECT_EQ(loader.GetRow(1)[0].y, 0.0f);
}

// A file that changes between the two passes (cut short while it is read, or still growing)
// gives no table: rows the file no longer has would otherwise read as data.
TEST(PointTableChange, AFileThatChangesBetweenThePassesDoesNotLoad)
{
    const struct {
        const char* what;
        std::string first;  // what the first pass reads
        std::string second; // what the second pass reads
        bool loads;
    } cases[] = {
        {"unchanged", "0 440\n1 445\n2 450\n", "0 440\n1 445\n2 450\n", true},
        {"cut short", "0 440\n1 445\n2 450\n", "0 440\n1 445\n", false},
        {"emptied", "0 440\n1 445\n", "", false},
        {"grew", "0 440\n1 445\n", "0 440\n1 445\n2 450\n", false},
        // The same number of lines is all the second pass can tell.
        {"rewritten in place", "0 440\n1 445\n", "0 441\n1 446\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PointTableLoader loader;
        testing::internal::CaptureStderr();
        const bool loaded = loader.Load(OpenChangingStream(c.first, c.second), "run.dat");
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(loaded, c.loads);
        if (c.loads) {
            EXPECT_EQ(printed, "");
            EXPECT_EQ(loader.GetFailure(), LoadFailure::None);
            continue;
        }
        EXPECT_EQ(printed,
                  "Error loading input file run.dat: it changed while it was being read\n");
        EXPECT_EQ(loader.GetFailure(), LoadFailure::Changed);
        EXPECT_EQ(loader.DescribeFailure("run.dat"), "run.dat: changed while it was being read");
        EXPECT_EQ(loader.GetPointCount(), 0);
        EXPECT_EQ(loader.GetChannels(), 0);
        EXPECT_EQ(loader.ReleaseTable(), nullptr);
    }
}

// A file deleted after its check (the window opens it a moment later) fails as a file that
// does not open, and says so in words a notice can show.
TEST_F(PointTableLoad, AFileDeletedBeforeTheLoadFailsCleanly)
{
    std::ofstream(path, std::ios::binary) << "0 440\n";
    std::remove(path.c_str());
    PointTableLoader loader;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(loader.Load(path.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error opening file " + path + ".\nError loading input file " + path + "\n");
    EXPECT_EQ(loader.GetFailure(), LoadFailure::OpenFailed);
    EXPECT_EQ(loader.DescribeFailure(path), path + ": could not be opened");
    EXPECT_EQ(loader.ReleaseTable(), nullptr);
}

// Both passes count their lines for a progress dialog; a cancel in either gives no table and
// no message.
TEST_F(PointTableLoad, CountsProgressAndStopsQuietlyWhenCancelled)
{
    std::string text;
    for (int i = 0; i < 10000; ++i)
        text += std::to_string(i) + "\t440.000000\t445.000000\n";
    bool opened = false;
    PointTableLoader loader;
    LoadProgress progress;
    std::ofstream(path, std::ios::binary) << text;
    testing::internal::CaptureStderr();
    opened = loader.Load(path.c_str(), &progress);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(opened);
    EXPECT_EQ(progress.rowsRead.load(), 20000);
    EXPECT_EQ(loader.GetPointCount(), 10000);

    PointTableLoader cancelledLoader;
    LoadProgress cancelled;
    cancelled.cancel = true;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(cancelledLoader.Load(path.c_str(), &cancelled));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(cancelledLoader.GetFailure(), LoadFailure::Cancelled);
    EXPECT_EQ(cancelledLoader.DescribeFailure(path), "");
    EXPECT_EQ(cancelledLoader.GetPointCount(), 0);
    EXPECT_EQ(cancelledLoader.ReleaseTable(), nullptr);
    EXPECT_LT(cancelled.rowsRead.load(), 10000);
}

} // namespace
