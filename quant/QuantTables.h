// QuantTables.h: what calibrate, quant and batch show: the short table of the curves, and the
// amounts of each run's compounds, one line per run and compound and one more per replicate
// group, with the flags of checks and blanks, as CSV and as fields for other tables. Numbers
// use "." whatever the locale. No toolkit; any thread.
#pragma once

#include "CalibrationFile.h"
#include "CompoundPeaks.h"
#include "Sequence.h"

#include <string>
#include <vector>

// The curves, a few lines per compound: settings, equation, r2, residual SD, limits, range, the
// linearity test's verdict, and each level's amount, response and residual.
std::string CalibrationTable(const QuantMethod& method,
                             const std::vector<CompoundCalibration>& curves);

// One line of the amounts table: a compound in a run, or in a replicate group's mean.
struct AmountLine {
    std::string file; // the run's, or the group's first injection's
    RunType type = RunType::Unknown;
    size_t compound = 0;                     // in the method's order
    const CalibrationCurve* curve = nullptr; // null for the internal standard
    bool found = false;                      // false for a group none of whose runs found it
    double retentionS = 0.0;                 // the apex, s (a group's: the mean)
    bool hasResponse = false;
    double response = 0.0; // the curve's response (a group's: the mean); the internal
                           // standard's own area or height
    int replicates = 1;    // the runs a group's mean stands on; 1 for a run's own line
    bool inGroup = false;  // a run's own line, the run being one of a replicate group
    AmountEstimate estimate;
    double replicateSd = 0.0; // the SD of a group's runs' amounts (replicates >= 2)
    double nominal = 0.0;     // a check's nominal amount
    std::string flag;
    bool checkFailed = false; // a check whose amount is not within the tolerance (or not found)
};

// The lines of every run of the sequence but the standards, in its order, a replicate group's
// line right after the lines of its last run. peaks: per run of the sequence (the standards'
// may be empty). curves: one per compound but the internal standard, in the method's order.
// Flags: not_found, open_end (the peak found only in the region still open where the run ends,
// whose area is short), below_lod, below_loq, below_range, above_range, ok, and for a check that
// lies outside the method's tolerance of its nominal amount (or has no amount) check_failed,
// for a blank above the detection limit blank_above_lod.
std::vector<AmountLine> AmountLines(const QuantMethod& method,
                                    const std::vector<CompoundCalibration>& curves,
                                    const Sequence& sequence,
                                    const std::vector<std::vector<CompoundPeak>>& peaks);

// "file,compound,channel,retention_s,response,amount,amount_low,amount_high,unit,flag,type,
// nominal,replicates,replicate_sd,model,weighting,confidence,dof,decision_limit,lod,loq,
// limits\n"
std::string QuantCsvHeader();
// The header and a CSV line per AmountLine. Amounts, intervals, limits and SDs with 6
// significant digits; retention_s and response with 6 decimals.
std::string AmountsCsv(const QuantMethod& method, const std::vector<AmountLine>& lines);
// One line's fields after the file, in the CSV's order.
std::vector<std::string> AmountFields(const QuantMethod& method, const AmountLine& line);

// The fields compound, channel, retention_s, response, amount, amount_low, amount_high, unit,
// flag of one unknown's compounds (the first fields of its CSV lines after the file), for the
// PDF report's table of amounts.
std::vector<std::vector<std::string>> QuantFields(const QuantMethod& method,
                                                  const std::vector<CompoundCalibration>& curves,
                                                  const std::vector<CompoundPeak>& peaks);

// How many check results (runs outside a group, and groups) there are, and which failed, in
// words: "2 checks, 1 failed: c2.dat (alpha)" / "no checks".
std::string CheckSummary(const QuantMethod& method, const std::vector<AmountLine>& lines);
// The number of check results that failed.
int FailedChecks(const std::vector<AmountLine>& lines);

// Six significant digits with ".", "" for a value that is not finite.
std::string Significant(double value);
