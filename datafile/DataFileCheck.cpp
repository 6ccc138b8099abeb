// DataFileCheck.cpp: the check every data file passes before a post-collection window or the
// tool works on it, in the one reading that also hands its rows on.
#include "DataFileCheck.h"

#include "BlockLineReader.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{

// Lines between two looks at the progress: often enough for a dialog, too rarely to cost.
const int progressInterval = 4096;

// What is wrong with line lineNumber, printed on out; false when nothing is. expected is the
// field count line 1 fixed (set while line 1 is judged).
bool ReportBadLine(const LineNumbers& line, long long lineNumber, int& expected, FILE* out)
{
    if (line.firstOther >= 0) {
        // The fields are counted up to the first that is no number, which alone is told.
        if (lineNumber == 1)
            expected = line.firstOther + 1;
        std::fprintf(out, "Invalid token in line %lld\n", lineNumber);
        return true;
    }
    const int count = line.fields;
    if (lineNumber == 1)
        expected = count;
    if (expected != 2 && expected != 3) {
        std::fprintf(out,
                     "Invalid number of tokens in line %lld (%i tokens found, must be 2 or 3)\n",
                     lineNumber, count);
        return true;
    }
    if (count != expected) {
        std::fprintf(out, "Invalid number of tokens in line %lld (%i tokens found, expected %i)\n",
                     lineNumber, count, expected);
        return true;
    }
    return false;
}

void Publish(LoadProgress* progress, long long lines, const BlockLineReader& reader)
{
    progress->rowsRead.store(lines, std::memory_order_relaxed);
    progress->bytesRead.store(reader.GetConsumed(), std::memory_order_relaxed);
}

bool Validate(BlockLineReader&& reader, const char* name, LoadProgress* progress)
{
    const CheckVerdict verdict = CheckDataLines(reader, name, progress, nullptr, stderr);
    if (verdict == CheckVerdict::Unfinished) { // no limit was set: a read failed
        std::fprintf(stderr, "Error loading input file %s: read failed: %s\n", name,
                     std::strerror(reader.GetReadError()));
        std::fflush(stderr);
    }
    reader.Close(); // before the caller may open the file again
    return verdict == CheckVerdict::Valid;
}

} // namespace

void CountedRows::Take(int count, const float* x, const float* const* y)
{
    int kept = count;
    if (count > INT_MAX - rows) {
        kept = INT_MAX - rows;
        beyondCount = true; // counting stops here; the check reads on
    }
    for (int i = 0; failedLine == 0 && i < kept; ++i)
        if (!(std::isfinite(x[i]) && std::isfinite(y[0][i]) &&
              (channels < 2 || std::isfinite(y[1][i]))))
            failedLine = rows + i + 1LL;
    rows += kept;
    if (kept > 0)
        Keep(kept, x, y);
}

CheckVerdict CheckDataLines(BlockLineReader& reader, const char* name, LoadProgress* progress,
                            CheckedRows* rows, FILE* diagnostics)
{
    bool valid = reader.IsOpen(); // a reader that did not open has said why
    bool cancelled = false;
    // Beyond 2^31 lines an int would overflow; the messages count on.
    long long lineNumber = 0;
    int expected = 0; // fields per line, fixed by line 1
    LineNumbers line;
    // The rows that passed, until they go to rows a batch at a time.
    float x[CheckedBatch], y0[CheckedBatch], y1[CheckedBatch];
    const float* const y[2] = {y0, y1};
    int held = 0;
    while (valid && NextLineNumbers(reader, line)) {
        ++lineNumber;
        if (ReportBadLine(line, lineNumber, expected, diagnostics)) {
            valid = false;
            break;
        }
        if (rows) {
            if (lineNumber == 1)
                rows->Begin(expected - 1);
            x[held] = ToFloat(line.value[0]);
            y0[held] = ToFloat(line.value[1]);
            y1[held] = ToFloat(line.value[2]);
            if (++held == CheckedBatch) {
                rows->Take(held, x, y);
                held = 0;
            }
        }
        if (progress && lineNumber % progressInterval == 0) {
            Publish(progress, lineNumber, reader);
            if (progress->cancel.load(std::memory_order_relaxed)) {
                cancelled = true;
                break;
            }
        }
    }
    if (rows && held > 0)
        rows->Take(held, x, y);
    if (progress && !cancelled) {
        Publish(progress, lineNumber, reader);
        cancelled = progress->cancel.load(std::memory_order_relaxed);
    }
    if (cancelled)
        return CheckVerdict::Cancelled; // the user asked to stop: nothing went wrong with the file
    if (valid && (reader.Overran() || reader.GetReadError() != 0))
        return CheckVerdict::Unfinished;
    if (!valid)
        std::fprintf(diagnostics, "Input file %s could not be loaded.\n\n", name);
    std::fflush(diagnostics);
    return valid ? CheckVerdict::Valid : CheckVerdict::Invalid;
}

bool ValidateDataFile(const char* fileName, LoadProgress* progress)
{
    return Validate(BlockLineReader(fileName, LineCapacity), fileName, progress);
}

bool ValidateDataFile(FILE* stream, const char* name, LoadProgress* progress)
{
    return Validate(BlockLineReader(stream, LineCapacity), name, progress);
}
