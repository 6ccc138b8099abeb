// QuantCommands.h: calibrate and quant, the subcommands that turn peaks into amounts: the
// standards' curves into a calibration file, and the unknowns' amounts into a table. Each
// returns the process's exit status; messages go to stderr. Main thread only.
#pragma once

#include <string>
#include <vector>

struct CalibrateOptions {
    std::string methodPath;
    std::vector<std::string> standards; // "FILE=AMOUNT", in the amount unit of the method
    std::string outPath;                // the calibration file
};
// Integrates every standard with the method's settings, fits each compound's curve, writes the
// calibration file and prints the curves' table on stdout. Any standard that cannot be read or
// lacks a compound, and any curve that cannot be fitted, is refused before anything is written.
int RunCalibrate(const CalibrateOptions& options);

struct QuantOptions {
    std::string methodPath;
    std::string calibrationPath;
    std::vector<std::string> files;
    std::string csvPath; // empty or "-": stdout
};
// The amount of every compound of the method in every file, with its interval and flag, as CSV;
// all files or, when one cannot be read, nothing.
int RunQuant(const QuantOptions& options);

// False with one line printed when a file of files is one before it (the same file by any name
// or link, or the same bytes: a copy), told as "the <role> <told[j]>". Files that cannot be
// read are left to their reading.
bool RefuseRepeatedRuns(const std::vector<std::string>& files, const std::vector<std::string>& told,
                        const std::string& role);
