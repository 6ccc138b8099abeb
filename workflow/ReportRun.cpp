// ReportRun.cpp: the report subcommand's outputs of each file, only those asked for.
#include "ReportRun.h"

#include "PeakTable.h"
#include "ReportProducts.h"
#include "RowTimes.h"

// The drift note needs no test of its own, since it exists only beside a processedPath.
bool ReportRun::NoOutputNamed() const
{
    return options.reportPath.empty() && options.processedPath.empty() && options.csvPath.empty() &&
           options.pdfPath.empty();
}

bool ReportRun::Begin(const ReportOptions& given, Problem* problem)
{
    // The run works on its own copy, because ApplyMethod below changes it.
    options = given;
    amounts = !given.methodPath.empty();
    if (amounts) {
        if (given.calibrationPath.empty() || given.pdfPath.empty()) {
            *problem = {"report", "--method takes --calibration and --pdf"};
            return false;
        }
        if (!ReadQuantSetup(given.methodPath, given.calibrationPath, &quant, problem))
            return false;
        // Must come before Inputs, Outputs or Run, which read baselineMode: a method with a drift
        // baseline can add the drift note to the outputs, or the row times' files to the inputs.
        ApplyMethod(quant.method, &options);
    }
    // Add assigns these outputs rather than appending, so a second file would replace the first
    // one's; only the peak table grows file by file.
    if (options.files.size() > 1 && (!options.reportPath.empty() ||
                                     !options.processedPath.empty() || !options.pdfPath.empty())) {
        *problem = {"report", "--report, --processed and --pdf take one FILE; --csv takes several"};
        return false;
    }
    // The text only where it is shown; times only where there is a place for them: the peak
    // table and the PDF (the report text and processed data have none).
    needs.text = NoOutputNamed() || !options.reportPath.empty() ? TextWanted::Yes : TextWanted::No;
    needs.times = !options.csvPath.empty() || !options.pdfPath.empty();
    // Written once here, so that each file's Add only appends its lines.
    if (!options.csvPath.empty())
        csv = PeakCsvHeader();
    return true;
}

std::vector<NamedFile> ReportRun::Inputs() const
{
    // A drift baseline that follows the rows' times reads them too.
    const bool readsTimes =
        needs.times || (options.baselineMode == BaselineMode::Drift && !options.hasDriftLambda);
    std::vector<NamedFile> inputs(options.files.begin(), options.files.end());
    inputs.emplace_back(options.methodPath);
    inputs.emplace_back(options.calibrationPath);
    // Two data files with --csv and no time options give nine entries: two data files, the method
    // and calibration paths (empty here), a run record and a times file beside each data file, and
    // the empty times path.
    for (const std::string& file : options.files)
        if (readsTimes)
            for (NamedFile& read : RowTimesInputs(file, options.times))
                inputs.push_back(std::move(read));
    // Listed even when no times are read or seconds per line override it, so a times file the user
    // named is among the inputs regardless.
    inputs.emplace_back(options.times.timesPath);
    return inputs;
}

std::vector<NamedFile> ReportRun::Outputs() const
{
    // An output that was not asked for keeps its place here as an empty path, whereas Files leaves
    // it out.
    return {options.reportPath, options.processedPath,
            DriftNoteBeside(options.processedPath, options.baselineMode), options.csvPath,
            options.pdfPath};
}

bool ReportRun::Run(RunFiles& files, int defaultThreshold)
{
    bool all = true;
    for (const std::string& file : options.files) {
        LoadedRows rows;
        // Load has already told why it failed, so nothing is passed to Tell here.
        if (!files.Load(file, &rows)) {
            all = false;
            continue;
        }
        Problem problem;
        const Added added = Add(file, rows, defaultThreshold, &problem);
        // Told before the next Load, which keeps the problems in the order of the files.
        if (added != Added::Yes)
            files.Tell(problem);
        if (added == Added::Stopped)
            return false;
        // One refused file makes the result false for good, though later files are still added.
        all = all && added == Added::Yes;
    }
    return all;
}

ReportRun::Added ReportRun::Add(const std::string& file, const LoadedRows& rows,
                                int defaultThreshold, Problem* problem)
{
    FileReport made;
    // Nothing has been stored yet when this fails, so a refused file leaves no trace in the peak
    // table, the notes or the reports.
    if (!MakeFileReport(file, rows, options, defaultThreshold, needs, &made, problem))
        return Added::FileRefused;
    notes.insert(notes.end(), made.notes.begin(), made.notes.end());
    const PeakReport& report = *made.report;
    if (!options.csvPath.empty())
        csv += PeakCsvLines(made.file, PeakTableRows(made.Source()), made.selection, made.times,
                            made.mode);
    if (!options.reportPath.empty())
        reportText = report.text;
    if (!options.processedPath.empty())
        processedText = report.ProcessedDataText();
    if (!DriftNoteBeside(options.processedPath, options.baselineMode).path.empty())
        noteText = DriftNoteText(made.Source());
    // A failure here is Stopped rather than FileRefused, which makes Run return at once.
    if (!options.pdfPath.empty() && !MakePdf(made, problem))
        return Added::Stopped;
    if (NoOutputNamed()) {
        // Standard output runs the reports together, so with files a.dat and b.dat each is headed
        // by its own line, such as "==> a.dat <==". A single report has no heading.
        if (options.files.size() > 1)
            reports += "==> " + file + " <==\n";
        reports += report.text + "\n";
    }
    return Added::Yes;
}

bool ReportRun::MakePdf(const FileReport& made, Problem* problem)
{
    PdfContents contents;
    contents.hasRecord = made.hasRecord;
    contents.record = made.record;
    contents.allPeaks = options.pdfAllPeaks;
    if (amounts) {
        // The empty table goes in first so that AmountsTable can fill it in place; if that fails,
        // contents is dropped whole and no PDF is attempted.
        contents.tables.emplace_back();
        // The selection's first row is passed because the report covers only the selected rows
        // while the times are for the whole file. A failure here names the data file; one from
        // MakePdfBytes below names the PDF.
        if (!AmountsTable(quant, *made.report, made.times, made.selection.start, made.file,
                          &contents.tables.back(), problem, &contents.peakNames))
            return false;
    }
    std::string error;
    bool tooMany = false;
    if (MakePdfBytes(made.Source(), contents, &pdf, &error, &tooMany))
        return true;
    *problem = {options.pdfPath, error + (tooMany ? "; nothing was written (--pdf-all-peaks lists "
                                                    "them all)"
                                                  : "; nothing was written")};
    return false;
}

// Pairs each path with the text Add stored, so it is called after Run; before that the texts are
// empty, apart from the peak table's header. The order matches Outputs.
std::vector<std::pair<std::string, std::string>> ReportRun::Files() const
{
    std::vector<std::pair<std::string, std::string>> files;
    if (!options.reportPath.empty())
        files.emplace_back(options.reportPath, reportText);
    if (!options.processedPath.empty())
        files.emplace_back(options.processedPath, processedText);
    // Worked out from the same values as in Add, so the note is listed under the same condition
    // that made its text.
    const NamedFile note = DriftNoteBeside(options.processedPath, options.baselineMode);
    if (!note.path.empty())
        files.emplace_back(note.path, noteText);
    if (!options.csvPath.empty())
        files.emplace_back(options.csvPath, csv);
    if (!options.pdfPath.empty())
        files.emplace_back(options.pdfPath, pdf);
    return files;
}
