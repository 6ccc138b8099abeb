// PixelMapTest.cpp: the truncation of coordinates onto pixels, the points whose segments can be
// seen, and the point the read-out takes for a pixel column.
#include "PixelMap.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace
{

TEST(PixelMap, ConversionTruncatesClampsAndRejectsNaN)
{
    const struct {
        double value;
        bool placed;
        int pixel;
    } cases[] = {
        {2.5, true, 2},
        {2.99, true, 2},
        {-2.5, true, -2},
        {-0.5, true, 0},
        {1e300, true, PixelLimit},
        {-1e300, true, -PixelLimit},
        {std::numeric_limits<double>::infinity(), true, PixelLimit},
        {-std::numeric_limits<double>::infinity(), true, -PixelLimit},
        {static_cast<double>(INT_MAX), true, PixelLimit},
        {std::numeric_limits<double>::quiet_NaN(), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        int pixel = 0;
        EXPECT_EQ(ToPixel(c.value, pixel), c.placed);
        if (c.placed) {
            EXPECT_EQ(pixel, c.pixel);
        }
    }
}

TEST(PixelMap, ColumnGivesThePointDrawnNearestToIt)
{
    const struct {
        const char* what;
        int column, width, startX, graphWidth;
        long long row;
    } cases[] = {
        // 100 pixels a point: points on columns 0, 100, 200, 300 (and 400, the right edge).
        {"on a point", 100, 400, 0, 5, 1},
        {"just right of a point", 149, 400, 0, 5, 1},
        {"halfway: the left one", 150, 400, 0, 5, 1},
        {"just left of a point", 151, 400, 0, 5, 2},
        {"left edge", 0, 400, 0, 5, 0},
        {"right edge: the point on the edge", 399, 400, 0, 5, 4},
        {"scrolled", 151, 400, 1000, 5, 1002},
        // 2.5 pixels a point: points 1, 2, 3 on columns 2, 5, 7.
        {"truncated, not rounded", 2, 250, 0, 101, 1},
        {"nearer the truncated column", 3, 250, 0, 101, 1},
        {"nearer the next", 4, 250, 0, 101, 2},
        // 0.1 pixels a point: ten points on each column, the first shown.
        {"dense, first column", 0, 100, 0, 1001, 0},
        {"dense, column 5", 5, 100, 0, 1001, 50},
        {"dense, last column", 99, 100, 7, 1001, 997},
        {"outside the area: the nearest edge", -20, 100, 0, 1001, 0},
        {"past the right edge", 150, 100, 0, 1001, 990},
        {"width below 2 counts as 2", 60, 100, 3, 1, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RowAtColumn(c.column, c.width, c.startX, c.graphWidth), c.row);
    }
}

TEST(PixelMap, VisiblePointsReachPastBothEdges)
{
    // 100 pixels over points 10 .. 20: 10 pixels a point.
    PixelMap map;
    map.w = 100;
    map.h = 50;
    map.xScale = 10.0;
    map.startX = 10.0;
    const struct {
        const char* what;
        double reach;
        long long lowest, highest;
        bool any;
        long long first, last;
    } cases[] = {
        // A point and a pixel's worth of reach beyond each edge, and one for truncation.
        {"thin pen", 1.0, 0, 1000, true, 7, 22},
        {"a pen 30 pixels wide reaches 3 points further", 31.0, 0, 1000, true, 4, 25},
        {"clamped to what is held", 1.0, 12, 15, true, 12, 15},
        {"nothing held in view", 1.0, 30, 40, false, 0, 0},
        {"nothing held at all", 1.0, 0, -1, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        long long first = 0, last = 0;
        ASSERT_EQ(VisiblePoints(map, c.reach, c.lowest, c.highest, first, last), c.any);
        if (c.any) {
            EXPECT_EQ(first, c.first);
            EXPECT_EQ(last, c.last);
        }
    }
    map.xScale = std::numeric_limits<double>::quiet_NaN();
    long long first = 0, last = 0;
    EXPECT_FALSE(VisiblePoints(map, 1.0, 0, 1000, first, last));
}

} // namespace
