// Commands.cpp: check and report over the program's core libraries (measure and log are in
// CollectCommands.cpp).
#include "Commands.h"

#include "Configuration.h"
#include "Diagnostics.h"
#include "InputFile.h"
#include "PeakReport.h"
#include "PeakTable.h"
#include "PointTableLoader.h"
#include "QuantSetup.h"
#include "ReportPdf.h"
#include "ReportSession.h"
#include "RowTimes.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

int RunCheck(const CheckOptions& options)
{
    const ScopedCNumericLocale numbers;
    bool allValid = true;
    for (const std::string& file : options.files) {
        DataFileInput input(file);
        if (!input.Check()) { // it has printed why
            allValid = false;
            continue;
        }
        PointTableLoader loader;
        if (!input.Load(loader)) {
            allValid = false;
            continue;
        }
        const std::vector<Finding> findings = ScanRows(loader.GetRows(), loader.GetPointCount(),
                                                       loader.GetChannels(), options.limits);
        std::string out = file + ": valid, " + Plural(loader.GetPointCount(), "row") + ", " +
                          Plural(loader.GetChannels(), "channel") + ", " +
                          Plural(static_cast<long>(findings.size()), "finding") + "\n";
        for (const Finding& f : findings)
            out += FormatFinding(file, f);
        if (!PrintOut(out))
            return 1;
    }
    return allValid ? 0 : 1;
}

namespace
{

// The note beside the processed data: the processed data's own layout has no room to say that
// its values are measured from a drifting baseline. None beside a stream, or in constant mode.
NamedFile NoteBeside(const ReportOptions& options)
{
    if (options.processedPath.empty() || options.baselineMode != BaselineMode::Drift ||
        !KeepsRecordBeside(options.processedPath))
        return NamedFile(std::string());
    return {RunRecordPath(options.processedPath), "the note beside " + options.processedPath};
}

// Every file the report reads: the data files, the files that give their times where they are
// read (only the peak table and the PDF have a place for times, and a drift baseline follows
// them), and a --times file.
std::vector<NamedFile> ReportInputFiles(const ReportOptions& options, bool readsTimes)
{
    std::vector<NamedFile> inputs(options.files.begin(), options.files.end());
    inputs.push_back(options.methodPath);
    inputs.push_back(options.calibrationPath);
    for (const std::string& file : options.files)
        if (readsTimes)
            for (NamedFile& read : RowTimesInputs(file, options.times))
                inputs.push_back(std::move(read));
    inputs.push_back(options.times.timesPath);
    return inputs;
}

// The (path, text) pairs that the report's options name, in the order they are written.
std::vector<std::pair<std::string, std::string>> ReportOutputs(const ReportOptions& options,
                                                               const std::string& reportText,
                                                               const std::string& processedText,
                                                               const std::string& csv,
                                                               const DriftParameters& drift)
{
    std::vector<std::pair<std::string, std::string>> outputs;
    if (!options.reportPath.empty())
        outputs.emplace_back(options.reportPath, reportText);
    if (!options.processedPath.empty())
        outputs.emplace_back(options.processedPath, processedText);
    const NamedFile note = NoteBeside(options);
    if (!note.path.empty())
        outputs.emplace_back(
            note.path, ProcessedDataNoteJson(options.files[0], "drift", DriftMethodText(drift)));
    if (!options.csvPath.empty())
        outputs.emplace_back(options.csvPath, csv);
    return outputs;
}

} // namespace

int RunReport(const ReportOptions& given)
{
    const ScopedCNumericLocale numbers;
    // A method's integration takes the place of the options' own, so that the PDF's peaks are
    // those its amounts come from.
    ReportOptions options = given;
    QuantSetup quant;
    const bool amounts = !given.methodPath.empty();
    if (amounts) {
        if (given.calibrationPath.empty() || given.pdfPath.empty()) {
            PrintError("report", "--method takes --calibration and --pdf");
            return 1;
        }
        Problem problem;
        if (!ReadQuantSetup(given.methodPath, given.calibrationPath, &quant, &problem)) {
            PrintError(problem.subject, problem.text);
            return 1;
        }
        ApplyMethod(quant.method, &options);
    }
    if (options.files.size() > 1 && (!options.reportPath.empty() ||
                                     !options.processedPath.empty() || !options.pdfPath.empty())) {
        PrintError("report", "--report, --processed and --pdf take one FILE; --csv takes several");
        return 1;
    }
    // Only the peak table and the PDF have a place for times (and the PDF for the run record);
    // the report text and processed data do not.
    const bool wantTimes = !options.csvPath.empty() || !options.pdfPath.empty();
    const bool driftByTime = options.baselineMode == BaselineMode::Drift && !options.hasDriftLambda;
    if (!RefuseClashes(ReportInputFiles(options, wantTimes || driftByTime),
                       {options.reportPath, options.processedPath, NoteBeside(options),
                        options.csvPath, options.pdfPath}))
        return 1;
    const int defaultThreshold = DefaultThreshold(options);

    bool failed = false;
    std::string csv = PeakCsvHeader();
    std::string reports;
    std::string reportText;
    std::string processedText;
    std::string pdf;
    std::vector<std::string> notes;        // for stderr once everything is written
    DriftParameters drift = options.drift; // that of the one file whose processed data is kept
    for (const std::string& file : options.files) {
        PreparedFile prepared;
        if (!PrepareFile(file, options, defaultThreshold, wantTimes, TimesNeed::Optional,
                         &prepared)) {
            failed = true;
            continue;
        }
        notes.insert(notes.end(), prepared.notes.begin(), prepared.notes.end());
        const PeakReport& report = *prepared.report;
        const std::string& text = report.text;
        csv += PeakCsvLines(file, PeakRows(report), prepared.selection, prepared.times,
                            options.baselineMode);
        reportText = text;
        processedText = report.ProcessedDataText();
        if (!options.pdfPath.empty()) {
            PdfReportInput in;
            in.source = SourceOf(prepared, options, file);
            in.hasRecord = prepared.hasRecord;
            in.record = prepared.record;
            in.madeUtc = CurrentUtcText();
            in.programVersion = ProgramVersionText();
            in.allPeaks = options.pdfAllPeaks;
            in.tables.emplace_back();
            Problem problem;
            if (amounts &&
                !AmountsTable(quant, *prepared.report, prepared.times, prepared.selection.start,
                              file, &in.tables.back(), &problem)) {
                PrintError(problem.subject, problem.text);
                return 1;
            }
            if (!amounts)
                in.tables.clear();
            const std::string tooMany = TooManyPeaksForPdf(in);
            if (!tooMany.empty()) {
                PrintError(options.pdfPath,
                           tooMany + "; nothing was written (--pdf-all-peaks lists them all)");
                return 1;
            }
            std::string error;
            if (!MakePdfReport(in, &pdf, &error)) {
                PrintError(options.pdfPath, error + "; nothing was written");
                return 1;
            }
        }
        drift = prepared.drift;
        if (options.files.size() > 1)
            reports += "==> " + file + " <==\n";
        reports += text + "\n";
    }
    if (failed)
        return 1;

    auto outputs = ReportOutputs(options, reportText, processedText, csv, drift);
    if (!options.pdfPath.empty())
        outputs.emplace_back(options.pdfPath, pdf);
    if (outputs.empty() ? !PrintOut(reports) : !WriteOutputs(outputs))
        return 1;
    PrintNotes(notes);
    return 0;
}
