// QuantMethodTest.cpp: the method file: a whole one read back, and each kind of fault refused
// with the field (and compound) it lies in.
#include "QuantMethod.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// The method a lab would write; cases below change one piece of it.
const std::string good = R"({ "amount_unit": "mg/L", "response": "area", "model": "linear",
  "weighting": "1/x", "through_origin": false, "baseline_mode": "drift", "threshold": 3,
  "compounds": [ {"name": "alpha", "channel": 0, "retention_s": 30.0, "window_s": 2.5},
                 {"name": "beta",  "channel": 1, "retention_s": 60.0, "window_s": 2.5} ] })";

// Runs ParseQuantMethod on one good method text and on variants of it, and checks the fields it
// fills in or the exact message it refuses with. Replace makes the variants: it changes the first
// match only, and fails the test when there is none, so a case cannot pass on a text that was
// never altered. The last test puts ReadQuantFileText before the parser and gives it real files, a
// device, a directory and a pipe.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

} // namespace

// Three texts cover the choices: the good one with the optional fields left out, one with the
// other value of most choices, and one for the DIN limits.
TEST(QuantMethod, ReadsEveryField)
{
    QuantMethod m;
    std::string error;
    ASSERT_TRUE(ParseQuantMethod(good, &m, &error)) << error;
    EXPECT_EQ(m.amountUnit, "mg/L");
    EXPECT_EQ(m.response, ResponseKind::Area);
    EXPECT_EQ(m.curve.model, CurveModel::Linear);
    EXPECT_EQ(m.curve.weighting, Weighting::InverseAmount);
    EXPECT_FALSE(m.curve.throughOrigin);
    EXPECT_EQ(m.baselineMode, BaselineMode::Drift);
    EXPECT_EQ(m.threshold, 3);
    // A drift period left out is kept as 0. No file can state that value itself, since the parser
    // refuses a 0 given in the text.
    EXPECT_EQ(m.driftPeriodS, 0.0);
    EXPECT_FALSE(m.HasInternalStandard());
    // Fatal, because the lines below index the second compound.
    ASSERT_EQ(m.compounds.size(), 2u);
    EXPECT_EQ(m.compounds[1].name, "beta");
    EXPECT_EQ(m.compounds[1].channel, 1);
    EXPECT_EQ(m.compounds[1].retentionS, 60.0);
    EXPECT_EQ(m.compounds[1].windowS, 2.5);

    // The innermost Replace runs first. The pieces do not overlap, so their order is free; the
    // optional fields are slipped in behind the threshold.
    const std::string other = Replace(
        Replace(Replace(Replace(good, "\"area\"", "\"height\""), "\"linear\"", "\"quadratic\""),
                "\"threshold\": 3,",
                "\"threshold\": 3, \"internal_standard\": \"beta\", \"drift_period_s\": 12.5,"),
        "\"1/x\"", "\"1/x2\"");
    // Parses into the same m as before, so each changed field must really be overwritten.
    ASSERT_TRUE(ParseQuantMethod(other, &m, &error)) << error;
    EXPECT_EQ(m.response, ResponseKind::Height);
    EXPECT_EQ(m.curve.model, CurveModel::Quadratic);
    EXPECT_EQ(m.curve.weighting, Weighting::InverseAmountSquared);
    EXPECT_EQ(m.internalStandard, "beta");
    EXPECT_EQ(m.driftPeriodS, 12.5);
    // Neither the limits rule nor the check tolerance is in this text, so these two are the
    // defaults.
    EXPECT_EQ(m.curve.limits, LimitsRule::Ich);
    EXPECT_EQ(m.checkTolerancePct, 15.0);

    // DIN 32645's limits, and a check standard's own tolerance.
    ASSERT_TRUE(ParseQuantMethod(Replace(good, "\"1/x\",",
                                         "\"none\", \"limits\": \"din32645\", "
                                         "\"check_tolerance_pct\": 10,"),
                                 &m, &error))
        << error;
    // The text above also had to change the weighting from 1/x to none, because the DIN limits are
    // taken only for an unweighted line with an intercept. The next test adds them to the 1/x
    // method and expects a refusal.
    EXPECT_EQ(m.curve.limits, LimitsRule::Din32645);
    EXPECT_EQ(m.checkTolerancePct, 10.0);
}

// Each case makes a single edit, so the message can be pinned to one fault, and the order of the
// parser's checks shows where an edit causes two.
TEST(QuantMethod, RefusesEachFaultNamingItsField)
{
    // As the first match is replaced, a bare window_s edit hits alpha, and reaching beta takes its
    // retention time in the pattern too. A misspelt threshold is reported as an unknown field, not
    // as a lacking one, so unknown names are looked for first. A compound is told by number while
    // its name cannot be relied on, otherwise by name. The window is a half width: alpha covers
    // 27.5 to 32.5 s, and beta moved to 34 s on channel 0 covers 31.5 to 36.5 s, so they overlap
    // by 1 s.
    const struct {
        std::string from, to, error;
    } cases[] = {
        {"{", "[", "not JSON"},
        {"\"mg/L\"", "\"mg/L", "not JSON"},
        {"\"amount_unit\": \"mg/L\",", "", "amount_unit: missing"},
        {"\"mg/L\"", "\"\"", "amount_unit: must be a text that is not empty"},
        {"\"area\"", "\"areas\"", "response: must be \"area\" or \"height\""},
        {"\"linear\"", "\"cubic\"", "model: must be \"linear\" or \"quadratic\""},
        {"\"1/x\"", "\"1/y\"", "weighting: must be \"none\", \"1/x\" or \"1/x2\""},
        {"false", "\"no\"", "through_origin: must be true or false"},
        {"\"drift\"", "\"flat\"", "baseline_mode: must be \"constant\" or \"drift\""},
        {"\"threshold\": 3", "\"threshold\": 2.5",
         "threshold: must be a whole number from 0 to 1000000000"},
        {"\"threshold\": 3", "\"threshold\": -1",
         "threshold: must be a whole number from 0 to 1000000000"},
        {"\"threshold\": 3", "\"treshold\": 3", "treshold: not a field of a method"},
        {"\"threshold\": 3,", "\"threshold\": 3, \"drift_period_s\": 0,",
         "drift_period_s: must be a number above 0 and at most 1e9"},
        {"\"threshold\": 3,", "\"threshold\": 3, \"internal_standard\": \"gamma\",",
         "internal_standard: names no compound of the method (gamma)"},
        {"\"compounds\": [", "\"compounds\": [], \"x\": [", "x: not a field of a method"},
        {"\"threshold\": 3,", "\"threshold\": 3, \"limits\": \"din\",",
         "limits: must be \"ich\" or \"din32645\""},
        {"\"threshold\": 3,", "\"threshold\": 3, \"limits\": \"din32645\",",
         "limits: \"din32645\" needs \"model\": \"linear\", \"weighting\": \"none\" and "
         "\"through_origin\": false"},
        {"\"threshold\": 3,", "\"threshold\": 3, \"check_tolerance_pct\": 0,",
         "check_tolerance_pct: must be a number above 0 and at most 1e9"},
        {"\"threshold\": 3,", "\"threshold\": 3, \"check_tolerance_pct\": 100,",
         "check_tolerance_pct: must be below 100"},
        {good,
         R"({"amount_unit": "mg/L", "response": "area", "model": "linear", "weighting": "none",
             "through_origin": false, "baseline_mode": "drift", "threshold": 3,
             "compounds": {}})",
         "compounds: must be a list of at least one compound"},
        {"{\"name\": \"alpha\", ", "{", "compound 1: name: missing"},
        {"{\"name\": \"alpha\", \"channel\": 0, \"retention_s\": 30.0, \"window_s\": 2.5}", "3",
         "compound 1: must be an object"},
        {"\"channel\": 1", "\"channel\": 2",
         "compound beta: channel: must be a whole number "
         "from 0 to 1"},
        {"\"channel\": 1,", "", "compound beta: channel: missing"},
        {"\"retention_s\": 60.0", "\"retention_s\": \"60\"",
         "compound beta: retention_s: must be a number of 0 or more and at most 1e9"},
        {"\"retention_s\": 60.0", "\"retention_s\": -1",
         "compound beta: retention_s: must be a number of 0 or more and at most 1e9"},
        {"\"retention_s\": 60.0, \"window_s\": 2.5", "\"retention_s\": 60.0, \"window_s\": 0",
         "compound beta: window_s: must be a number above 0 and at most 1e9"},
        {"\"retention_s\": 60.0, \"window_s\": 2.5", "\"retention_s\": 60.0, \"window_s\": 1e10",
         "compound beta: window_s: must be a number above 0 and at most 1e9"},
        {"\"window_s\": 2.5}", "\"window_s\": 2.5, \"colour\": \"red\"}",
         "compound alpha: colour: not a field of a method"},
        {"\"beta\",  \"channel\": 1", "\"alpha\", \"channel\": 1",
         "compound alpha: name: names a second compound"},
        {"\"channel\": 1, \"retention_s\": 60.0", "\"channel\": 0, \"retention_s\": 34.0",
         "compound beta: window_s: overlaps the window of alpha on the same channel"},
        // A key given twice is refused wherever it is, even with the same value twice: the
        // reader would otherwise take the last without a word.
        {"\"threshold\": 3,", "\"threshold\": 3, \"weighting\": \"1/x2\",",
         "weighting: given twice"},
        {"\"threshold\": 3,", "\"threshold\": 3, \"threshold\": 3,", "threshold: given twice"},
        {"\"window_s\": 2.5}", "\"window_s\": 2.5, \"window_s\": 9}",
         "compound 1: window_s: given twice"},
        {"\"beta\",  \"channel\": 1", "\"beta\", \"name\": \"gamma\", \"channel\": 1",
         "compound 2: name: given twice"},
        {"\"compounds\": [", "\"compounds\": [], \"compounds\": [", "compounds: given twice"},
    };
    for (const auto& c : cases) {
        // Traces the replacement text, which is empty for the two cases that remove a field; there
        // the expected message tells them apart.
        SCOPED_TRACE(c.to);
        // Fresh for each case, so nothing an earlier case left in the method or the error can
        // affect this one.
        QuantMethod m;
        std::string error;
        EXPECT_FALSE(ParseQuantMethod(Replace(good, c.from, c.to), &m, &error));
        EXPECT_EQ(error, c.error);
    }
}

// A method file is read whole before it is parsed: one larger than any method, or a device
// that never ends (before, /dev/zero grew memory without bound), is refused by its size or
// kind; a pipe the user named is read.
TEST(QuantMethod, ReadsItsFileWithinItsBounds)
{
    // Reads, then parses only if the reading succeeded, so the error comes from the step that
    // failed. The words "a method file" come back in the message about size.
    const auto readMethod = [](const std::string& file, QuantMethod* m, std::string* error) {
        std::string text;
        return ReadQuantFileText(file, "a method file", &text, error) &&
               ParseQuantMethod(text, m, error);
    };
    // The process id keeps test runs going on at the same time out of each other's directory.
    const std::string dir = testing::TempDir() + "quorvex_method_" + std::to_string(getpid());
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    const std::string path = dir + "/method.json", big = dir + "/big.json";
    // The unnamed stream is closed at the end of the statement, so the file is complete on disk
    // before anything reads it.
    std::ofstream(path) << good;
    // Too large by just the length of the good text. White space after a JSON value is allowed, so
    // the parser would take this file and only the size check can refuse it.
    std::ofstream(big) << good << std::string(MaxQuantFileBytes, ' ');
    // The last two messages are the system's own texts for its error codes, the others come from
    // the reader.
    const struct {
        std::string path, error;
    } cases[] = {
        {path, ""},
        {big, "larger than 16 MiB, more than a method file holds"},
        {"/dev/zero", "a device, not a regular file"},
        {dir, "Is a directory"},
        {dir + "/none.json", "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        QuantMethod m;
        std::string error;
        EXPECT_EQ(readMethod(c.path, &m, &error), c.error.empty());
        EXPECT_EQ(error, c.error);
    }
    // ends[0] is the read end, ends[1] the write end.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // Written in full before anyone reads, in the same thread: a text larger than the pipe's
    // buffer would block here for good.
    ASSERT_EQ(write(ends[1], good.data(), good.size()), static_cast<ssize_t>(good.size()));
    // With a write end still open the reader would never see the end of the file and would wait
    // forever.
    close(ends[1]); // the method is smaller than what a pipe holds
    QuantMethod m;
    std::string error;
    // The path names the open read end, so the reader opens a pipe by name as it would any file.
    // The descriptor has to stay open until this call returns.
    EXPECT_TRUE(readMethod("/dev/fd/" + std::to_string(ends[0]), &m, &error)) << error;
    EXPECT_EQ(m.compounds.size(), 2u);
    close(ends[0]);
    // The files go first, since rmdir removes only an empty directory. A fatal failure further up
    // returns before this and leaves the directory behind.
    std::remove(path.c_str());
    std::remove(big.c_str());
    rmdir(dir.c_str());
}
