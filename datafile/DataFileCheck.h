// DataFileCheck.h: decides whether a raw or processed data file may be loaded for processing,
// and hands on the rows of a file that passes as it reads it, so that whoever needs them (the
// loader, the tool's scan for findings) reads the file once.
#pragma once

#include "DataFormat.h"

#include <cstdio>

class BlockLineReader;

// Reads the named file line by line: every field must be a number (Integer or Real, no sign
// counted), line 1 must hold 2 or 3 fields, and every later line as many as line 1. An empty
// file is valid. Stops at the first bad line; on failure prints one diagnostic for it, then
// "Input file <name> could not be loaded." and an empty line, all on stderr, which is flushed
// in every case. Prints nothing for a valid file. With progress, the lines read are counted
// there, and a cancel seen there ends the check with false and no message. A read that fails
// prints "Error loading input file <name>: read failed: <the system's reason>". Any one thread.
bool ValidateDataFile(const char* fileName, LoadProgress* progress = nullptr);
// The same over an open stream (a memory stream in tests and fuzzers), which it closes; name
// is the file's name in the messages. A null stream is a file that did not open.
bool ValidateDataFile(FILE* stream, const char* name, LoadProgress* progress = nullptr);

// What the check hands on while it reads: every line that passes, as one row, in batches of up
// to CheckedBatch rows as they pass (so that a row costs no call of its own). A file that fails
// later has handed on the rows before its bad line.
class CheckedRows
{
public:
    virtual ~CheckedRows() = default;
    // Line 1 has passed: every row has this many channels (1 or 2).
    virtual void Begin(int channels) = 0;
    // The next count lines' numbers, each taken to single precision with ToFloat: row i's x
    // (its first field) in x[i], channel c's value in y[c][i].
    virtual void Take(int count, const float* x, const float* const* y) = 0;
};
inline constexpr int CheckedBatch = 1024;

// The rows handed on, counted and judged as a load judges them: the rows an int counts (a file
// of more lines is too large for any table), and the first line holding a number beyond the
// single-precision range (which a load refuses). Keep gets every row below that count.
class CountedRows : public CheckedRows
{
public:
    void Begin(int n) override { channels = n; }
    void Take(int count, const float* x, const float* const* y) final;

    int GetChannels() const { return channels; }
    int GetRows() const { return rows; } // INT_MAX for a file of more lines
    bool IsBeyondCount() const { return beyondCount; }
    // The first line (from 1) with a number beyond a float in x or a channel; 0 when none.
    long long GetFailedLine() const { return failedLine; }

protected:
    // As Take, for the rows an int counts.
    virtual void Keep(int count, const float* x, const float* const* y) = 0;

private:
    int channels = 0;
    int rows = 0;
    bool beyondCount = false;
    long long failedLine = 0;
};

enum class CheckVerdict {
    Valid,
    Invalid,    // the diagnostics are printed; also for a file that did not open
    Cancelled,  // through LoadProgress, nothing printed
    Unfinished, // the reader stopped short of the stream's end: its limit passed, or a read
                // failed (nothing printed)
};

// The check of ValidateDataFile over an open reader (which it leaves open), with each line that
// passes handed to rows when given, and the diagnostics printed on `diagnostics` (flushed),
// named after name. With progress, the lines and bytes read are counted there as they go.
CheckVerdict CheckDataLines(BlockLineReader& reader, const char* name, LoadProgress* progress,
                            CheckedRows* rows, FILE* diagnostics);
