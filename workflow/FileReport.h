// FileReport.h: one report of a data file's selection with everything its products are made
// from, made once for both front ends: quorvex-cli makes it of its options over the file's
// starting values, the post-collection window of its entries, and the report window and the
// tool take every product from it (ReportProducts.h). No toolkit; any thread, one at a time.
#pragma once

#include "DataPoint.h"
#include "DriftBaseline.h"
#include "ExportSource.h"
#include "PeakReport.h"
#include "Problem.h"
#include "ReportSession.h"
#include "RunRecord.h"
#include "SelectionOptions.h"
#include "TimeAxis.h"

#include <memory>
#include <string>
#include <vector>

// Whether the rows' times must be known: export's interchange file, and calibrate's and quant's
// retention windows, cannot be made without them; the others use them when there are.
enum class TimesNeed { Optional, Required, ForRetentionWindows };

// What the products asked of a report need it to hold; what none of them needs is not made.
struct ReportNeeds {
    TextWanted text = TextWanted::Yes; // the report text
    bool times = true;                 // the rows' times (a drift baseline that follows them
                                       // resolves them whatever this says)
    TimesNeed timesNeed = TimesNeed::Optional;
};

// A data file's rows as its front end loaded them: rowCount rows of channels points each.
struct LoadedRows {
    const DataPoint* const* table = nullptr;
    int rowCount = 0;
    int channels = 0;
};

struct FileReport {
    std::string file; // as the user named it
    LoadedRows rows;  // borrowed: the front end keeps them while the report is used
    ReportSelection selection;
    BaselineMode mode = BaselineMode::Constant;
    DriftParameters drift; // what a drift report was made with
    std::unique_ptr<PeakReport> report;
    // Per channel, the baseline in Hz at each selection row (all alike in constant mode).
    std::vector<double> baselines[2];
    TimeAxis times;        // for every row of the file; unknown when nothing gave them
    std::string timesPath; // the times file they came from; empty: none
    RunRecord record;      // the run record beside the file, when hasRecord
    bool hasRecord = false;
    // What a user should know of a report that was made: why it has no times, or why a times
    // file beside the data was passed over; for after the products are written.
    std::vector<std::string> notes;

    // What the products of this report are made from; borrows from this report.
    ExportSource Source() const;
};

// The report of selection over rows, measured from the selection's baseline or (in drift mode,
// with drift) from each channel's drifting baseline, with the baseline under each channel at
// every selection row in baselines; as the post-collection window and the tool both make it.
// used (optional) gets the drift's parameters as fitted, its period chosen where drift asked
// for that. Null with *refusal when a value or area lies beyond the float range (empty when
// memory ran out).
// solved (optional, one per channel, drift mode): the selection's baselines already solved
// (on the post-collection window's worker, drift then the parameters it fitted), taken instead
// of being solved again.
PeakReport* MakeSelectionReport(const LoadedRows& rows, const ReportSelection& selection,
                                BaselineMode mode, const DriftParameters& drift, TextWanted text,
                                std::vector<double> baselines[2], std::string* refusal,
                                DriftParameters* used = nullptr,
                                const std::vector<double>* solved = nullptr);

// The report of file's rows made of options over the post-collection window's starting values
// (defaultThreshold where options give none): its selection, the rows' times where needs or a
// drift baseline that follows them ask for them (ResolveRowTimes), the drift's stiffness. False
// with *problem when the file cannot be reported so.
bool MakeFileReport(const std::string& file, const LoadedRows& rows,
                    const SelectionOptions& options, int defaultThreshold, const ReportNeeds& needs,
                    FileReport* made, Problem* problem);
