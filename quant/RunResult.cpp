// RunResult.cpp: the result file in JSON through nlohmann-json, whose numbers read back to the
// same doubles they were written from.
#include "RunResult.h"

#include "CalibrationFile.h" // MethodJsonText

#include <nlohmann/json.hpp>

#include <cmath>

namespace
{

using nlohmann::json;

// Both constants are written into the file and checked on reading before any other field; changing
// either makes ParseRunResult refuse results written with the former value.
const char* const formatName = "quorvex run result";
const int formatVersion = 1;

// Upper-case hex is refused too, so one digest has one spelling and can be compared as plain text.
bool IsSha256(const std::string& s)
{
    if (s.size() != 64)
        return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

} // namespace

std::string RunResultJson(const QuantMethod& method, const std::string& program, const RunResult& r)
{
    json doc;
    doc["format"] = formatName;
    doc["format_version"] = formatVersion;
    doc["program"] = program;
    // The method's own JSON text is parsed back so that it nests as an object, not as a string;
    // ParseRunResult builds its expected value through the same function and compares the two key
    // by key.
    doc["method"] = json::parse(MethodJsonText(method));
    doc["file"] = r.file;
    doc["size"] = r.size;
    doc["sha256"] = r.sha256;
    json compounds = json::array();
    // Peaks pair with compounds by index. The loop ends at the shorter list, and ParseRunResult
    // refuses a file whose list is shorter than the method's.
    for (size_t k = 0; k < method.compounds.size() && k < r.peaks.size(); ++k) {
        const CompoundPeak& p = r.peaks[k];
        json o;
        o["name"] = method.compounds[k].name;
        o["found"] = p.found;
        o["retention_s"] = p.retentionS;
        o["area"] = p.area;
        o["height"] = p.height;
        o["has_response"] = p.hasResponse;
        o["response"] = p.response;
        o["open_end"] = p.openEnd;
        compounds.push_back(o);
    }
    doc["compounds"] = compounds;
    // A number that is not finite is dumped as null, which ParseRunResult then refuses as not a
    // number. dump throws on a string that is not UTF-8.
    return doc.dump(1) + "\n";
}

bool ParseRunResult(const std::string& text, const QuantMethod& method, RunResult* result,
                    std::string* error)
{
    // The false turns a syntax error into a discarded value instead of an exception.
    const json doc = json::parse(text, nullptr, false);
    // A missing key and a value of another type both give empty text, so either fails the
    // comparisons below.
    const auto textOf = [](const json& o, const char* key) {
        const auto it = o.find(key);
        return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    if (doc.is_discarded() || !doc.is_object() || textOf(doc, "format") != formatName) {
        *error = "not a run result of this program";
        return false;
    }
    const auto version = doc.find("format_version");
    if (version == doc.end() || *version != formatVersion) {
        *error = "a run result of another format version";
        return false;
    }
    const json expected = json::parse(MethodJsonText(method));
    const auto made = doc.find("method");
    if (made == doc.end() || !made->is_object()) {
        *error = "names no method";
        return false;
    }
    // Nested values, such as a list, are compared whole, and the first key that differs is the one
    // reported.
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        if (!made->contains(it.key()) || (*made)[it.key()] != it.value()) {
            *error = "was integrated with another method: its " + it.key() + " differs";
            return false;
        }
    }
    // Filled apart from *result, which is assigned at the very end, so a refused text leaves the
    // caller's value as it was.
    RunResult r;
    r.file = textOf(doc, "file");
    r.sha256 = textOf(doc, "sha256");
    const auto size = doc.find("size");
    if (r.file.empty() || !IsSha256(r.sha256) || size == doc.end() || !size->is_number_integer() ||
        size->get<long long>() < 0) {
        *error = "does not name its run (file, size, sha256)";
        return false;
    }
    r.size = size->get<long long>();
    const auto list = doc.find("compounds");
    if (list == doc.end() || !list->is_array() || list->size() != method.compounds.size()) {
        *error = "does not hold one peak per compound of the method";
        return false;
    }
    for (size_t k = 0; k < method.compounds.size(); ++k) {
        const json& o = (*list)[k];
        const std::string where = "compound " + method.compounds[k].name + ": ";
        // The order of these tests matters: reading a missing key of a const json is undefined, so
        // contains comes before each []. The name must match at its own position, so a reordered
        // list is refused.
        const bool shaped = o.is_object() && textOf(o, "name") == method.compounds[k].name &&
                            o.contains("found") && o["found"].is_boolean() &&
                            o.contains("has_response") && o["has_response"].is_boolean();
        CompoundPeak p;
        bool numbers = shaped;
        double* fields[] = {&p.retentionS, &p.area, &p.height, &p.response};
        const char* names[] = {"retention_s", "area", "height", "response"};
        // Starts only if the shape was right and stops at the first bad field, leaving numbers
        // false for the test below.
        for (int f = 0; numbers && f < 4; ++f) {
            numbers = o.contains(names[f]) && o[names[f]].is_number() &&
                      std::isfinite(o[names[f]].get<double>());
            if (numbers)
                *fields[f] = o[names[f]].get<double>();
        }
        if (!numbers) {
            *error = where + "not a peak of numbers (found, retention_s, area, height, "
                             "has_response, response)";
            return false;
        }
        p.found = o["found"].get<bool>();
        p.hasResponse = o["has_response"].get<bool>();
        // Results written before the open region was told have none.
        p.openEnd =
            o.contains("open_end") && o["open_end"].is_boolean() && o["open_end"].get<bool>();
        r.peaks.push_back(p);
    }
    *result = r;
    return true;
}
