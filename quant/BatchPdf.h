// BatchPdf.h: the report of a sequence processed whole, as a lab files it: what it was made
// from (the sequence, the method and the calibration with their SHA-256, the program), per
// compound the calibration curve with its standards and residuals and the figures of its
// quality, the amounts of every check, blank and unknown with their intervals and flags, and
// each run's file and SHA-256, on numbered A4 pages of real text, drawn with Cairo's PDF
// surface. batch --pdf and the Quantify window's "Save Batch Report" both make it here. No
// toolkit; any thread.
#pragma once

#include "QuantTables.h"

#include <functional>
#include <string>
#include <vector>

// A run's identity as the report names it.
struct RunIdentity {
    long long size = 0; // bytes
    std::string sha256; // 64 lower-case hex digits
};

struct BatchPdfInput {
    std::string programVersion; // "<program> <version>"
    std::string madeUtc;        // when the document is made
    std::string sequenceFile;   // as named
    std::string methodFile;
    std::string methodSha256;
    std::string calibrationFile;   // as named ("" when the batch wrote none)
    std::string calibrationSha256; // of the calibration file's bytes
    QuantMethod method;
    Sequence sequence;
    std::vector<RunIdentity> runs; // per run of the sequence
    std::vector<CompoundCalibration> curves;
    std::vector<AmountLine> lines; // AmountLines of the same
};

// Called as each page is done, while the pages are counted (pages 0) and while they are drawn
// (page of pages); false calls the document off.
using PageDone = std::function<bool(int page, int pages)>;

// The whole document in *bytes. False with a reason in *error when Cairo fails (out of
// memory) or pageDone called it off; *bytes is then empty.
bool MakeBatchPdf(const BatchPdfInput& input, std::string* bytes, std::string* error,
                  const PageDone& pageDone = {});
