// BatchCommands.h: batch, a lab's sequence processed whole: every run integrated with one
// method (over several processes), the standards' curves, and the amounts of the checks,
// blanks and unknowns, into one calibration file, one amounts table and one report; and the
// two halves of the same for a job array elsewhere (one run into a result file, and the rest
// from such files). Returns the process's exit status; messages go to stderr. Main thread only.
#pragma once

#include "QuantCommands.h" // RunTiming

#include <string>
#include <vector>

struct BatchOptions : RunTiming {
    std::string methodPath;
    std::string input;   // SEQUENCE.csv; the RUN with integrateOnly
    std::string outPath; // CAL.json; RUN.result with integrateOnly
    std::string csvPath; // AMOUNTS.csv; empty: not written
    std::string pdfPath; // BATCH.pdf; empty: not written
    int jobs = 0;        // processes integrating runs at once; 0: one per processor
    bool integrateOnly = false;
    std::vector<std::string> fromResults; // the runs' result files, in place of the runs
};
// With integrateOnly: the run's result file. Otherwise the sequence's runs integrated (or read
// from their results), calibrated from its standards and blanks, and its checks, blanks and
// unknowns quantified: CAL.json as calibrate writes it, AMOUNTS.csv as quant --sequence writes
// it, the report, all together or none; the curves' table on stdout and, last, how many checks
// failed. Exit status 0 unless a file cannot be read or written or a curve cannot be made.
int RunBatch(const BatchOptions& options);
