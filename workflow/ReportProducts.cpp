// ReportProducts.cpp: the drift note, the PDF, the plot and the interchange file of a report.
#include "ReportProducts.h"

#include "AndiExport.h"
#include "DriftBaseline.h"

// Tests the path, the mode and KeepsRecordBeside together, and answers a missing one with a
// NamedFile whose path is empty; callers check that path to learn whether a note is due. ReportRun
// asks with the same two values in Outputs, Add and Files, so all three agree.
NamedFile DriftNoteBeside(const std::string& processedPath, BaselineMode mode)
{
    if (processedPath.empty() || mode != BaselineMode::Drift || !KeepsRecordBeside(processedPath))
        return NamedFile(std::string());
    return {RunRecordPath(processedPath), "the note beside " + processedPath};
}

std::string DriftNoteText(const ExportSource& source)
{
    return ProcessedDataNoteJson(source.file, "drift", DriftMethodText(source.drift));
}

bool MakePdfBytes(const ExportSource& source, const PdfContents& contents, std::string* bytes,
                  std::string* problem, bool* tooMany)
{
    PdfReportInput in;
    in.source = source;
    in.hasRecord = contents.hasRecord;
    in.record = contents.record;
    // Taken at the call, so the same report made again later carries a different time.
    in.madeUtc = CurrentUtcText();
    in.programVersion = ProgramVersionText();
    in.tables = contents.tables;
    in.allPeaks = contents.allPeaks;
    in.peakNames = contents.peakNames;
    *problem = TooManyPeaksForPdf(in);
    *tooMany = !problem->empty();
    // An empty text from the peak check means the report fits. Otherwise MakePdfReport is not run
    // and the text stays as the reason; when MakePdfReport itself fails, tooMany is already false,
    // which tells the two failures apart.
    return !*tooMany && MakePdfReport(in, bytes, problem);
}

bool MakePlotBytes(const ExportSource& source, PlotFormat format, int width, int height,
                   std::string* bytes, std::string* error)
{
    return RenderTracePlot(MakePlotInput(source), format, width, height, bytes, error);
}

bool MakeAndiBytes(const ExportSource& source, int channel, std::string* bytes, std::string* error)
{
    return WriteAndiBytes(MakeAndiInput(source, channel, CurrentUtcText(), ProgramVersionText()),
                          bytes, error);
}
