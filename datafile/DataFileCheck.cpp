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

void CountedRows::Take(float x, const float* y)
{
    if (rows == INT_MAX) {
        beyondCount = true; // counting stops here; the check reads on
        return;
    }
    ++rows;
    if (failedLine == 0 &&
        !(std::isfinite(x) && std::isfinite(y[0]) && (channels < 2 || std::isfinite(y[1]))))
        failedLine = rows;
    Keep(x, y);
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
    while (valid && NextLineNumbers(reader, line)) {
        ++lineNumber;
        if (ReportBadLine(line, lineNumber, expected, diagnostics)) {
            valid = false;
            break;
        }
        if (rows) {
            if (lineNumber == 1)
                rows->Begin(expected - 1);
            const float y[2] = {ToFloat(line.value[1]), ToFloat(line.value[2])};
            rows->Take(ToFloat(line.value[0]), y);
        }
        if (progress && lineNumber % progressInterval == 0) {
            Publish(progress, lineNumber, reader);
            if (progress->cancel.load(std::memory_order_relaxed)) {
                cancelled = true;
                break;
            }
        }
    }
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
