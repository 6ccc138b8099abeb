// DataFormat.h: the data file's layout and the number conversions every reader and writer of
// data files, reports and the tool's outputs shares, so that a line written by a collection
// reads back as the same values everywhere.
#pragma once

#include "DataPoint.h"
#include "TextRules.h" // the delimiters and the line capacity

#include <atomic>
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
float ToFloat(double value);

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

// A table of rows x channels points, every x and y -1, or null when memory runs out. The rows
// lie in one block, so every table, whoever builds it, comes from here and goes back through
// FreePointTable; a row is never deleted on its own.
PointTable AllocatePointTable(int rows, int channels);
// Frees a table of `rows` rows from AllocatePointTable (or a loader); null is allowed.
void FreePointTable(PointTable table, int rows);

// Shared between a load or check running on one thread and the window that shows its
// progress on another: rowsRead grows as lines are read (both passes of a load count), and
// setting cancel makes the work stop soon after and return false without a message.
struct LoadProgress {
    std::atomic<long long> rowsRead{0};
    std::atomic<bool> cancel{false};
};
