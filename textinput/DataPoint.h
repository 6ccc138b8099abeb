// DataPoint.h: one (x, y) pair, and the table of loaded rows shared by the analysis windows.
#pragma once

struct DataPoint {
    float x = -1.0f;
    float y = -1.0f;
};

// One row per data-file line, each row an array of one DataPoint per channel (1 or 2).
typedef DataPoint** PointTable;
