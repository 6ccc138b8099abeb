// QuantMethod.cpp: the method file's fields, each checked where it is read so that the first
// fault names its own field.
#include "QuantMethod.h"

#include "SmallFile.h"
#include "StrictJson.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <set>

namespace
{

using nlohmann::json;

// Reads fields of one object and keeps the first fault; once there is one, every further read
// gives a default and changes nothing, so a parse can go straight on and look at the result.
class FieldReader
{
public:
    // The object is held by reference and the fault by pointer, so both must outlive the reader.
    // Readers given the same fault string share one state: a refusal by one stops the others too.
    FieldReader(const json& object, std::string where, std::string* fault)
        : object(object), where(std::move(where)), fault(fault)
    {
    }

    bool Has(const char* name) const { return object.contains(name); }

    std::string Text(const char* name)
    {
        const json* v = Get(name);
        if (v && (!v->is_string() || v->get<std::string>().empty()))
            Refuse(name, "must be a text that is not empty");
        // Ok() also shows that v is not null, because Get returns null only when a fault is
        // already set or when it sets one itself.
        return Ok() ? v->get<std::string>() : std::string();
    }

    // One of the words in `choices`; its index.
    int Choice(const char* name, const std::vector<const char*>& choices)
    {
        const json* v = Get(name);
        if (!v)
            return 0;
        // A value that is not a text never enters the loop, so get<std::string> cannot throw on
        // it, and it goes on to the refusal below.
        for (size_t i = 0; i < choices.size() && v->is_string(); ++i)
            if (v->get<std::string>() == choices[i])
                return static_cast<int>(i);
        // The first word has nothing before it, the last has " or " and those between have a
        // comma, so three choices read: "none", "1/x" or "1/x2".
        std::string list;
        for (size_t i = 0; i < choices.size(); ++i)
            list += std::string(i == 0                    ? ""
                                : i + 1 == choices.size() ? " or "
                                                          : ", ") +
                    "\"" + choices[i] + "\"";
        Refuse(name, "must be " + list);
        return 0;
    }

    bool Boolean(const char* name)
    {
        const json* v = Get(name);
        if (v && !v->is_boolean())
            Refuse(name, "must be true or false");
        // After a fault this gives false without reading v, which may be null.
        return Ok() && v->get<bool>();
    }

    // A finite number above 0 (or at least 0 when zeroAllowed), and at most 1e9.
    double Number(const char* name, bool zeroAllowed)
    {
        const json* v = Get(name);
        // A value of the wrong kind becomes NaN, so the isfinite test below refuses it along with
        // real non-finite numbers.
        const double x = v && v->is_number() ? v->get<double>() : NAN;
        if (v && (!std::isfinite(x) || x > 1e9 || (zeroAllowed ? x < 0.0 : x <= 0.0)))
            Refuse(name, std::string("must be a number ") +
                             (zeroAllowed ? "of 0 or more" : "above 0") + " and at most 1e9");
        return Ok() ? x : 0.0;
    }

    // Both low and high are allowed values. A number written as 5.0 is refused, because the JSON
    // library holds it as floating point. The range is tested as long long, before the cast to
    // int.
    int Integer(const char* name, int low, int high)
    {
        const json* v = Get(name);
        if (v &&
            (!v->is_number_integer() || v->get<long long>() < low || v->get<long long>() > high))
            Refuse(name, "must be a whole number from " + std::to_string(low) + " to " +
                             std::to_string(high));
        return Ok() ? static_cast<int>(v->get<long long>()) : 0;
    }

    // Every field of the object is one of `known`: a misspelt field would otherwise be a
    // default the lab never chose.
    void OnlyKnown(const std::set<std::string>& known)
    {
        // Ok() in the loop's condition ends the walk at the first unknown field.
        for (auto it = object.begin(); Ok() && it != object.end(); ++it)
            if (!known.count(it.key()))
                Refuse(it.key(), "not a field of a method");
    }

    void Refuse(const std::string& name, const std::string& problem)
    {
        // Later refusals are dropped. The prefix in where puts the compound before the field, as
        // in "compound A: window_s: missing".
        if (Ok())
            *fault = where + name + ": " + problem;
    }
    bool Ok() const { return fault->empty(); }

private:
    // An absent field is itself a fault here, so a caller reading an optional field has to ask Has
    // first.
    const json* Get(const char* name)
    {
        if (!Ok())
            return nullptr;
        const auto it = object.find(name);
        if (it == object.end()) {
            Refuse(name, "missing");
            return nullptr;
        }
        return &*it;
    }

    const json& object;
    std::string where; // "compound NAME: " or ""
    std::string* fault;
};

// Appends the compound to m only when all of it was read without a fault. m must already hold the
// compounds listed before it, since the name and the window are compared with theirs.
void ReadCompound(const json& c, size_t index, QuantMethod* m, std::string* fault)
{
    // Until its name is read a compound is known by its place, counted from 1: index 0 gives
    // "compound 1".
    const std::string number = "compound " + std::to_string(index + 1);
    if (!c.is_object()) {
        *fault = number + ": must be an object";
        return;
    }
    FieldReader first(c, number + ": ", fault);
    QuantCompound q;
    q.name = first.Text("name");
    if (!first.Ok())
        return;
    FieldReader r(c, "compound " + q.name + ": ", fault);
    if (m->Find(q.name) >= 0)
        r.Refuse("name", "names a second compound");
    r.OnlyKnown({"name", "channel", "retention_s", "window_s"});
    q.channel = r.Integer("channel", 0, 1);
    q.retentionS = r.Number("retention_s", true);
    // A window must be above 0, while a retention time may be 0. In the comparison below, windows
    // of 5 s around 60 s and 69 s on one channel are refused, since 9 < 10; on different channels
    // they pass.
    q.windowS = r.Number("window_s", false);
    // One peak is one compound: two windows that overlap could both claim it.
    for (const QuantCompound& other : m->compounds)
        if (r.Ok() && other.channel == q.channel &&
            std::fabs(other.retentionS - q.retentionS) < other.windowS + q.windowS)
            r.Refuse("window_s", "overlaps the window of " + other.name + " on the same channel");
    if (r.Ok())
        m->compounds.push_back(q);
}

} // namespace

const char* ResponseKindName(ResponseKind kind)
{
    return kind == ResponseKind::Height ? "height" : "area";
}

// The match is exact, case included. A caller that uses the result as an index must rule out -1
// first.
int QuantMethod::Find(const std::string& name) const
{
    for (size_t i = 0; i < compounds.size(); ++i)
        if (compounds[i].name == name)
            return static_cast<int>(i);
    return -1;
}

// The method is built in a local and copied out at the very end, so *method is unchanged when this
// returns false. All reads share one fault string: after a fault they run on without effect.
bool ParseQuantMethod(const std::string& text, QuantMethod* method, std::string* error)
{
    json doc;
    std::string where;
    switch (ParseStrictJson(text, &doc, &where)) {
    case JsonParse::NotJson:
        *error = "not JSON";
        return false;
    case JsonParse::KeyTwice:
        *error = where + ": given twice";
        return false;
    case JsonParse::Parsed:
        break;
    }
    if (!doc.is_object()) {
        *error = "not a JSON object";
        return false;
    }
    std::string fault;
    FieldReader r(doc, "", &fault);
    QuantMethod m;
    // This comes before the reads so that a misspelt required field is refused under the name the
    // file gives it, not reported as missing under the right one.
    r.OnlyKnown({"amount_unit", "response", "model", "weighting", "through_origin", "baseline_mode",
                 "threshold", "drift_period_s", "internal_standard", "compounds", "limits",
                 "check_tolerance_pct"});
    m.amountUnit = r.Text("amount_unit");
    // Choice returns an index that is cast to the enum, so the words must stand in the order of
    // the enumerators: "height" is 1, which is ResponseKind::Height.
    m.response = static_cast<ResponseKind>(r.Choice("response", {"area", "height"}));
    m.curve.model = static_cast<CurveModel>(r.Choice("model", {"linear", "quadratic"}));
    m.curve.weighting = static_cast<Weighting>(r.Choice("weighting", {"none", "1/x", "1/x2"}));
    m.curve.throughOrigin = r.Boolean("through_origin");
    m.baselineMode = r.Choice("baseline_mode", {"constant", "drift"}) == 1 ? BaselineMode::Drift
                                                                           : BaselineMode::Constant;
    m.threshold = r.Integer("threshold", 0, 1000000000);
    // When left out, the period stays 0, which stands for the default; a stated 0 is refused, as
    // zeroAllowed is false.
    if (r.Has("drift_period_s"))
        m.driftPeriodS = r.Number("drift_period_s", false);
    if (r.Has("limits"))
        m.curve.limits = static_cast<LimitsRule>(r.Choice("limits", {"ich", "din32645"}));
    // This has to follow the reads of model, weighting and through_origin, whose values it
    // compares.
    if (r.Ok() && m.curve.limits == LimitsRule::Din32645 &&
        (m.curve.model != CurveModel::Linear || m.curve.weighting != Weighting::None ||
         m.curve.throughOrigin))
        r.Refuse("limits", "\"din32645\" needs \"model\": \"linear\", \"weighting\": \"none\" and "
                           "\"through_origin\": false");
    if (r.Has("check_tolerance_pct")) {
        m.checkTolerancePct = r.Number("check_tolerance_pct", false);
        if (r.Ok() && m.checkTolerancePct >= 100.0)
            r.Refuse("check_tolerance_pct", "must be below 100");
    }
    // ReadCompound makes its own readers on the same fault string, so r.Ok() in the loop stops at
    // the first faulty compound.
    if (r.Ok()) {
        const auto compounds = doc.find("compounds");
        if (compounds == doc.end())
            r.Refuse("compounds", "missing");
        else if (!compounds->is_array() || compounds->empty())
            r.Refuse("compounds", "must be a list of at least one compound");
        else
            for (size_t i = 0; r.Ok() && i < compounds->size(); ++i)
                ReadCompound((*compounds)[i], i, &m, &fault);
    }
    // This is read after the compounds because Find looks the name up among those already in m.
    if (r.Has("internal_standard")) {
        m.internalStandard = r.Text("internal_standard");
        if (r.Ok() && m.Find(m.internalStandard) < 0)
            r.Refuse("internal_standard",
                     "names no compound of the method (" + m.internalStandard + ")");
        else if (r.Ok() && m.compounds.size() < 2)
            r.Refuse("internal_standard", "leaves no compound to quantify");
    }
    if (!r.Ok()) {
        *error = fault;
        return false;
    }
    *method = m;
    return true;
}

bool ReadQuantFileText(const std::string& path, const char* what, std::string* text,
                       std::string* error)
{
    SmallFileRules rules;
    rules.what = what;
    // The limit is 16 shifted left by 20 bits, 16777216 bytes.
    rules.maxBytes = MaxQuantFileBytes;
    rules.streams = true; // quant <(make-method) ... reads it once
    return ReadSmallFile(path, rules, text, error);
}
