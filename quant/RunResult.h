// RunResult.h: one run integrated with a method, as a small file that travels where the data
// need not: the run's identity (its name as the sequence gives it, size and SHA-256), the
// method it was integrated with, and each compound's peak. A job array integrates runs
// anywhere into such files; the batch then calibrates and quantifies from them, with the
// numbers it would have had from the runs themselves. No toolkit, no files; any thread.
#pragma once

#include "CompoundPeaks.h"
#include "QuantMethod.h"

#include <string>
#include <vector>

struct RunResult {
    std::string file;                // the data file as it was named
    long long size = 0;              // bytes
    std::string sha256;              // 64 lower-case hex digits
    std::vector<CompoundPeak> peaks; // one per compound of the method, in its order
};

// The file's text (JSON, ending with a line end). program: "<program> <version>".
std::string RunResultJson(const QuantMethod& method, const std::string& program,
                          const RunResult& result);

// Reads a result integrated with `method` (the same fields, compounds and settings). False
// with *error when the text is not such a file, was made with another method (naming the
// field that differs), or does not hold every compound's peak as numbers.
bool ParseRunResult(const std::string& text, const QuantMethod& method, RunResult* result,
                    std::string* error);
