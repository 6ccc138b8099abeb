// QuantTables.h: what calibrate and quant show: the short table of the curves, and the amounts
// of each file's compounds as CSV. Numbers use "." whatever the locale. No toolkit; any thread.
#pragma once

#include "CalibrationFile.h"
#include "CompoundPeaks.h"

#include <string>
#include <vector>

// The curves, a few lines per compound: settings, equation, r2, residual SD, limits, range, the
// linearity test's verdict, and each level's amount, response and residual.
std::string CalibrationTable(const QuantMethod& method,
                             const std::vector<CompoundCalibration>& curves);

// "file,compound,channel,retention_s,response,amount,amount_low,amount_high,unit,flag\n"
std::string QuantCsvHeader();

// One line per compound of the method, in its order, for one file: where the compound's peak
// was found and its response, and for a calibrated compound its amount with the 95 % interval
// and flag (not_found, with the numbers empty, when the peak or its internal standard is
// missing). The internal standard's own line has its response and no amount. curves: one per
// compound but the internal standard, in the method's order.
std::string QuantCsvLines(const std::string& file, const QuantMethod& method,
                          const std::vector<CompoundCalibration>& curves,
                          const std::vector<CompoundPeak>& peaks);
// The same lines' fields without the file: compound, channel, retention_s, response, amount,
// amount_low, amount_high, unit, flag (empty fields for what is not known), for tables that are
// not CSV.
std::vector<std::vector<std::string>> QuantFields(const QuantMethod& method,
                                                  const std::vector<CompoundCalibration>& curves,
                                                  const std::vector<CompoundPeak>& peaks);
