// QuantSetup.cpp: reading a method and its calibration, and the amounts they give a report.
#include "QuantSetup.h"

#include "CompoundPeaks.h"
#include "FileIdentity.h"
#include "QuantTables.h"

bool ReadQuantMethod(const std::string& path, QuantMethod* method, Problem* problem,
                     std::string* sha256)
{
    std::string text, error;
    if (ReadQuantFileText(path, "a method file", &text, &error) &&
        ParseQuantMethod(text, method, &error)) {
        if (sha256)
            *sha256 = Sha256Of(text);
        return true;
    }
    *problem = {path, error};
    return false;
}

bool ReadCalibration(const std::string& path, const QuantMethod& method,
                     std::vector<CompoundCalibration>* curves, Problem* problem,
                     std::string* sha256)
{
    std::string text, error;
    if (ReadQuantFileText(path, "a calibration file", &text, &error) &&
        ParseCalibration(text, method, curves, &error)) {
        if (sha256)
            *sha256 = Sha256Of(text);
        return true;
    }
    *problem = {path, error};
    return false;
}

bool ReadSequence(const std::string& path, const QuantMethod& method, Sequence* sequence,
                  Problem* problem)
{
    // A lab's run list is a line a run: the bounds of a method's file hold any.
    std::string text, error;
    if (!ReadQuantFileText(path, "a sequence file", &text, &error)) {
        *problem = {path, error};
        return false;
    }
    if (!ParseSequence(text, method, sequence, &error)) {
        *problem = {path, error};
        return false;
    }
    return true;
}

bool ReadQuantSetup(const std::string& methodPath, const std::string& calibrationPath,
                    QuantSetup* setup, Problem* problem)
{
    // Named by the bytes read, which a pipe (quant <(make-method) ...) gives only once.
    if (!ReadQuantMethod(methodPath, &setup->method, problem, &setup->methodSha256) ||
        !ReadCalibration(calibrationPath, setup->method, &setup->curves, problem,
                         &setup->calibrationSha256))
        return false;
    setup->methodFile = methodPath;
    setup->calibrationFile = calibrationPath;
    return true;
}

void ApplyMethod(const QuantMethod& method, SelectionOptions* s)
{
    // A run's amounts come from areas measured as its calibration's standards were: what else
    // shapes an area (a baseline or offset given, the drift's asymmetry, the fit of fused
    // peaks) is the starting one, whatever the caller asked; only the rows chosen stay its own.
    const SelectionOptions starting;
    s->hasBaseline = starting.hasBaseline;
    s->baseline = starting.baseline;
    s->hasOffset = starting.hasOffset;
    s->offset = starting.offset;
    s->drift = starting.drift;
    s->integration = starting.integration;
    s->baselineMode = method.baselineMode;
    s->hasThreshold = true;
    s->threshold = method.threshold;
    s->hasDriftLambda = false;
    s->driftPeriodS = method.driftPeriodS;
    // Reading noise at an apex must not split a compound's peak into pieces.
    s->valleys = ValleyRule::Significant;
}

SelectionOptions MethodSelection(const QuantMethod& method)
{
    SelectionOptions s;
    ApplyMethod(method, &s);
    return s;
}

namespace
{

// "NAME (SHA-256 ...)", or "not named" for a file not known.
std::string Named(const std::string& file, const std::string& sha256)
{
    if (file.empty())
        return "not named";
    return file + (sha256.empty() ? std::string() : " (SHA-256 " + sha256 + ")");
}

} // namespace

bool AmountsTable(const QuantSetup& setup, const PeakReport& report, const TimeAxis& times,
                  int selectionStart, const std::string& file, PdfTable* table, Problem* problem,
                  std::vector<PeakName>* names)
{
    if (!times.Known()) {
        *problem = {file, "no times for its rows (its run record), which the retention windows "
                          "need"};
        return false;
    }
    const std::vector<CompoundPeak> peaks =
        FindCompoundPeaks(setup.method, PeakRows(report, OpenEnds::Listed), times, selectionStart);
    for (size_t k = 0; names && k < peaks.size(); ++k)
        if (peaks[k].found)
            names->push_back({peaks[k].channel, peaks[k].peak, setup.method.compounds[k].name});
    table->title = "Amounts";
    table->note = "By the method's compounds and the calibration made with it: the largest peak "
                  "on the compound's channel with its apex in its retention window; the response "
                  "in " +
                  std::string(ResponseUnit(setup.method)) +
                  ", the amount with its 95 % interval (ISO 8466), flagged against the "
                  "calibration's limits and range. The peaks above are the method's: its "
                  "baseline, threshold and significant valleys. Method " +
                  Named(setup.methodFile, setup.methodSha256) + "; calibration " +
                  Named(setup.calibrationFile, setup.calibrationSha256) + ".";
    // The response's unit in its heading, as the peak table's areas give theirs.
    table->headings = {
        "Compound", "Ch",  "Retention s", "Response " + std::string(ResponseUnit(setup.method)),
        "Amount",   "Low", "High",        "Unit",
        "Flag"};
    table->rows = QuantFields(setup.method, setup.curves, peaks);
    return true;
}
