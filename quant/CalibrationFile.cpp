// CalibrationFile.cpp: the calibration file in JSON, written and read back through
// nlohmann-json.
#include "CalibrationFile.h"

#include "DriftBaseline.h" // DefaultDriftPeriodS
#include "Plural.h"
#include "StrictJson.h"
#include "Utf8.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace
{

using nlohmann::json;

// CalibrationJson writes this text and ParseCalibration compares it before it looks at the
// version, so changing it turns away the calibrations already saved under it.
const char* const formatName = "quorvex calibration";
// Compared for equality on reading, so a lower number is refused just as a higher one is. A field
// added without raising it has to be optional in ParseCalibration, as the blanks are.
const int formatVersion = 1;

// The method as the file keeps it: every field, defaults included, so that two methods that
// differ in anything the results depend on are told apart.
json MethodObject(const QuantMethod& m)
{
    // MethodDifference compares these keys and values with those of saved files, so renaming a key
    // or writing a value in another form makes earlier calibrations count as made with another
    // method. The order of the assignments does not matter, since nlohmann's json sorts an
    // object's keys.
    json o;
    o["amount_unit"] = m.amountUnit;
    o["response"] = ResponseKindName(m.response);
    o["model"] = CurveModelName(m.curve.model);
    o["weighting"] = WeightingName(m.curve.weighting);
    o["through_origin"] = m.curve.throughOrigin;
    o["baseline_mode"] = BaselineModeName(m.baselineMode);
    o["threshold"] = m.threshold;
    // The value the method stands for. A drift method that leaves it out has its period chosen
    // from each run, and is another method than one that states any period; a constant one
    // never uses it, and stays the method it always was.
    if (m.driftPeriodS > 0.0)
        o["drift_period_s"] = m.driftPeriodS;
    else if (m.baselineMode == BaselineMode::Drift)
        o["drift_period_s"] = "automatic";
    else
        o["drift_period_s"] = DefaultDriftPeriodS;
    o["internal_standard"] = m.internalStandard;
    // Written only when it is not the default, so that files made before the field existed
    // (and made the same way) still match.
    if (m.curve.limits != LimitsRule::Ich)
        o["limits"] = LimitsRuleName(m.curve.limits);
    // An array keeps the method's order, and MethodDifference compares it position by position:
    // the same compounds in another order are another method.
    json compounds = json::array();
    for (const QuantCompound& c : m.compounds)
        compounds.push_back({{"name", c.name},
                             {"channel", c.channel},
                             {"retention_s", c.retentionS},
                             {"window_s", c.windowS}});
    o["compounds"] = compounds;
    return o;
}

// A number, or null for one JSON cannot hold.
json Value(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }

// The text of o[key], or "" when there is none (json::value would throw on another kind).
std::string TextOf(const json& o, const char* key)
{
    const auto it = o.find(key);
    return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The tolerance is relative to the larger magnitude: 2.5 against 2.500000001 differs by 1e-9 and
// passes (2.5e-9 allowed), while 2.5000001 fails. There is no absolute slack, so 0 against 1e-12
// fails, and a line's c, which is 0, must be stated as 0. A NaN on either side fails as well.
bool Close(double a, double b)
{
    return std::fabs(a - b) <= 1e-9 * std::max({std::fabs(a), std::fabs(b), 1e-300});
}

// A calibration written before the file kept the default drift period as its value says 0 for
// it, as the method did.
json WithDefaultsStated(json method)
{
    // The copy is changed and not the parsed document. A missing period, "automatic" or a number
    // other than 0 passes through as it stands and is left to MethodDifference to judge.
    const auto period = method.find("drift_period_s");
    if (period != method.end() && period->is_number() && period->get<double>() == 0.0)
        *period = DefaultDriftPeriodS;
    return method;
}

// One line of JSON for an error message, with strings in their quotes. The replace handler matters
// because dump() otherwise throws on a name that is not UTF-8, and the message would be lost to an
// exception.
std::string Told(const json& value)
{
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// "its threshold is 5, the method's 10": the first field in which the method a calibration was
// made with (made) differs from this one (expected), or empty when none does.
std::string MethodDifference(const json& made, const json& expected)
{
    // Keys come in sorted order, so the first difference is the alphabetically first: when both
    // amount_unit and threshold differ, amount_unit is the one told.
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        const std::string& key = it.key();
        const auto there = made.find(key);
        if (there == made.end())
            return "it states no " + key + ", the method " + Told(it.value());
        // Exact equality is enough even for fractions, because dump() writes a double with digits
        // that read back to the same value, and the library compares 5 and 5.0 as equal numbers.
        if (*there == it.value())
            continue;
        // Two lists of compounds go on to the closer comparison below, so that the message can
        // name one compound and one field instead of printing both lists whole.
        if (key != "compounds" || !there->is_array() || !it->is_array())
            return "its " + key + " is " + Told(*there) + ", the method's " + Told(it.value());
        // Must come before the loop, which uses one index for both lists.
        if (there->size() != it->size())
            return "it has " + Plural(static_cast<long long>(there->size()), "compound") +
                   ", the method " + std::to_string(it->size());
        for (size_t i = 0; i < it->size(); ++i) {
            const json& a = (*there)[i];
            const json& b = (*it)[i];
            if (a == b)
                continue;
            // Without a common name the entry can be told by its position alone, counted from 1.
            // Past this test the entry is an object with the same name as the method's, which the
            // field comparison below relies on.
            if (!a.is_object() || !a.contains("name") || a["name"] != b["name"])
                return "its compound " + std::to_string(i + 1) + " is " +
                       Told(a.is_object() && a.contains("name") ? a["name"] : a) +
                       ", the method's " + Told(b["name"]);
            for (auto field = b.begin(); field != b.end(); ++field)
                if (!a.contains(field.key()) || a[field.key()] != field.value())
                    return "its compound " + TextOf(b, "name") + " has " + field.key() + " " +
                           (a.contains(field.key()) ? Told(a[field.key()]) : "none") +
                           ", the method's " + Told(field.value());
        }
    }
    return "";
}

} // namespace

// The same object that CalibrationJson stores under "method", without line breaks. No replace
// handler is given here, so a name that KeepableName refuses makes dump() throw.
std::string MethodJsonText(const QuantMethod& method) { return MethodObject(method).dump(); }

// A name that fails this is written to the file with replacement characters, and then no longer
// equals the method's own name when MethodDifference compares them: the calibration could not be
// read back with the method that made it.
bool KeepableName(const std::string& name) { return IsWellFormedUtf8(name); }

// The internal standard is asked for first because a ratio of two responses has no unit, whichever
// kind of response the method measures.
const char* ResponseUnit(const QuantMethod& m)
{
    if (m.HasInternalStandard())
        return "ratio";
    return m.response == ResponseKind::Height ? "Hz" : "Hz s";
}

// Much of what is written is there for the reader of the file. ParseCalibration takes up the
// method, the levels, the blanks, the coefficients and the two limits, and gets the other figures
// by fitting again, so the amounts and responses must be written unrounded for that fit to agree
// with this one.
std::string CalibrationJson(const QuantMethod& method, const std::string& methodFile,
                            const std::string& program,
                            const std::vector<CompoundCalibration>& curves)
{
    json doc;
    doc["format"] = formatName;
    doc["format_version"] = formatVersion;
    doc["program"] = program;
    doc["method_file"] = methodFile;
    doc["method"] = MethodObject(method);
    doc["amount_unit"] = method.amountUnit;
    doc["response_unit"] = ResponseUnit(method);
    doc["equation"] = "response = a + b x + c x^2, x the amount";
    json list = json::array();
    for (const CompoundCalibration& cc : curves) {
        const CalibrationCurve& c = cc.curve;
        json o;
        o["name"] = cc.name;
        o["channel"] = cc.channel;
        o["model"] = CurveModelName(c.settings.model);
        o["weighting"] = WeightingName(c.settings.weighting);
        o["through_origin"] = c.settings.throughOrigin;
        o["coefficients"] = {{"a", Value(c.a)}, {"b", Value(c.b)}, {"c", Value(c.c)}};
        o["r2"] = Value(c.r2);
        o["residual_sd"] = Value(c.residualSd);
        o["degrees_of_freedom"] = c.dof;
        o["range"] = {{"low", Value(c.low)}, {"high", Value(c.high)}};
        o["r2_definition"] = c.settings.throughOrigin
                                 ? "uncentred through the origin: 1 - SS_res / sum w y^2"
                                 : "1 - SS_res / SS_tot about the weighted mean";
        // When the standards lie exactly on the curve the slope's standard error is 0 and t stays
        // infinite, which Value writes as null.
        o["slope_test"] = {{"t", Value(c.slopeT)}, {"critical", Value(c.slopeCritical)}};
        // Null tells "no limit" from a limit of 0: the curve's own lod and loq are 0 when it has
        // none. ParseCalibration holds the file to the same distinction.
        o["lod"] = c.hasLimits ? Value(c.lod) : json(nullptr);
        o["loq"] = c.hasLimits ? Value(c.loq) : json(nullptr);
        o["limits_from"] = LimitsSourceName(c.limitsFrom);
        // The rule decides which key exists: decision_limit under DIN 32645, noise_sd under ICH,
        // as the curve leaves the other at 0.
        if (c.settings.limits == LimitsRule::Din32645) {
            o["decision_limit"] = c.hasLimits ? Value(c.decisionLimit) : json(nullptr);
            o["limits"] = "DIN 32645 calibration-curve method, alpha = beta = 0.01, k = 3: "
                          "decision_limit x_NG, lod the detection limit x_EG = 2 x_NG, loq x_BG";
        } else {
            o["noise_sd"] = c.hasLimits ? Value(c.noiseSd) : json(nullptr);
            o["limits"] = c.limitsFrom == LimitsSource::Blanks
                              ? "3.3 and 10 x noise_sd / slope at amount 0 (ICH Q2), noise_sd "
                                "the standard deviation of the blanks' responses"
                              : "3.3 and 10 x noise_sd / slope at amount 0 (ICH Q2), noise_sd "
                                "the residual standard deviation at the lowest standard";
        }
        json lin;
        lin["test"] = "Mandel (ISO 8466-1): PG = (SS_linear - SS_quadratic) / s_quadratic^2 "
                      "against F(0.99; 1, n - 3)";
        lin["tested"] = c.linearity.tested;
        // Left out when untested, so that the zeros the fields start with are not taken for a
        // result. A quadratic with an intercept has 3 parameters, so the test needs at least 4
        // standards.
        if (c.linearity.tested) {
            lin["statistic"] = Value(c.linearity.statistic);
            lin["critical"] = Value(c.linearity.critical);
            lin["quadratic_needed"] = c.linearity.quadraticNeeded;
        }
        o["linearity"] = lin;
        json levels = json::array();
        // The files run parallel to the amounts. A shorter list of names gives "" for the rest and
        // does not drop a level, since the refit needs each of them.
        for (size_t i = 0; i < c.amounts.size(); ++i)
            levels.push_back({{"file", i < cc.files.size() ? cc.files[i] : std::string()},
                              {"amount", Value(c.amounts[i])},
                              {"response", Value(c.responses[i])},
                              {"residual_percent", Value(c.ResidualPercent(i))}});
        o["levels"] = levels;
        json blanks = json::array();
        // Kept even when the limits came from the fit, because ParseCalibration hands them to
        // FitCalibration again, which must make the same choice between blanks and fit.
        for (size_t i = 0; i < c.blanks.size(); ++i)
            blanks.push_back({{"file", i < cc.blankFiles.size() ? cc.blankFiles[i] : std::string()},
                              {"response", Value(c.blanks[i])}});
        o["blanks"] = blanks;
        list.push_back(o);
    }
    doc["compounds"] = list;
    // A name that is not UTF-8 (KeepableName) is written with U+FFFD in place of its bad bytes
    // rather than thrown over.
    return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

// Trusts the standards and not the stated results: once the method matches, each compound's curve
// is fitted again from its levels and blanks, and the file is refused if its coefficients or
// limits differ. *curves is assigned after the last check, so a failure leaves it as it was.
bool ParseCalibration(const std::string& text, const QuantMethod& method,
                      std::vector<CompoundCalibration>* curves, std::string* error)
{
    json doc;
    std::string where;
    const JsonParse parse = ParseStrictJson(text, &doc, &where);
    if (parse == JsonParse::KeyTwice) {
        *error = where + ": given twice";
        return false;
    }
    if (parse != JsonParse::Parsed || !doc.is_object() || TextOf(doc, "format") != formatName) {
        *error = "not a calibration file of this program";
        return false;
    }
    const auto version = doc.find("format_version");
    // Asked after the format, so that some other JSON document is told as no calibration at all
    // and not as one of another version.
    if (version == doc.end() || *version != formatVersion) {
        *error = "a calibration file of another format version";
        return false;
    }
    const json expected = MethodObject(method);
    const auto made = doc.find("method");
    if (made == doc.end() || !made->is_object()) {
        *error = "names no method";
        return false;
    }
    // Only the file's side needs the old 0 restated, since MethodObject has already written the
    // period out for the method in use.
    const std::string difference = MethodDifference(WithDefaultsStated(*made), expected);
    if (!difference.empty()) {
        *error = "was made with another method: " + difference;
        return false;
    }
    const auto list = doc.find("compounds");
    if (list == doc.end() || !list->is_array()) {
        *error = "holds no compounds";
        return false;
    }
    std::vector<CompoundCalibration> read;
    // Led by the method's compounds, so the curves come out in its order whatever the file's. The
    // internal standard has no curve and is skipped, so an index into the result need not be the
    // compound's index in the method.
    for (const QuantCompound& compound : method.compounds) {
        if (compound.name == method.internalStandard)
            continue;
        const json* entry = nullptr;
        // There is no break, so of two entries with the same name the later one is used.
        for (const json& o : *list)
            if (o.is_object() && TextOf(o, "name") == compound.name)
                entry = &o;
        const std::string where = "compound " + compound.name + ": ";
        if (!entry) {
            *error = where + "no curve";
            return false;
        }
        const auto levels = entry->find("levels");
        std::vector<double> amounts, responses;
        CompoundCalibration cc;
        cc.name = compound.name;
        cc.channel = compound.channel;
        bool levelsOk = levels != entry->end() && levels->is_array();
        // Stops at the first bad level. When the list is missing or of another kind, levelsOk is
        // already false and the iterator is not followed.
        for (size_t i = 0; levelsOk && i < levels->size(); ++i) {
            const json& l = (*levels)[i];
            // The contains tests must come first, because [] on a const object is undefined for a
            // missing key. A null, which Value writes for a number that is not finite, fails
            // is_number and refuses the file.
            levelsOk = l.is_object() && l.contains("amount") && l["amount"].is_number() &&
                       l.contains("response") && l["response"].is_number();
            if (levelsOk) {
                amounts.push_back(l["amount"].get<double>());
                responses.push_back(l["response"].get<double>());
                cc.files.push_back(TextOf(l, "file"));
            }
        }
        if (!levelsOk) {
            *error = where + "levels: not a list of amounts and responses";
            return false;
        }
        // Files written before blanks were kept have none: their limits came from the fit.
        std::vector<double> blanks;
        const auto blankList = entry->find("blanks");
        bool blanksOk = blankList == entry->end() || blankList->is_array();
        // A missing list leaves blanksOk true, so the end of the entry has to be tested again
        // before the iterator is followed.
        for (size_t i = 0; blanksOk && blankList != entry->end() && i < blankList->size(); ++i) {
            const json& b = (*blankList)[i];
            blanksOk = b.is_object() && b.contains("response") && b["response"].is_number();
            if (blanksOk) {
                blanks.push_back(b["response"].get<double>());
                cc.blankFiles.push_back(TextOf(b, "file"));
            }
        }
        if (!blanksOk) {
            *error = where + "blanks: not a list of responses";
            return false;
        }
        std::string why;
        // Fitted with the method's settings, which the comparison above has matched with the
        // file's. This also restores what the file does not hold but EstimateAmount needs: the
        // inverse matrix, t95 and the weighting's scale.
        if (!FitCalibration(amounts, responses, method.curve, &cc.curve, &why, blanks)) {
            *error = where + why;
            return false;
        }
        // The curve the file states must be the one its standards give.
        const auto coefficients = entry->find("coefficients");
        const double fitted[3] = {cc.curve.a, cc.curve.b, cc.curve.c};
        const char* names[3] = {"a", "b", "c"};
        for (int p = 0; p < 3; ++p) {
            const bool same = coefficients != entry->end() && coefficients->is_object() &&
                              coefficients->contains(names[p]) &&
                              (*coefficients)[names[p]].is_number() &&
                              Close((*coefficients)[names[p]].get<double>(), fitted[p]);
            if (!same) {
                *error = where + "coefficients: not the curve its levels give";
                return false;
            }
        }
        // So must the limits its blanks (or the fit) give.
        const double limits[2] = {cc.curve.lod, cc.curve.loq};
        const char* limitNames[2] = {"lod", "loq"};
        for (int p = 0; p < 2; ++p) {
            const auto stated = entry->find(limitNames[p]);
            // A curve without limits accepts an absent key or null but not a number, so a stated 0
            // is refused there.
            const bool same = cc.curve.hasLimits ? stated != entry->end() && stated->is_number() &&
                                                       Close(stated->get<double>(), limits[p])
                                                 : stated == entry->end() || stated->is_null();
            if (!same) {
                *error = where + limitNames[p] + ": not the limit its levels and blanks give";
                return false;
            }
        }
        read.push_back(cc);
    }
    *curves = read;
    return true;
}
