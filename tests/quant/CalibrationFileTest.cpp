// CalibrationFileTest.cpp: the calibration file read back as written, and refused when it was
// made with another method, lacks a compound or was changed by hand.
#include "CalibrationFile.h"

#include "DriftBaseline.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>

namespace
{

// Fits two curves from fixed data, has CalibrationJson write them as text, and gives that text,
// whole or altered, to ParseCalibration together with a method. The reader must either return the
// curves or return false with one exact message. The fixture prepares the method and the curves
// anew for each test, so a test works on copies or on the written text. Alterations mostly go
// through the parsed JSON document; Replace edits the raw text where a key has to appear twice,
// which a parsed document cannot hold. Replace changes the first match, and fails the test if
// there is none.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// The drift period is left out here, so the method keeps 0 for it. The internal standard sits
// between alpha and beta, which makes beta compounds[2] of the method but curves[1] of the
// fixture.
const std::string methodText = R"({ "amount_unit": "ug/mL", "response": "area",
  "model": "linear", "weighting": "none", "through_origin": false, "baseline_mode": "drift",
  "threshold": 3, "internal_standard": "istd",
  "compounds": [ {"name": "alpha", "channel": 0, "retention_s": 30.0, "window_s": 2.5},
                 {"name": "istd", "channel": 0, "retention_s": 45.0, "window_s": 2.5},
                 {"name": "beta",  "channel": 1, "retention_s": 60.0, "window_s": 2.5} ] })";

class CalibrationFile : public testing::Test
{
protected:
    QuantMethod method;
    // In the method's order, without the internal standard: alpha, then beta. A calibration needs
    // no curve for istd, while a lacking beta is refused.
    std::vector<CompoundCalibration> curves;
    void SetUp() override
    {
        std::string error;
        // A fatal failure in SetUp keeps the test's body from running, so no test indexes into
        // curves that were never made.
        ASSERT_TRUE(ParseQuantMethod(methodText, &method, &error)) << error;
        const std::vector<double> x = {0, 2, 4, 6, 8, 10, 12};
        // Nearly a line. About the means 6 and 13.1 the sums are Sxy = 216.2 and Sxx = 112, so the
        // slope is 216.2 / 112 = 1.93036, the figure the first test expects.
        const std::vector<double> y = {2.1, 5.0, 9.0, 12.6, 17.3, 21.0, 24.7};
        for (const char* name : {"alpha", "beta"}) {
            CompoundCalibration cc;
            cc.name = name;
            // Must agree with the channels in methodText: alpha on 0, beta on 1.
            cc.channel = name[0] == 'a' ? 0 : 1;
            for (size_t i = 0; i < x.size(); ++i)
                cc.files.push_back("s" + std::to_string(i) + ".dat");
            std::vector<double> response = y;
            // Doubling makes beta's coefficients differ from alpha's, so that curves swapped
            // between the compounds would show, while the limits of the fit stay the same for
            // both.
            if (name[0] == 'b')
                for (double& r : response)
                    r *= 2.0;
            // alpha's limits come from two blanks, beta's from the fit.
            std::vector<double> blanks;
            // Two blanks are enough for an SD: they lie 0.3 apart, so it is 0.3 / sqrt 2 = 0.2121.
            // That gives alpha a lod of about 0.363, well away from the 0.740 its fit would give,
            // so the value alone tells which source was used.
            if (name[0] == 'a') {
                blanks = {2.0, 2.3};
                cc.blankFiles = {"b1.dat", "b2.dat"};
            }
            // The blanks' responses go into the fit, but their file names only into cc; both lists
            // must keep the same order and length. For beta the list is empty, which selects the
            // limits of the fit.
            ASSERT_TRUE(FitCalibration(x, response, method.curve, &cc.curve, &error, blanks))
                << error;
            curves.push_back(cc);
        }
    }
};

} // namespace

// The writer is checked first, against the parsed JSON, then the reader, against the curves that
// were written. Testing only the round trip would miss a field that both sides name or scale
// wrongly in the same way.
TEST_F(CalibrationFile, ReadsBackWhatItWrote)
{
    const std::string text = CalibrationJson(method, "m.json", "quorvex 3.0", curves);
    const nlohmann::json doc = nlohmann::json::parse(text);
    EXPECT_EQ(doc["format"], "quorvex calibration");
    // The method asks for areas but names an internal standard, and the file has to tell that its
    // responses are ratios.
    EXPECT_EQ(doc["response_unit"], "ratio");
    const nlohmann::json& alpha = doc["compounds"][0];
    EXPECT_EQ(alpha["name"], "alpha");
    EXPECT_NEAR(alpha["coefficients"]["b"].get<double>(), 1.9303571429, 1e-9);
    // 3.3 x the blanks' SD (0.3 / sqrt 2) over the slope.
    EXPECT_NEAR(alpha["lod"].get<double>(), 3.3 * 0.2121320344 / 1.9303571429, 1e-9);
    EXPECT_EQ(alpha["limits_from"], "blanks");
    EXPECT_EQ(alpha["blanks"][1]["file"], "b2.dat");
    // Compared exactly, unlike the computed figures above: a measured response must come out of
    // the file as the same double that went in.
    EXPECT_EQ(alpha["blanks"][1]["response"], 2.3);
    EXPECT_EQ(doc["compounds"][1]["limits_from"], "fit");
    // Twice the responses: twice the scatter over twice the slope.
    EXPECT_NEAR(doc["compounds"][1]["lod"].get<double>(), 0.7399653784, 1e-9);
    EXPECT_EQ(alpha["r2_definition"], "1 - SS_res / SS_tot about the weighted mean");
    EXPECT_EQ(alpha["range"]["high"], 12.0);
    EXPECT_EQ(alpha["levels"].size(), 7u);
    EXPECT_EQ(alpha["levels"][3]["file"], "s3.dat");
    EXPECT_EQ(alpha["levels"][3]["amount"], 6.0);
    // Seven levels less the two coefficients of a line with an intercept.
    EXPECT_EQ(alpha["degrees_of_freedom"], 5);
    EXPECT_EQ(alpha["linearity"]["quadratic_needed"], false);

    std::vector<CompoundCalibration> read;
    std::string error;
    ASSERT_TRUE(ParseCalibration(text, method, &read, &error)) << error;
    // Fatal, since the lines below index both curves.
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[1].name, "beta");
    EXPECT_EQ(read[1].channel, 1);
    // Exact on purpose: a calibration read from its file must give the same amounts as the one
    // just fitted, to the last bit.
    EXPECT_EQ(read[1].curve.b, curves[1].curve.b);
    EXPECT_EQ(read[1].curve.residualSd, curves[1].curve.residualSd);
    EXPECT_EQ(read[0].files, curves[0].files);
    EXPECT_EQ(read[0].blankFiles, curves[0].blankFiles);
    EXPECT_EQ(read[0].curve.limitsFrom, LimitsSource::Blanks);
    EXPECT_EQ(read[0].curve.lod, curves[0].curve.lod);

    // A file written before blanks were kept has none, and limits from the fit.
    nlohmann::json old = doc;
    // Erasing a key that an object lacks does nothing, so the loop need not ask which compounds
    // have blanks.
    for (nlohmann::json& c : old["compounds"])
        c.erase("blanks");
    // The reader works the limits out again and compares them. Without its blanks alpha falls back
    // on the fit, so the lod of 0.363 still in the document would be refused. The loq follows as
    // 10 / 3.3 of the lod: 0.73997 x 10 / 3.3 = 2.24232.
    old["compounds"][0]["lod"] = 0.7399653784;
    old["compounds"][0]["loq"] = 2.2423193285;
    ASSERT_TRUE(ParseCalibration(old.dump(), method, &read, &error)) << error;
    // The document's limits_from still says "blanks" for alpha; the source has to follow from the
    // blanks really present. As read still held the first result, this also shows that the reader
    // replaces the list and does not append to it.
    EXPECT_EQ(read[0].curve.limitsFrom, LimitsSource::Fit);
    EXPECT_TRUE(read[0].blankFiles.empty());
}

TEST_F(CalibrationFile, RefusesAnotherMethodOrAChangedFile)
{
    const std::string text = CalibrationJson(method, "m.json", "quorvex 3.0", curves);
    // Parses the text again for each case, so one edit never carries over into the next. The dump
    // is compact and sorts its keys, so the cases that use Replace start from the written text
    // instead.
    const auto changed = [&](const std::function<void(nlohmann::json&)>& change) {
        nlohmann::json doc = nlohmann::json::parse(text);
        change(doc);
        return doc.dump();
    };
    // Each copy departs from the written method in a single point, so the message can name only
    // that one. Index 2 is beta, reported as compound 3 because the messages count from 1.
    QuantMethod other = method;
    other.curve.weighting = Weighting::InverseAmount;
    QuantMethod moved = method;
    moved.compounds[2].retentionS = 61.0;
    QuantMethod renamed = method;
    renamed.compounds[2].name = "gamma";
    QuantMethod more = method;
    more.compounds.push_back({"delta", 1, 90.0, 2.5});
    // The method pointers refer to the fixture's member and the copies above, which must outlive
    // the table. The edits are large enough to be no rounding matter: beta's third response goes
    // from 18 to 20, alpha's lod from 0.363 to 0.5, and a blank of 2.9 raises the SD to 0.636 and
    // the lod to about 1.09. The repeated amount lands in alpha's first level, the first match in
    // the text.
    const struct {
        const char* what;
        std::string text;
        const QuantMethod* method;
        std::string error;
    } cases[] = {
        {"not JSON", "{", &method, "not a calibration file of this program"},
        {"a run record", R"({"format": "quorvex run record"})", &method,
         "not a calibration file of this program"},
        {"a later version", changed([](nlohmann::json& d) { d["format_version"] = 2; }), &method,
         "a calibration file of another format version"},
        {"other weighting", text, &other,
         "was made with another method: its weighting is \"none\", the method's \"1/x\""},
        {"moved window", text, &moved,
         "was made with another method: its compound beta has retention_s 60.0, the method's "
         "61.0"},
        {"compound renamed", text, &renamed,
         "was made with another method: its compound 3 is \"beta\", the method's \"gamma\""},
        {"compound added", text, &more,
         "was made with another method: it has 3 compounds, the method 4"},
        {"a key twice", Replace(text, "\"threshold\": 3,", "\"threshold\": 3, \"threshold\": 4,"),
         &method, "method: threshold: given twice"},
        {"a level's key twice",
         Replace(text, "\"amount\": 0.0,", "\"amount\": 0.0, \"amount\": 0.0,"), &method,
         "compound 1: level 1: amount: given twice"},
        {"compound gone", changed([](nlohmann::json& d) { d["compounds"].erase(1); }), &method,
         "compound beta: no curve"},
        {"slope edited",
         changed([](nlohmann::json& d) { d["compounds"][0]["coefficients"]["b"] = 1.95; }), &method,
         "compound alpha: coefficients: not the curve its levels give"},
        {"level edited",
         changed([](nlohmann::json& d) { d["compounds"][1]["levels"][2]["response"] = 20.0; }),
         &method, "compound beta: coefficients: not the curve its levels give"},
        {"lod edited", changed([](nlohmann::json& d) { d["compounds"][0]["lod"] = 0.5; }), &method,
         "compound alpha: lod: not the limit its levels and blanks give"},
        {"blank edited",
         changed([](nlohmann::json& d) { d["compounds"][0]["blanks"][1]["response"] = 2.9; }),
         &method, "compound alpha: lod: not the limit its levels and blanks give"},
        {"blank without response",
         changed([](nlohmann::json& d) { d["compounds"][0]["blanks"][1].erase("response"); }),
         &method, "compound alpha: blanks: not a list of responses"},
        {"level without amount",
         changed([](nlohmann::json& d) { d["compounds"][1]["levels"][2].erase("amount"); }),
         &method, "compound beta: levels: not a list of amounts and responses"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<CompoundCalibration> read;
        std::string error;
        EXPECT_FALSE(ParseCalibration(c.text, *c.method, &read, &error));
        // The whole message is compared, so a file refused for some other reason than the one
        // under test fails here.
        EXPECT_EQ(error, c.error);
    }
}

// The drift period a method leaves out is the default one: a calibration made with either form
// serves the other, also one written when the file kept 0 for the default; another period is
// another method, told with both values.
// A drift method that leaves its period out has it chosen from each run: another method than
// any that states a period, whose calibrations (an older file's 0 meant the 20 s it then took)
// it refuses, naming both. A constant method never uses it: leaving it out and stating the
// old 20 s stay one method.
TEST_F(CalibrationFile, TheDriftPeriodAMethodStandsFor)
{
    // With the period 0 of the plain method this gives three drift methods: chosen from the run,
    // 20 s and 30 s.
    QuantMethod stated = method, other = method;
    stated.driftPeriodS = 20.0;
    other.driftPeriodS = 30.0;
    QuantMethod constant = method, constantStated = method;
    constant.baselineMode = BaselineMode::Constant;
    constantStated.baselineMode = BaselineMode::Constant;
    constantStated.driftPeriodS = 20.0;
    const std::string leftOut = CalibrationJson(method, "m.json", "quorvex 3.0", curves);
    const std::string statedText = CalibrationJson(stated, "m.json", "quorvex 3.0", curves);
    // Made from the stated text by setting only the period to 0, so nothing else can decide the
    // two cases that use it.
    nlohmann::json older = nlohmann::json::parse(statedText);
    older["method"]["drift_period_s"] = 0.0;
    const std::string constantText = CalibrationJson(constant, "m.json", "quorvex 3.0", curves);
    const std::string differs = "was made with another method: its drift_period_s is ";
    // Each pairing is read in both directions, since the message names the file's value first and
    // the method's second, and a swap of the two would show in one direction only.
    const struct {
        const char* what;
        std::string text;
        const QuantMethod* method;
        std::string error; // empty: read
    } cases[] = {
        {"chosen, read chosen", leftOut, &method, ""},
        {"chosen, read stated", leftOut, &stated, differs + "\"automatic\", the method's 20.0"},
        {"stated, read chosen", statedText, &method, differs + "20.0, the method's \"automatic\""},
        {"an older file, read stated", older.dump(), &stated, ""},
        {"an older file, read chosen", older.dump(), &method,
         differs + "20.0, the method's \"automatic\""},
        {"another period", statedText, &other, differs + "20.0, the method's 30.0"},
        {"constant, left out, read stated", constantText, &constantStated, ""},
        {"constant, stated, read left out",
         CalibrationJson(constantStated, "m.json", "quorvex 3.0", curves), &constant, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<CompoundCalibration> read;
        std::string error;
        // An empty expected message stands for success, and the error string must then stay empty
        // too.
        EXPECT_EQ(ParseCalibration(c.text, *c.method, &read, &error), c.error.empty());
        EXPECT_EQ(error, c.error);
    }
}

// A name that is not UTF-8 cannot be kept as it is; such a name never throws the writer over.
TEST_F(CalibrationFile, NamesThatAreNotUtf8)
{
    // A hex escape takes in every hex digit that follows it. The names work because an "r" or a
    // "." comes next; a letter from a to f there would become part of the escape.
    const struct {
        std::string name;
        bool keepable;
    } cases[] = {
        {"s1.dat", true},
        {"St\xc3\xa4rke.dat", true},     // "Stärke" in UTF-8
        {"\xe2\x82\xac.dat", true},      // the euro sign
        {"\xf0\x9f\x98\x80.dat", true},  // above the basic plane
        {"St\xe4rke.dat", false},        // "Stärke" in Latin-1
        {"\xc0\xaf.dat", false},         // an overlong "/"
        {"\xed\xa0\x80.dat", false},     // a surrogate
        {"\xf4\x90\x80\x80.dat", false}, // beyond U+10FFFF
        {"\xe2\x82.dat", false},         // cut short
        {"\xff.dat", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeepableName(c.name), c.keepable) << c.name;
    // Spoils one level's file name, while the call below passes a method name that is no UTF-8
    // either, so both ways a name enters the file are tried. The JSON library's dump throws on
    // such bytes by default, and an exception here would fail the test.
    std::vector<CompoundCalibration> bad = curves;
    bad[0].files[0] = "St\xe4rke.dat";
    const std::string text = CalibrationJson(method, "m\xff.json", "quorvex 3.0", bad);
    // The one bad byte becomes one replacement character of three bytes, and the letters around it
    // stay, so the name can still be recognised.
    EXPECT_NE(text.find("St\xef\xbf\xbdrke.dat"), std::string::npos); // U+FFFD
}
