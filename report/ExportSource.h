// ExportSource.h: one finished report and what it was made from, as every export of it needs
// them (the peak table, the plot, the interchange file), so that the report window and
// quorvex-cli write the same bytes for the same file and selection. No toolkit; any thread.
#pragma once

#include "AndiExport.h"
#include "DataPoint.h"
#include "DriftBaseline.h"
#include "ReportSession.h"
#include "TimeAxis.h"
#include "TracePlot.h"

#include <string>
#include <vector>

// Everything is borrowed and read only; the owner keeps it alive while the source is used.
struct ExportSource {
    std::string file;                        // the data file, as the user named it
    const DataPoint* const* table = nullptr; // the file's rows, channels points each
    int channels = 0;
    ReportSelection selection;
    BaselineMode mode = BaselineMode::Constant;
    DriftParameters drift;              // the drift mode's parameters
    const PeakReport* report = nullptr; // made of selection in mode
    // Two vectors, one per channel, of the baseline (Hz) at each selection row; null, or empty
    // vectors, for the selection's one constant baseline.
    const std::vector<double>* baselines = nullptr;
    const TimeAxis* times = nullptr; // for every row of the file; null or unknown: no seconds
    std::string timesPath;           // the times file they came from; empty: a nominal interval

    bool TimesKnown() const { return times && times->Known(); }
    // The value the report measured channel c of table row r from: channel 2 with the offset
    // added in single precision, as the report adds it.
    double ReportedValue(int row, int channel) const;
    // The baseline (Hz) under selection row i of channel c.
    double BaselineAt(int i, int channel) const;
};

// The parameters in words for titles: "baseline 440.00 Hz, threshold 30 Hz, offset 2.00 Hz,
// rows 0-99, 0.250 s per row".
std::string ParametersText(const ExportSource& source);

// The rows of every peak table (the CSV, the report window's, the PDF's): the report's peaks
// with each channel's region still open at the end after them, measured (MeasurePeaks) on the
// trace less its baseline.
std::vector<PeakRow> PeakTableRows(const ExportSource& source);

// The peak table of quorvex-cli report --csv for this one file: the header, then a line a peak.
std::string PeakCsvText(const ExportSource& source);

// What plot draws of the report.
PlotInput MakePlotInput(const ExportSource& source);

// What export --andi writes of channel (0 .. channels - 1); the times must be known. datasetUtc
// is when the file is made (ISO 8601 UTC), programVersion the writer's name and version.
AndiInput MakeAndiInput(const ExportSource& source, int channel, const std::string& datasetUtc,
                        const std::string& programVersion);
