// ReportProducts.h: the products of a finished report beyond its text and peak table, made here
// for both front ends from what the report was made of (ExportSource), so that the report
// window's saves and quorvex-cli write the same bytes for the same file and selection. No
// toolkit; any thread.
#pragma once

#include "ExportSource.h"
#include "OutputFile.h"
#include "ReportPdf.h"
#include "RunRecord.h"
#include "TracePlot.h"

#include <string>
#include <vector>

// The note beside processed data: the processed data's own layout has no room to say that its
// values are measured from a drifting baseline. Where it goes beside processed data written to
// processedPath: an empty path (none) in constant mode, or beside a stream.
NamedFile DriftNoteBeside(const std::string& processedPath, BaselineMode mode);
// The note itself (JSON): the data file and the drift baseline's method.
std::string DriftNoteText(const ExportSource& source);

// What a PDF report holds beside the report itself.
struct PdfContents {
    bool hasRecord = false; // the run record beside the data file, when one of ours was read
    RunRecord record;
    std::vector<PdfTable> tables;    // after the peak table: a method's amounts
    bool allPeaks = false;           // every peak, even beyond PdfPeakLimit
    std::vector<PeakName> peakNames; // the chromatogram's: a method's compounds
};
// The PDF report, made now by this program. False with *problem (for after the PDF's name),
// *tooMany set when the reason is that the report has more peaks than a PDF lists, which each
// front end tells the user how to ask for.
bool MakePdfBytes(const ExportSource& source, const PdfContents& contents, std::string* bytes,
                  std::string* problem, bool* tooMany);

// The plot of the report in format, width x height pixels (PNG) or points; false with *error.
bool MakePlotBytes(const ExportSource& source, PlotFormat format, int width, int height,
                   std::string* bytes, std::string* error);

// The interchange file of channel (the times must be known), made now by this program; false
// with *error.
bool MakeAndiBytes(const ExportSource& source, int channel, std::string* bytes, std::string* error);
