// QuantTables.cpp: the calibrate table and the quant CSV.
#include "QuantTables.h"

#include <algorithm>
#include <charconv>

namespace
{

// Six decimals, as the peak table writes its numbers.
std::string Fixed(double v)
{
    // Room for the largest double: 309 digits before the point, a sign, the point and six decimals
    // make 317. to_chars ignores the locale and adds no end mark, so the text is cut at r.ptr.
    char text[400];
    const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 6);
    return r.ec == std::errc() ? std::string(text, r.ptr) : std::string();
}

// Six significant digits, for the short table a person reads.
std::string Short(double v)
{
    // 0.5 stays "0.5" and 1234567 becomes "1.23457e+06", so 64 characters are ample.
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 6);
    return r.ec == std::errc() ? std::string(text, r.ptr) : std::string();
}

// Two decimals with a sign, for a residual in percent.
std::string Percent(double v)
{
    char text[400];
    const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 2);
    // to_chars writes a minus but no plus, so the plus is added here: 3.456 gives "+3.46" and 0
    // gives "+0.00".
    return r.ec == std::errc() ? (v >= 0.0 ? "+" : "") + std::string(text, r.ptr) : std::string();
}

// Quotes a CSV field only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: a,"b" becomes "a,""b""".
std::string Field(const std::string& s)
{
    if (s.find_first_of(",\"\r\n") == std::string::npos)
        return s;
    std::string q = "\"";
    for (char ch : s) {
        if (ch == '"')
            q += '"';
        q += ch;
    }
    return q + "\"";
}

// Terms the settings leave out are not shown. A negative coefficient keeps its sign after the
// plus: a = 1.5 and b = -2 give "response = 1.5 + -2 x".
std::string Equation(const CalibrationCurve& c)
{
    std::string e = "response = ";
    if (!c.settings.throughOrigin)
        e += Short(c.a) + " + ";
    e += Short(c.b) + " x";
    if (c.settings.model == CurveModel::Quadratic)
        e += " + " + Short(c.c) + " x^2";
    return e;
}

} // namespace

std::string CalibrationTable(const QuantMethod& method,
                             const std::vector<CompoundCalibration>& curves)
{
    // Carries its leading space, so it can be appended straight to a number.
    const std::string unit = " " + method.amountUnit;
    std::string out;
    for (const CompoundCalibration& cc : curves) {
        const CalibrationCurve& c = cc.curve;
        out += cc.name + " (channel " + std::to_string(cc.channel) +
               "): " + CurveModelName(c.settings.model) + ", weighting " +
               WeightingName(c.settings.weighting) + ", " + Equation(c) + "\n";
        out += "  r2 " + Fixed(c.r2) + ", residual sd " + Short(c.residualSd) + " " +
               ResponseUnit(method) + ", range " + Short(c.low) + " - " + Short(c.high) + unit;
        if (c.hasLimits)
            out += ", lod " + Short(c.lod) + unit + ", loq " + Short(c.loq) + unit;
        else
            out += ", no lod or loq (the slope at amount 0 is not above 0)";
        out += "\n";
        const LinearityTest& t = c.linearity;
        if (!t.tested)
            out += "  linearity: not tested (Mandel's test needs a standard more than a "
                   "quadratic has parameters)\n";
        else
            out += "  linearity: Mandel's test PG " + Short(t.statistic) +
                   (t.quadraticNeeded ? " > " : " <= ") + "F " + Short(t.critical) + ": " +
                   (t.quadraticNeeded ? "the response curves; a quadratic model is needed"
                                      : "a line describes the response") +
                   "\n";
        // The size is unsigned, so 9 - unit.size() would wrap for a long unit; from 9 characters
        // on, one space is used. " mg/L" has 5 and gets 4 spaces.
        out += "  amount" + std::string(unit.size() > 8 ? 1 : 9 - unit.size(), ' ') + unit +
               "  response        residual %  file\n";
        for (size_t i = 0; i < c.amounts.size(); ++i) {
            std::string line = "  " + Short(c.amounts[i]);
            // Pads to column 18 but always by at least one space. A plain resize to 18 would cut
            // off a longer cell; the next columns do the same.
            line.resize(std::max<size_t>(line.size() + 1, 18), ' ');
            line += Short(c.responses[i]);
            line.resize(std::max<size_t>(line.size() + 1, 34), ' ');
            line += Percent(c.ResidualPercent(i));
            line.resize(std::max<size_t>(line.size() + 1, 46), ' ');
            out += line + (i < cc.files.size() ? cc.files[i] : std::string()) + "\n";
        }
    }
    return out;
}

std::string QuantCsvHeader()
{
    // The columns must keep the order in which QuantFields adds its fields, with the file in
    // front.
    return "file,compound,channel,retention_s,response,amount,amount_low,amount_high,unit,flag\n";
}

std::vector<std::vector<std::string>> QuantFields(const QuantMethod& method,
                                                  const std::vector<CompoundCalibration>& curves,
                                                  const std::vector<CompoundPeak>& peaks)
{
    std::vector<std::vector<std::string>> lines;
    size_t next = 0; // the next curve: they follow the method's compounds, less the standard
    for (size_t k = 0; k < method.compounds.size(); ++k) {
        const QuantCompound& compound = method.compounds[k];
        const CompoundPeak& peak = peaks[k];
        // Each path below adds six fields to these three, so a line always has nine.
        std::vector<std::string> f = {compound.name, std::to_string(compound.channel),
                                      peak.found ? Fixed(peak.retentionS) : ""};
        // Handled before a curve is taken, because the standard has none in the list.
        if (compound.name == method.internalStandard) {
            // The standard's own response, in the peaks' units; it has no amount.
            const double own = method.response == ResponseKind::Height ? peak.height : peak.area;
            f.insert(f.end(), {peak.found ? Fixed(own) : "", "", "", "", method.amountUnit,
                               peak.found ? "ok" : "not_found"});
            lines.push_back(f);
            continue;
        }
        // Advances even when the peak turns out to be missing; otherwise the next compound would
        // get this one's curve. With compounds A, S, B and S the standard, A takes curves[0] and B
        // takes curves[1].
        const CalibrationCurve& curve = curves[next++].curve;
        // Also true when only the standard's peak is missing; the retention time is then still
        // shown.
        if (!peak.hasResponse) {
            f.insert(f.end(), {"", "", "", "", method.amountUnit, "not_found"});
            lines.push_back(f);
            continue;
        }
        // The response is already a ratio when the method has a standard, the same measure the
        // curve must have been fitted in.
        const AmountEstimate e = EstimateAmount(curve, peak.response);
        f.push_back(Fixed(peak.response));
        // An amount that cannot be known is left empty, so that it is not taken for a measured 0;
        // the flag is still written.
        f.push_back(e.known ? Fixed(e.amount) : "");
        f.push_back(e.known ? Fixed(e.low) : "");
        f.push_back(e.known ? Fixed(e.high) : "");
        f.push_back(method.amountUnit);
        f.push_back(AmountFlag(curve, e));
        lines.push_back(f);
    }
    return lines;
}

std::string QuantCsvLines(const std::string& file, const QuantMethod& method,
                          const std::vector<CompoundCalibration>& curves,
                          const std::vector<CompoundPeak>& peaks)
{
    std::string out;
    for (const std::vector<std::string>& fields : QuantFields(method, curves, peaks)) {
        // The file name repeats on each line and is quoted like any other field, since it may hold
        // a comma.
        out += Field(file);
        for (const std::string& f : fields)
            out += "," + Field(f);
        out += "\n";
    }
    return out;
}
