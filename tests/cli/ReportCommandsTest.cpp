// ReportCommandsTest.cpp: report in process: the peak table of every file and channel, the
// selections and files it refuses as the window would, its outputs all or none, the refusal of
// an output over a file it reads, and the times it takes from beside the data.
#include "ReportCommands.h"
#include "TestFiles.h"
#include "ToolDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{

const std::string dataDir = QUORVEX_TEST_DATA;

} // namespace

TEST_F(ToolDir, ReportCsvCoversBothChannelsOfEveryFile)
{
    const std::string two = dataDir + "/cli_two_channel.dat";
    const std::string one = dataDir + "/cli_worked_example.dat";
    ReportOptions options;
    options.files = {two, one};
    options.hasBaseline = true;
    options.baseline = 201.0;
    options.hasOffset = true; // moves the second channel 5 Hz up; the first channel never
    options.offset = 5.0;
    options.csvPath = "peaks.csv";
    std::string out, err;
    ASSERT_EQ(Capture([&] { return RunReport(options); }, &out, &err), 0) << err;
    EXPECT_EQ(out, "");
    // Neither file has a run record beside it: one note each, and no times.
    EXPECT_EQ(err, "quorvex-cli: " + two + ": no run record (" + two +
                       ".json); no times in seconds\nquorvex-cli: " + one + ": no run record (" +
                       one + ".json); no times in seconds\n");

    std::istringstream csv(ReadFile("peaks.csv"));
    std::vector<std::vector<std::string>> lines;
    for (std::string line; std::getline(csv, line);) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, ',');)
            fields.push_back(field);
        lines.push_back(fields);
    }
    ASSERT_EQ(lines.size(), 4u); // the header, three peaks; the worked example has none
    // Left 200.7 230.7 260.7 230.7 200.7 over rows 1..5 against 201; right (with +5) rises to
    // 250.7 at row 6, dips to 230.7 at row 7 and rises to 240.7 at row 8: split at row 7.
    const struct {
        const char *channel, *peak, *start, *end, *apex;
        double height, halfWidth, area, percent;
    } expected[] = {
        // Half height 230.85: crossed at 2 + 0.15 / 30 and at 4 - 0.15 / 30.
        {"0", "1", "1", "5", "3", 59.7, 1.99, 119.1, 100.0},
        // Half height 225.85: crossed at 5 + 5.15 / 30 going up, not before row 7 going down.
        {"1", "1", "4", "7", "6", 49.7, 7.0 - (5.0 + 5.15 / 30.0), 84.25, 8425.0 / 138.8},
        // Half height 220.85: above it from row 7, crossed at 9 - 19.85 / 39.7 going down.
        {"1", "2", "7", "9", "8", 39.7, 9.0 - 19.85 / 39.7 - 7.0, 54.55, 5455.0 / 138.8},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto& f = lines[i + 1];
        ASSERT_EQ(f.size(), 28u); // the last field, closed, is never empty
        EXPECT_EQ(f[0], two);
        EXPECT_EQ(f[1], expected[i].channel);
        EXPECT_EQ(f[2], expected[i].peak);
        EXPECT_EQ(f[3], expected[i].start);
        EXPECT_EQ(f[4], expected[i].end);
        EXPECT_EQ(f[5], expected[i].apex);
        EXPECT_NEAR(std::stod(f[6]), expected[i].height, 1e-3);
        EXPECT_NEAR(std::stod(f[7]), expected[i].halfWidth, 1e-3);
        EXPECT_NEAR(std::stod(f[8]), expected[i].area, 1e-3);
        EXPECT_NEAR(std::stod(f[9]), expected[i].percent, 1e-3);
        EXPECT_EQ(f[10], "201.000000");
        EXPECT_EQ(f[11], "10"); // peak_threshold from this folder's default.cfg
        EXPECT_EQ(f[12], "5.000000");
        EXPECT_EQ(f[13], "0");
        EXPECT_EQ(f[14], "12");
        EXPECT_EQ(f[15], ""); // no times
        EXPECT_EQ(f[19], "constant");
        EXPECT_EQ(f[20], ""); // no area in seconds without times
        EXPECT_EQ(f[21], ""); // not fitted
        EXPECT_EQ(f[27], "yes");
        // The metrics are measured; the first peak is symmetric down to its foot, and only a
        // channel's second peak has a resolution to the one before it.
        EXPECT_NE(f[22], "");
        if (i == 0) {
            EXPECT_EQ(f[23], "1.000000"); // tailing
            EXPECT_EQ(f[24], "1.000000"); // asymmetry
        }
        EXPECT_EQ(f[25].empty(), i != 2);
    }
}

TEST_F(ToolDir, ReportRejectsSelectionsAndFilesTheWindowCouldNotReport)
{
    const std::string example = dataDir + "/cli_worked_example.dat"; // rows 0..6
    Write("bad.dat", "0\t440.0 # note\n");
    Write("one.dat", "0\t440.0\n");
    const struct {
        const char* what;
        std::vector<std::string> files;
        int start;
        int width; // 0: not given
        std::string err;
    } cases[] = {
        {"past the last row",
         {example},
         3,
         5,
         "quorvex-cli: " + example +
             ": the selection of rows 3-7 does not fit rows 0-6 (a report needs at least 2 "
             "rows)\n"},
        {"a start that leaves one row",
         {example},
         6,
         0,
         "quorvex-cli: " + example +
             ": the selection of rows 6-6 does not fit rows 0-6 (a report needs at least 2 "
             "rows)\n"},
        {"an invalid file", {"bad.dat"}, 0, 0, "quorvex-cli: bad.dat: Invalid token in line 1\n"},
        {"a file of one row",
         {"one.dat", example},
         0,
         0,
         "quorvex-cli: one.dat: a report needs at least 2 rows, the file has 1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReportOptions options;
        options.files = c.files;
        options.start = c.start;
        options.hasWidth = c.width > 0;
        options.width = c.width;
        options.csvPath = "peaks.csv";
        std::string out, err;
        EXPECT_EQ(Capture([&] { return RunReport(options); }, &out, &err), 1);
        EXPECT_EQ(out, "");
        EXPECT_EQ(err, c.err);
        EXPECT_FALSE(Exists("peaks.csv")); // not even the rows of the good file
    }
}

TEST_F(ToolDir, ReportWritesEveryOutputOrNone)
{
    const std::string example = dataDir + "/cli_worked_example.dat";
    Write("report.txt", "earlier report");
    ASSERT_EQ(mkdir("taken", 0755), 0);
    ReportOptions options;
    options.files = {example};
    options.hasBaseline = true;
    options.baseline = 100.0;
    options.reportPath = "report.txt";
    options.processedPath = "missing/processed.dat";
    std::string out, err;
    EXPECT_EQ(Capture([&] { return RunReport(options); }, &out, &err), 1);
    EXPECT_EQ(err, "quorvex-cli: missing/processed.dat: cannot create a file next to it: No such "
                   "file or directory\n");
    EXPECT_EQ(ReadFile("report.txt"), "earlier report");

    // A folder is refused when it is opened, before the report's text takes its name.
    options.processedPath = "taken";
    EXPECT_EQ(Capture([&] { return RunReport(options); }, &out, &err), 1);
    EXPECT_EQ(err, "quorvex-cli: taken: Is a directory\n");
    EXPECT_EQ(ListFolder("."), (std::vector<std::string>{"default.cfg", "report.txt", "taken"}));
    EXPECT_EQ(ListFolder("taken"), std::vector<std::string>{});

    options.processedPath = "processed.dat";
    EXPECT_EQ(Capture([&] { return RunReport(options); }, &out, &err), 0) << err;
    EXPECT_EQ(ReadFile("processed.dat"), "0\t100.000000\n1\t120.000000\n2\t150.000000\n"
                                         "3\t130.000000\n4\t140.000000\n5\t100.000000\n"
                                         "6\t100.000000\n");
    EXPECT_EQ(ReadFile("report.txt").substr(0, 49),
              "--------------- BEGIN PEAK REPORT ---------------");
    struct stat info {
    };
    ASSERT_EQ(stat("processed.dat", &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~CurrentUmask()); // as fopen would have made it
}

TEST_F(ToolDir, ReportRefusesToWriteOverItsInputOrTwiceToOneFile)
{
    const std::string data = ReadFile(dataDir + "/cli_worked_example.dat");
    Write("s.dat", data);
    Write("r.txt", "earlier report");
    // What times its rows, and is read with it whenever the rows' times are.
    const std::string record = "{\"format\": \"quorvex run record\", \"format_version\": 1, "
                               "\"sample_rate_hz\": 11025, \"channels\": 1, \"period_ms\": 100, "
                               "\"points_avg\": 1, \"seconds_per_line\": 0.1}\n";
    Write("s.dat.json", record);
    std::string times = "index,utc,elapsed_ms\n";
    for (int r = 0; r < 7; ++r)
        times += std::to_string(r) + ",x," + std::to_string(100 * r + 50) + "\n";
    Write("s-times.csv", times);
    const struct {
        const char* what;
        std::string report, processed, csv;
        BaselineMode mode;
        std::string err;
    } cases[] = {
        {"processed data over the raw data", "", "s.dat", "", BaselineMode::Constant,
         "quorvex-cli: s.dat: the same file as the input s.dat; nothing was written\n"},
        {"report and processed data in one file", "r.txt", "r.txt", "", BaselineMode::Constant,
         "quorvex-cli: r.txt: the same file as the output r.txt; nothing was written\n"},
        {"the table over the report, by another name", "r.txt", "", "./r.txt",
         BaselineMode::Constant,
         "quorvex-cli: ./r.txt: the same file as the output r.txt; nothing was written\n"},
        {"the table over the times file that times it", "", "", "s-times.csv",
         BaselineMode::Constant,
         "quorvex-cli: s-times.csv: the same file as the input s-times.csv (the times file of "
         "s.dat); nothing was written\n"},
        {"a drift report over the times its baseline follows", "s-times.csv", "", "",
         BaselineMode::Drift,
         "quorvex-cli: s-times.csv: the same file as the input s-times.csv (the times file of "
         "s.dat); nothing was written\n"},
        {"a drift report over the run record it reads", "s.dat.json", "", "", BaselineMode::Drift,
         "quorvex-cli: s.dat.json: the same file as the input s.dat.json (the run record of "
         "s.dat); nothing was written\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReportOptions options;
        options.files = {"s.dat"};
        options.reportPath = c.report;
        options.processedPath = c.processed;
        options.csvPath = c.csv;
        options.baselineMode = c.mode;
        std::string out, err;
        EXPECT_EQ(Capture([&] { return RunReport(options); }, &out, &err), 1);
        EXPECT_EQ(out, "");
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(ReadFile("s.dat"), data);
        EXPECT_EQ(ReadFile("r.txt"), "earlier report");
        EXPECT_EQ(ReadFile("s.dat.json"), record);
        EXPECT_EQ(ReadFile("s-times.csv"), times);
        EXPECT_EQ(ListFolder("."), (std::vector<std::string>{"default.cfg", "r.txt", "s-times.csv",
                                                             "s.dat", "s.dat.json"}));
    }
}

// The tool takes the rows' times from where the windows take them: a times file beside the data
// before the run record; one that does not fit is passed over with a note, as the window's
// status line says it.
TEST_F(ToolDir, ReportTakesTheTimesFileBesideTheData)
{
    Write("s.dat", ReadFile(dataDir + "/cli_worked_example.dat"));
    Write("s.dat.json", "{\"format\": \"quorvex run record\", \"format_version\": 1, "
                        "\"sample_rate_hz\": 11025, \"channels\": 1, \"period_ms\": 100, "
                        "\"points_avg\": 1, \"seconds_per_line\": 0.1}\n");
    std::string times = "index,utc,elapsed_ms\n";
    for (int r = 0; r < 7; ++r)
        times += std::to_string(r) + ",x," + std::to_string(1000 * r + 500) + "\n";
    const struct {
        const char* what;
        std::string beside; // empty: none
        std::string apexSeconds, err;
    } cases[] = {
        {"the run record alone", "", "0.300000", ""},
        {"the file beside comes first", times, "2.500000", ""},
        {"one that does not fit is passed over", "index,utc,elapsed_ms\n0,x,500\n", "0.300000",
         "quorvex-cli: s-times.csv: has times for 1 lines, the data file 7; not used\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove("s-times.csv");
        if (!c.beside.empty())
            Write("s-times.csv", c.beside);
        ReportOptions options;
        options.files = {"s.dat"};
        options.hasBaseline = true;
        options.baseline = 100.0;
        options.csvPath = "-";
        std::string out, err;
        ASSERT_EQ(Capture([&] { return RunReport(options); }, &out, &err), 0) << err;
        EXPECT_EQ(err, c.err);
        // The first peak's apex is row 2: its seconds are apex_s, the seventeenth field.
        const std::string line = out.substr(out.find('\n') + 1);
        std::vector<std::string> fields;
        std::stringstream split(line.substr(0, line.find('\n')));
        for (std::string f; std::getline(split, f, ',');)
            fields.push_back(f);
        ASSERT_GE(fields.size(), 17u);
        EXPECT_EQ(fields[16], c.apexSeconds); // apex_s
    }
}
