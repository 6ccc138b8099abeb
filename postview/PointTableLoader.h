// PointTableLoader.h: reads a raw data file into a PointTable, with the value range and the
// starting baseline and channel 2 offset that the post-collection window opens with. Needs no
// window, so tests, tools and fuzzers drive it directly.
#pragma once

#include "DataPoint.h"

#include <locale.h>
#include <string>

// Makes the calling thread read and print numbers in the C locale for its lifetime, whatever
// the process locale says: data files always use "." as the decimal separator.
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

// Float-to-integer and double-to-float conversions that never leave the defined range:
// truncation toward zero, NaN becomes 0, values beyond the int range stick to its ends, and
// doubles beyond the float range become an infinity of the same sign.
int TruncateToInt(double value);
float ToFloat(double value);
// printf's "%.<precision>f" of value, with "." whatever the locale.
std::string FormatFixed(double value, int precision);

class PointTableLoader
{
public:
    PointTableLoader() = default;
    ~PointTableLoader(); // frees the table unless it was released
    PointTableLoader(const PointTableLoader&) = delete;
    PointTableLoader& operator=(const PointTableLoader&) = delete;

    // Reads fileName twice: once to count the lines and find the value range, once to fill
    // the table. When the file cannot be opened it prints "Error loading input file %s\n"
    // after the line reader's own message, flushes stderr and returns false; the loader then
    // holds no table. Call once per loader.
    bool Load(const char* fileName);

    int GetPointCount() const { return pointCount; } // lines read, one point each
    int GetChannels() const { return channels; }     // 1 or 2; 0 for an empty file
    double GetLow() const { return lo; }             // Hz, lowest value from the first line on
    double GetHigh() const { return hi; }            // Hz, highest value, never below 0
    double GetBottom() const;                        // Hz, GetLow() less a 5 % margin
    double GetTop() const;                           // Hz, GetHigh() plus a 5 % margin
    float GetInitialBaseline() const { return initialBaseline; } // Hz, the first line's low
    // Hz, channel 2 minus channel 1 of the first row; 0 unless there are two channels.
    float GetFirstRowOffset() const { return firstRowOffset; }

    // Row r (0 <= r < GetPointCount()) holds GetChannels() points, x the line's first number
    // and y the channel's frequency. Still owned by the loader.
    const DataPoint* GetRow(int r) const { return table[r]; }
    // Hands the table (GetPointCount() rows, each a new[] array, the row array new[] too) to
    // the caller, who deletes it; null for a file that did not open.
    PointTable ReleaseTable();

private:
    void FreeTable();

    PointTable table = nullptr;
    int pointCount = 0;
    int channels = 0;
    double lo = 0.0;
    double hi = 0.0;
    float initialBaseline = 0.0f;
    float firstRowOffset = 0.0f;
};
