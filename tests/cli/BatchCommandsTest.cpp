// BatchCommandsTest.cpp: batch over a lab's sequence recorded here (QuantRecordings.h): two
// blanks that carry some alpha over, five standards, two checks of which one is off by 20 %,
// and four unknowns injected in two replicate pairs. The amounts are checked against those the
// runs were made from, the outputs against calibrate and quant run by hand and against a job
// array's results, and the report read back with pdftotext.
#include "BatchCommands.h"
#include "QuantCommands.h"
#include "QuantRecordings.h"
#include "QuantTables.h"
#include "TestFiles.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

using namespace quantrecordings;

// What each run of the sequence holds in truth.
struct Truth {
    // Base name without its extension: SetUpTestSuite records under it, and the sequence and the
    // tests add ".dat".
    const char* file;
    const char* type;
    const char* amount;      // the sequence's amount column
    const char* replicateOf; // the sequence's replicate_of column
    double alpha, beta;      // < 0: none of it
};
// The order is that of the sequence's rows, and the expected messages count them with the header
// as row 1: u1 stands at index 8 and is row 10, u3 is row 12, c2 is row 14. The standards truly
// hold up to 1 % more or less than the amount column says, while c2 holds 3.6 of alpha against a
// stated 3, which is the 20 % that must fail.
const Truth truths[] = {
    {"b1", "blank", "", "", 0.20, -1},       {"s1", "standard", "1", "", 1.01, 1.01},
    {"s2", "standard", "2", "", 1.98, 1.98}, {"s3", "standard", "3", "", 3.03, 3.03},
    {"s4", "standard", "4", "", 3.96, 3.96}, {"s5", "standard", "5", "", 5.04, 5.04},
    {"b2", "blank", "", "", 0.22, -1},       {"c1", "check", "2.5", "", 2.6, 2.45},
    {"u1", "unknown", "", "", 1.70, 2.20},   {"u2", "unknown", "", "u1.dat", 1.74, 2.16},
    {"u3", "unknown", "", "", 3.30, 4.10},   {"u4", "unknown", "", "u3.dat", 3.35, 4.05},
    {"c2", "check", "3", "", 3.6, 3.0},
};

// The recordings are shared between the tests, so a test adds files under names of its own and
// leaves the recorded runs, method.json and seq.csv as they are. SetUp moves into the folder,
// which is why the file names below are relative.
class BatchRun : public testing::Test
{
protected:
    // The runs are recorded once for every test, in a folder of this suite's own.
    static void SetUpTestSuite()
    {
        // mkdtemp writes the real name over the six X in this string's own buffer, so pattern is
        // the folder's path once the call has succeeded.
        std::string pattern = testing::TempDir() + "quorvex-batch.XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        // A local, since a static function has no fixture object and cannot reach the member of
        // the same name. The folder is left again at the end, so that SetUp finds the directory
        // the program was started in.
        const std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        std::ofstream("default.cfg") << "peak_threshold 1\n";
        // The retention times must match those in the compounds map below, or the method looks for
        // peaks where none were recorded. Both response functions there are straight lines through
        // zero, so a linear model can recover the amounts within the tests' tolerance.
        std::ofstream("method.json") << R"({ "amount_unit": "mg/L", "response": "area",
          "model": "linear", "weighting": "1/x", "through_origin": false,
          "baseline_mode": "drift", "threshold": 1, "compounds": [
          {"name": "alpha", "channel": 0, "retention_s": 30.0, "window_s": 2.5},
          {"name": "beta",  "channel": 0, "retention_s": 60.0, "window_s": 2.5} ] })";
        // At the same amount alpha's response is twice beta's: an amount of 2 gives 80 for alpha
        // and 40 for beta.
        const std::map<std::string, Compound> compounds = {
            {"alpha", {30.0, [](double x) { return 40.0 * x; }}},
            {"beta", {60.0, [](double x) { return 20.0 * x; }}},
        };
        std::string sequence = "file,type,amount,level,replicate_of\n";
        // The seeds run from 1 to 13 in table order, so the runs have different ones that stay the
        // same between test runs. A row inserted in the middle of the table changes the seed of
        // the rows after it.
        unsigned seed = 1;
        for (const Truth& t : truths) {
            Sample s;
            s.seed = seed++;
            // A negative truth leaves the compound out of the map altogether, which is not the
            // same as an amount of 0: the blanks get no beta entry.
            if (t.alpha >= 0)
                s.amounts["alpha"] = t.alpha;
            if (t.beta >= 0)
                s.amounts["beta"] = t.beta;
            // Writes into the working directory, so the move into the folder has to come first.
            Record(t.file, s, compounds);
            // The level column stays empty. For u2 the row is "u2.dat,unknown,,,u1.dat", for u3
            // "u3.dat,unknown,,,"; RefusalsTakeOneLineAndWriteNothing searches for such text, so a
            // change of format here must be made there too.
            sequence += std::string(t.file) + ".dat," + t.type + "," + t.amount + ",," +
                        t.replicateOf + "\n";
        }
        std::ofstream("seq.csv") << sequence;
        std::filesystem::current_path(previous);
    }
    static void TearDownTestSuite()
    {
        // With an error_code, remove_all reports a failure instead of throwing out of the
        // teardown.
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
    void SetUp() override
    {
        // Kept in the member so that TearDown can go back even after a failed ASSERT has ended the
        // test early.
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
    }
    void TearDown() override { std::filesystem::current_path(previous); }

    // Runs batch inside the test process and returns its exit status; what it printed goes to out
    // and err, which the tests compare as whole texts.
    static int Batch(BatchOptions o, std::string* out, std::string* err)
    {
        return Capture([&] { return RunBatch(o); }, out, err);
    }
    // The tag begins the names of the three outputs: "whole" gives whole-cal.json,
    // whole-amounts.csv and whole.pdf. Runs with different tags can therefore be compared
    // afterwards without one having replaced the other's files.
    static BatchOptions Options(const std::string& tag, int jobs)
    {
        BatchOptions o;
        o.methodPath = "method.json";
        o.input = "seq.csv";
        o.outPath = tag + "-cal.json";
        o.csvPath = tag + "-amounts.csv";
        o.pdfPath = tag + ".pdf";
        o.jobs = jobs;
        return o;
    }
    // The CSV's lines by "file,compound,replicates".
    static std::map<std::string, std::vector<std::string>> Lines(const std::string& csv)
    {
        // The replicates column belongs in the key because a group's mean is listed under its
        // first run's name: "u1.dat,alpha,1" is the run, "u1.dat,alpha,2" the mean of u1 and u2.
        // Two lines with the same key would leave one entry, which a check of the map's size
        // brings to light.
        std::map<std::string, std::vector<std::string>> lines;
        std::istringstream in(csv);
        std::string line;
        std::getline(in, line);
        // getline has taken the line break off, while the header function returns its text with
        // one.
        EXPECT_EQ(line + "\n", QuantCsvHeader());
        while (std::getline(in, line)) {
            std::vector<std::string> f;
            // getline gives no field for what follows the last comma when that is empty, so a line
            // ending in an empty column would come out one short. The extra comma closes that last
            // column: "a," becomes "a,," and splits into "a" and "".
            std::istringstream split(line + ",");
            std::string field;
            while (std::getline(split, field, ','))
                f.push_back(field);
            // An EXPECT, since the ASSERT macros return without a value and do not compile in a
            // function that returns one.
            EXPECT_EQ(f.size(), 22u) << line;
            lines[f[0] + "," + f[1] + "," + f[12]] = f;
        }
        return lines;
    }
    // The digest comes from the system's sha256sum and not from the program's own code, so the
    // report is checked against an independent calculation. The result is empty if the command
    // gave fewer than 64 characters.
    static std::string Sha256(const std::string& file)
    {
        FILE* p = popen(("sha256sum '" + file + "'").c_str(), "r");
        // Room for the 64 hexadecimal digits that sha256sum prints first; the file name after them
        // is not read.
        char digest[65] = {};
        const bool read = p && std::fread(digest, 1, 64, p) == 64;
        if (p)
            pclose(p);
        return read ? std::string(digest, 64) : std::string();
    }

    // Static because SetUpTestSuite and TearDownTestSuite run without a fixture object.
    static std::string folder;
    std::filesystem::path previous;
};
std::string BatchRun::folder;

// std::stod throws on a field without a number, so it is called for columns that must hold one.
double Number(const std::string& field) { return std::stod(field); }

} // namespace

// One run with three jobs is the reference; its table and calibration are checked against the
// truths, then compared byte for byte with a run of one job and with calibrate followed by quant,
// and last the report is searched.
TEST_F(BatchRun, ASequenceCalibratedAndQuantifiedAtOnce)
{
    std::string out, err;
    ASSERT_EQ(Batch(Options("whole", 3), &out, &err), 0) << err;
    EXPECT_EQ(err, "");
    // The curves' table, and last how the checks went.
    EXPECT_EQ(out.rfind("alpha (channel 1): linear, weighting 1/x, response = ", 0), 0u) << out;
    // The output ends in a line break at size() - 1, so the search starts one character before it
    // and finds the break ahead of the last line; one further is where that line begins.
    EXPECT_EQ(out.substr(out.rfind('\n', out.size() - 2) + 1),
              "batch: 13 runs, 5 standards, 2 blanks; 2 checks, 1 failed: c2.dat (alpha)\n");

    // The standards get no lines here: 8 other runs of 2 compounds are 16, and 2 groups of 2
    // compounds are 4 more, which makes 20.
    const auto lines = Lines(ReadFile("whole-amounts.csv"));
    // Four unknowns, two checks and two blanks of two compounds, and two groups' means.
    EXPECT_EQ(lines.size(), 20u);
    // The truths of the group lines are the means of their pairs: (1.70 + 1.74) / 2 = 1.72 for
    // alpha in u1 and u2, (4.10 + 4.05) / 2 = 4.075 for beta in u3 and u4.
    const struct {
        const char* key;
        double truth; // < 0: no amount to compare
        const char* flag;
        const char* type;
    } expected[] = {
        {"u1.dat,alpha,1", 1.70, "ok", "unknown"},
        {"u2.dat,alpha,1", 1.74, "ok", "unknown"},
        {"u1.dat,alpha,2", 1.72, "ok", "unknown"},
        {"u3.dat,beta,1", 4.10, "ok", "unknown"},
        {"u4.dat,beta,1", 4.05, "ok", "unknown"},
        {"u3.dat,beta,2", 4.075, "ok", "unknown"},
        {"c1.dat,alpha,1", 2.6, "ok", "check"},
        {"c1.dat,beta,1", 2.45, "ok", "check"},
        {"c2.dat,alpha,1", 3.6, "check_failed", "check"},
        {"c2.dat,beta,1", 3.0, "ok", "check"},
        // The blanks carry alpha over, a little each and much alike: above the lod their own
        // scatter gives.
        {"b1.dat,alpha,1", 0.20, "blank_above_lod", "blank"},
        {"b2.dat,alpha,1", 0.22, "blank_above_lod", "blank"},
        {"b1.dat,beta,1", -1, "not_found", "blank"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.key);
        // Stops the test here with the key in the trace; at() below would throw on a missing one.
        ASSERT_EQ(lines.count(e.key), 1u);
        // Of the columns used here, 5 is the amount, 6 and 7 are the ends of its interval, 9 is
        // the flag and 10 the type.
        const auto& f = lines.at(e.key);
        EXPECT_EQ(f[9], e.flag);
        EXPECT_EQ(f[10], e.type);
        // The entry with -1 is a blank without a beta peak; its flag and type are checked, but no
        // amount is read from the line.
        if (e.truth > 0.0) {
            // The tolerance is 2 % of the truth, 0.034 at 1.70. It is far narrower than the 20 %
            // between c2's stated 3 and its true 3.6, so a check reported at its stated amount
            // would not pass.
            EXPECT_NEAR(Number(f[5]), e.truth, 0.02 * e.truth);
            EXPECT_LT(Number(f[6]), Number(f[5]));
            EXPECT_GT(Number(f[7]), Number(f[5]));
        }
    }
    // The group's line: the mean's amount, its SD, and an interval narrower than one run's.
    const auto& group = lines.at("u1.dat,alpha,2");
    // The standard deviation of two values is their difference over the square root of 2: both lie
    // half the difference d from the mean, the squares add up to d * d / 2, and the divisor n - 1
    // is 1. For the true 1.70 and 1.74 that is about 0.028.
    const double a1 = Number(lines.at("u1.dat,alpha,1")[5]),
                 a2 = Number(lines.at("u2.dat,alpha,1")[5]);
    EXPECT_NEAR(Number(group[13]), std::fabs(a1 - a2) / std::sqrt(2.0), 1e-5);
    EXPECT_LT(Number(group[7]) - Number(group[6]),
              Number(lines.at("u1.dat,alpha,1")[7]) - Number(lines.at("u1.dat,alpha,1")[6]));
    // Column 11 holds the amount the sequence states for the check, not the 3.6 that was found.
    EXPECT_EQ(lines.at("c2.dat,alpha,1")[11], "3");
    // Where the limits came from: alpha's blanks scatter, beta's have no peak and say nothing.
    EXPECT_EQ(lines.at("u1.dat,alpha,1")[21], "ich_blanks");
    EXPECT_EQ(lines.at("u1.dat,beta,1")[21], "ich_fit");
    // Columns 14 to 17 joined into one text, so that one comparison covers the four; the model and
    // the weighting in it are those of method.json.
    EXPECT_EQ(lines.at("u1.dat,alpha,1")[14] + lines.at("u1.dat,alpha,1")[15] +
                  lines.at("u1.dat,alpha,1")[16] + lines.at("u1.dat,alpha,1")[17],
              "linear1/x0.953");
    // The compounds stand in the method's order, so index 0 is alpha and index 1 is beta.
    const nlohmann::json cal = nlohmann::json::parse(ReadFile("whole-cal.json"));
    EXPECT_EQ(cal["compounds"][0]["limits_from"], "blanks");
    EXPECT_EQ(cal["compounds"][0]["blanks"].size(), 2u);
    EXPECT_EQ(cal["compounds"][1]["limits_from"], "fit");

    // One process, and calibrate with quant by hand, give the same bytes.
    ASSERT_EQ(Batch(Options("one", 1), &out, &err), 0) << err;
    EXPECT_EQ(ReadFile("one-amounts.csv"), ReadFile("whole-amounts.csv"));
    EXPECT_EQ(ReadFile("one-cal.json"), ReadFile("whole-cal.json"));
    CalibrateOptions c;
    c.methodPath = "method.json";
    // The stated amounts from the sequence, not the true ones: batch knows s1 as 1 and not as
    // 1.01, and the two calibrations can agree only if both start from the same figures.
    c.standards = {"s1.dat=1", "s2.dat=2", "s3.dat=3", "s4.dat=4", "s5.dat=5"};
    c.blanks = {"b1.dat", "b2.dat"};
    c.outPath = "hand-cal.json";
    ASSERT_EQ(Capture([&] { return RunCalibrate(c); }, &out, &err), 0) << err;
    EXPECT_EQ(ReadFile("hand-cal.json"), ReadFile("whole-cal.json"));
    QuantOptions q;
    q.methodPath = "method.json";
    // quant reads the calibration made by hand, so this chain uses nothing that batch wrote.
    q.calibrationPath = "hand-cal.json";
    q.sequencePath = "seq.csv";
    q.csvPath = "hand-amounts.csv";
    ASSERT_EQ(Capture([&] { return RunQuant(q); }, &out, &err), 0) << err;
    EXPECT_EQ(ReadFile("hand-amounts.csv"), ReadFile("whole-amounts.csv"));

    // The report names the compounds, every run by its SHA-256, the method and the calibration.
    ASSERT_EQ(std::system("pdftotext -layout whole.pdf whole.txt"), 0);
    const std::string text = ReadFile("whole.txt");
    // The report counts channels from 1, although the method file calls the same channel 0.
    for (const char* words : {"Batch Report", "alpha (channel 1)", "beta (channel 1)",
                              "Mandel's test", "check_failed", "blank_above_lod", "Page 1 of"}) {
        SCOPED_TRACE(words);
        EXPECT_NE(text.find(words), std::string::npos);
    }
    // Standards, blanks and checks are looked for as well as the unknowns, since the amounts rest
    // on them too.
    for (const Truth& t : truths) {
        const std::string file = std::string(t.file) + ".dat";
        SCOPED_TRACE(file);
        EXPECT_NE(text.find(Sha256(file)), std::string::npos);
    }
    EXPECT_NE(text.find(Sha256("method.json")), std::string::npos);
    EXPECT_NE(text.find(Sha256("whole-cal.json")), std::string::npos);
}

// Integrates the 13 runs one by one into result files, as separate jobs would, and lets a last
// call put them together. The second half then spoils that set in one way at a time.
TEST_F(BatchRun, AJobArrayGivesTheSameOutputs)
{
    std::string out, err;
    ASSERT_EQ(Batch(Options("array-whole", 2), &out, &err), 0) << err;
    BatchOptions fromResults = Options("array", 0);
    // Without a path no report is asked for; the comparison covers the table and the calibration.
    fromResults.pdfPath.clear();
    for (const Truth& t : truths) {
        BatchOptions one;
        one.methodPath = "method.json";
        one.input = std::string(t.file) + ".dat";
        one.outPath = std::string(t.file) + ".result";
        // In this mode the input is one recording instead of a sequence, and the output is its
        // result file.
        one.integrateOnly = true;
        ASSERT_EQ(Batch(one, &out, &err), 0) << err;
        EXPECT_EQ(out + err, "");
        fromResults.fromResults.push_back(one.outPath);
    }
    // Jobs may finish in any order, so the results are handed over backwards and the outputs must
    // still be the same. The cases below build on this order: c2.result comes first and b1.result
    // last.
    std::reverse(fromResults.fromResults.begin(), fromResults.fromResults.end());
    ASSERT_EQ(Batch(fromResults, &out, &err), 0) << err;
    EXPECT_EQ(ReadFile("array-amounts.csv"), ReadFile("array-whole-amounts.csv"));
    EXPECT_EQ(ReadFile("array-cal.json"), ReadFile("array-whole-cal.json"));

    // Results that do not fit the sequence or the method are refused, and nothing is written.
    std::ofstream("other-method.json")
        << std::string(ReadFile("method.json"))
               .replace(ReadFile("method.json").find("\"1/x\""), 5, "\"none\"");
    std::vector<std::string> all = fromResults.fromResults;
    std::vector<std::string> lacking(all.begin() + 1, all.end()); // c2's is first
    std::vector<std::string> twice = all;
    twice.push_back("u1.result");
    std::vector<std::string> stranger = all;
    stranger.push_back("seq.csv");
    // A result is a small file: a device that never ends, a FIFO nothing writes into and a file
    // larger than any result are refused at once, not read until memory runs out or waited on.
    const auto before = [&all](const std::string& first) {
        // The odd file is put in front of the complete set, so a missing result cannot be the
        // reason for the refusal.
        std::vector<std::string> results{first};
        results.insert(results.end(), all.begin(), all.end());
        return results;
    };
    // Opening a FIFO for reading normally blocks until a writer comes, so a plain open would hang
    // the test here instead of failing it.
    ASSERT_EQ(mkfifo("waiting.result", 0600), 0);
    std::ofstream("huge.result").close();
    // One byte above 16 MiB, 16777217 in all, so the case sits right at the limit.
    std::filesystem::resize_file("huge.result", (16 << 20) + 1);
    const struct {
        const char* what;
        std::vector<std::string> results;
        // other-method.json differs from method.json in its weighting alone, which the message has
        // to name.
        std::string method, error;
    } cases[] = {
        {"a run without its result", lacking, "method.json",
         "quorvex-cli: seq.csv: row 14: no result of c2.dat among --from-results\n"},
        {"a result twice", twice, "method.json",
         "quorvex-cli: u1.result: a second result of u1.dat (the first is u1.result)\n"},
        {"not a result", stranger, "method.json",
         "quorvex-cli: seq.csv: not a run result of this program\n"},
        {"another method's", all, "other-method.json",
         "quorvex-cli: c2.result: was integrated with another method: its weighting differs\n"},
        {"a device", before("/dev/zero"), "method.json",
         "quorvex-cli: /dev/zero: a device, not a regular file\n"},
        {"a FIFO without a writer", before("waiting.result"), "method.json",
         "quorvex-cli: waiting.result: not a run result of this program\n"},
        {"larger than any result", before("huge.result"), "method.json",
         "quorvex-cli: huge.result: larger than 16 MiB, more than a run result holds\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases can share one tag because none of them may leave a file behind: an output from
        // an earlier case would show up in the next one's checks.
        BatchOptions o = Options("refused", 0);
        o.methodPath = c.method;
        o.fromResults = c.results;
        EXPECT_EQ(Batch(o, &out, &err), 1);
        EXPECT_EQ(err, c.error);
        EXPECT_EQ(out, "");
        EXPECT_FALSE(Exists("refused-cal.json"));
        EXPECT_FALSE(Exists("refused-amounts.csv"));
        EXPECT_FALSE(Exists("refused.pdf"));
    }
}

TEST_F(BatchRun, RefusalsTakeOneLineAndWriteNothing)
{
    const std::string sequence = ReadFile("seq.csv");
    // Makes a copy of the sequence with one change and returns its name, so that a case can call
    // it in place. Only the first match is replaced, and text that does not occur makes replace
    // throw instead of giving an unchanged sequence.
    const auto variant = [&](const std::string& name, const std::string& from,
                             const std::string& to) {
        std::string s = sequence;
        s.replace(s.find(from), from.size(), to);
        std::ofstream(name) << s;
        return name;
    };
    // A run under another name, through a link and as a copy of its bytes.
    std::filesystem::remove("u1link.dat");
    // symlink fails if the name is taken, hence the removal before it.
    ASSERT_EQ(symlink("u1.dat", "u1link.dat"), 0);
    // A file of its own with the same contents and its run record, so that neither the path nor
    // the file's identity gives it away and the bytes have to be compared.
    std::ofstream("u1copy.dat") << ReadFile("u1.dat");
    std::ofstream("u1copy.dat.json") << ReadFile("u1.dat.json");
    std::ofstream("alpha-only.method.json")
        << R"({ "amount_unit": "mg/L", "response": "area", "model": "linear", "weighting": "1/x",
          "through_origin": false, "baseline_mode": "drift", "threshold": 1, "compounds": [
          {"name": "alpha", "channel": 0, "retention_s": 30.0, "window_s": 2.5},
          {"name": "gamma", "channel": 0, "retention_s": 75.0, "window_s": 2.5} ] })";
    // The extra rows are put in after u3, behind u1, so u1 remains row 10 in the messages. Gamma's
    // retention time of 75 s has no recorded peak, and s1, the first standard of the sequence, is
    // the run to be named.
    const struct {
        const char* what;
        std::string method, sequence, csv, error;
    } cases[] = {
        {"a bad row", "method.json", variant("bad-type.csv", "u3.dat,unknown", "u3.dat,sample"), "",
         "quorvex-cli: bad-type.csv: row 12: type: \"sample\"; must be blank, standard, "
         "check or unknown\n"},
        {"a run that is not there", "method.json",
         variant("gone.csv", "c1.dat,check", "c9.dat,check"), "",
         "quorvex-cli: c9.dat: No such file or directory\n"},
        {"a run by a second name", "method.json",
         variant("again.csv", "u3.dat,unknown,,,\n", "u3.dat,unknown,,,\n./u1.dat,unknown,,,\n"),
         "", "quorvex-cli: ./u1.dat: the same file as the unknown u1.dat (row 10)\n"},
        {"a run through a link", "method.json",
         variant("link.csv", "u3.dat,unknown,,,\n", "u3.dat,unknown,,,\nu1link.dat,unknown,,,\n"),
         "", "quorvex-cli: u1link.dat: the same file as the unknown u1.dat (row 10)\n"},
        {"a copy of a run", "method.json",
         variant("copy.csv", "u3.dat,unknown,,,\n", "u3.dat,unknown,,,\nu1copy.dat,unknown,,,\n"),
         "",
         "quorvex-cli: u1copy.dat: the same bytes as the unknown u1.dat (row 10) (a copy of "
         "one recording is not another unknown)\n"},
        {"a standard without a compound", "alpha-only.method.json", "seq.csv", "",
         "quorvex-cli: s1.dat: no peak of gamma on channel 1 with its apex within 75 +- 2.5 s\n"},
        {"the table over the sequence", "method.json", "seq.csv", "seq.csv",
         "quorvex-cli: seq.csv: the same file as the input seq.csv; nothing was written\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The message must be the same with one job and with four, whichever run happens to be
        // finished first.
        for (int jobs : {1, 4}) {
            SCOPED_TRACE(jobs);
            BatchOptions o = Options("refused", jobs);
            o.methodPath = c.method;
            o.input = c.sequence;
            // An empty path keeps the name from Options; the last case aims the table at the
            // sequence itself.
            if (!c.csv.empty())
                o.csvPath = c.csv;
            std::string out, err;
            EXPECT_EQ(Batch(o, &out, &err), 1);
            EXPECT_EQ(err, c.error);
            EXPECT_EQ(out, "");
            EXPECT_FALSE(Exists("refused-cal.json"));
            EXPECT_FALSE(Exists("refused-amounts.csv"));
            EXPECT_FALSE(Exists("refused.pdf"));
            // For the last case this shows that the input survived being named as an output; the
            // other tests of the suite read the same file.
            EXPECT_EQ(ReadFile("seq.csv"), sequence);
        }
    }
}
