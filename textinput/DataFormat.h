// DataFormat.h: the data file's layout and the number conversions every reader and writer of
// data files, reports and the tool's outputs shares, so that a line written by a collection
// reads back as the same values everywhere.
#pragma once

#include "DataPoint.h"
#include "TextRules.h" // the delimiters and the line capacity

#include <atomic>
#include <limits>
#include <locale.h>
#include <string>

// One data line: "%i" of index, then "\t%f" per channel, then "\n", with "." as the decimal
// separator whatever the process locale.
std::string FormatPointLine(int index, const double* values, int channels);

// printf's "%.<precision>f" of value, with "." whatever the locale.
std::string FormatFixed(double value, int precision);

// Float-to-integer and double-to-float conversions that never leave the defined range:
// truncation toward zero, NaN becomes 0, values beyond the int range stick to its ends, and
// doubles beyond the float range become an infinity of the same sign.
int TruncateToInt(double value);
// Inline: a data file's reader converts every number it reads.
inline float ToFloat(double value)
{
    const double largest = std::numeric_limits<float>::max();
    if (value > largest)
        return std::numeric_limits<float>::infinity();
    if (value < -largest)
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value); // NaN stays NaN
}

// How a refusal names a number or a result that a float cannot hold, wherever one is refused.
constexpr const char* BeyondFloatText = "beyond what a single-precision value holds (3.4e38)";

// Makes the calling thread read and print numbers in the C locale for its lifetime, whatever
// the process locale says, for the C and toolkit functions that follow the locale (printf,
// strtod and their kin). The formatters above need no guard.
class ScopedCNumericLocale
{
public:
    ScopedCNumericLocale();
    ~ScopedCNumericLocale();
    ScopedCNumericLocale(const ScopedCNumericLocale&) = delete;
    ScopedCNumericLocale& operator=(const ScopedCNumericLocale&) = delete;

private:
    locale_t previous = nullptr;
};

// A table's rows lie in blocks of PointBlockRows rows (the last one may hold fewer): row r's
// points lie in the block that begins at row r - r % PointBlockRows, so a loader fills block
// after block as it reads and never copies a table however long its file. Every table,
// whoever builds it, follows this, comes from AllocatePointTable or AdoptPointBlocks, and goes
// back through FreePointTable; a row is never deleted on its own.
inline constexpr int PointBlockRows = 1 << 16;
// A table of rows x channels points, every x and y -1, or null when memory runs out.
PointTable AllocatePointTable(int rows, int channels);
// Storage for a block of `points` points, from the allocator FreePointTable returns them to
// (operator new[] without throwing), not set; null when memory runs out. FreePointBlock frees
// a block that no table has taken over.
DataPoint* AllocatePointBlock(size_t points);
void FreePointBlock(DataPoint* block);
// The table of `rows` rows of `channels` points over blocks, block b holding rows from
// b * PointBlockRows on (the first block may be longer than its rows); it owns the blocks from
// then on. Null when memory runs out, and the blocks are then still the caller's.
PointTable AdoptPointBlocks(DataPoint* const* blocks, int rows, int channels);
// Frees a table of `rows` rows from AllocatePointTable (or a loader); null is allowed.
void FreePointTable(PointTable table, int rows);

// Shared between a load or check running on one thread and the window that shows its
// progress on another: rowsRead and bytesRead grow as lines are read, of a file of
// totalBytes (0 when its size is not known: a stream), and setting cancel makes the work stop
// soon after and return false without a message.
struct LoadProgress {
    std::atomic<long long> rowsRead{0};
    std::atomic<long long> bytesRead{0};
    std::atomic<long long> totalBytes{0};
    std::atomic<bool> cancel{false};
};
