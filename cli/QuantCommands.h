// QuantCommands.h: calibrate and quant, the subcommands that turn peaks into amounts: the
// standards' curves into a calibration file, and the unknowns' amounts into a table. Each
// returns the process's exit status; messages go to stderr. Main thread only.
#pragma once

#include "CalibrationFile.h"
#include "CompoundPeaks.h"
#include "QuantMethod.h"
#include "Sequence.h"

#include <string>
#include <vector>

struct CalibrateOptions {
    std::string methodPath;
    std::vector<std::string> standards; // "FILE=AMOUNT", in the amount unit of the method
    std::vector<std::string> blanks;    // blank runs, for the limits
    std::string sequencePath;           // a sequence whose standards and blanks are taken too
    std::string outPath;                // the calibration file
};
// Integrates every standard with the method's settings, fits each compound's curve, writes the
// calibration file and prints the curves' table on stdout. Any standard that cannot be read or
// lacks a compound, and any curve that cannot be fitted, is refused before anything is written.
int RunCalibrate(const CalibrateOptions& options);

struct QuantOptions {
    std::string methodPath;
    std::string calibrationPath;
    std::vector<std::string> files; // unknowns
    std::string sequencePath;       // a sequence whose runs but the standards are quantified
    std::string csvPath;            // empty or "-": stdout
};
// The amount of every compound of the method in every file, with its interval and flag, as CSV;
// all files or, when one cannot be read, nothing.
int RunQuant(const QuantOptions& options);

// A run a command reads, for the refusal of one recording given twice.
struct NamedRun {
    std::string path; // as it is opened
    std::string role; // "standard", "blank", "unknown", ...
    std::string told; // how the user named it: "s1.dat=1", "s1.dat (row 3)"
};
// False with one line printed when a run is one before it: the same file by any name or link,
// or (when bytesToo) the same bytes, a copy. Files that cannot be read are left to their
// reading.
bool RefuseRepeatedRuns(const std::vector<NamedRun>& runs, bool bytesToo = true);

// A sequence's run file as it is opened: relative names are relative to the sequence's folder.
std::string RunPath(const std::string& sequencePath, const std::string& file);
// Reads a method or a sequence file; false with the reason printed (one line).
bool ReadMethodFile(const std::string& path, QuantMethod* method);
bool ReadSequenceFile(const std::string& path, const QuantMethod& method, Sequence* sequence);
// The compounds' peaks in one run, integrated as the method says; false with the reason
// printed (one line). Notes on its times (a times file beside it passed over) go to *notes.
bool MeasureRun(const std::string& file, const QuantMethod& method,
                std::vector<CompoundPeak>* peaks, std::vector<std::string>* notes);
// The curves' table on stdout (when table), the notes, and on stderr the compounds whose
// standards call for a quadratic model that the method does not have.
void TellCurves(const QuantMethod& method, const std::vector<CompoundCalibration>& curves,
                bool table, const std::vector<std::string>& notes);
