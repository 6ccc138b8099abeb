// CheckCommandTest.cpp: check in process: the scan of runs, zeros, impossible values and
// frozen tails behind it, and what it prints of valid, invalid, missing and folder inputs.
#include "CheckCommand.h"
#include "DataScan.h"
#include "MadeTable.h"
#include "ToolDir.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{

// The folder of the recorded sample files, fixed when the tests are built.
const std::string dataDir = QUORVEX_TEST_DATA;

// Formats the findings of one made channel as a single text, so a case can compare their number,
// order and wording at once. "f" stands in for the file name.
std::string Scan(const std::vector<float>& values, const ScanLimits& limits)
{
    auto table = OneChannel(values);
    // These are pointers into table, which therefore has to stay alive and unchanged until the
    // scan is done.
    const auto rows = Rows(table);
    std::string text;
    for (const Finding& f : ScanRows(rows.data(), static_cast<int>(rows.size()), 1, limits))
        text += FormatFinding("f", f);
    return text;
}

} // namespace

TEST(DataScan, RunsZerosRangesAndTails)
{
    // The first limit is the longest run that passes unreported, the second the shortest tail that
    // is reported. With 3 for both, three equal values inside the data pass, while three at the
    // end are a finding.
    const ScanLimits limits{3, 3};
    // The range case shows that the bounds themselves are reported: 1 in row 2 and 20000 in row 5
    // count as outside, 19999.5 in row 7 does not. Zeros are a kind of their own, so rows 0-1 and
    // 2-3 give two findings although they adjoin.
    const struct {
        const char* what;
        std::vector<float> values;
        std::string findings;
    } cases[] = {
        {"no findings", {440, 441, 440, 441, 440}, ""},
        {"a run as long as the limit is not reported", {440, 5, 5, 5, 441}, ""},
        {"one more is",
         {440, 5, 5, 5, 5, 441},
         "f: channel 1, rows 1-4: run of 4 identical values (5.000000 Hz)\n"},
        {"a long last run is a frozen tail only",
         {440, 441, 7, 7, 7, 7, 7},
         "f: channel 1, rows 2-6: frozen tail of 5 identical values (7.000000 Hz)\n"},
        {"a last run shorter than the tail limit", {440, 441, 7, 7}, ""},
        {"a file of one value is one frozen tail",
         {9, 9, 9},
         "f: channel 1, rows 0-2: frozen tail of 3 identical values (9.000000 Hz)\n"},
        {"one row", {440}, ""},
        {"zeros and values the estimator cannot give, split by kind",
         {0, 0, 1, 0.5, 440, 20000, 20001, 19999.5, 0},
         "f: channel 1, rows 0-1: 0 Hz\n"
         "f: channel 1, rows 2-3: outside 1-20000 Hz\n"
         "f: channel 1, rows 5-6: outside 1-20000 Hz\n"
         "f: channel 1, rows 8-8: 0 Hz\n"},
        {"a stuck run of zeros is both",
         {0, 0, 0, 0, 440},
         "f: channel 1, rows 0-3: run of 4 identical values (0.000000 Hz)\n"
         "f: channel 1, rows 0-3: 0 Hz\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Scan(c.values, limits), c.findings);
    }
}

TEST_F(ToolDir, CheckPrintsTheFindingsOfEachValidFileAndFailsOnAnInvalidOne)
{
    const std::string faults = dataDir + "/cli_check_faults.dat";
    // The findings are listed by their first row, with the two channels mixed, and not one channel
    // after the other.
    const std::string all = faults + ": valid, 30 rows, 2 channels, 6 findings\n" + faults +
                            ": channel 2, rows 3-4: 0 Hz\n" + faults +
                            ": channel 1, rows 5-16: run of 12 identical values (450.250000 Hz)\n" +
                            faults + ": channel 2, rows 8-8: outside 1-20000 Hz\n" + faults +
                            ": channel 1, rows 20-21: 0 Hz\n" + faults +
                            ": channel 1, rows 22-22: outside 1-20000 Hz\n" + faults +
                            ": channel 2, rows 26-29: frozen tail of 4 identical values "
                            "(612.500000 Hz)\n";
    // The second line has a row number but no value, so it holds one token where the first line
    // set two.
    Write("bad.dat", "0\t440.0\n1\n");
    // The value would still fit a float, whose largest is about 3.4028e38, so it is the notation
    // that is refused and not the size.
    Write("exponent.dat", "0\t440.0\n1\t3.4e38\n");
    Write("empty.dat", "");
    ASSERT_EQ(mkdir("folder", 0755), 0);
    // One line each, naming the file, with the check's own words: the desktop prints them as
    // lines of their own, the first without the file's name.
    const std::string badDiagnostics =
        "quorvex-cli: bad.dat: Invalid number of tokens in line 2 (1 tokens found, expected 2)\n";
    // Cases with {} use the default limits, under which the run of 12 and the tail of 4 in the
    // sample file are both reported.
    const struct {
        const char* what;
        std::vector<std::string> files;
        ScanLimits limits;
        // One file that cannot be used makes the status 1, yet the valid files given with it are
        // still scanned and printed.
        int status;
        std::string out, err;
    } cases[] = {
        {"defaults", {faults}, {}, 0, all, ""},
        {"a run of 12 is allowed, a tail of 4 too short",
         {faults},
         {12, 5},
         0,
         faults + ": valid, 30 rows, 2 channels, 4 findings\n" + faults +
             ": channel 2, rows 3-4: 0 Hz\n" + faults +
             ": channel 2, rows 8-8: outside 1-20000 Hz\n" + faults +
             ": channel 1, rows 20-21: 0 Hz\n" + faults +
             ": channel 1, rows 22-22: outside 1-20000 Hz\n",
         ""},
        {"an empty file is valid",
         {"empty.dat"},
         {},
         0,
         "empty.dat: valid, 0 rows, 0 channels, 0 findings\n",
         ""},
        {"an invalid file among valid ones", {"bad.dat", faults}, {}, 1, all, badDiagnostics},
        {"a missing file: the system's reason",
         {"missing.dat"},
         {},
         1,
         "",
         "quorvex-cli: missing.dat: No such file or directory\n"},
        {"\"-\", which is standard output among the outputs and no input",
         {"-"},
         {},
         1,
         "",
         "quorvex-cli: -: No such file or directory (standard input is /dev/stdin)\n"},
        {"a number in exponent notation",
         {"exponent.dat"},
         {},
         1,
         "",
         "quorvex-cli: exponent.dat: Invalid token in line 2\n"},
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
        // Findings are no failure: the sample file with six of them returns 0.
        EXPECT_EQ(Capture([&] { return RunCheck({c.files, c.limits}); }, &out, &err), c.status);
        // Findings belong on standard output and refusals on standard error, so the two are
        // compared apart.
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(err, c.err);
    }
}
