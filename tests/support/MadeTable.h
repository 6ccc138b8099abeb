// MadeTable.h: a one-channel point table of made-up values, laid out as the loader leaves a
// file's rows (x the row's number), and the row pointers the report and the scan take.
#pragma once

#include "DataPoint.h"

#include <cstddef>
#include <vector>

inline std::vector<std::vector<DataPoint>> OneChannel(const std::vector<float>& values)
{
    std::vector<std::vector<DataPoint>> table;
    for (size_t r = 0; r < values.size(); ++r)
        table.push_back({{static_cast<float>(r), values[r]}});
    return table;
}

// Pointers into table, which must outlive them.
inline std::vector<DataPoint*> Rows(std::vector<std::vector<DataPoint>>& table)
{
    std::vector<DataPoint*> rows;
    for (auto& row : table)
        rows.push_back(row.data());
    return rows;
}
