// QuantCommands.h: calibrate and quant, the subcommands that turn peaks into amounts: the
// standards' curves into a calibration file, and the unknowns' amounts into a table. Each
// returns the process's exit status; messages go to stderr. Main thread only.
#pragma once

#include "CalibrationFile.h"
#include "CompoundPeaks.h"
#include "QuantMethod.h"
#include "RowTimes.h"
#include "Sequence.h"

#include <string>
#include <vector>

// How the runs of calibrate, quant and batch are timed, beyond what lies beside each run (its
// NAME-times.csv, else its run record): --seconds-per-line for every run, and --times for one.
struct RunTiming {
    bool hasSecondsPerLine = false;
    double secondsPerLine = 0.0; // s
    // "RUN=TIMES.csv": the times file of the run so named; "TIMES.csv" alone names the times of
    // a command's only run.
    std::vector<std::string> times;
};

struct CalibrateOptions : RunTiming {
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

struct QuantOptions : RunTiming {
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
// Reads a method or a sequence file; false with the reason printed (one line). With sha256,
// the SHA-256 of the method's bytes as read.
bool ReadMethodFile(const std::string& path, QuantMethod* method, std::string* sha256 = nullptr);
bool ReadSequenceFile(const std::string& path, const QuantMethod& method, Sequence* sequence);
// The times options of each run, in order (names: as the command line or the sequence names
// them; paths: as they are opened, which --times may name too). False with the refusal
// printed when a --times names no run, a run twice, or (without RUN=) one of several runs.
bool TimesOfRuns(const RunTiming& timing, const std::vector<std::string>& names,
                 const std::vector<std::string>& paths, std::vector<TimeOptions>* perRun);
// The runs and every file that times their rows, for the refusal of an output over one.
std::vector<NamedFile> MeasuredInputs(const std::vector<std::string>& paths,
                                      const std::vector<TimeOptions>& perRun);
// The compounds' peaks in one run, integrated as the method says with its rows timed by times;
// false with the reason printed (one line). Notes on its times (a times file beside it passed
// over) go to *notes.
bool MeasureRun(const std::string& file, const QuantMethod& method, const TimeOptions& times,
                std::vector<CompoundPeak>* peaks, std::vector<std::string>* notes);
// The curves' table on stdout (when table), the notes, and on stderr the compounds whose
// standards call for a quadratic model that the method does not have.
void TellCurves(const QuantMethod& method, const std::vector<CompoundCalibration>& curves,
                bool table, const std::vector<std::string>& notes);
