// ReportInputs.h: what report, plot and export share: one data file loaded, its selection
// taken from the options over the post-collection window's starting values, its report in the
// chosen baseline mode, and the time of each row when something says it. Main thread only.
#pragma once

#include "DataFormat.h"
#include "ExportSource.h"
#include "OutputFile.h"
#include "ReportSession.h"
#include "RunRecord.h"
#include "TimeAxis.h"

#include <memory>
#include <string>
#include <vector>

struct TimeOptions {
    bool hasSecondsPerLine = false;
    double secondsPerLine = 0.0; // s; overrides the run record
    std::string timesPath;       // a log --times file; empty: none
};

// The selection options of report, plot and export (the post-collection window's names).
struct SelectionOptions {
    bool hasBaseline = false;
    double baseline = 0.0; // Hz
    bool hasThreshold = false;
    int threshold = 0; // Hz
    bool hasOffset = false;
    double offset = 0.0; // Hz
    int start = 0;       // first row
    bool hasWidth = false;
    int width = 0; // rows
    BaselineMode baselineMode = BaselineMode::Constant;
    // The drift baseline's asymmetry, and its lambda when hasDriftLambda; otherwise its
    // stiffness follows the rows' times (driftPeriodS, or DefaultDriftPeriodS when 0) and only
    // a file without times takes drift.lambda.
    DriftParameters drift;
    bool hasDriftLambda = false;
    double driftPeriodS = 0.0; // s
    ValleyRule valleys = ValleyRule::All;
    TimeOptions times;
};

// Whether a subcommand must have the rows' times (export), or only uses them when there are.
enum class TimesNeed { Optional, Required };

// Frees a loaded table of `rows` rows.
struct TableRelease {
    int rows = 0;
    void operator()(DataPoint** table) const { FreePointTable(table, rows); }
};

// One file made ready: table, selection, report, baselines and row times.
struct PreparedFile {
    std::unique_ptr<DataPoint*, TableRelease> table;
    int rowCount = 0;
    int channels = 0;
    ReportSelection selection;
    std::unique_ptr<PeakReport> report;
    DriftParameters drift; // what a drift report was made with
    // Per channel, the baseline in Hz at each selection row (all alike in constant mode).
    std::vector<double> baselines[2];
    TimeAxis times; // for every row of the file; unknown when nothing gave them
    RunRecord record;
    bool hasRecord = false;
    // Why there are no times, for stderr once the command has succeeded (a failure prints its
    // one error alone); empty when there are, or when none were asked for.
    std::string note;
};

// The run record beside a raw data file at dataPath, named for the same-file refusal; an empty
// name (none) where the file keeps no record (standard output, a FIFO, a device).
NamedFile RecordBeside(const std::string& dataPath);
// The run record that the times of a data file are read from, named for the same refusal.
NamedFile RecordRead(const std::string& dataPath);

// "quorvex-cli: <note>" on stderr for each prepared file's note.
void PrintNote(const std::string& note);

// Checks and loads file, makes its report, and resolves its times: --seconds-per-line, else
// --times, else the run record beside the file. A record that is missing, unreadable or not
// ours leaves the times unknown with a note for the caller to print (for TimesNeed::Required,
// it is an error, printed).
// false when the file cannot be reported; the reason has been printed.
bool PrepareFile(const std::string& file, const SelectionOptions& options, int defaultThreshold,
                 bool wantTimes, TimesNeed need, PreparedFile* prepared);

// The threshold for files when none is given: peak_threshold of the settings (read once).
int DefaultThreshold(const SelectionOptions& options);

// What the exports of the prepared file are made from; file is the name it was given by.
ExportSource SourceOf(const PreparedFile& prepared, const SelectionOptions& options,
                      const std::string& file);
