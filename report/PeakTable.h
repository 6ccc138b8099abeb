// PeakTable.h: the peaks of a finished report as a CSV table: where each peak lies, its apex,
// height, width at half height, area and share, and the selection the report was made of. The
// report window's table shows the same fields.
#pragma once

#include "ReportSession.h"
#include "TimeAxis.h"

#include <string>
#include <vector>

// The table's first line, with its line end.
std::string PeakCsvHeader();

// The fields of a peak's line after the file, in the header's order.
enum class PeakField {
    Channel,
    Peak,
    StartRow,
    EndRow,
    ApexRow,
    Height,
    HalfHeightWidth,
    Area,
    AreaPercent,
    Baseline,
    Threshold,
    Offset,
    SelectionStart,
    SelectionWidth,
    StartSeconds,
    ApexSeconds,
    EndSeconds,
    WidthSeconds,
    BaselineMode,
    AreaHzS, // empty without times
    FitRmse, // empty unless the peak's cluster was fitted
    Plates,  // these five empty where they cannot be measured (PeakMetrics)
    Tailing,
    Asymmetry,
    Resolution,
    SignalToNoise,
    Closed, // "yes", or "no" for the region still open where the selection ends
    Count
};
// The fields of one peak as its line gives them, PeakField::Count of them, unquoted.
std::vector<std::string> PeakCsvFields(const PeakRow& row, const ReportSelection& selection,
                                       const TimeAxis& times, BaselineMode mode);

// One line per peak: file, the peak's columns, then the selection used, then the peak's start,
// apex, end and half-height width in seconds (empty when times is unknown) and the baseline
// mode, then its area in Hz x s, the fit's residual, its metrics and whether it closed. In
// drift mode the baseline column is empty: the peaks stand on each channel's own curve. Fields
// that hold a comma, a quote or a line end are quoted; numbers use "." whatever the locale.
std::string PeakCsvLines(const std::string& file, const std::vector<PeakRow>& rows,
                         const ReportSelection& selection, const TimeAxis& times,
                         BaselineMode mode);
