// CompoundPeaks.h: which of a report's peaks is which compound of a method, and the response
// each gives (area in Hz x s, or height in Hz), as a ratio to the internal standard's when the
// method names one. No toolkit; any thread.
#pragma once

#include "QuantMethod.h"
#include "ReportSession.h"
#include "TimeAxis.h"

#include <vector>

struct CompoundPeak {
    bool found = false;
    double retentionS = 0.0; // the apex, s
    double area = 0.0;       // Hz x s above the baseline
    double height = 0.0;     // Hz above the baseline
    // Area or height, divided by the internal standard's when the method has one; false when
    // the peak or, for a ratio, the standard's peak (or its response of 0) is missing.
    bool hasResponse = false;
    double response = 0.0;
    // Which of the report's peaks it is: its channel and number (1, 2, ... within the channel).
    int channel = 0;
    int peak = 0;
    // Found only in the region still open where the run ends (its trace never came back to the
    // baseline there), so that its area is short of the whole; for a ratio, also where the
    // internal standard's is.
    bool openEnd = false;
};

// One entry per compound of the method, in its order: the largest (by the method's response)
// of the peaks on the compound's channel whose apex lies within retention_s +- window_s, and
// only where none does, the region still open at the end (openEnd). rows are a report's peaks
// with its open regions (PeakRows with OpenEnds::Listed) on a selection starting at table row
// selectionStart, and times must be known for every row. Where the method has an internal standard,
// every other compound's response is the ratio to the standard's (the standard keeps its own).
std::vector<CompoundPeak> FindCompoundPeaks(const QuantMethod& method,
                                            const std::vector<PeakRow>& rows, const TimeAxis& times,
                                            int selectionStart);
