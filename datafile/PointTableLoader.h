// PointTableLoader.h: reads a raw data file into a PointTable. Needs no window, so tests, tools
// and fuzzers drive it directly; the starting values a window opens with come from the report
// session over the table.
#pragma once

#include "DataFormat.h"

#include <cstdio>
#include <string>

// Why a load gave no table.
enum class LoadFailure {
    None,
    OpenFailed, // the file did not open (the loader has printed why)
    Invalid,    // CheckAndLoad only: the file failed the check (its diagnostics are printed)
    TooLarge,   // no memory for the table of GetRowsCounted() rows (printed)
    Cancelled,  // asked to stop through LoadProgress (nothing printed)
    Unfinished, // CheckAndLoad only: the reading stopped short of the stream's end (the
                // reader's limit passed, or a read failed: the reader tells which), not printed
                // by the reader's CheckAndLoad, printed by the named file's
    // Line GetFailedLine() holds a number beyond the single-precision range (which would load
    // as an infinity that every sum, area and output after it carries on as inf or nan). Not
    // printed: the caller tells it in its own voice, DescribeFailure's words.
    BeyondSinglePrecision,
};

// "line N holds a number beyond what a single-precision value holds (3.4e38)": the refusal of
// such a line, in the tool and the windows alike.
std::string BeyondSinglePrecisionText(long long line);

class BlockLineReader;

class PointTableLoader
{
public:
    PointTableLoader() = default;
    ~PointTableLoader(); // frees the table unless it was released
    PointTableLoader(const PointTableLoader&) = delete;
    PointTableLoader& operator=(const PointTableLoader&) = delete;

    // Reads fileName once, line by line, into the table. When the file cannot be opened it
    // prints "Error loading input file %s\n" after the line reader's own message, flushes
    // stderr and returns false; the loader then holds no table. When the table does not fit in
    // memory it prints "Error loading input file %s: too large to load (%d rows)\n" ("more than
    // %d rows" for a file of more lines than an int counts) and returns false. A cancel through
    // progress, and a line holding a number beyond the single-precision range
    // (BeyondSinglePrecision: its number in GetFailedLine()), return false without a message.
    // With progress, every line read is counted there. Never throws. Call once per loader;
    // GetFailure() tells why a load failed.
    bool Load(const char* fileName, LoadProgress* progress = nullptr);
    // The same over an open stream (a memory stream in tests and fuzzers), which it closes;
    // name is the file's name in messages. A null stream loads like a file that did not open.
    bool Load(FILE* stream, const char* name, LoadProgress* progress = nullptr);

    // The check of DataFileCheck.h and the load in the same reading: a file that fails the
    // check prints the check's diagnostics on `diagnostics` and fails as Invalid (one that
    // does not open too, with the reader's own line on stderr before them); one that passes
    // loads as Load would load it, with the same failures. The reader is read to its end (or
    // the first bad line) and left open; the rows of a valid file are its lines' numbers.
    bool CheckAndLoad(BlockLineReader& reader, const char* name, LoadProgress* progress = nullptr,
                      FILE* diagnostics = stderr);
    // The same over the named file, which the progress then also knows the size of; a read
    // that fails prints "Error loading input file %s: read failed: <the system's reason>\n".
    bool CheckAndLoad(const char* fileName, LoadProgress* progress = nullptr);

    // The most memory (bytes) the table may take; a file whose table would take more fails as
    // TooLarge. By default what the system has available when the load starts.
    void SetMemoryCeiling(long long bytes) { memoryCeiling = bytes; }

    LoadFailure GetFailure() const { return failure; }
    // Lines read, also when the table then did not fit.
    int GetRowsCounted() const { return rowsCounted; }
    // One line (no line end) naming the file and the failure, for a notice or the tool:
    // "NAME: too large to load (N rows)", "NAME: could not be opened", "NAME: " +
    // BeyondSinglePrecisionText(line); empty after a success, a cancel, and a failure that its
    // own diagnostics tell (Invalid, Unfinished).
    std::string DescribeFailure(const std::string& name) const;
    // The line (counted from 1) that a BeyondSinglePrecision failure refused; 0 otherwise.
    long long GetFailedLine() const { return failedLine; }

    // What a load makes of a file, whether it passed the check or not. Its lines and fields are
    // the lines and lexemes of TextRules.h (space and tab the delimiters); a number is a field
    // of kind Integer or Real, its value ToFloat(FieldValue(...)).
    //  - Every line is a row, an empty one or one with only a comment too.
    //  - The channels: each line that has a third field says 2 when that field is a number and
    //    nothing otherwise; a line without one says 1. The last line that says anything
    //    decides; when none does, 1 (0 for a file of no lines).
    //  - A row's x is its line's first field, channel 1's y its second and channel 2's its
    //    third; later fields are not read. A field that is missing or no number keeps the
    //    value its column had on the line before; a row above the first number of a column
    //    takes that column's last number in the file (0 when it has none), as if the lines were
    //    read through once before and the columns ran on into the reading that fills them.
    int GetPointCount() const { return pointCount; } // lines read, one point each
    int GetChannels() const { return channels; }     // 1 or 2; 0 for an empty file

    // Row r (0 <= r < GetPointCount()) holds GetChannels() points, x the line's first number
    // and y the channel's frequency. Still owned by the loader.
    const DataPoint* GetRow(int r) const { return table[r]; }
    // Every row at once (GetPointCount() of them), for readers that walk the whole table.
    const DataPoint* const* GetRows() const { return table; }
    // Hands the table (GetPointCount() rows) to the caller, who frees it with FreePointTable;
    // null for a file that did not open.
    PointTable ReleaseTable();

private:
    void FreeTable();

    bool Read(BlockLineReader& reader, LoadProgress* progress);
    bool Fail(LoadFailure why);          // drops what was read; returns false
    bool PrintFailure(const char* name); // Load's messages; returns false

    PointTable table = nullptr;
    LoadFailure failure = LoadFailure::None;
    int rowsCounted = 0;
    long long failedLine = 0;
    bool rowsBeyondCount = false; // the file holds more lines than rowsCounted
    int pointCount = 0;
    int channels = 0;
    long long memoryCeiling = -1; // the system's available memory
};
