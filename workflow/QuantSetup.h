// QuantSetup.h: a method and the calibration made with it, read and applied as both front ends
// take them to amounts: the method's integration in place of a report's own options, and the
// table of a file's amounts for its PDF report. No toolkit; any thread.
#pragma once

#include "CalibrationFile.h"
#include "PeakReport.h"
#include "Problem.h"
#include "QuantMethod.h"
#include "ReportPdf.h"
#include "SelectionOptions.h"
#include "Sequence.h"
#include "TimeAxis.h"

#include <string>
#include <vector>

struct QuantSetup {
    QuantMethod method;
    std::vector<CompoundCalibration> curves;
    // What a filed report names them by: the files as named, and their bytes' SHA-256 (empty
    // when not known).
    std::string methodFile;
    std::string methodSha256;
    std::string calibrationFile;
    std::string calibrationSha256;
};

// The method file at path; false with *problem (its path and why) when it cannot be read or is
// no method. Each of these files is read whole within 16 MiB (MaxQuantFileBytes): a larger
// one, a device or a FIFO with nothing to give is refused; a pipe the user names is read once.
// With sha256, the SHA-256 of the bytes read, which name the file in a filed report.
bool ReadQuantMethod(const std::string& path, QuantMethod* method, Problem* problem,
                     std::string* sha256 = nullptr);
// The calibration file at path, made with method; false with *problem as above.
bool ReadCalibration(const std::string& path, const QuantMethod& method,
                     std::vector<CompoundCalibration>* curves, Problem* problem,
                     std::string* sha256 = nullptr);
// The sequence file at path, naming method's compounds; false with *problem as above (a bad
// row: the file, then "row N: FIELD: why").
bool ReadSequence(const std::string& path, const QuantMethod& method, Sequence* sequence,
                  Problem* problem);
// Both files; false with *problem saying which and why.
bool ReadQuantSetup(const std::string& methodPath, const std::string& calibrationPath,
                    QuantSetup* setup, Problem* problem);

// Makes options integrate as the method does: its baseline mode, threshold and drift stiffness
// (no lambda of the options' own), and significant valleys only.
void ApplyMethod(const QuantMethod& method, SelectionOptions* options);
// The report options a method stands for: its settings over the whole file.
SelectionOptions MethodSelection(const QuantMethod& method);

// The table of amounts of a file's compounds for its PDF report, from its report made with the
// method's settings over rows from table row selectionStart, timed by times, its note naming
// the method and the calibration; and (when names is given) each compound's peak by the
// compound's name, for the chromatogram. False with *problem (about file) when the rows have
// no times, which the retention windows need.
bool AmountsTable(const QuantSetup& setup, const PeakReport& report, const TimeAxis& times,
                  int selectionStart, const std::string& file, PdfTable* table, Problem* problem,
                  std::vector<PeakName>* names = nullptr);
