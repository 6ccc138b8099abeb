// QuantTables.cpp: the calibrate table, the amounts of a sequence's runs and groups, and their
// CSV.
#include "QuantTables.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace
{

// Six decimals, as the peak table writes its numbers.
std::string Fixed(double v)
{
    // The largest double takes 309 digits before the point; with a sign, the point and six
    // decimals that is 317 characters, so 400 are enough. std::to_chars writes a decimal point
    // whatever the locale.
    char text[400];
    const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 6);
    return r.ec == std::errc() ? std::string(text, r.ptr) : std::string();
}

// Two decimals with a sign, for a residual in percent.
std::string Percent(double v)
{
    char text[400];
    const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 2);
    // std::to_chars writes a minus but no plus, so the plus is added here: 2.5 gives "+2.50", 0
    // gives "+0.00" and -1.25 gives "-1.25".
    return r.ec == std::errc() ? (v >= 0.0 ? "+" : "") + std::string(text, r.ptr) : std::string();
}

// Terms are joined by a fixed " + ", so a negative coefficient keeps its own sign: a = 1.5 and b =
// -2 give "response = 1.5 + -2 x". Through the origin the constant is left out.
std::string Equation(const CalibrationCurve& c)
{
    std::string e = "response = ";
    if (!c.settings.throughOrigin)
        e += Significant(c.a) + " + ";
    e += Significant(c.b) + " x";
    if (c.settings.model == CurveModel::Quadratic)
        e += " + " + Significant(c.c) + " x^2";
    return e;
}

// "ich_fit", "ich_blanks", "din32645", or "none" for a curve without limits.
std::string LimitsWord(const CalibrationCurve& c)
{
    if (!c.hasLimits)
        return "none";
    if (c.settings.limits == LimitsRule::Din32645)
        return "din32645";
    return std::string("ich_") + LimitsSourceName(c.limitsFrom);
}

// The amount below which a result is not detected: the lod, DIN 32645's decision limit.
double DetectionThreshold(const CalibrationCurve& c)
{
    return c.settings.limits == LimitsRule::Din32645 ? c.decisionLimit : c.lod;
}

// An empty list gives 0 rather than a division by 0, so callers need a separate sign that there
// was nothing to average.
double Mean(const std::vector<double>& v)
{
    double sum = 0.0;
    for (double x : v)
        sum += x;
    return v.empty() ? 0.0 : sum / static_cast<double>(v.size());
}

// The sum of squares is divided by n - 1, which is why fewer than two values give 0. For 9, 10 and
// 11 the mean is 10, the sum is 2 and the result is 1.
double SampleSd(const std::vector<double>& v)
{
    if (v.size() < 2)
        return 0.0;
    const double mean = Mean(v);
    double ss = 0.0;
    for (double x : v)
        ss += (x - mean) * (x - mean);
    return std::sqrt(ss / static_cast<double>(v.size() - 1));
}

// The flag of a line whose estimate is made, with the rules of checks and blanks on top.
void Judge(const QuantMethod& method, AmountLine& line)
{
    // The line must have a curve: AmountLines calls this only for compounds other than the
    // internal standard, whose curve is null.
    const CalibrationCurve& curve = *line.curve;
    if (!line.hasResponse) {
        line.flag = "not_found";
        // A check whose compound gave no response fails as well, although its flag stays
        // "not_found".
        line.checkFailed = line.type == RunType::Check;
        return;
    }
    // This flag stands unless one of the rules below replaces it.
    line.flag = AmountFlag(curve, line.estimate);
    if (line.type == RunType::Check) {
        // With a tolerance of 15 percent and a nominal of 10 the amount may differ by 1.5, so 8.5
        // to 11.5 passes. An unknown estimate fails, and the negated <= makes a NaN amount fail
        // too.
        const double tolerance = method.checkTolerancePct / 100.0 * line.nominal;
        line.checkFailed =
            !line.estimate.known || !(std::fabs(line.estimate.amount - line.nominal) <= tolerance);
        if (line.checkFailed)
            line.flag = "check_failed";
    } else if (line.type == RunType::Blank && line.estimate.known && curve.hasLimits &&
               line.estimate.amount > DetectionThreshold(curve)) {
        line.flag = "blank_above_lod";
    }
}

// The curve of each compound (null for the internal standard), in the method's order.
std::vector<const CalibrationCurve*>
CurvesByCompound(const QuantMethod& method, const std::vector<CompoundCalibration>& curves)
{
    // The entries point into curves and are copied into each AmountLine, so the calibrations must
    // outlive the lines. Curves are matched by order, not by name.
    std::vector<const CalibrationCurve*> byCompound(method.compounds.size(), nullptr);
    size_t next = 0; // the curves follow the method's compounds, less the standard
    for (size_t k = 0; k < method.compounds.size(); ++k)
        if (method.compounds[k].name != method.internalStandard && next < curves.size())
            byCompound[k] = &curves[next++].curve;
    return byCompound;
}

} // namespace

std::string Significant(double v)
{
    // Non-finite values become an empty text, which leaves an empty field in the CSV. Others get
    // six significant digits, with an exponent when large: 1234567 gives "1.23457e+06".
    if (!std::isfinite(v))
        return std::string();
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 6);
    return r.ec == std::errc() ? std::string(text, r.ptr) : std::string();
}

// Each compound gets a line for its curve, one for its quality and limits, one for the linearity
// test, and then a table with a row per standard.
std::string CalibrationTable(const QuantMethod& method,
                             const std::vector<CompoundCalibration>& curves)
{
    const std::string unit = " " + method.amountUnit;
    std::string out;
    for (const CompoundCalibration& cc : curves) {
        const CalibrationCurve& c = cc.curve;
        // Channels named from 1, as in the windows (the method's "channel" counts from 0).
        out += cc.name + " (channel " + std::to_string(cc.channel + 1) +
               "): " + CurveModelName(c.settings.model) + ", weighting " +
               WeightingName(c.settings.weighting) + ", " + Equation(c) + "\n";
        out += "  r2 " + Fixed(c.r2) + (c.settings.throughOrigin ? " (uncentred)" : "") +
               ", residual sd " + Significant(c.residualSd) + " " + ResponseUnit(method) +
               ", range " + Significant(c.low) + " - " + Significant(c.high) + unit;
        // hasLimits comes first because the other two branches print limits that exist only when
        // it is true.
        if (!c.hasLimits)
            out += ", no lod or loq (the slope at amount 0 is not above 0)";
        else if (c.settings.limits == LimitsRule::Din32645)
            out += ", decision limit " + Significant(c.decisionLimit) + unit + ", lod " +
                   Significant(c.lod) + unit + ", loq " + Significant(c.loq) + unit +
                   " (DIN 32645)";
        else
            out += ", lod " + Significant(c.lod) + unit + ", loq " + Significant(c.loq) + unit +
                   (c.limitsFrom == LimitsSource::Blanks
                        ? " (from " + std::to_string(c.blanks.size()) + " blanks)"
                        : std::string(" (from the fit)"));
        out += "\n";
        const LinearityTest& t = c.linearity;
        // Without a test the statistic and critical value have no result to show, so only the
        // reason is printed.
        if (!t.tested)
            out += "  linearity: not tested (Mandel's test needs a standard more than a "
                   "quadratic has parameters)\n";
        else
            out += "  linearity: Mandel's test PG " + Significant(t.statistic) +
                   (t.quadraticNeeded ? " > " : " <= ") + "F " + Significant(t.critical) + ": " +
                   (t.quadraticNeeded ? "the response curves; a quadratic model is needed"
                                      : "a line describes the response") +
                   "\n";
        // The unit with its leading space is padded on the left to nine bytes, so that a short
        // unit does not move the later headings: " mg/L" has five and gets four spaces. The size
        // is tested first because 9 - unit.size() is unsigned and would wrap for a longer unit,
        // which gets one space.
        out += "  amount" + std::string(unit.size() > 8 ? 1 : 9 - unit.size(), ' ') + unit +
               "  response        residual %  file\n";
        for (size_t i = 0; i < c.amounts.size(); ++i) {
            std::string line = "  " + Significant(c.amounts[i]);
            // Each column is padded to a fixed width, but by at least one space, so a long number
            // pushes the rest to the right instead of being cut or running into the next value.
            line.resize(std::max<size_t>(line.size() + 1, 18), ' ');
            line += Significant(c.responses[i]);
            line.resize(std::max<size_t>(line.size() + 1, 34), ' ');
            line += Percent(c.ResidualPercent(i));
            line.resize(std::max<size_t>(line.size() + 1, 46), ' ');
            // A curve with more standards than file names leaves the last column empty instead of
            // reading past the end.
            out += line + (i < cc.files.size() ? cc.files[i] : std::string()) + "\n";
        }
    }
    return out;
}

// Lists every run but the standards, one line per compound, and adds a group's mean lines after
// the group's last run. peaks is indexed by the run's place in the sequence, standards included,
// and then by compound in the method's order.
std::vector<AmountLine> AmountLines(const QuantMethod& method,
                                    const std::vector<CompoundCalibration>& curves,
                                    const Sequence& sequence,
                                    const std::vector<std::vector<CompoundPeak>>& peaks)
{
    const std::vector<const CalibrationCurve*> byCompound = CurvesByCompound(method, curves);
    const size_t compounds = method.compounds.size();
    // A run's own line for compound k.
    const auto runLine = [&](size_t run, size_t k) {
        const SequenceRun& r = sequence.runs[run];
        const CompoundPeak& peak = peaks[run][k];
        AmountLine line;
        line.file = r.file;
        line.type = r.type;
        line.compound = k;
        line.curve = byCompound[k];
        line.found = peak.found;
        line.retentionS = peak.retentionS;
        // NaN marks a compound for which the run states no amount; the nominal is then 0.
        line.nominal = std::isnan(r.amounts[k]) ? 0.0 : r.amounts[k];
        if (!line.curve) { // the internal standard: its own response, no amount
            line.hasResponse = peak.found;
            line.response = method.response == ResponseKind::Height ? peak.height : peak.area;
            line.flag = peak.found ? (peak.openEnd ? "open_end" : "ok") : "not_found";
            return line;
        }
        line.hasResponse = peak.hasResponse;
        line.response = peak.response;
        // Without a response the estimate keeps its defaults, and Judge returns before looking at
        // it.
        if (line.hasResponse)
            line.estimate = EstimateAmount(*line.curve, peak.response);
        // Judge has to run before the open_end rule: that rule replaces only the flag, so a failed
        // check keeps checkFailed and is still counted.
        Judge(method, line);
        // Its area is short of the whole peak's: no other flag says more about the amount.
        if (peak.openEnd && line.hasResponse)
            line.flag = "open_end";
        return line;
    };

    std::vector<AmountLine> lines;
    for (size_t i = 0; i < sequence.runs.size(); ++i) {
        const SequenceRun& run = sequence.runs[i];
        if (run.type == RunType::Standard)
            continue;
        const std::vector<int> group = sequence.GroupOf(static_cast<int>(i));
        for (size_t k = 0; k < compounds; ++k) {
            lines.push_back(runLine(i, k));
            // CheckResults passes over lines marked here, so the members of a group are not taken
            // as checks of their own. The mean lines are not marked.
            lines.back().inGroup = group.size() > 1;
        }
        // A group's mean once its last run is listed.
        if (group.size() < 2 ||
            *std::max_element(group.begin(), group.end()) != static_cast<int>(i))
            continue;
        // The group's first run lends the mean lines its file name, type and nominal amounts. With
        // runs 2, 3 and 5 in a group, the lines appear after those of run 5 but carry the name of
        // the front member.
        const SequenceRun& first = sequence.runs[group.front()];
        for (size_t k = 0; k < compounds; ++k) {
            AmountLine line;
            line.file = first.file;
            line.type = first.type;
            line.compound = k;
            line.curve = byCompound[k];
            line.nominal = std::isnan(first.amounts[k]) ? 0.0 : first.amounts[k];
            // The three lists can differ in length: a member may have a peak but no ratio, when
            // its internal standard is missing, or a response whose amount is not known.
            std::vector<double> responses, retentions, amounts;
            bool openEnd = false;
            for (int member : group) {
                const CompoundPeak& peak = peaks[member][k];
                // One member with an open peak is enough to mark the whole mean.
                openEnd = openEnd || (peak.found && peak.openEnd);
                if (peak.found)
                    retentions.push_back(peak.retentionS);
                // The internal standard has no amount, so its raw area or height is averaged.
                if (!line.curve && peak.found)
                    responses.push_back(method.response == ResponseKind::Height ? peak.height
                                                                                : peak.area);
                if (line.curve && peak.hasResponse) {
                    responses.push_back(peak.response);
                    // The members' own amounts serve only the replicate sd. The mean's amount
                    // comes from the mean response below, which on a curved calibration is not the
                    // same as the mean of the amounts.
                    const AmountEstimate own = EstimateAmount(*line.curve, peak.response);
                    if (own.known)
                        amounts.push_back(own.amount);
                }
            }
            line.found = !retentions.empty();
            line.retentionS = Mean(retentions);
            line.hasResponse = !responses.empty();
            line.response = Mean(responses);
            // This counts the members that gave a response, not the size of the group: three runs
            // with one peak missing give 2, and the estimate is made for 2.
            line.replicates = static_cast<int>(responses.size());
            line.replicateSd = SampleSd(amounts);
            if (!line.curve) {
                line.replicateSd = 0.0;
                line.flag = line.found ? (openEnd ? "open_end" : "ok") : "not_found";
            } else {
                if (line.hasResponse)
                    line.estimate = EstimateAmount(*line.curve, line.response, line.replicates);
                Judge(method, line);
                if (openEnd && line.hasResponse)
                    line.flag = "open_end";
            }
            // A group without a response is written with 1 replicate, and AmountFields then leaves
            // its sd empty.
            if (line.replicates < 1)
                line.replicates = 1;
            lines.push_back(line);
        }
    }
    return lines;
}

std::string QuantCsvHeader()
{
    // The 22 columns must keep the order of the file name followed by the 21 fields of
    // AmountFields; a column added here needs its field there.
    return "file,compound,channel,retention_s,response,amount,amount_low,amount_high,unit,flag,"
           "type,nominal,replicates,replicate_sd,model,weighting,confidence,dof,decision_limit,"
           "lod,loq,limits\n";
}

// Gives 21 fields for every line, with an empty text where a value does not apply, so that the
// columns stay in place. The file name is not among them; AmountsCsv writes it.
std::vector<std::string> AmountFields(const QuantMethod& method, const AmountLine& line)
{
    const QuantCompound& compound = method.compounds[line.compound];
    // The three amount fields are filled together or not at all, so an unknown estimate never
    // shows as 0.
    const bool amount = line.curve && line.hasResponse && line.estimate.known;
    std::vector<std::string> f = {
        compound.name,
        std::to_string(compound.channel),
        line.found ? Fixed(line.retentionS) : "",
        line.hasResponse ? Fixed(line.response) : "",
        amount ? Significant(line.estimate.amount) : "",
        amount ? Significant(line.estimate.low) : "",
        amount ? Significant(line.estimate.high) : "",
        method.amountUnit,
        line.flag,
        RunTypeName(line.type),
        line.type == RunType::Check && line.curve ? Significant(line.nominal) : "",
        std::to_string(line.replicates),
        line.replicates > 1 && line.curve ? Significant(line.replicateSd) : ""};
    if (!line.curve) { // the internal standard has no curve to describe
        // The eight empty fields stand for model to limits, matching the eight inserted for a line
        // with a curve.
        f.insert(f.end(), 8, std::string());
        return f;
    }
    const CalibrationCurve& c = *line.curve;
    const bool din = c.settings.limits == LimitsRule::Din32645;
    // The confidence is a fixed text, not read from the curve, so a change of level elsewhere
    // would not reach this column. The decision limit is filled for din32645 alone.
    f.insert(f.end(),
             {CurveModelName(c.settings.model), WeightingName(c.settings.weighting), "0.95",
              std::to_string(c.dof), din && c.hasLimits ? Significant(c.decisionLimit) : "",
              c.hasLimits ? Significant(c.lod) : "", c.hasLimits ? Significant(c.loq) : "",
              LimitsWord(c)});
    return f;
}

std::string AmountsCsv(const QuantMethod& method, const std::vector<AmountLine>& lines)
{
    std::string out = QuantCsvHeader();
    for (const AmountLine& line : lines) {
        out += CsvField(line.file);
        // Every field passes through CsvField, numbers included, since names, units and file names
        // are free text.
        for (const std::string& f : AmountFields(method, line))
            out += "," + CsvField(f);
        out += "\n";
    }
    return out;
}

// Reuses AmountLines by wrapping the peaks in a sequence of one run, so that these rows and the
// CSV get their values and flags from the same code.
std::vector<std::vector<std::string>> QuantFields(const QuantMethod& method,
                                                  const std::vector<CompoundCalibration>& curves,
                                                  const std::vector<CompoundPeak>& peaks)
{
    Sequence one;
    SequenceRun run;
    // One entry per compound is needed because AmountLines reads amounts[k] for each; NaN says
    // that no amount was stated.
    run.amounts.assign(method.compounds.size(), NAN);
    one.runs.push_back(run);
    std::vector<std::vector<std::string>> rows;
    for (const AmountLine& line : AmountLines(method, curves, one, {peaks})) {
        std::vector<std::string> f = AmountFields(method, line);
        // The first nine fields run from the compound's name to the flag. Inserting a field before
        // the flag in AmountFields would change what is cut off here.
        f.resize(9);
        rows.push_back(f);
    }
    return rows;
}

namespace
{

// The check results among the lines: the lines of a check run outside a group, or of a
// group's mean, which follow each other compound by compound. [begin, end) of each.
std::vector<std::pair<size_t, size_t>> CheckResults(const std::vector<AmountLine>& lines)
{
    std::vector<std::pair<size_t, size_t>> results;
    for (size_t i = 0; i < lines.size();) {
        const AmountLine& l = lines[i];
        size_t end = i + 1;
        // Compound indexes rise within a run and start again with the next, so the last condition
        // parts neighbouring runs that share a file name: with a single compound, 0 after 0 begins
        // a new range.
        while (end < lines.size() && lines[end].file == l.file && lines[end].inGroup == l.inGroup &&
               lines[end].replicates == l.replicates &&
               lines[end].compound > lines[end - 1].compound)
            ++end;
        if (l.type == RunType::Check && !l.inGroup)
            results.emplace_back(i, end);
        i = end;
    }
    return results;
}

} // namespace

int FailedChecks(const std::vector<AmountLine>& lines)
{
    int failed = 0;
    // any_of adds 0 or 1, so a range counts once however many of its compounds failed.
    for (const auto& [begin, end] : CheckResults(lines))
        failed += std::any_of(lines.begin() + static_cast<long>(begin),
                              lines.begin() + static_cast<long>(end),
                              [](const AmountLine& l) { return l.checkFailed; });
    return failed;
}

// Names the failing compounds of each failed range, for example "2 checks, 1 failed: c2.csv (A,
// B)". The count comes from FailedChecks, which uses the same ranges, so it agrees with the list
// after it.
std::string CheckSummary(const QuantMethod& method, const std::vector<AmountLine>& lines)
{
    const auto results = CheckResults(lines);
    if (results.empty())
        return "no checks";
    std::string failures;
    for (const auto& [begin, end] : results) {
        std::string failed;
        for (size_t j = begin; j < end; ++j)
            if (lines[j].checkFailed)
                failed += (failed.empty() ? "" : ", ") + method.compounds[lines[j].compound].name;
        const AmountLine& l = lines[begin];
        if (!failed.empty())
            failures += (failures.empty() ? "" : "; ") + l.file +
                        (l.replicates > 1 ? " (mean of " + std::to_string(l.replicates) + ")"
                                          : std::string()) +
                        " (" + failed + ")";
    }
    const size_t checks = results.size();
    return std::to_string(checks) + (checks == 1 ? " check, " : " checks, ") +
           std::to_string(FailedChecks(lines)) + " failed" +
           (failures.empty() ? "" : ": " + failures);
}
