// MethodReport.h: a run's report made as a method integrates it: all its rows, the method's
// baseline mode, threshold, drift period and significant valleys, its rows timed as the
// retention windows need, and each compound's peak found; for calibrate, quant and batch, the
// Quantify window's runs and the report window's PDF with amounts alike. The caller loads the
// rows. No toolkit; any thread, one report at a time.
#pragma once

#include "CompoundPeaks.h"
#include "FileReport.h"
#include "Problem.h"
#include "QuantMethod.h"

#include <string>
#include <vector>

// The report of file's rows as method integrates it, its rows timed by times (RowTimes.h: what
// the user gave, else a times file beside the data, else its run record), its report text only
// when text says so (the PDF's). False with *problem when the rows are too few, carry no times
// (the retention windows need them), or cannot be reported.
bool MakeMethodReport(const std::string& file, const LoadedRows& rows, const QuantMethod& method,
                      const TimeOptions& times, TextWanted text, FileReport* made,
                      Problem* problem);

// Each compound's peak in a report made by MakeMethodReport, one per compound of the method,
// in its order.
std::vector<CompoundPeak> MethodPeaks(const QuantMethod& method, const FileReport& made);
