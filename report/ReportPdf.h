// ReportPdf.h: the peak report as a document a lab can file, drawn with Cairo's PDF surface:
// which file it was made from (name, size, SHA-256), how that file was recorded, the
// parameters, the chromatogram as `plot` draws it, the peak table and its totals, the program
// and the time it was made, on numbered A4 pages. Its text is real text, searchable and
// copyable. The report window's "Save PDF Report" and quorvex-cli report --pdf both make it
// here, from the same ExportSource, so that one file and selection give one document. No
// toolkit; any thread.
#pragma once

#include "ExportSource.h"
#include "FileIdentity.h"
#include "RunRecord.h"
#include "TracePlot.h"

#include <string>
#include <vector>

// A table of text that follows the peak table, such as the amounts of a method's compounds:
// its heading, a note on its units and rules set above it, its column headings and rows of
// cells (as many as the headings), right-aligned.
struct PdfTable {
    std::string title;
    std::string note;
    std::vector<std::string> headings;
    std::vector<std::vector<std::string>> rows;
};

// The most peaks a PDF lists unless PdfReportInput::allPeaks asks for every one: noise read at
// threshold 0 can give a million peaks, some fifteen thousand pages that nobody reads and that
// take a reader minutes to open.
constexpr size_t PdfPeakLimit = 10000;

struct PdfReportInput {
    // The report and what it was made from (see ExportSource): source.file is the data file
    // as the user named it; it is read again for its size and SHA-256.
    ExportSource source;
    // How the file was recorded: the run record beside it, when one of ours was read (its
    // inputDevice names the sound input when it was known).
    bool hasRecord = false;
    RunRecord record;
    std::string madeUtc;          // when the document is made (CurrentUtcText())
    std::string programVersion;   // the maker (ProgramVersionText())
    std::vector<PdfTable> tables; // after the peak table, in this order
    bool allPeaks = false;        // list every peak, even beyond PdfPeakLimit
    // Peaks the chromatogram names instead of numbering them: a method's compounds.
    std::vector<PeakName> peakNames;
};

// A line of the document: its page (from 1) and its extent down the page, in points from the
// page's top edge.
struct PdfLine {
    int page = 0;
    double top = 0.0;
    double bottom = 0.0;
};

// Where the document put its peak table, its totals and its chromatogram's peak numbers, for
// whoever needs to know (the tests).
struct PdfLayout {
    double contentBottom = 0.0;    // no line of a page's body reaches below it
    std::vector<PdfLine> peakRows; // each row of the peak table: the extent of its font's line
    PdfLine totals;                // from the heading "Totals" to the foot of its last line
    PlotLayout chromatogram;       // in the plot's own units, as DrawTracePlot gives it
};

// The whole document in *bytes. False with a reason in *error (for a message after the file's
// name) when the report has more than PdfPeakLimit peaks (unless allPeaks), the data file
// cannot be read for its identity or Cairo fails (out of memory); *bytes is then empty. The caller
// writes the bytes as it writes its other outputs: under a temporary name renamed into place once
// complete, so that a failure leaves no partial file.
// layout, when given, receives where its parts went.
bool MakePdfReport(const PdfReportInput& input, std::string* bytes, std::string* error,
                   PdfLayout* layout = nullptr);

// Why the report has too many peaks for a PDF (more than PdfPeakLimit, unless allPeaks),
// e.g. "the report has 624062 peaks, more than the 10000 a PDF lists (they would take some
// 9751 pages)"; empty when it may be made.
std::string TooManyPeaksForPdf(const PdfReportInput& input);

// The same with the file's identity already known (it is not read again).
bool MakePdfReport(const PdfReportInput& input, const FileIdentity& identity, std::string* bytes,
                   std::string* error, PdfLayout* layout = nullptr);
