// PointTableLoaderTest.cpp: the one reading of a data file, with the check or without it, the
// values it finds and the table it builds.
#include "PointTableLoader.h"

#include "BlockLineReader.h"
#include "ChangingStream.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <sys/stat.h>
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

// Lines the validator would reject can still reach the loader when it reads without the check:
// a missing or non-numeric column keeps the previous line's value, and every line still counts
// as one point.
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
        // A row above a column's first number takes the column's last number, so a bad first
        // line takes the last line's values.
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

// Numbers where a parser is most easily wrong load as atof reads the text the rules give them
// (TextRules.h T5), taken to single precision, bit for bit, checked or not.
TEST_F(PointTableLoad, NumbersAtTheParsersEdgeLoadAsAtofReadsThem)
{
    const struct {
        const char* what;
        std::string field; // channel 1's field on the line "0\t<field>\n"
        std::string text;  // what atof reads of it
    } cases[] = {
        {"the smallest float denormal", "0." + std::string(44, '0') + "1401298464324817",
         "0." + std::string(44, '0') + "1401298464324817"},
        {"half the smallest denormal rounds up to it",
         "0." + std::string(44, '0') + "07006492321624087",
         "0." + std::string(44, '0') + "07006492321624087"},
        {"below half of it: zero", "0." + std::string(44, '0') + "07",
         "0." + std::string(44, '0') + "07"},
        {"the largest float denormal", "0." + std::string(37, '0') + "11754942",
         "0." + std::string(37, '0') + "11754942"},
        {"a line's worth of digits", "0." + std::string(120, '0') + "5",
         "0." + std::string(120, '0') + "5"},
        {"40 digits", "1234567890123456789012345678901234567.89",
         "1234567890123456789012345678901234567.89"},
        {"40 digits, leading zeros", std::string(20, '0') + "12345678901234567890",
         std::string(20, '0') + "12345678901234567890"},
        {"40 digits after the point", "0." + std::string(40, '3'), "0." + std::string(40, '3')},
        {"40 digits both sides of the point", std::string(20, '1') + "." + std::string(20, '7'),
         std::string(20, '1') + "." + std::string(20, '7')},
        {"halfway between two doubles", "9007199254740993", "9007199254740993"},
        {"2^53, the largest integer of the exact quotient", "9007199254740992", "9007199254740992"},
        {"2^53 over 10^16", "0.9007199254740992", "0.9007199254740992"},
        {"19 digits, leading zeros among them", "0000000000000000001.5", "0000000000000000001.5"},
        {"a quotient that rounds", "440.123457", "440.123457"},
        {"more than 19 significant digits", "1.00000000000000000000000001",
         "1.00000000000000000000000001"},
        {"19 digits", "1234567890123456789", "1234567890123456789"},
        {"a sign before the field is passed over: -0 reads 0", "-0", "0"},
        {"a sign inside the field is kept: -0", "1-0", "-0"},
        {"-0.0 inside the field", "1-0.0", "-0.0"},
        {"a point as its last character", "440.", "440."},
        {"a sign after two digits ends the number", "12-3", "12-"},
        {"a comma makes no number", "1,5", ",5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const float want = ToFloat(std::strtod(c.text.c_str(), nullptr));
        for (const bool checked : {false, true}) {
            SCOPED_TRACE(checked ? "checked" : "unchecked");
            std::ofstream(path, std::ios::binary) << "0\t" + c.field + "\n";
            PointTableLoader loader;
            ASSERT_TRUE(checked ? loader.CheckAndLoad(path.c_str()) : loader.Load(path.c_str()));
            const float got = loader.GetRow(0)[0].y;
            EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << got << " for " << want;
        }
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

// The file is read once: a stream that would give other bytes when read again (a file cut short
// or extended by another program, a pipe) loads what the one reading gave.
TEST(PointTableChange, AFileIsReadOnce)
{
    const struct {
        const char* what;
        std::string first;  // what the stream gives
        std::string second; // what it would give once rewound
        int rows;
    } cases[] = {
        {"cut short", "0 440\n1 445\n2 450\n", "0 440\n1 445\n", 3},
        {"emptied", "0 440\n1 445\n", "", 2},
        {"grew", "0 440\n1 445\n", "0 440\n1 445\n2 450\n", 2},
        {"rewritten in place", "0 440\n1 445\n", "0 441\n1 446\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool checked : {false, true}) {
            SCOPED_TRACE(checked ? "checked" : "unchecked");
            PointTableLoader loader;
            testing::internal::CaptureStderr();
            bool loaded;
            if (checked) {
                BlockLineReader reader(OpenChangingStream(c.first, c.second), LineCapacity);
                loaded = loader.CheckAndLoad(reader, "run.dat");
            } else {
                loaded = loader.Load(OpenChangingStream(c.first, c.second), "run.dat");
            }
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
            ASSERT_TRUE(loaded);
            ASSERT_EQ(loader.GetPointCount(), c.rows);
            EXPECT_EQ(loader.GetRow(1)[0].y, 445.0f);
            EXPECT_EQ(loader.GetRow(c.rows - 1)[0].x, c.rows - 1.0f);
        }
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

// The reading counts its lines and bytes for a progress dialog, of a file whose size it tells;
// a cancel gives no table and no message.
TEST_F(PointTableLoad, CountsProgressAndStopsQuietlyWhenCancelled)
{
    std::string text;
    for (int i = 0; i < 10000; ++i)
        text += std::to_string(i) + "\t440.000000\t445.000000\n";
    std::ofstream(path, std::ios::binary) << text;
    for (const bool checked : {false, true}) {
        SCOPED_TRACE(checked ? "checked" : "unchecked");
        PointTableLoader loader;
        LoadProgress progress;
        testing::internal::CaptureStderr();
        const bool loaded = checked ? loader.CheckAndLoad(path.c_str(), &progress)
                                    : loader.Load(path.c_str(), &progress);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        ASSERT_TRUE(loaded);
        EXPECT_EQ(progress.rowsRead.load(), 10000);
        EXPECT_EQ(progress.bytesRead.load(), static_cast<long long>(text.size()));
        EXPECT_EQ(progress.totalBytes.load(), static_cast<long long>(text.size()));
        EXPECT_EQ(loader.GetPointCount(), 10000);

        PointTableLoader cancelledLoader;
        LoadProgress cancelled;
        cancelled.cancel = true;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(checked ? cancelledLoader.CheckAndLoad(path.c_str(), &cancelled)
                             : cancelledLoader.Load(path.c_str(), &cancelled));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(cancelledLoader.GetFailure(), LoadFailure::Cancelled);
        EXPECT_EQ(cancelledLoader.DescribeFailure(path), "");
        EXPECT_EQ(cancelledLoader.GetPointCount(), 0);
        EXPECT_EQ(cancelledLoader.ReleaseTable(), nullptr);
        EXPECT_LT(cancelled.rowsRead.load(), 10000);
    }
}

// Tables longer than one block of rows: every row where the table says, across the blocks, in
// one and two channels, checked or not.
TEST_F(PointTableLoad, RowsAcrossBlocks)
{
    const int rows = 2 * PointBlockRows + 3;
    for (const int channels : {1, 2}) {
        SCOPED_TRACE(std::to_string(channels) + " channels");
        std::string text;
        for (int i = 0; i < rows; ++i)
            text += std::to_string(i) + "\t" + std::to_string(i % 1000) + ".5" +
                    (channels == 2 ? "\t" + std::to_string(i % 777) + ".25\n" : "\n");
        std::ofstream(path, std::ios::binary) << text;
        for (const bool checked : {false, true}) {
            SCOPED_TRACE(checked ? "checked" : "unchecked");
            PointTableLoader loader;
            ASSERT_TRUE(checked ? loader.CheckAndLoad(path.c_str()) : loader.Load(path.c_str()));
            ASSERT_EQ(loader.GetPointCount(), rows);
            ASSERT_EQ(loader.GetChannels(), channels);
            int wrong = 0;
            for (int r = 0; r < rows; ++r) {
                const DataPoint* row = loader.GetRow(r);
                wrong += row[0].x != r || row[0].y != r % 1000 + 0.5f;
                if (channels == 2)
                    wrong += row[1].x != r || row[1].y != r % 777 + 0.25f;
            }
            EXPECT_EQ(wrong, 0);
            // The caller frees what it takes over block by block (the sanitizer run checks).
            FreePointTable(loader.ReleaseTable(), rows);
        }
    }
}

// A table larger than the memory it may take is refused as too large, with the file's whole
// length (the reading counts on), before the process would run out; one that fits loads.
TEST_F(PointTableLoad, ATableBeyondItsMemoryIsTooLarge)
{
    std::string text;
    for (int i = 0; i < 70000; ++i)
        text += std::to_string(i) + "\t440.0\t445.0\n";
    std::ofstream(path, std::ios::binary) << text;
    for (const bool checked : {false, true}) {
        SCOPED_TRACE(checked ? "checked" : "unchecked");
        for (const long long ceiling : {1000000LL, 70000LL * 24 + 2 * 1000000}) {
            SCOPED_TRACE(ceiling);
            PointTableLoader loader;
            loader.SetMemoryCeiling(ceiling);
            testing::internal::CaptureStderr();
            const bool loaded =
                checked ? loader.CheckAndLoad(path.c_str()) : loader.Load(path.c_str());
            const std::string printed = testing::internal::GetCapturedStderr();
            if (ceiling > 1000000) {
                EXPECT_TRUE(loaded);
                EXPECT_EQ(printed, "");
                EXPECT_EQ(loader.GetPointCount(), 70000);
                continue;
            }
            EXPECT_FALSE(loaded);
            EXPECT_EQ(printed,
                      "Error loading input file " + path + ": too large to load (70000 rows)\n");
            EXPECT_EQ(loader.GetFailure(), LoadFailure::TooLarge);
        }
    }
}

// CheckAndLoad: the check's verdict and diagnostics, and for a file that passes the table a
// load without the check would build, in one reading.
TEST_F(PointTableLoad, CheckAndLoadGivesTheChecksWordsAndTheLoadersTable)
{
    const std::string beyond(60, '9');
    const struct {
        const char* what;
        std::string text;
        std::string printed;      // on stderr
        LoadFailure failure;      // None: it loads
        long long failedLine = 0; // of BeyondSinglePrecision
    } cases[] = {
        {"two channels", "0\t440.0\t445.5\n1\t441\t446\n", "", LoadFailure::None},
        {"one channel, CR LF, no last line end", "0\t440.0\r\n1\t441", "", LoadFailure::None},
        {"empty file", "", "", LoadFailure::None},
        {"a bad line", "0\t440.0\n1\tx\n",
         "Invalid token in line 2\nInput file " + path + " could not be loaded.\n\n",
         LoadFailure::Invalid},
        {"a number beyond a float", "0\t440\n1\t" + beyond + "\n", "",
         LoadFailure::BeyondSinglePrecision, 2},
        // The check reads on past a number it would refuse, and a bad line after it is told
        // as the check alone would tell it.
        {"a bad line after a number beyond a float", "0\t" + beyond + "\n1\n",
         "Invalid number of tokens in line 2 (1 tokens found, expected 2)\nInput file " + path +
             " could not be loaded.\n\n",
         LoadFailure::Invalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(path, std::ios::binary) << c.text;
        PointTableLoader checked;
        testing::internal::CaptureStderr();
        const bool loaded = checked.CheckAndLoad(path.c_str());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.printed);
        EXPECT_EQ(loaded, c.failure == LoadFailure::None);
        EXPECT_EQ(checked.GetFailure(), c.failure);
        EXPECT_EQ(checked.GetFailedLine(), c.failedLine);
        if (!loaded) {
            EXPECT_EQ(checked.ReleaseTable(), nullptr);
            continue;
        }
        PointTableLoader plain;
        ASSERT_TRUE(plain.Load(path.c_str()));
        ASSERT_EQ(checked.GetPointCount(), plain.GetPointCount());
        ASSERT_EQ(checked.GetChannels(), plain.GetChannels());
        for (int r = 0; r < plain.GetPointCount(); ++r)
            for (int ch = 0; ch < plain.GetChannels(); ++ch) {
                EXPECT_EQ(checked.GetRow(r)[ch].x, plain.GetRow(r)[ch].x);
                EXPECT_EQ(checked.GetRow(r)[ch].y, plain.GetRow(r)[ch].y);
            }
    }

    // A folder opens, but its read fails: that is no empty file.
    const std::string folder = path + ".folder";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    PointTableLoader fromFolder;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(fromFolder.CheckAndLoad(folder.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error loading input file " + folder + ": read failed: Is a directory\n");
    EXPECT_EQ(fromFolder.GetFailure(), LoadFailure::Unfinished);
    EXPECT_EQ(rmdir(folder.c_str()), 0);

    // A file that does not open: the reader's line, then the check's.
    const std::string missing = path + ".missing";
    PointTableLoader loader;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(loader.CheckAndLoad(missing.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error opening file " + missing +
                                                          ".\nInput file " + missing +
                                                          " could not be loaded.\n\n");
    EXPECT_EQ(loader.GetFailure(), LoadFailure::Invalid);
}

// A stream beyond the reader's limit stops the reading there, with nothing printed: its caller
// tells it. Within the limit it loads.
TEST(PointTableLimit, AStreamBeyondTheLimitIsNotLoaded)
{
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += std::to_string(i) + "\t440.000000\n";
    for (const long long limit : {static_cast<long long>(text.size()), 100LL}) {
        SCOPED_TRACE(limit);
        BlockLineReader reader(fmemopen(&text[0], text.size(), "r"), LineCapacity);
        reader.SetLimit(limit);
        PointTableLoader loader;
        testing::internal::CaptureStderr();
        const bool loaded = loader.CheckAndLoad(reader, "pipe");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        const bool within = limit == static_cast<long long>(text.size());
        EXPECT_EQ(loaded, within);
        EXPECT_EQ(reader.Overran(), !within);
        EXPECT_EQ(loader.GetFailure(), within ? LoadFailure::None : LoadFailure::Unfinished);
    }
}

} // namespace
