// BatchWorkTest.cpp: a sequence composed from runs integrated elsewhere (their results made
// here): the report's pages told as they are laid out and drawn, the report called off between
// two of them, and a recording given twice caught against its first run however long the list.
#include "BatchWork.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{

const char* const methodText = R"({ "amount_unit": "mg/L", "response": "area",
  "model": "linear", "weighting": "none", "through_origin": false,
  "baseline_mode": "drift", "threshold": 1, "compounds": [
  {"name": "alpha", "channel": 0, "retention_s": 30.0, "window_s": 2.5} ] })";

// Five standards and `unknowns` unknowns, each run's response 150 per mg/L with a little
// scatter, each run's digest its own unless `digests` says otherwise.
BatchInput Input(int unknowns, const std::vector<std::string>& digests = {})
{
    BatchInput in;
    std::string error;
    EXPECT_TRUE(ParseQuantMethod(methodText, &in.method, &error)) << error;
    std::string sequence = "file,type,amount,level,replicate_of\n";
    std::vector<double> amounts;
    for (int s = 1; s <= 5; ++s) {
        sequence += "s" + std::to_string(s) + ".dat,standard," + std::to_string(s) + ",,\n";
        amounts.push_back(s);
    }
    for (int u = 0; u < unknowns; ++u) {
        sequence += "u" + std::to_string(u) + ".dat,unknown,,,\n";
        amounts.push_back(1.0 + 0.01 * u);
    }
    EXPECT_TRUE(ParseSequence(sequence, in.method, &in.sequence, &error)) << error;
    for (size_t i = 0; i < amounts.size(); ++i) {
        RunResult r;
        r.file = in.sequence.runs[i].file;
        r.size = 1000;
        r.sha256 =
            i < digests.size() ? digests[i] : std::string(60, '0') + std::to_string(1000 + i);
        CompoundPeak p;
        p.found = p.hasResponse = true;
        p.retentionS = 30.0;
        p.area = p.response = 150.0 * amounts[i] + (i % 3 == 0 ? 0.4 : -0.2);
        p.height = p.area / 3.76;
        r.peaks.push_back(p);
        in.results.push_back(r);
        in.paths.push_back(r.file);
    }
    in.methodFile = "method.json";
    in.programVersion = "quorvex test";
    in.pdf = true;
    return in;
}

} // namespace

TEST(BatchWork, TheReportTellsEachPageAndStopsWhenCalledOff)
{
    BatchInput in = Input(200);
    std::vector<std::pair<int, int>> told;
    in.pageDone = [&](int page, int pages) {
        told.emplace_back(page, pages);
        return true;
    };
    BatchOutputs whole;
    Problem problem;
    ASSERT_TRUE(ComposeBatch(in, &whole, &problem)) << problem.text;
    // Counted first (of 0: not known yet), then drawn, page by page each time.
    ASSERT_EQ(told.size() % 2, 0u);
    const int pages = static_cast<int>(told.size() / 2);
    ASSERT_GT(pages, 3); // the amounts and the runs continue over pages
    for (int k = 0; k < pages; ++k) {
        EXPECT_EQ(told[k], std::make_pair(k + 1, 0));
        EXPECT_EQ(told[pages + k], std::make_pair(k + 1, pages));
    }
    EXPECT_NE(whole.pdf.find("/Count " + std::to_string(pages)), std::string::npos);

    // Called off at the second page drawn: no report, and the outputs are left as they were.
    in.pageDone = [](int page, int pages) { return !(pages > 0 && page == 2); };
    BatchOutputs kept = whole;
    EXPECT_FALSE(ComposeBatch(in, &kept, &problem));
    EXPECT_EQ(problem.subject, "batch report");
    EXPECT_EQ(problem.text, "the report was called off");
    EXPECT_EQ(kept.pdf, whole.pdf);
    EXPECT_EQ(kept.amountsCsv, whole.amountsCsv);
}

// The run refused is the first whose bytes an earlier run has, named against the earliest run
// with them.
TEST(BatchWork, ARecordingGivenTwiceIsNamedAgainstItsFirstRun)
{
    const std::string a(64, 'a'), b(64, 'b'), c(64, 'c'), d(64, 'd'), e(64, 'e'), f(64, 'f');
    const struct {
        const char* what;
        std::vector<std::string> digests; // the standards' and the unknowns'
        std::string subject, text;
    } cases[] = {
        {"an unknown repeating a standard",
         {a, b, c, d, e, f, c},
         "u1.dat",
         "the same bytes as the standard s3.dat (row 4) (a copy of one recording is not another "
         "unknown)"},
        {"the first of two pairs",
         {a, b, c, d, e, f, f, e},
         "u1.dat",
         "the same bytes as the unknown u0.dat (row 7) (a copy of one recording is not another "
         "unknown)"},
        {"three of one",
         {a, b, c, d, e, f, f, f},
         "u1.dat",
         "the same bytes as the unknown u0.dat (row 7) (a copy of one recording is not another "
         "unknown)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const BatchInput in = Input(static_cast<int>(c.digests.size()) - 5, c.digests);
        BatchOutputs out;
        Problem problem;
        EXPECT_FALSE(ComposeBatch(in, &out, &problem));
        EXPECT_EQ(problem.subject, c.subject);
        EXPECT_EQ(problem.text, c.text);
    }
}
