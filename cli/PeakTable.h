// PeakTable.h: the selection a report starts from, and the peaks of a finished report as rows
// of a table: where each peak lies, its apex, height, width at half height, area and share.
#pragma once

#include "PeakReport.h"

#include <string>
#include <vector>

class PointTableLoader;

// The five values a report is made from (the post-collection window's names and units).
struct ReportSelection {
    float baseline = 0.0f; // Hz
    int threshold = 0;     // Hz above the baseline
    float offset = 0.0f;   // Hz added to the second channel; 0 for one channel
    int start = 0;         // first row
    int width = 0;         // rows
};

// What the post-collection window opens with for a loaded file: its graph's baseline (the
// baseline slider's whole-Hz value of the first line's lowest frequency, kept inside the
// slider's range), peakThreshold, the first row's channel 2 minus channel 1, and every row.
ReportSelection InitialSelection(const PointTableLoader& loader, int peakThreshold);

struct PeakRow {
    int channel = 0; // 0 or 1, as in the report
    int peak = 0;    // 1, 2, ... within the channel, as in the report
    int start = 0;   // rows, counted from the selection's first row
    int end = 0;
    int apex = 0;           // first row of the peak's highest value
    double height = 0.0;    // Hz, highest value less the baseline
    double halfWidth = 0.0; // rows between the crossings of half the height
    float area = 0.0f;      // Hz x rows, as in the report
    float percent = 0.0f;   // of the channel's total area, as in the report
    bool hasPercent = true; // false when the channel's total is not finite
};

// The peaks of a report whose BuildPeakReport() has run, channel by channel in list order.
// The half-height crossings are interpolated linearly between rows, searched outward from the
// apex; where the trace stays above half the height up to the peak's first (last) row, that
// row is the crossing.
std::vector<PeakRow> PeakRows(const PeakReport& report);

// The table's first line, with its line end.
std::string PeakCsvHeader();
// One line per peak: file, the peak's columns, then the selection used. Fields that hold a
// comma, a quote or a line end are quoted; numbers use "." whatever the locale.
std::string PeakCsvLines(const std::string& file, const std::vector<PeakRow>& rows,
                         const ReportSelection& selection);
