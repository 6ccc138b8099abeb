// QuantCommandsTest.cpp: calibrate and quant on recordings made here (QuantRecordings.h), as a
// lab's runs would be. Amounts, intervals and flags are checked against the amounts the
// recordings were made from.
#include "QuantCommands.h"
#include "QuantRecordings.h"
#include "QuantTables.h"
#include "ReportCommands.h"
#include "ScratchDir.h"
#include "TestFiles.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

using namespace quantrecordings;

class QuantRun : public ScratchDir
{
protected:
    std::map<std::string, Compound> compounds = {
        {"alpha", {30.0, [](double x) { return 40.0 * x; }}},
        {"beta", {60.0, [](double x) { return 20.0 * x; }}},
    };

    void SetUp() override
    {
        ScratchDir::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        std::ofstream("default.cfg") << "peak_threshold 1\n";
    }

    // name.wav made and measured into name.dat (with name.dat.json).
    void Record(const std::string& name, const Sample& sample)
    {
        quantrecordings::Record(name, sample, compounds);
    }

    // Standards s1 .. s5 at 1 .. 5 of every compound, each prepared with its own small error
    // (relative, as a pipette's): the curve then has a residual scatter, and limits, to find.
    std::vector<std::string> RecordStandards(double preparationError, double readingNoiseHz = 0.0)
    {
        const double errors[5] = {+1.0, -1.2, +0.8, -1.0, +0.9};
        std::vector<std::string> standards;
        for (int level = 1; level <= 5; ++level) {
            Sample s;
            s.readingNoiseHz = readingNoiseHz;
            s.seed = 100 + level;
            for (const auto& c : compounds)
                s.amounts[c.first] = level * (1.0 + errors[level - 1] * preparationError);
            const std::string name = "s" + std::to_string(level);
            Record(name, s);
            standards.push_back(name + ".dat=" + std::to_string(level));
        }
        return standards;
    }

    void WriteMethod(const std::string& name, const std::string& model,
                     const std::string& extra = "")
    {
        std::ofstream(name) << R"({ "amount_unit": "mg/L", "response": "area", "model": ")" << model
                            << R"(", "weighting": "1/x", "through_origin": false,
          "baseline_mode": "drift", "threshold": 1, )"
                            << extra << R"("compounds": [
          {"name": "alpha", "channel": 0, "retention_s": 30.0, "window_s": 2.5},
          {"name": "beta",  "channel": 0, "retention_s": 60.0, "window_s": 2.5} ] })";
    }

    int Calibrate(const std::string& method, const std::vector<std::string>& standards,
                  const std::string& cal, std::string* out, std::string* err)
    {
        CalibrateOptions o;
        o.methodPath = method;
        o.standards = standards;
        o.outPath = cal;
        return Capture([&] { return RunCalibrate(o); }, out, err);
    }

    // The CSV's lines by "file,compound", each split into its fields; stderr as expected.
    std::map<std::string, std::vector<std::string>> Quant(const std::string& method,
                                                          const std::string& cal,
                                                          const std::vector<std::string>& files,
                                                          const std::string& expectedErr = "")
    {
        QuantOptions o;
        o.methodPath = method;
        o.calibrationPath = cal;
        o.files = files;
        o.csvPath = "amounts.csv";
        std::string out, err;
        EXPECT_EQ(Capture([&] { return RunQuant(o); }, &out, &err), 0) << err;
        EXPECT_EQ(err, expectedErr);
        std::istringstream csv(ReadFile("amounts.csv"));
        std::string line;
        std::getline(csv, line);
        EXPECT_EQ(line + "\n", QuantCsvHeader());
        std::map<std::string, std::vector<std::string>> rows;
        while (std::getline(csv, line)) {
            std::vector<std::string> fields;
            std::istringstream split(line);
            std::string field;
            while (std::getline(split, field, ','))
                fields.push_back(field);
            if (line.back() == ',')
                fields.push_back("");
            EXPECT_EQ(fields.size(), 22u) << line;
            rows[fields[0] + "," + fields[1]] = fields;
        }
        return rows;
    }
};

double Number(const std::string& field) { return std::stod(field); }

} // namespace

TEST_F(QuantRun, AmountsWithIntervalsAndFlags)
{
    WriteMethod("method.json", "linear");
    const std::vector<std::string> standards = RecordStandards(0.01);
    std::string out, err;
    ASSERT_EQ(Calibrate("method.json", standards, "cal.json", &out, &err), 0) << err;
    EXPECT_EQ(err, "");
    EXPECT_NE(out.find("alpha (channel 1): linear, weighting 1/x, response = "), std::string::npos)
        << out;
    EXPECT_NE(out.find("a line describes the response"), std::string::npos) << out;
    const nlohmann::json cal = nlohmann::json::parse(ReadFile("cal.json"));
    const nlohmann::json& alpha = cal["compounds"][0];
    ASSERT_EQ(alpha["name"], "alpha");
    EXPECT_GT(alpha["r2"].get<double>(), 0.999);
    EXPECT_EQ(alpha["levels"].size(), 5u);
    EXPECT_EQ(alpha["levels"][2]["file"], "s3.dat");
    EXPECT_EQ(alpha["range"]["low"], 1.0);
    EXPECT_EQ(alpha["range"]["high"], 5.0);
    const double lod = alpha["lod"].get<double>();
    const double loq = alpha["loq"].get<double>();
    const double betaLod = cal["compounds"][1]["lod"].get<double>();
    const double betaLoq = cal["compounds"][1]["loq"].get<double>();
    // The preparation errors of about 1 % give a residual SD of about 1 % of a middle response.
    EXPECT_GT(lod, 0.03);
    EXPECT_LT(lod, 0.5);
    EXPECT_NEAR(loq, lod * 10.0 / 3.3, 1e-9);
    // Peak height 40 Hz per mg/L over 1.5 s: the slope is the area of one mg/L, in Hz x s.
    EXPECT_NEAR(alpha["coefficients"]["b"].get<double>(), 40.0 * 1.5 * std::sqrt(2.0 * pi),
                0.03 * 40.0 * 1.5 * std::sqrt(2.0 * pi));

    // Unknowns between, below and above the standards, under the limits, and one without beta.
    const struct {
        const char* name;
        double alpha;
        double beta; // < 0: none in the sample
        const char* alphaFlag;
        const char* betaFlag;
    } unknowns[] = {
        {"u_mid", 2.5, 3.5, "ok", "ok"},
        {"u_high", 4.6, 1.3, "ok", "ok"},
        {"u_outside", 0.8, 7.0, "below_range", "above_range"},
        {"u_limits", (lod + loq) / 2.0, (betaLod + betaLoq) / 2.0, "below_loq", "below_loq"},
        {"u_nobeta", 3.0, -1.0, "ok", "not_found"},
    };
    std::vector<std::string> files;
    for (const auto& u : unknowns) {
        Sample s;
        s.amounts["alpha"] = u.alpha;
        if (u.beta >= 0.0)
            s.amounts["beta"] = u.beta;
        Record(u.name, s);
        files.push_back(std::string(u.name) + ".dat");
    }
    const auto rows = Quant("method.json", "cal.json", files);
    ASSERT_EQ(rows.size(), 10u);
    for (const auto& u : unknowns) {
        for (const char* compound : {"alpha", "beta"}) {
            SCOPED_TRACE(std::string(u.name) + " " + compound);
            const auto& f = rows.at(std::string(u.name) + ".dat," + compound);
            const bool isAlpha = compound[0] == 'a';
            const double truth = isAlpha ? u.alpha : u.beta;
            const char* flag = isAlpha ? u.alphaFlag : u.betaFlag;
            EXPECT_EQ(f[2], "0");
            EXPECT_EQ(f[8], "mg/L");
            EXPECT_EQ(f[9], flag) << f[5] << " for " << truth;
            if (std::string(flag) == "not_found") {
                EXPECT_EQ(f[3] + f[4] + f[5] + f[6] + f[7], "");
                continue;
            }
            EXPECT_NEAR(Number(f[3]), isAlpha ? 30.0 : 60.0, 0.25); // the apex, s
            const double amount = Number(f[5]);
            if (std::string(flag) == "ok") {
                EXPECT_NEAR(amount, truth, 0.02 * truth); // within 2 % in range
                // The interval holds the truth and is no wider than the scatter allows.
                EXPECT_LT(Number(f[6]), truth);
                EXPECT_GT(Number(f[7]), truth);
                EXPECT_LT(Number(f[7]) - Number(f[6]), 0.2 * truth);
            }
            EXPECT_LT(Number(f[6]), amount);
            EXPECT_GT(Number(f[7]), amount);
        }
    }
}

// A run cut short while a compound elutes (its data file ends at 85.5 s, gamma's apex at 84 s):
// its peak is the region still open at the end, whose area is not the whole peak's. quant
// gives the amount flagged open_end, and calibrate refuses such a standard.
TEST_F(QuantRun, APeakTheRunEndsInIsFlaggedAndNoStandard)
{
    compounds["gamma"] = {84.0, [](double x) { return 30.0 * x; }};
    std::ofstream("method.json") << R"({ "amount_unit": "mg/L", "response": "area",
      "model": "linear", "weighting": "1/x", "through_origin": false,
      "baseline_mode": "drift", "threshold": 1, "compounds": [
      {"name": "alpha", "channel": 0, "retention_s": 30.0, "window_s": 2.5},
      {"name": "gamma", "channel": 0, "retention_s": 84.0, "window_s": 2.5} ] })";
    std::vector<std::string> standards = RecordStandards(0.01);
    std::string out, err;
    ASSERT_EQ(Calibrate("method.json", standards, "cal.json", &out, &err), 0) << err;
    const auto cutShort = [](const std::string& name) {
        std::istringstream in(ReadFile(name + ".dat"));
        std::string kept, line;
        for (int i = 0; i < 855 && std::getline(in, line); ++i)
            kept += line + "\n";
        std::ofstream(name + ".dat", std::ios::binary) << kept;
    };
    Sample sample;
    sample.amounts = {{"alpha", 2.5}, {"gamma", 2.5}};
    Record("whole", sample);
    Record("cut", sample);
    cutShort("cut");
    // Told as the report tells it, with the rows it holds.
    const auto rows = Quant("method.json", "cal.json", {"whole.dat", "cut.dat"},
                            "quorvex-cli: cut.dat: channel 1, rows 781-854: still above the "
                            "baseline where the selection ends (height 74.82 Hz), not reported as "
                            "a peak\n");
    ASSERT_EQ(rows.size(), 4u);
    const struct {
        const char* line;
        const char* flag;
    } expected[] = {{"whole.dat,alpha", "ok"},
                    {"whole.dat,gamma", "ok"},
                    {"cut.dat,alpha", "ok"},
                    {"cut.dat,gamma", "open_end"}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.line);
        const auto& f = rows.at(e.line);
        EXPECT_EQ(f[9], e.flag);
        EXPECT_FALSE(f[5].empty()) << "an amount, flagged or not";
    }
    // Cut short of its tail the peak holds less than the whole run's.
    EXPECT_LT(Number(rows.at("cut.dat,gamma")[5]), 0.9 * Number(rows.at("whole.dat,gamma")[5]));
    EXPECT_NEAR(Number(rows.at("cut.dat,alpha")[5]), 2.5, 0.05);

    cutShort("s3");
    ASSERT_EQ(std::remove("cal.json"), 0);
    EXPECT_EQ(Calibrate("method.json", standards, "cal.json", &out, &err), 1);
    EXPECT_EQ(err.rfind("quorvex-cli: s3.dat: the peak of gamma (apex at 84", 0), 0u) << err;
    EXPECT_NE(err.find(" s) is still above the baseline where the run ends (open_end), so its "
                       "area is not the whole peak's\n"),
              std::string::npos)
        << err;
    EXPECT_FALSE(Exists("cal.json"));
}

TEST_F(QuantRun, AmountsInThePdfReport)
{
    WriteMethod("method.json", "linear");
    const std::vector<std::string> standards = RecordStandards(0.01);
    Sample u;
    u.amounts = {{"alpha", 2.5}, {"beta", 7.0}};
    Record("u", u);
    std::string out, err;
    ASSERT_EQ(Calibrate("method.json", standards, "cal.json", &out, &err), 0) << err;
    const auto rows = Quant("method.json", "cal.json", {"u.dat"});

    ReportOptions o;
    o.files = {"u.dat"};
    o.pdfPath = "u.pdf";
    o.methodPath = "method.json";
    o.calibrationPath = "cal.json";
    o.threshold = 50; // the method's threshold of 1 Hz takes its place
    o.hasThreshold = true;
    ASSERT_EQ(Capture([&] { return RunReport(o); }, &out, &err), 0) << err;
    ASSERT_EQ(std::system("pdftotext -layout u.pdf u.txt"), 0);
    const std::string text = ReadFile("u.txt");
    EXPECT_NE(text.find("Amounts"), std::string::npos);
    // Each compound's line holds the numbers quant gives, in the CSV's order but the file.
    for (const char* compound : {"alpha", "beta"}) {
        SCOPED_TRACE(compound);
        const auto& f = rows.at(std::string("u.dat,") + compound);
        std::string line;
        for (size_t k = 1; k < 10; ++k) // the table holds the fields up to the flag
            line += f[k] + " ";
        // One line a compound: a run quantified alone is no replicate group of its own.
        const std::string start = f[1] + " " + f[2] + " ";
        std::istringstream lines(text);
        std::string found;
        bool seen = false;
        int ofCompound = 0;
        while (std::getline(lines, found)) {
            std::istringstream words(found);
            std::string word, joined;
            while (words >> word)
                joined += word + " ";
            seen = seen || joined == line;
            ofCompound += joined.compare(0, start.size(), start) == 0;
        }
        EXPECT_TRUE(seen) << line << "\n" << text;
        EXPECT_EQ(ofCompound, 1) << text;
    }
    EXPECT_EQ(rows.at("u.dat,beta")[9], "above_range");

    // A method needs its calibration and a PDF to put the amounts in.
    o.calibrationPath.clear();
    std::remove("u.pdf");
    EXPECT_EQ(Capture([&] { return RunReport(o); }, &out, &err), 1);
    EXPECT_EQ(err, "quorvex-cli: report: --method takes --calibration and --pdf\n");
    EXPECT_FALSE(Exists("u.pdf"));
}

TEST_F(QuantRun, InternalStandardTakesOutTheInjectedVolume)
{
    compounds["istd"] = {45.0, [](double x) { return 25.0 * x; }};
    WriteMethod("plain.json", "linear");
    WriteMethod("istd.json", "linear", R"("internal_standard": "istd", )");
    // The method file lists istd too, so that the ratio method finds it.
    std::string text = ReadFile("istd.json");
    text.replace(text.find("{\"name\": \"beta\""), 0,
                 "{\"name\": \"istd\", \"channel\": 0, \"retention_s\": 45.0, \"window_s\": 2.5},"
                 "\n          ");
    std::ofstream("istd.json") << text;
    // Every standard and sample holds 2 mg/L of istd, but each reached the detector with its own
    // share of the volume.
    const double injected[5] = {1.0, 0.9, 1.1, 0.95, 1.05};
    std::vector<std::string> standards;
    for (int level = 1; level <= 5; ++level) {
        Sample s;
        s.amounts = {{"alpha", level}, {"beta", level}, {"istd", 2.0}};
        s.injected = injected[level - 1];
        Record("s" + std::to_string(level), s);
        standards.push_back("s" + std::to_string(level) + ".dat=" + std::to_string(level));
    }
    Sample u;
    u.amounts = {{"alpha", 2.5}, {"beta", 3.5}, {"istd", 2.0}};
    u.injected = 0.8;
    Record("u", u);
    std::string out, err;
    ASSERT_EQ(Calibrate("istd.json", standards, "istd-cal.json", &out, &err), 0) << err;
    ASSERT_EQ(Calibrate("plain.json", standards, "plain-cal.json", &out, &err), 0) << err;
    EXPECT_EQ(nlohmann::json::parse(ReadFile("istd-cal.json"))["response_unit"], "ratio");
    auto rows = Quant("istd.json", "istd-cal.json", {"u.dat"});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_NEAR(Number(rows.at("u.dat,alpha")[5]), 2.5, 0.02 * 2.5);
    EXPECT_NEAR(Number(rows.at("u.dat,beta")[5]), 3.5, 0.02 * 3.5);
    const auto& standard = rows.at("u.dat,istd");
    EXPECT_EQ(standard[5] + standard[6] + standard[7], ""); // no amount of its own
    EXPECT_EQ(standard[9], "ok");
    EXPECT_NEAR(Number(standard[4]), 0.8 * 50.0 * 1.5 * std::sqrt(2.0 * pi), 0.03 * 60.0 * 1.5);
    // A sample without its internal standard has no ratios to give amounts by.
    Sample lost;
    lost.amounts = {{"alpha", 2.5}, {"beta", 3.5}};
    Record("lost", lost);
    rows = Quant("istd.json", "istd-cal.json", {"lost.dat"});
    EXPECT_EQ(rows.at("lost.dat,istd")[9], "not_found");
    for (const char* compound : {"alpha", "beta"}) {
        SCOPED_TRACE(compound);
        const auto& f = rows.at(std::string("lost.dat,") + compound);
        EXPECT_NEAR(Number(f[3]), compound[0] == 'a' ? 30.0 : 60.0, 0.25); // its peak is there
        EXPECT_EQ(f[4] + f[5] + f[6] + f[7], "");
        EXPECT_EQ(f[9], "not_found");
    }
    // Without the ratio, the 80 % injection reads 20 % low.
    rows = Quant("plain.json", "plain-cal.json", {"u.dat"});
    EXPECT_LT(Number(rows.at("u.dat,alpha")[5]), 0.9 * 2.5);
}

TEST_F(QuantRun, QuadraticDetectorNeedsTheQuadraticModel)
{
    // beta's detector saturates: 12 x - 0.8 x^2 Hz of height for x mg/L.
    compounds["beta"].height = [](double x) { return 12.0 * x - 0.8 * x * x; };
    WriteMethod("linear.json", "linear");
    WriteMethod("quadratic.json", "quadratic");
    const std::vector<std::string> standards = RecordStandards(0.002);
    std::string out, err;
    ASSERT_EQ(Calibrate("linear.json", standards, "linear-cal.json", &out, &err), 0) << err;
    // The linear method is told that its line misses beta's curve, on stdout and stderr.
    EXPECT_NE(out.find("the response curves; a quadratic model is needed"), std::string::npos)
        << out;
    EXPECT_EQ(err.rfind("quorvex-cli: beta: the response curves away from the line (Mandel's "
                        "test, PG ",
                        0),
              0u)
        << err;
    EXPECT_NE(err.find("): the method needs \"model\": \"quadratic\"\n"), std::string::npos);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1); // alpha's detector is linear
    const nlohmann::json lin = nlohmann::json::parse(ReadFile("linear-cal.json"));
    EXPECT_EQ(lin["compounds"][1]["linearity"]["quadratic_needed"], true);
    EXPECT_EQ(lin["compounds"][0]["linearity"]["quadratic_needed"], false);
    ASSERT_EQ(Calibrate("quadratic.json", standards, "quadratic-cal.json", &out, &err), 0) << err;
    EXPECT_EQ(err, "");

    const double amounts[] = {1.1, 3.0, 4.9};
    std::vector<std::string> files;
    for (double a : amounts) {
        Sample s;
        s.amounts = {{"alpha", a}, {"beta", a}};
        const std::string name = "u" + std::to_string(static_cast<int>(a * 10));
        Record(name, s);
        files.push_back(name + ".dat");
    }
    const auto byLine = Quant("linear.json", "linear-cal.json", files);
    const auto byCurve = Quant("quadratic.json", "quadratic-cal.json", files);
    int missed = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i]);
        const double truth = amounts[i];
        EXPECT_NEAR(Number(byCurve.at(files[i] + ",beta")[5]), truth, 0.02 * truth);
        EXPECT_EQ(byCurve.at(files[i] + ",beta")[9], "ok");
        if (std::fabs(Number(byLine.at(files[i] + ",beta")[5]) - truth) > 0.02 * truth)
            ++missed;
    }
    // The line through a bent response is off at the ends of the range and in its middle.
    EXPECT_EQ(missed, 3);
}

TEST_F(QuantRun, RefusalsTakeOneLineAndWriteNothing)
{
    WriteMethod("method.json", "linear");
    const std::vector<std::string> standards = RecordStandards(0.01);
    Sample onlyAlpha;
    onlyAlpha.amounts = {{"alpha", 3.0}};
    Record("alpha_only", onlyAlpha);
    std::ofstream("broken.dat") << "0\t1000.0\n1\t-x\n";
    std::ofstream("nojson.dat") << "0\t1000.0\n1\t1000.0\n";
    ASSERT_EQ(mkdir("folder.dat", 0755), 0);
    // One recording under other names: a link to it, and a copy of it with its record.
    ASSERT_EQ(symlink("s1.dat", "s1link.dat"), 0);
    std::ofstream("s1copy.dat") << ReadFile("s1.dat");
    std::ofstream("s1copy.dat.json") << ReadFile("s1.dat.json");
    std::string text = ReadFile("method.json");
    const auto method = [&](const std::string& from, const std::string& to) {
        std::string m = text;
        m.replace(m.find(from), from.size(), to);
        std::ofstream("bad.json") << m;
        return std::string("bad.json");
    };
    const std::vector<std::string> two = {standards[0], standards[1]};
    const struct {
        const char* what;
        std::function<std::string()> method; // writes the method file, gives its name
        std::vector<std::string> standards;
        std::string error;
    } cases[] = {
        {"no method file", [] { return std::string("none.json"); }, standards,
         "quorvex-cli: none.json: No such file or directory"},
        {"method not JSON", [&] { return method("{", "["); }, standards,
         "quorvex-cli: bad.json: not JSON"},
        {"method field", [&] { return method("\"1/x\"", "\"1/z\""); }, standards,
         "quorvex-cli: bad.json: weighting: must be \"none\", \"1/x\" or \"1/x2\""},
        {"compound field", [&] { return method("\"window_s\": 2.5}", "\"window_s\": \"2.5\"}"); },
         standards,
         "quorvex-cli: bad.json: compound alpha: window_s: must be a number above 0 and at most "
         "1e9"},
        {"standard missing",
         [] { return std::string("method.json"); },
         {standards[0], "gone.dat=2", standards[2]},
         "quorvex-cli: gone.dat: No such file or directory"},
        {"standard is a folder",
         [] { return std::string("method.json"); },
         {standards[0], "folder.dat=2", standards[2]},
         "quorvex-cli: folder.dat: Is a directory"},
        {"standard not data",
         [] { return std::string("method.json"); },
         {standards[0], "broken.dat=2", standards[2]},
         "quorvex-cli: broken.dat: Invalid token in line 2"},
        {"standard without record",
         [] { return std::string("method.json"); },
         {standards[0], "nojson.dat=2", standards[2]},
         "quorvex-cli: nojson.dat: no run record (nojson.dat.json) to give the rows' times, "
         "which the retention windows need"},
        {"standard lacks a compound",
         [] { return std::string("method.json"); },
         {standards[0], "alpha_only.dat=2", standards[2]},
         "quorvex-cli: alpha_only.dat: no peak of beta on channel 1 with its apex within 60 +- "
         "2.5 s"},
        {"no amount",
         [] { return std::string("method.json"); },
         {standards[0], "s2.dat"},
         "quorvex-cli: s2.dat: a standard is FILE=AMOUNT"},
        {"bad amount",
         [] { return std::string("method.json"); },
         {standards[0], "s2.dat=2x"},
         "quorvex-cli: s2.dat: amount 2x is not a number from 0 to 1e9"},
        {"blank under 1/x",
         [] { return std::string("method.json"); },
         {"s1.dat=0", standards[1], standards[2]},
         "quorvex-cli: method.json: compound alpha: amount 0 cannot be weighted 1/x"},
        {"too few", [] { return std::string("method.json"); }, two,
         "quorvex-cli: method.json: compound alpha: a linear curve needs at least 3 standards at "
         "2 or more amounts, with a degree of freedom left; 2 standards at 2 amounts were given"},
        {"amounts reversed",
         [] { return std::string("method.json"); },
         {"s1.dat=5", "s2.dat=4", "s3.dat=3", "s4.dat=2", "s5.dat=1"},
         "quorvex-cli: method.json: compound alpha: the response does not rise with the amount "
         "(slope -"},
        {"one standard three times",
         [] { return std::string("method.json"); },
         {"s1.dat=1", "s1.dat=2", "s1.dat=3"},
         "quorvex-cli: s1.dat: the same file as the standard s1.dat=1"},
        {"a standard by another name",
         [] { return std::string("method.json"); },
         {"s1.dat=1", standards[1], "./s1.dat=3"},
         "quorvex-cli: ./s1.dat: the same file as the standard s1.dat=1"},
        {"a standard through a link",
         [] { return std::string("method.json"); },
         {"s1.dat=1", standards[1], "s1link.dat=3"},
         "quorvex-cli: s1link.dat: the same file as the standard s1.dat=1"},
        {"a copy of a standard",
         [] { return std::string("method.json"); },
         {"s1.dat=1", standards[1], "s1copy.dat=3", standards[3]},
         "quorvex-cli: s1copy.dat: the same bytes as the standard s1.dat=1 (a copy of one "
         "recording is not another standard)"},
        {"output over a standard", [] { return std::string("method.json"); }, standards, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = c.method();
        std::string out, err;
        const std::string output = c.error.empty() ? "s3.dat" : "cal.json";
        const std::string s3 = ReadFile("s3.dat");
        EXPECT_EQ(Calibrate(name, c.standards, output, &out, &err), 1);
        if (c.error.empty())
            EXPECT_EQ(err, "quorvex-cli: s3.dat: the same file as the input s3.dat; nothing was "
                           "written\n");
        else
            EXPECT_EQ(err.substr(0, c.error.size()), c.error);
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(out, "");
        EXPECT_FALSE(Exists("cal.json"));
        EXPECT_EQ(ReadFile("s3.dat"), s3);
    }

    // quant refuses a calibration of another method, an edited one, and files it cannot read,
    // before its table is written.
    std::string out, err;
    ASSERT_EQ(Calibrate("method.json", standards, "cal.json", &out, &err), 0) << err;
    nlohmann::json edited = nlohmann::json::parse(ReadFile("cal.json"));
    edited["compounds"][1]["coefficients"]["b"] = 70.0;
    std::ofstream("edited.json") << edited.dump();
    method("\"1/x\"", "\"none\"");
    const struct {
        const char* what;
        std::string method, cal;
        std::vector<std::string> files;
        std::string csv, error;
    } quantCases[] = {
        {"other method",
         "bad.json",
         "cal.json",
         {"s3.dat"},
         "amounts.csv",
         "quorvex-cli: cal.json: was made with another method: its weighting is \"1/x\", the "
         "method's \"none\"\n"},
        {"edited",
         "method.json",
         "edited.json",
         {"s3.dat"},
         "amounts.csv",
         "quorvex-cli: edited.json: compound beta: coefficients: not the curve its levels "
         "give\n"},
        {"not a calibration",
         "method.json",
         "s1.dat.json",
         {"s3.dat"},
         "amounts.csv",
         "quorvex-cli: s1.dat.json: not a calibration file of this program\n"},
        {"a missing sample",
         "method.json",
         "cal.json",
         {"s3.dat", "gone.dat"},
         "amounts.csv",
         "quorvex-cli: gone.dat: No such file or directory\n"},
        {"table over a sample",
         "method.json",
         "cal.json",
         {"s3.dat"},
         "s3.dat",
         "quorvex-cli: s3.dat: the same file as the input s3.dat; nothing was written\n"},
    };
    for (const auto& c : quantCases) {
        SCOPED_TRACE(c.what);
        QuantOptions o;
        o.methodPath = c.method;
        o.calibrationPath = c.cal;
        o.files = c.files;
        o.csvPath = c.csv;
        const std::string s3 = ReadFile("s3.dat");
        EXPECT_EQ(Capture([&] { return RunQuant(o); }, &out, &err), 1);
        EXPECT_EQ(err, c.error);
        EXPECT_EQ(out, "");
        EXPECT_FALSE(Exists("amounts.csv"));
        EXPECT_EQ(ReadFile("s3.dat"), s3);
    }
}

// A standard kept with the times file its log wrote and without its run record is timed by
// that file, as report and the windows time it; an output over the file is refused.
TEST_F(QuantRun, AStandardIsTimedByTheTimesFileBesideIt)
{
    WriteMethod("method.json", "linear");
    const std::vector<std::string> standards = RecordStandards(0.01);
    std::string out, err;
    ASSERT_EQ(Calibrate("method.json", standards, "byrecord.json", &out, &err), 0) << err;
    // s3's rows at the times its record gives them (0.1 s a line), in a times file instead.
    const std::string data = ReadFile("s3.dat");
    const long rows = std::count(data.begin(), data.end(), '\n');
    std::string times = "index,utc,elapsed_ms\n";
    for (long r = 0; r < rows; ++r)
        times += std::to_string(r) + ",x," + std::to_string(100 * (r + 1)) + "\n";
    std::ofstream("s3-times.csv") << times;
    ASSERT_EQ(std::remove("s3.dat.json"), 0);

    ASSERT_EQ(Calibrate("method.json", standards, "bytimes.json", &out, &err), 0) << err;
    EXPECT_EQ(err, "");
    const nlohmann::json byRecord = nlohmann::json::parse(ReadFile("byrecord.json"));
    const nlohmann::json byTimes = nlohmann::json::parse(ReadFile("bytimes.json"));
    ASSERT_EQ(byTimes["compounds"].size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const double b = byRecord["compounds"][k]["coefficients"]["b"];
        // The same times, but for the last bits of 0.1 x (r + 1) against (100 x (r + 1)) / 1000.
        EXPECT_NEAR(byTimes["compounds"][k]["coefficients"]["b"].get<double>(), b, 1e-9 * b);
    }

    EXPECT_EQ(Calibrate("method.json", standards, "s3-times.csv", &out, &err), 1);
    EXPECT_EQ(err, "quorvex-cli: s3-times.csv: the same file as the input s3-times.csv (the times "
                   "file of s3.dat); nothing was written\n");
    EXPECT_EQ(ReadFile("s3-times.csv"), times);

    // Without either, the standard cannot be placed in its retention windows.
    ASSERT_EQ(std::remove("s3-times.csv"), 0);
    EXPECT_EQ(Calibrate("method.json", standards, "none.json", &out, &err), 1);
    EXPECT_EQ(err, "quorvex-cli: s3.dat: no run record (s3.dat.json) to give the rows' times, "
                   "which the retention windows need\n");
}

TEST_F(QuantRun, NoiseAtTheApexLeavesOnePeakPerCompound)
{
    // Readings scattered by 1 Hz: the peak report's split at every valley finds dips at each
    // apex, and a compound would be measured by a fragment of its peak.
    WriteMethod("method.json", "linear");
    const std::vector<std::string> standards = RecordStandards(0.0, 1.0);
    Sample u;
    u.amounts = {{"alpha", 2.5}, {"beta", 3.5}};
    u.readingNoiseHz = 1.0;
    u.seed = 7;
    Record("u", u);
    std::string out, err;
    ASSERT_EQ(Calibrate("method.json", standards, "cal.json", &out, &err), 0) << err;
    const nlohmann::json cal = nlohmann::json::parse(ReadFile("cal.json"));
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_GT(cal["compounds"][k]["r2"].get<double>(), 0.999);
    }
    const auto rows = Quant("method.json", "cal.json", {"u.dat"});
    EXPECT_NEAR(Number(rows.at("u.dat,alpha")[5]), 2.5, 0.02 * 2.5);
    EXPECT_NEAR(Number(rows.at("u.dat,beta")[5]), 3.5, 0.02 * 3.5);
    EXPECT_EQ(rows.at("u.dat,alpha")[9], "ok");

    // The same file in the peak report: every valley splits each compound's peak into many,
    // significant ones leave one peak in each window (apex_s is the 17th column).
    const auto peaksInWindows = [&](ValleyRule rule) {
        ReportOptions o;
        o.files = {"u.dat"};
        o.baselineMode = BaselineMode::Drift;
        o.hasThreshold = true;
        o.threshold = 1;
        o.valleys = rule;
        o.csvPath = "peaks.csv";
        std::string out, err;
        EXPECT_EQ(Capture([&] { return RunReport(o); }, &out, &err), 0) << err;
        std::istringstream csv(ReadFile("peaks.csv"));
        std::string line;
        std::getline(csv, line);
        std::vector<int> counts = {0, 0};
        while (std::getline(csv, line)) {
            std::istringstream split(line);
            std::string field;
            for (int column = 0; column < 17; ++column)
                std::getline(split, field, ',');
            const double apex = std::stod(field);
            for (int k = 0; k < 2; ++k)
                counts[k] += std::fabs(apex - (k == 0 ? 30.0 : 60.0)) <= 2.5;
        }
        return counts;
    };
    EXPECT_EQ(peaksInWindows(ValleyRule::Significant), std::vector<int>({1, 1}));
    const std::vector<int> all = peaksInWindows(ValleyRule::All);
    EXPECT_GE(all[0], 2);
    EXPECT_GE(all[1], 2);
}
