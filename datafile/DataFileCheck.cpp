// DataFileCheck.cpp: the check every data file passes before a post-collection window opens it.
#include "DataFileCheck.h"

#include "BlockLineReader.h"

#include <cstdio>

namespace
{

// Lines between two looks at the progress: often enough for a dialog, too rarely to cost.
const int progressInterval = 4096;

bool Validate(BlockLineReader&& reader, const char* fileName, LoadProgress* progress)
{
    bool valid = true;
    bool cancelled = false;
    {
        if (!reader.IsOpen()) {
            valid = false; // the reader has said why
        } else {
            // Beyond 2^31 lines an int would overflow; the messages count on.
            long long lineNumber = 0;
            int expected = 0; // fields per line, fixed by line 1
            const char* line;
            int length;
            while (valid && reader.Next(line, length)) {
                ++lineNumber;
                FieldScanner fields(line, length);
                Field field;
                int count = 0;
                while (fields.Next(field)) {
                    ++count;
                    if (lineNumber == 1)
                        expected = count;
                    if (field.kind != Integer && field.kind != Real) {
                        std::fprintf(stderr, "Invalid token in line %lld\n", lineNumber);
                        valid = false;
                        break;
                    }
                }
                if (valid && expected != 2 && expected != 3) {
                    std::fprintf(
                        stderr,
                        "Invalid number of tokens in line %lld (%i tokens found, must be 2 "
                        "or 3)\n",
                        lineNumber, count);
                    valid = false;
                }
                if (valid && count != expected) {
                    std::fprintf(stderr,
                                 "Invalid number of tokens in line %lld (%i tokens found, expected "
                                 "%i)\n",
                                 lineNumber, count, expected);
                    valid = false;
                }
                if (progress && lineNumber % progressInterval == 0) {
                    progress->rowsRead.store(lineNumber, std::memory_order_relaxed);
                    if (progress->cancel.load(std::memory_order_relaxed)) {
                        cancelled = true;
                        break;
                    }
                }
            }
            if (progress && !cancelled) {
                progress->rowsRead.store(lineNumber, std::memory_order_relaxed);
                cancelled = progress->cancel.load(std::memory_order_relaxed);
            }
        }
        reader.Close(); // before the caller may open the file again
    }
    if (cancelled)
        return false; // the user asked to stop: nothing went wrong with the file
    if (!valid)
        std::fprintf(stderr, "Input file %s could not be loaded.\n\n", fileName);
    std::fflush(stderr);
    return valid;
}

} // namespace

bool ValidateDataFile(const char* fileName, LoadProgress* progress)
{
    return Validate(BlockLineReader(fileName, LineCapacity), fileName, progress);
}

bool ValidateDataFile(FILE* stream, const char* name, LoadProgress* progress)
{
    return Validate(BlockLineReader(stream, LineCapacity), name, progress);
}
