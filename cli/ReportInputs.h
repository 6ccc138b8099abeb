// ReportInputs.h: what report, plot and export share: one data file loaded, its selection
// taken from the options over the post-collection window's starting values, its report in the
// chosen baseline mode, and the time of each row when something says it. Main thread only.
#pragma once

#include "DataFormat.h"
#include "ExportSource.h"
#include "OutputFile.h"
#include "ReportSession.h"
#include "RunRecord.h"
#include "SelectionOptions.h"
#include "TimeAxis.h"

#include <memory>
#include <string>
#include <vector>

// Whether a subcommand must have the rows' times (export; calibrate and quant for their
// retention windows), or only uses them when there are.
enum class TimesNeed { Optional, Required, ForRetentionWindows };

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
    TimeAxis times;        // for every row of the file; unknown when nothing gave them
    std::string timesPath; // the times file they came from; empty: none
    RunRecord record;
    bool hasRecord = false;
    // Why there are no times, or why a times file beside the data was passed over, for stderr
    // once the command has succeeded (a failure prints its one error alone); none when there
    // are times from where they should come, or when none were asked for.
    std::vector<std::string> notes;
};

// The run record beside a raw data file at dataPath, named for the same-file refusal; an empty
// name (none) where the file keeps no record (standard output, a FIFO, a device).
NamedFile RecordBeside(const std::string& dataPath);
// The run record that the times of a data file are read from, named for the same refusal.
NamedFile RecordRead(const std::string& dataPath);

// "quorvex-cli: <note>" on stderr for each note.
void PrintNotes(const std::vector<std::string>& notes);

// Checks and loads file, makes its report, and resolves its times (ResolveRowTimes: the
// options, a times file beside the file, its run record). A record that is missing, unreadable
// or not ours leaves the times unknown with a note for the caller to print (unless need is
// Optional, it is an error, printed).
// false when the file cannot be reported; the reason has been printed.
bool PrepareFile(const std::string& file, const SelectionOptions& options, int defaultThreshold,
                 bool wantTimes, TimesNeed need, PreparedFile* prepared);

// The threshold for files when none is given: peak_threshold of the settings (read once).
int DefaultThreshold(const SelectionOptions& options);

// What the exports of the prepared file are made from; file is the name it was given by.
ExportSource SourceOf(const PreparedFile& prepared, const SelectionOptions& options,
                      const std::string& file);
