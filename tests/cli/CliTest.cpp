// CliTest.cpp: the command-line companion's own functions in process: the scan behind check,
// the peak table, the all-or-nothing outputs and report's selection rules.
#include "Commands.h"
#include "DataScan.h"
#include "OutputFile.h"
#include "PeakReport.h"
#include "PeakTable.h"
#include "ScratchDir.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

// An absolute or build-time path is needed here, because the fixture changes the working directory
// before a test opens its samples.
const std::string dataDir = QUORVEX_TEST_DATA;

// A scratch folder as the working directory, with a default.cfg of its own.
class CliDir : public ScratchDir
{
protected:
    // The base class has to go first: it moves into the scratch folder, and default.cfg is written
    // by a relative name.
    void SetUp() override
    {
        ScratchDir::SetUp();
        std::ofstream("default.cfg") << "peak_threshold 10\nperiod 250\npoints_avg 2\n";
    }
    void Write(const std::string& name, const std::string& text)
    {
        // Binary mode writes the text byte for byte, so the tests can compare contents exactly.
        std::ofstream(name, std::ios::binary) << text;
    }
    // Runs f, returning its exit status and what it printed.
    template <class F> int Capture(F f, std::string* out, std::string* err)
    {
        // Both streams are redirected before f runs and fetched after it. Fetching also ends the
        // capture, which must happen before the next call since googletest allows one capture per
        // stream at a time.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = f();
        *out = testing::internal::GetCapturedStdout();
        *err = testing::internal::GetCapturedStderr();
        return status;
    }
};

// Gives the scan and the report the array of row pointers they take. The pointers lead into table,
// so it must outlive them and must not grow; the non-const reference also keeps a temporary from
// being passed.
std::vector<DataPoint*> Rows(std::vector<std::vector<DataPoint>>& table)
{
    std::vector<DataPoint*> rows;
    for (auto& row : table)
        rows.push_back(row.data());
    return rows;
}

// Builds one row per value, holding a single point of row number and value: {440, 5} becomes the
// rows {0, 440} and {1, 5}.
std::vector<std::vector<DataPoint>> OneChannel(const std::vector<float>& values)
{
    std::vector<std::vector<DataPoint>> table;
    for (size_t r = 0; r < values.size(); ++r)
        table.push_back({{static_cast<float>(r), values[r]}});
    return table;
}

// Joins the formatted findings in the order the scan returns them, so a surplus, missing or
// misplaced finding changes the text.
std::string Scan(const std::vector<float>& values, const ScanLimits& limits)
{
    auto table = OneChannel(values);
    // table is kept in a variable of its own because the row pointers refer to its memory.
    const auto rows = Rows(table);
    std::string text;
    for (const Finding& f : ScanRows(rows.data(), static_cast<int>(rows.size()), 1, limits))
        text += FormatFinding("f", f);
    return text;
}

} // namespace

TEST(DataScan, RunsZerosRangesAndTails)
{
    // A run has to be longer than the first limit to be reported, a tail at least as long as the
    // second: {5, 5, 5} inside the data passes, {9, 9, 9} as the whole file does not.
    const ScanLimits limits{3, 3};
    // A long run at the end gives one finding, the tail, and is not listed as a run as well. A run
    // of zeros gives two, one for standing still and one for being 0 Hz. Channels are counted from
    // 0 in these texts.
    const struct {
        const char* what;
        std::vector<float> values;
        std::string findings;
    } cases[] = {
        {"no findings", {440, 441, 440, 441, 440}, ""},
        {"a run as long as the limit is not reported", {440, 5, 5, 5, 441}, ""},
        {"one more is",
         {440, 5, 5, 5, 5, 441},
         "f: channel 0, rows 1-4: run of 4 identical values (5.000000 Hz)\n"},
        {"a long last run is a frozen tail only",
         {440, 441, 7, 7, 7, 7, 7},
         "f: channel 0, rows 2-6: frozen tail of 5 identical values (7.000000 Hz)\n"},
        {"a last run shorter than the tail limit", {440, 441, 7, 7}, ""},
        {"a file of one value is one frozen tail",
         {9, 9, 9},
         "f: channel 0, rows 0-2: frozen tail of 3 identical values (9.000000 Hz)\n"},
        {"one row", {440}, ""},
        {"zeros and values the estimator cannot give, split by kind",
         {0, 0, 1, 0.5, 440, 20000, 20001, 19999.5, 0},
         "f: channel 0, rows 0-1: 0 Hz\n"
         "f: channel 0, rows 2-3: outside 1-20000 Hz\n"
         "f: channel 0, rows 5-6: outside 1-20000 Hz\n"
         "f: channel 0, rows 8-8: 0 Hz\n"},
        {"a stuck run of zeros is both",
         {0, 0, 0, 0, 440},
         "f: channel 0, rows 0-3: run of 4 identical values (0.000000 Hz)\n"
         "f: channel 0, rows 0-3: 0 Hz\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Scan(c.values, limits), c.findings);
    }
}

TEST_F(CliDir, CheckPrintsTheFindingsOfEachValidFileAndFailsOnAnInvalidOne)
{
    // The sample has 30 rows of two channels, with faults in both; the frozen tail covers its last
    // four rows, 26 to 29.
    const std::string faults = dataDir + "/cli_check_faults.dat";
    const std::string all = faults + ": valid, 30 rows, 2 channels, 6 findings\n" + faults +
                            ": channel 1, rows 3-4: 0 Hz\n" + faults +
                            ": channel 0, rows 5-16: run of 12 identical values (450.250000 Hz)\n" +
                            faults + ": channel 1, rows 8-8: outside 1-20000 Hz\n" + faults +
                            ": channel 0, rows 20-21: 0 Hz\n" + faults +
                            ": channel 0, rows 22-22: outside 1-20000 Hz\n" + faults +
                            ": channel 1, rows 26-29: frozen tail of 4 identical values "
                            "(612.500000 Hz)\n";
    // The first line sets the number of tokens, and the second falls one short of it.
    Write("bad.dat", "0\t440.0\n1\n");
    Write("empty.dat", "");
    ASSERT_EQ(mkdir("folder", 0755), 0);
    // The loader's own texts, which end in an empty line and have no program name in front.
    const std::string badDiagnostics = "Invalid number of tokens in line 2 (1 tokens found, "
                                       "expected 2)\nInput file bad.dat could not be loaded.\n\n";
    // Raising the limits to {12, 5} removes two of the six findings, the run of 12 and the tail of
    // 4, while zeros and values out of range do not depend on the limits.
    const struct {
        const char* what;
        std::vector<std::string> files;
        ScanLimits limits;
        int status;
        std::string out, err;
    } cases[] = {
        {"defaults", {faults}, {}, 0, all, ""},
        {"a run of 12 is allowed, a tail of 4 too short",
         {faults},
         {12, 5},
         0,
         faults + ": valid, 30 rows, 2 channels, 4 findings\n" + faults +
             ": channel 1, rows 3-4: 0 Hz\n" + faults +
             ": channel 1, rows 8-8: outside 1-20000 Hz\n" + faults +
             ": channel 0, rows 20-21: 0 Hz\n" + faults +
             ": channel 0, rows 22-22: outside 1-20000 Hz\n",
         ""},
        {"an empty file is valid",
         {"empty.dat"},
         {},
         0,
         "empty.dat: valid, 0 rows, 0 channels, 0 findings\n",
         ""},
        {"an invalid file among valid ones", {"bad.dat", faults}, {}, 1, all, badDiagnostics},
        {"a missing file: the system's reason, then the desktop's texts",
         {"missing.dat"},
         {},
         1,
         "",
         "quorvex-cli: missing.dat: No such file or directory\nError opening file missing.dat.\n"
         "Input file missing.dat could not be loaded.\n\n"},
        {"a folder, which the line reader would take for an empty file",
         {"folder", faults},
         {},
         1,
         all,
         "quorvex-cli: folder: Is a directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out, err;
        // The exit status tells whether the files could be read, not whether something was found
        // in them.
        EXPECT_EQ(Capture([&] { return RunCheck({c.files, c.limits}); }, &out, &err), c.status);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(err, c.err);
    }
}

TEST(PeakTable, WorkedExampleGivesApexHeightHalfWidthAreaAndShare)
{
    // Over a baseline of 100 the heights are 0, 20, 50, 30, 40, 0, 0. The dip to 30 at row 3
    // splits them into two peaks that share that row.
    auto table = OneChannel({100, 120, 150, 130, 140, 100, 100});
    auto rows = Rows(table);
    PeakReport report(rows.data(), 1, 0, 7, 100.0f, 10, 0.0f);
    // The peaks have to be built before PeakRows turns the report into rows.
    report.BuildPeakReport();
    const std::vector<PeakRow> peaks = PeakRows(report);
    ASSERT_EQ(peaks.size(), 2u);
    // Peak 1, rows 0..3, apex 150 at row 2: half height 125 is crossed at 1 + 5/30 on the way
    // up and not at all before row 3 on the way down (the valley is 130).
    EXPECT_EQ(peaks[0].apex, 2);
    // The height is measured from the baseline: 150 - 100.
    EXPECT_DOUBLE_EQ(peaks[0].height, 50.0);
    EXPECT_NEAR(peaks[0].halfWidth, 3.0 - (1.0 + 5.0 / 30.0), 1e-9);
    // The area is the sum of trapezoids one row wide over the heights 0, 20, 50, 30: 10 + 35 + 40
    // = 85.
    EXPECT_FLOAT_EQ(peaks[0].area, 85.0f);
    // Peak 2, rows 3..5, apex 140 at row 4: half height 120, above it from row 3, crossed at
    // 4.5 on the way down.
    EXPECT_EQ(peaks[1].apex, 4);
    // Measured from the baseline again and not from the valley at 130: 140 - 100.
    EXPECT_DOUBLE_EQ(peaks[1].height, 40.0);
    // The left edge at row 3 already lies above half height, so the width is counted from there:
    // 4.5 - 3.
    EXPECT_NEAR(peaks[1].halfWidth, 1.5, 1e-9);

    // The same settings the report was built with: baseline, threshold, offset, first row and
    // number of rows. They are printed on the lines as given, so they have to be kept in step with
    // the report by hand.
    const ReportSelection selection{100.0f, 10, 0.0f, 0, 7};
    // The file name holds a comma and quotes, so it must come out in quotes with its own quotes
    // doubled. The second peak's area is 35 + 20 = 55, and the shares are 85 / 140 and 55 / 140. A
    // default TimeAxis leaves the four time columns empty.
    EXPECT_EQ(PeakCsvHeader() +
                  PeakCsvLines("a,\"b\".dat", peaks, selection, TimeAxis(), BaselineMode::Constant),
              "file,channel,peak,start_row,end_row,apex_row,height,half_height_width,area,"
              "area_percent,baseline,threshold,offset,selection_start,selection_width,start_s,"
              "apex_s,end_s,width_s,baseline_mode\n"
              "\"a,\"\"b\"\".dat\",0,1,0,3,2,50.000000,1.833333,85.000000,60.714287,"
              "100.000000,10,0.000000,0,7,,,,,constant\n"
              "\"a,\"\"b\"\".dat\",0,2,3,5,4,40.000000,1.500000,55.000000,39.285713,"
              "100.000000,10,0.000000,0,7,,,,,constant\n");
    // Times at 0.5 s per row from row 0 (the report's rows start at the selection's first):
    // row r at (r + 1) x 0.5 s, the width at the peak's own spacing; drift mode leaves the
    // constant baseline out.
    EXPECT_EQ(PeakCsvLines("f", {peaks[0]}, selection, TimeAxis::Nominal(0.5), BaselineMode::Drift),
              "f,0,1,0,3,2,50.000000,1.833333,85.000000,60.714287,,10,0.000000,0,7,0.500000,"
              "1.500000,2.000000,0.916667,drift\n");
}

TEST_F(CliDir, ReportCsvCoversBothChannelsOfEveryFile)
{
    const std::string two = dataDir + "/cli_two_channel.dat";
    const std::string one = dataDir + "/cli_worked_example.dat";
    ReportOptions options;
    options.files = {two, one};
    options.hasBaseline = true;
    // Above the highest value of the worked example, 150, so that file is read but yields no peak.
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
    // Splitting on commas drops an empty last field, but the last column here is the baseline
    // mode, which is filled in, so the empty time columns before it survive as fields.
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
        // The text columns are compared as printed and the measured ones as numbers. Values below
        // the baseline count as 0 in the area: channel 0 has the heights 0, 29.7, 59.7, 29.7, 0,
        // which give 14.85 + 44.7 + 44.7 + 14.85 = 119.1. The shares are taken within a channel,
        // so channel 1's two peaks divide 84.25 + 54.55 = 138.8 between them.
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
        // One further on, past the header line.
        const auto& f = lines[i + 1];
        ASSERT_EQ(f.size(), 20u);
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
        // Printed on the first channel's line too, although the offset does not move that channel.
        EXPECT_EQ(f[12], "5.000000");
        EXPECT_EQ(f[13], "0");
        // No width was given, so the selection runs from row 0 over the whole file, which has 12
        // rows.
        EXPECT_EQ(f[14], "12");
        EXPECT_EQ(f[15], ""); // no times
        EXPECT_EQ(f[19], "constant");
    }
}

// A selection or file that cannot be reported must end the command before any output exists, with
// one explanation on standard error.
TEST_F(CliDir, ReportRejectsSelectionsAndFilesTheWindowCouldNotReport)
{
    const std::string example = dataDir + "/cli_worked_example.dat"; // rows 0..6
    // Text after the value is not skipped as a remark; it makes the line invalid.
    Write("bad.dat", "0\t440.0 # note\n");
    Write("one.dat", "0\t440.0\n");
    // The last row of a selection is start + width - 1: from row 3, five rows reach row 7, one
    // past the last row, 6. Without a width the selection runs to the end of the file, so a start
    // at row 6 leaves a single row.
    const struct {
        const char* what;
        // In the last case a good file follows the bad one, and still no table may appear.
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
        {"an invalid file",
         {"bad.dat"},
         0,
         0,
         "Invalid token in line 1\nInput file bad.dat could not be loaded.\n\n"},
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
        // A width of 0 in the case means that the option was left out, not that it was given as 0.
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

// Asks for two outputs of which the second cannot be written, and checks that the first is not
// touched; then repeats the command with a name that works.
TEST_F(CliDir, ReportWritesEveryOutputOrNone)
{
    const std::string example = dataDir + "/cli_worked_example.dat";
    // Known contents, so that a replaced report can be told from one left alone.
    Write("report.txt", "earlier report");
    ASSERT_EQ(mkdir("taken", 0755), 0);
    ReportOptions options;
    options.files = {example};
    options.hasBaseline = true;
    options.baseline = 100.0;
    options.reportPath = "report.txt";
    // The folder does not exist, so the output already fails when a file is to be created beside
    // its final name.
    options.processedPath = "missing/processed.dat";
    std::string out, err;
    EXPECT_EQ(Capture([&] { return RunReport(options); }, &out, &err), 1);
    EXPECT_EQ(err, "quorvex-cli: missing/processed.dat: cannot create a file next to it: No such "
                   "file or directory\n");
    // The report itself could have been written; it must still hold the earlier text because the
    // other output failed.
    EXPECT_EQ(ReadFile("report.txt"), "earlier report");

    // A folder is refused when it is opened, before the report's text takes its name.
    options.processedPath = "taken";
    EXPECT_EQ(Capture([&] { return RunReport(options); }, &out, &err), 1);
    EXPECT_EQ(err, "quorvex-cli: taken: Is a directory\n");
    // The full listing also shows that no unfinished file was left behind under a temporary name.
    EXPECT_EQ(ListFolder("."), (std::vector<std::string>{"default.cfg", "report.txt", "taken"}));
    EXPECT_EQ(ListFolder("taken"), std::vector<std::string>{});

    // The same options with a usable name, so the earlier failures are shown to come from that
    // path alone.
    options.processedPath = "processed.dat";
    EXPECT_EQ(Capture([&] { return RunReport(options); }, &out, &err), 0) << err;
    // No offset was given, so the processed values equal the input's, printed with six decimals.
    EXPECT_EQ(ReadFile("processed.dat"), "0\t100.000000\n1\t120.000000\n2\t150.000000\n"
                                         "3\t130.000000\n4\t140.000000\n5\t100.000000\n"
                                         "6\t100.000000\n");
    // The opening line is 49 characters long: 17 of text, a space on either side and 15 dashes at
    // both ends. Its presence shows that the earlier report has been replaced.
    EXPECT_EQ(ReadFile("report.txt").substr(0, 49),
              "--------------- BEGIN PEAK REPORT ---------------");
    struct stat info {
    };
    ASSERT_EQ(stat("processed.dat", &info), 0);
    // With a umask of 022 this is 0644. The mask leaves the permission bits and drops the file
    // type that st_mode also carries.
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~CurrentUmask()); // as fopen would have made it
}

// Outputs are compared with the inputs and with one another as files, not as spellings of a path,
// and a clash must leave the folder exactly as it was.
TEST_F(CliDir, ReportRefusesToWriteOverItsInputOrTwiceToOneFile)
{
    // Kept in memory so that the files can be compared with their first contents after each case.
    const std::string data = ReadFile(dataDir + "/cli_worked_example.dat");
    Write("s.dat", data);
    Write("r.txt", "earlier report");
    // What times its rows, and is read with it whenever the rows' times are.
    const std::string record = "{\"format\": \"quorvex run record\", \"format_version\": 1, "
                               "\"sample_rate_hz\": 11025, \"channels\": 1, \"period_ms\": 100, "
                               "\"points_avg\": 1, \"seconds_per_line\": 0.1}\n";
    Write("s.dat.json", record);
    // One line for each of the sample's seven rows, at 50, 150 and so on up to 650 ms, so the
    // times file fits the data and is really used.
    std::string times = "index,utc,elapsed_ms\n";
    for (int r = 0; r < 7; ++r)
        times += std::to_string(r) + ",x," + std::to_string(100 * r + 50) + "\n";
    Write("s-times.csv", times);
    const struct {
        const char* what;
        std::string report, processed, csv;
        // The mode decides what a text report reads: with a drift baseline it needs the rows'
        // times, so the times file and the run record become inputs that it must not replace.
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
        // Relative, so that the messages name the files just as the cases spell them.
        options.files = {"s.dat"};
        options.reportPath = c.report;
        options.processedPath = c.processed;
        options.csvPath = c.csv;
        options.baselineMode = c.mode;
        std::string out, err;
        EXPECT_EQ(Capture([&] { return RunReport(options); }, &out, &err), 1);
        EXPECT_EQ(out, "");
        EXPECT_EQ(err, c.err);
        // The four files are checked after every case, since a later case would otherwise start
        // from damaged inputs.
        EXPECT_EQ(ReadFile("s.dat"), data);
        EXPECT_EQ(ReadFile("r.txt"), "earlier report");
        EXPECT_EQ(ReadFile("s.dat.json"), record);
        EXPECT_EQ(ReadFile("s-times.csv"), times);
        // Nothing may be added either, neither an output nor a temporary file.
        EXPECT_EQ(ListFolder("."), (std::vector<std::string>{"default.cfg", "r.txt", "s-times.csv",
                                                             "s.dat", "s.dat.json"}));
    }
}

// The tool takes the rows' times from where the windows take them: a times file beside the data
// before the run record; one that does not fit is passed over with a note, as the window's
// status line says it.
TEST_F(CliDir, ReportTakesTheTimesFileBesideTheData)
{
    Write("s.dat", ReadFile(dataDir + "/cli_worked_example.dat"));
    // Gives 0.1 s per line, and a row's time is that of its end: the apex in row 2 lies at (2 + 1)
    // x 0.1 = 0.3 s.
    Write("s.dat.json", "{\"format\": \"quorvex run record\", \"format_version\": 1, "
                        "\"sample_rate_hz\": 11025, \"channels\": 1, \"period_ms\": 100, "
                        "\"points_avg\": 1, \"seconds_per_line\": 0.1}\n");
    // Times that differ clearly from the run record's, so that the source can be read off the
    // result: row 2 is at 1000 x 2 + 500 = 2500 ms, or 2.5 s.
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
        // Takes away the file of the case before. The result is ignored, as there is none to
        // remove in the first round.
        std::remove("s-times.csv");
        if (!c.beside.empty())
            Write("s-times.csv", c.beside);
        ReportOptions options;
        options.files = {"s.dat"};
        options.hasBaseline = true;
        options.baseline = 100.0;
        // "-" sends the table to standard output, where the test picks it up from the captured
        // text.
        options.csvPath = "-";
        std::string out, err;
        // A times file that does not fit is no failure: the status stays 0 and only the note tells
        // of it.
        ASSERT_EQ(Capture([&] { return RunReport(options); }, &out, &err), 0) << err;
        EXPECT_EQ(err, c.err);
        // The first peak's apex is row 2: its seconds are the fourth field from the end.
        const std::string line = out.substr(out.find('\n') + 1);
        std::vector<std::string> fields;
        std::stringstream split(line.substr(0, line.find('\n')));
        for (std::string f; std::getline(split, f, ',');)
            fields.push_back(f);
        // With fewer than four fields the unsigned subtraction below would wrap round and index
        // far outside the vector.
        ASSERT_GE(fields.size(), 4u);
        EXPECT_EQ(fields[fields.size() - 4], c.apexSeconds);
    }
}
