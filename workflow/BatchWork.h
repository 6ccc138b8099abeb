// BatchWork.h: a sequence processed whole once its runs are integrated, composed once for
// quorvex-cli batch and the Quantify window: the curves from its standards and blanks, the
// amounts of its other runs, and the bytes of the calibration file, the amounts table and the
// batch report, so that the window saves exactly what the tool writes. No toolkit; any thread.
#pragma once

#include "BatchPdf.h"
#include "Problem.h"
#include "RunResult.h"

#include <string>
#include <vector>

struct BatchInput {
    QuantMethod method;
    std::string methodFile;   // as named, for the calibration file and the report
    std::string methodSha256; // of the method file's bytes
    Sequence sequence;
    std::string sequenceFile; // as named, for the report
    // Per run of the sequence: its result, and the file as it was opened (for messages).
    std::vector<RunResult> results;
    std::vector<std::string> paths;
    std::string calibrationFile; // the calibration's name, for the report
    bool pdf = false;            // make the report's bytes too
    std::string programVersion;  // "<program> <version>"
    std::string madeUtc;         // when the report is made
    PageDone pageDone;           // asked page by page (BatchPdf.h); false calls the report off
};

struct BatchOutputs {
    std::vector<CompoundCalibration> curves; // one per compound but the internal standard
    std::vector<AmountLine> lines;           // point into curves
    std::string calibrationJson;             // calibrate --sequence's file
    std::string amountsCsv;                  // quant --sequence's table
    std::string pdf;                         // the batch report; empty unless asked for
    // "batch: N runs, S standards, B blanks; C checks, F failed: ..." (no line end).
    std::string summary;

    BatchOutputs() = default;
    // lines point into curves, so a copy points them into its own.
    BatchOutputs(const BatchOutputs& other);
    BatchOutputs& operator=(const BatchOutputs& other);
};

// The curves, amounts and files of a sequence whose runs are integrated. False with *problem
// when two runs are one recording (the same bytes), a standard lacks a compound, a curve
// cannot be fitted (the method's file, "compound NAME: why"), or the report was called off.
bool ComposeBatch(const BatchInput& input, BatchOutputs* outputs, Problem* problem);
// The bytes of the batch report of input's runs from the outputs ComposeBatch made of them, as
// ComposeBatch makes them when asked: a report saved later is the one batch writes. False with
// *problem when it cannot be made or was called off.
bool MakeBatchReport(const BatchInput& input, const BatchOutputs& made, std::string* bytes,
                     Problem* problem);
