// DataFormat.cpp: the data file's numbers, written and converted the one way every part of the
// program reads them back.
#include "DataFormat.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstddef>
#include <limits>
#include <new>
#include <vector>

namespace
{

locale_t CNumericLocale()
{
    // Made once and never freed: every thread may borrow it for as long as it runs.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

void AppendFixed(std::string& out, double value, int precision)
{
    char buffer[400]; // the widest double in fixed notation
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    out.append(buffer, result.ptr);
}

} // namespace

std::string FormatPointLine(int index, const double* values, int channels)
{
    // to_chars follows no locale and rounds exactly as printf's "%f" does, so the line is the
    // same whichever locale the toolkit has switched the process to.
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, index).ptr;
    std::string line(digits, end);
    for (int c = 0; c < channels; c++) {
        line += '\t';
        AppendFixed(line, values[c], 6);
    }
    line += '\n';
    return line;
}

std::string FormatFixed(double value, int precision)
{
    std::string text;
    AppendFixed(text, value, precision);
    return text;
}

int TruncateToInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}

ScopedCNumericLocale::ScopedCNumericLocale()
{
    if (CNumericLocale())
        previous = uselocale(CNumericLocale());
}

ScopedCNumericLocale::~ScopedCNumericLocale()
{
    if (previous)
        uselocale(previous);
}

PointTable AllocatePointTable(int rows, int channels)
{
    if (rows < 0 || channels < 0)
        return nullptr;
    std::vector<DataPoint*> blocks;
    for (int first = 0; first < rows; first += PointBlockRows) {
        const size_t inBlock = static_cast<size_t>(std::min(rows - first, PointBlockRows));
        const size_t points = inBlock * static_cast<size_t>(channels);
        DataPoint* block = AllocatePointBlock(points);
        if (!block) {
            for (DataPoint* b : blocks)
                FreePointBlock(b);
            return nullptr;
        }
        std::fill(block, block + points, DataPoint());
        blocks.push_back(block);
    }
    PointTable table = AdoptPointBlocks(blocks.data(), rows, channels);
    if (!table)
        for (DataPoint* b : blocks)
            FreePointBlock(b);
    return table;
}

DataPoint* AllocatePointBlock(size_t points)
{
    // Storage only: a loader writes every point it keeps, so setting them first would be one
    // more pass over the whole table. DataPoint is an aggregate of two floats, whose lifetime
    // begins with the storage.
    return static_cast<DataPoint*>(::operator new[](points * sizeof(DataPoint), std::nothrow));
}

void FreePointBlock(DataPoint* block) { ::operator delete[](block); }

PointTable AdoptPointBlocks(DataPoint* const* blocks, int rows, int channels)
{
    if (rows < 0 || channels < 0)
        return nullptr;
    // A row pointer and its points: 24 bytes a two-channel row, and a heap block per 65536
    // rows instead of one (and its bookkeeping) per row.
    PointTable table = new (std::nothrow) DataPoint*[static_cast<size_t>(rows)];
    if (!table)
        return nullptr;
    for (int r = 0; r < rows; ++r)
        table[r] = blocks[r / PointBlockRows] +
                   static_cast<size_t>(r % PointBlockRows) * static_cast<size_t>(channels);
    return table;
}

void FreePointTable(PointTable table, int rows)
{
    if (!table)
        return;
    for (int first = 0; first < rows; first += PointBlockRows)
        FreePointBlock(table[first]); // each block begins at its first row
    delete[] table;
}
