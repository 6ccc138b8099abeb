// QuantTablesTest.cpp: the amounts of a sequence's runs from a calibration made here: the
// numbers' digits, the verdicts on checks and blanks, and the line of a replicate group with
// its interval from the mean response.
#include "QuantTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>
#include <string>

namespace
{

class QuantTables : public testing::Test
{
protected:
    QuantMethod method;
    std::vector<CompoundCalibration> curves;

    // alpha on a line y = 2 + 4e5 x over 1e-5 .. 5e-5 (residuals 0.01 x (1, -2, 0, 2, -1)),
    // and two blanks.
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(ParseQuantMethod(R"({"amount_unit": "mg/L", "response": "area",
            "model": "linear", "weighting": "none", "through_origin": false,
            "baseline_mode": "drift", "threshold": 1, "compounds": [
            {"name": "alpha", "channel": 0, "retention_s": 30, "window_s": 2}]})",
                                     &method, &error))
            << error;
        std::vector<double> x, y;
        const double residual[5] = {1, -2, 0, 2, -1};
        for (int i = 1; i <= 5; ++i) {
            x.push_back(i * 1e-5);
            y.push_back(2.0 + 4e5 * x.back() + 0.01 * residual[i - 1]);
        }
        CompoundCalibration cc;
        cc.name = "alpha";
        ASSERT_TRUE(FitCalibration(x, y, method.curve, &cc.curve, &error, {2.0, 2.02})) << error;
        curves.push_back(cc);
    }

    const CalibrationCurve& Curve() const { return curves[0].curve; }
    // A run's peak of alpha with the response of amount x on the curve (none: not found).
    CompoundPeak Peak(double x) const
    {
        CompoundPeak p;
        p.found = p.hasResponse = !std::isnan(x);
        p.retentionS = 30.0;
        p.area = p.response = p.found ? Curve().ResponseAt(x) : 0.0;
        return p;
    }
    static SequenceRun Run(const std::string& file, RunType type, double nominal = NAN,
                           const std::string& replicateOf = "")
    {
        SequenceRun r;
        r.file = file;
        r.type = type;
        r.amounts = {nominal};
        r.replicateOf = replicateOf;
        return r;
    }
    // The CSV's fields of each line.
    static std::vector<std::vector<std::string>> Split(const std::string& csv)
    {
        std::vector<std::vector<std::string>> lines;
        std::istringstream in(csv);
        std::string line;
        while (std::getline(in, line)) {
            std::vector<std::string> f;
            size_t start = 0;
            for (size_t comma; (comma = line.find(',', start)) != std::string::npos;
                 start = comma + 1)
                f.push_back(line.substr(start, comma - start));
            f.push_back(line.substr(start));
            lines.push_back(f);
        }
        return lines;
    }
};

} // namespace

TEST_F(QuantTables, AmountsWithSixSignificantDigits)
{
    Sequence s;
    s.runs = {Run("u.dat", RunType::Unknown)};
    const std::string csv = AmountsCsv(method, AmountLines(method, curves, s, {{Peak(1.05e-5)}}));
    const auto lines = Split(csv);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), 22u);
    ASSERT_EQ(lines[1].size(), 22u);
    // Six decimals would read 0.000011 [0.000005, 0.000016] for a true 1.05e-5.
    EXPECT_EQ(lines[1][5], "1.05e-05");
    const std::regex significant("-?[1-9]\\.?[0-9]{0,5}e-0[5-7]");
    for (int column : {6, 7, 19, 20}) { // amount_low, amount_high, lod, loq
        SCOPED_TRACE(column);
        EXPECT_TRUE(std::regex_match(lines[1][column], significant)) << lines[1][column];
    }
    const AmountEstimate e = EstimateAmount(Curve(), Curve().ResponseAt(1.05e-5));
    EXPECT_NEAR(std::stod(lines[1][6]), e.low, 5e-6 * std::fabs(e.low));
    EXPECT_NEAR(std::stod(lines[1][19]), Curve().lod, 5e-6 * Curve().lod);
    EXPECT_EQ(lines[1][4], "6.200000"); // the response keeps its six decimals
    EXPECT_EQ(
        std::vector<std::string>(lines[1].begin() + 8, lines[1].end()),
        std::vector<std::string>({"mg/L", "ok", "unknown", "", "1", "", "linear", "none", "0.95",
                                  "3", "", lines[1][19], lines[1][20], "ich_blanks"}));
}

TEST_F(QuantTables, ChecksAndBlanksAreJudged)
{
    // Checks of 3e-5 within 15 %: +10 % passes, +20 % and a check without its peak fail. A
    // blank above the lod (3.3 x 0.01414 / 4e5 = 1.17e-7) is told; one below it is not.
    Sequence s;
    s.runs = {Run("s1.dat", RunType::Standard, 1e-5), Run("c1.dat", RunType::Check, 3e-5),
              Run("c2.dat", RunType::Check, 3e-5),    Run("c3.dat", RunType::Check, 3e-5),
              Run("b1.dat", RunType::Blank),          Run("b2.dat", RunType::Blank),
              Run("b3.dat", RunType::Blank)};
    const std::vector<std::vector<CompoundPeak>> peaks = {
        {Peak(1e-5)}, {Peak(3.3e-5)}, {Peak(3.6e-5)}, {Peak(NAN)},
        {Peak(1e-6)}, {Peak(5e-8)},   {Peak(NAN)}};
    const std::vector<AmountLine> lines = AmountLines(method, curves, s, peaks);
    ASSERT_EQ(lines.size(), 6u); // the standard has none
    const struct {
        const char* file;
        const char* flag;
        bool failed;
    } expected[] = {{"c1.dat", "ok", false},        {"c2.dat", "check_failed", true},
                    {"c3.dat", "not_found", true},  {"b1.dat", "blank_above_lod", false},
                    {"b2.dat", "below_lod", false}, {"b3.dat", "not_found", false}};
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(expected[i].file);
        EXPECT_EQ(lines[i].file, expected[i].file);
        EXPECT_EQ(lines[i].flag, expected[i].flag);
        EXPECT_EQ(lines[i].checkFailed, expected[i].failed);
    }
    EXPECT_EQ(Split(AmountsCsv(method, lines))[1][11], "3e-05"); // the check's nominal
    EXPECT_EQ(FailedChecks(lines), 2);
    EXPECT_EQ(CheckSummary(method, lines), "3 checks, 2 failed: c2.dat (alpha); c3.dat (alpha)");
    EXPECT_EQ(CheckSummary(method, {}), "no checks");
}

TEST_F(QuantTables, AReplicateGroupIsOneResult)
{
    // u1 and u2 are one sample injected twice (at 2.4e-5 and 2.6e-5), c1 and c2 a check twice;
    // the group's line follows its last run, with the amount of the mean response and the
    // interval of two measurements of it (ISO 8466-1's 1/k).
    Sequence s;
    s.runs = {Run("u1.dat", RunType::Unknown), Run("c1.dat", RunType::Check, 2.5e-5),
              Run("u2.dat", RunType::Unknown, NAN, "u1.dat"),
              Run("c2.dat", RunType::Check, 2.5e-5, "c1.dat")};
    const std::vector<std::vector<CompoundPeak>> peaks = {
        {Peak(2.4e-5)}, {Peak(2.0e-5)}, {Peak(2.6e-5)}, {Peak(3.3e-5)}};
    const std::vector<AmountLine> lines = AmountLines(method, curves, s, peaks);
    ASSERT_EQ(lines.size(), 6u);
    const std::vector<std::string> order = {"u1.dat", "c1.dat", "u2.dat",
                                            "u1.dat", "c2.dat", "c1.dat"};
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(lines[i].file, order[i]) << i;
    const AmountLine& group = lines[3];
    EXPECT_EQ(group.replicates, 2);
    EXPECT_FALSE(group.inGroup);
    EXPECT_TRUE(lines[0].inGroup);
    EXPECT_NEAR(group.estimate.amount, 2.5e-5, 1e-12);
    EXPECT_NEAR(group.replicateSd, 0.2e-5 / std::sqrt(2.0), 1e-12);
    const AmountEstimate two = EstimateAmount(Curve(), Curve().ResponseAt(2.5e-5), 2);
    EXPECT_NEAR(group.estimate.low, two.low, 1e-15);
    EXPECT_NEAR(group.estimate.high, two.high, 1e-15);
    EXPECT_LT(group.estimate.high - group.estimate.low,
              lines[0].estimate.high - lines[0].estimate.low);
    // The checks: 2.0e-5 and 3.3e-5 each fail by 20 % and 32 %, their mean 2.65e-5 passes.
    EXPECT_EQ(lines[1].flag, "check_failed");
    EXPECT_EQ(lines[4].flag, "check_failed");
    EXPECT_EQ(lines[5].flag, "ok");
    EXPECT_EQ(CheckSummary(method, lines), "1 check, 0 failed");
    const auto csv = Split(AmountsCsv(method, lines));
    EXPECT_EQ(csv[4][12], "2"); // replicates
    EXPECT_EQ(csv[4][13], Significant(0.2e-5 / std::sqrt(2.0)));
    EXPECT_EQ(csv[1][12], "1");
    EXPECT_EQ(csv[1][13], "");
}
