// BatchWork.cpp: from the runs' results to the batch's outputs.
#include "BatchWork.h"

#include "FileIdentity.h"
#include "Plural.h"
#include "QuantTables.h"
#include "SequenceCalibration.h"

#include <map>

namespace
{

// The lines of `from` pointed at the curves of `into` (the same compounds in the same order).
void Repoint(const BatchOutputs& from, BatchOutputs* into)
{
    // A copied line still holds the address of a curve in from, so it is matched by address and
    // moved to the same index in into. A line that pointed at from.curves[2].curve ends at
    // into->curves[2].curve. Both curve vectors must already have the same length, and a pointer
    // that matches none stays as it was.
    for (AmountLine& line : into->lines) {
        for (size_t k = 0; k < from.curves.size(); ++k)
            if (line.curve == &from.curves[k].curve)
                line.curve = &into->curves[k].curve;
    }
}

} // namespace

BatchOutputs::BatchOutputs(const BatchOutputs& other)
    : curves(other.curves), lines(other.lines), calibrationJson(other.calibrationJson),
      amountsCsv(other.amountsCsv), pdf(other.pdf), summary(other.summary)
{
    Repoint(other, this);
}

BatchOutputs& BatchOutputs::operator=(const BatchOutputs& other)
{
    // Assigning an object to itself skips the copying, as its lines already point into its own
    // curves.
    if (this != &other) {
        // Curves go first and the repointing last: this assignment may move the vector's storage,
        // so only afterwards are the addresses the lines need settled.
        curves = other.curves;
        lines = other.lines;
        calibrationJson = other.calibrationJson;
        amountsCsv = other.amountsCsv;
        pdf = other.pdf;
        summary = other.summary;
        Repoint(other, this);
    }
    return *this;
}

bool ComposeBatch(const BatchInput& in, BatchOutputs* out, Problem* problem)
{
    const std::vector<SequenceRun>& runs = in.sequence.runs;
    // A copy of one recording under two names would count its one measurement twice. Each
    // digest's first run, so that a lab archive is not compared run by run with every other.
    std::map<std::string, size_t> firstOf;
    // Results, paths and runs are parallel: index i means the same run in all three.
    for (size_t i = 0; i < in.results.size(); ++i) {
        // emplace keeps the index already stored when the digest is known. With digests A, B, A,
        // the insertion at i = 2 fails and j is 0, so the problem names the third path and the
        // first run's row.
        const auto earlier = firstOf.emplace(in.results[i].sha256, i);
        if (!earlier.second) {
            const size_t j = earlier.first->second;
            const std::string role = RunTypeName(runs[i].type);
            *problem = {in.paths[i], "the same bytes as the " +
                                         std::string(RunTypeName(runs[j].type)) + " " +
                                         runs[j].file + " (row " + std::to_string(runs[j].row) +
                                         ") (a copy of one recording is not another " + role + ")"};
            return false;
        }
    }
    std::vector<std::vector<CompoundPeak>> peaks;
    for (const RunResult& r : in.results)
        peaks.push_back(r.peaks);
    // Everything is built here and assigned to *out only at the end, so a failure leaves *out
    // untouched. That assignment also repoints the lines, which would otherwise dangle once this
    // local is gone.
    BatchOutputs made;
    std::string subject, error;
    if (!CalibrateSequence(in.method, in.methodFile, in.sequence, peaks, &made.curves, &subject,
                           &error)) {
        *problem = {subject, error};
        return false;
    }
    // These lines point into made.curves, which must not be resized from here on.
    made.lines = AmountLines(in.method, made.curves, in.sequence, peaks);
    made.calibrationJson =
        CalibrationJson(in.method, in.methodFile, in.programVersion, made.curves);
    made.amountsCsv = AmountsCsv(in.method, made.lines);
    int standards = 0, blanks = 0;
    for (const SequenceRun& run : runs) {
        // Each comparison adds 0 or 1; runs of other types count only in the total.
        standards += run.type == RunType::Standard;
        blanks += run.type == RunType::Blank;
    }
    made.summary = "batch: " + Plural(static_cast<long long>(runs.size()), "run") + ", " +
                   Plural(standards, "standard") + ", " + Plural(blanks, "blank") + "; " +
                   CheckSummary(in.method, made.lines);
    // The report comes last because it reads the curves, lines and calibration text made above.
    if (in.pdf && !MakeBatchReport(in, made, &made.pdf, problem))
        return false;
    *out = made;
    return true;
}

bool MakeBatchReport(const BatchInput& in, const BatchOutputs& made, std::string* bytes,
                     Problem* problem)
{
    BatchPdfInput pdf;
    pdf.programVersion = in.programVersion;
    pdf.madeUtc = in.madeUtc;
    pdf.sequenceFile = in.sequenceFile;
    pdf.methodFile = in.methodFile;
    pdf.methodSha256 = in.methodSha256;
    pdf.calibrationFile = in.calibrationFile;
    // The digest is taken from the text in memory, so the calibration need not have been saved
    // yet.
    pdf.calibrationSha256 = Sha256Of(made.calibrationJson);
    pdf.method = in.method;
    pdf.sequence = in.sequence;
    for (const RunResult& r : in.results)
        pdf.runs.push_back({r.size, r.sha256});
    pdf.curves = made.curves;
    pdf.lines = made.lines;
    std::string error;
    if (!MakeBatchPdf(pdf, bytes, &error, in.pageDone)) {
        *problem = {"batch report", error};
        return false;
    }
    return true;
}
