// CalibrationFileTest.cpp: the calibration file read back as written, and refused when it was
// made with another method, lacks a compound or was changed by hand.
#include "CalibrationFile.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>

namespace
{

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
    std::vector<CompoundCalibration> curves;
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(ParseQuantMethod(methodText, &method, &error)) << error;
        const std::vector<double> x = {0, 2, 4, 6, 8, 10, 12};
        const std::vector<double> y = {2.1, 5.0, 9.0, 12.6, 17.3, 21.0, 24.7};
        for (const char* name : {"alpha", "beta"}) {
            CompoundCalibration cc;
            cc.name = name;
            cc.channel = name[0] == 'a' ? 0 : 1;
            for (size_t i = 0; i < x.size(); ++i)
                cc.files.push_back("s" + std::to_string(i) + ".dat");
            std::vector<double> response = y;
            if (name[0] == 'b')
                for (double& r : response)
                    r *= 2.0;
            // alpha's limits come from two blanks, beta's from the fit.
            std::vector<double> blanks;
            if (name[0] == 'a') {
                blanks = {2.0, 2.3};
                cc.blankFiles = {"b1.dat", "b2.dat"};
            }
            ASSERT_TRUE(FitCalibration(x, response, method.curve, &cc.curve, &error, blanks))
                << error;
            curves.push_back(cc);
        }
    }
};

} // namespace

TEST_F(CalibrationFile, ReadsBackWhatItWrote)
{
    const std::string text = CalibrationJson(method, "m.json", "quorvex 3.0", curves);
    const nlohmann::json doc = nlohmann::json::parse(text);
    EXPECT_EQ(doc["format"], "quorvex calibration");
    EXPECT_EQ(doc["response_unit"], "ratio");
    const nlohmann::json& alpha = doc["compounds"][0];
    EXPECT_EQ(alpha["name"], "alpha");
    EXPECT_NEAR(alpha["coefficients"]["b"].get<double>(), 1.9303571429, 1e-9);
    // 3.3 x the blanks' SD (0.3 / sqrt 2) over the slope.
    EXPECT_NEAR(alpha["lod"].get<double>(), 3.3 * 0.2121320344 / 1.9303571429, 1e-9);
    EXPECT_EQ(alpha["limits_from"], "blanks");
    EXPECT_EQ(alpha["blanks"][1]["file"], "b2.dat");
    EXPECT_EQ(alpha["blanks"][1]["response"], 2.3);
    EXPECT_EQ(doc["compounds"][1]["limits_from"], "fit");
    // Twice the responses: twice the scatter over twice the slope.
    EXPECT_NEAR(doc["compounds"][1]["lod"].get<double>(), 0.7399653784, 1e-9);
    EXPECT_EQ(alpha["r2_definition"], "1 - SS_res / SS_tot about the weighted mean");
    EXPECT_EQ(alpha["range"]["high"], 12.0);
    EXPECT_EQ(alpha["levels"].size(), 7u);
    EXPECT_EQ(alpha["levels"][3]["file"], "s3.dat");
    EXPECT_EQ(alpha["levels"][3]["amount"], 6.0);
    EXPECT_EQ(alpha["degrees_of_freedom"], 5);
    EXPECT_EQ(alpha["linearity"]["quadratic_needed"], false);

    std::vector<CompoundCalibration> read;
    std::string error;
    ASSERT_TRUE(ParseCalibration(text, method, &read, &error)) << error;
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[1].name, "beta");
    EXPECT_EQ(read[1].channel, 1);
    EXPECT_EQ(read[1].curve.b, curves[1].curve.b);
    EXPECT_EQ(read[1].curve.residualSd, curves[1].curve.residualSd);
    EXPECT_EQ(read[0].files, curves[0].files);
    EXPECT_EQ(read[0].blankFiles, curves[0].blankFiles);
    EXPECT_EQ(read[0].curve.limitsFrom, LimitsSource::Blanks);
    EXPECT_EQ(read[0].curve.lod, curves[0].curve.lod);

    // A file written before blanks were kept has none, and limits from the fit.
    nlohmann::json old = doc;
    for (nlohmann::json& c : old["compounds"])
        c.erase("blanks");
    old["compounds"][0]["lod"] = 0.7399653784;
    old["compounds"][0]["loq"] = 2.2423193285;
    ASSERT_TRUE(ParseCalibration(old.dump(), method, &read, &error)) << error;
    EXPECT_EQ(read[0].curve.limitsFrom, LimitsSource::Fit);
    EXPECT_TRUE(read[0].blankFiles.empty());
}

TEST_F(CalibrationFile, RefusesAnotherMethodOrAChangedFile)
{
    const std::string text = CalibrationJson(method, "m.json", "quorvex 3.0", curves);
    const auto changed = [&](const std::function<void(nlohmann::json&)>& change) {
        nlohmann::json doc = nlohmann::json::parse(text);
        change(doc);
        return doc.dump();
    };
    QuantMethod other = method;
    other.curve.weighting = Weighting::InverseAmount;
    QuantMethod moved = method;
    moved.compounds[2].retentionS = 61.0;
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
        {"other weighting", text, &other, "was made with another method: its weighting differs"},
        {"moved window", text, &moved, "was made with another method: its compounds differs"},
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
        EXPECT_EQ(error, c.error);
    }
}
