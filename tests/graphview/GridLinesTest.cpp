// GridLinesTest.cpp: how far apart grid lines are drawn, and which of them a view walks.
#include "GridLines.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{

TEST(GridLines, StrideIsTheFirstOfOneTwoFiveThatGivesEightPixels)
{
    const struct {
        long long spacing;
        double pixelsPerUnit;
        long long stride;
    } cases[] = {
        {1, 8.0, 1},       // exactly 8 pixels: every line
        {1, 100.0, 1},     // sparse: every line
        {10, 0.8, 1},      // 8 pixels again, from a coarser spacing
        {1, 7.999, 2},     // just under 8
        {1, 4.0, 2},       // 2 lines make 8
        {1, 3.99, 5},      //
        {10, 0.0625, 20},  // 10 lines make 6.25, 20 lines 12.5
        {10, 0.06, 20},    // 20 lines make exactly 12 (more than 8)
        {10, 0.04, 20},    // exactly 8 at 20
        {10, 0.0399, 50},  //
        {1, 0.0016, 5000}, //
        {1, 1e-9, 10000000000LL},
        {2147483647, 1e-30, 500}, // a step beyond any view ends the search
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.spacing << " x " << c.pixelsPerUnit);
        EXPECT_EQ(GridStride(c.spacing, c.pixelsPerUnit), c.stride);
    }
    for (double odd : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(odd);
        const long long stride = GridStride(10, odd);
        EXPECT_GE(stride, 1);
        EXPECT_LE(stride * 10, 1LL << 40);
    }
}

TEST(GridLines, WalkStartsAtTheFirstLineThatCanBeSeen)
{
    const struct {
        const char* what;
        long long spacing;
        double pixelsPerUnit, first;
        long long end;
        double reach;
        std::vector<long long> lines;
    } cases[] = {
        {"from 0", 10, 1.0, 5.0, 40, 3.0, {0, 10, 20, 30}},
        // From the multiple at or before where the reach begins: 19 and 21 units.
        {"scrolled, a wide pen", 10, 1.0, 25.0, 50, 6.0, {10, 20, 30, 40}},
        {"scrolled, a thin pen", 10, 1.0, 25.0, 50, 4.0, {20, 30, 40}},
        // 0.5 pixels a unit: every 20th spacing (10 pixels), from the multiple before the area.
        {"thinned", 1, 0.5, 1000.0, 1061, 2.0, {980, 1000, 1020, 1040, 1060}},
        {"no spacing", 0, 1.0, 0.0, 100, 1.0, {}},
        {"ends before the first", 10, 1.0, 100.0, 50, 1.0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<long long> lines;
        ForEachGridLine(c.spacing, c.pixelsPerUnit, c.first, c.end, c.reach,
                        [&](long long g) { lines.push_back(g); });
        EXPECT_EQ(lines, c.lines);
    }
}

} // namespace
