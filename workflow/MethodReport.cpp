// MethodReport.cpp: the method's selection handed to the one report of a file.
#include "MethodReport.h"

#include "QuantSetup.h"

// Integrates a run by turning the method into ordinary selection options for the shared file
// report, then looks up the compounds' peaks in that report, which must have been made
// successfully first.
bool MakeMethodReport(const std::string& file, const LoadedRows& rows, const QuantMethod& method,
                      const TimeOptions& times, TextWanted text, FileReport* made, Problem* problem)
{
    SelectionOptions s = MethodSelection(method);
    s.times = times;
    ReportNeeds needs;
    needs.text = text;
    needs.timesNeed = TimesNeed::ForRetentionWindows;
    // MethodSelection has already set the threshold, so the default passed here is the same value.
    return MakeFileReport(file, rows, s, s.threshold, needs, made, problem);
}

std::vector<CompoundPeak> MethodPeaks(const QuantMethod& method, const FileReport& made)
{
    return FindCompoundPeaks(method, PeakRows(*made.report, OpenEnds::Listed), made.times,
                             made.selection.start);
}
