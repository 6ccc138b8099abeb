// PointTableLoader.h: reads a raw data file into a PointTable, with the value range and the
// starting baseline and channel 2 offset that the post-collection window opens with. Needs no
// window, so tests, tools and fuzzers drive it directly.
#pragma once

#include "DataFormat.h"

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
    // holds no table. With progress, every line read (in both passes) is counted there, and a
    // cancel seen there ends the load with false and no message. Call once per loader.
    bool Load(const char* fileName, LoadProgress* progress = nullptr);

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
    // Every row at once (GetPointCount() of them), for readers that walk the whole table.
    const DataPoint* const* GetRows() const { return table; }
    // Hands the table (GetPointCount() rows) to the caller, who frees it with FreePointTable;
    // null for a file that did not open.
    PointTable ReleaseTable();

private:
    void FreeTable();
    bool Abandon(); // drops what a failed or cancelled load had read; returns false

    PointTable table = nullptr;
    int pointCount = 0;
    int channels = 0;
    double lo = 0.0;
    double hi = 0.0;
    float initialBaseline = 0.0f;
    float firstRowOffset = 0.0f;
};
