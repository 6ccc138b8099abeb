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
        double spacing;
        double pixelsPerUnit;
        double stride;
    } cases[] = {
        {1, 8.0, 1},                                  // exactly 8 pixels: every line
        {1, 100.0, 1},                                // sparse: every line
        {10, 0.8, 1},                                 // 8 pixels again, from a coarser spacing
        {1, 7.999, 2},                                // just under 8
        {1, 4.0, 2},                                  // 2 lines make 8
        {1, 3.99, 5},                                 //
        {10, 0.0625, 20},                             // 10 lines make 6.25, 20 lines 12.5
        {10, 0.06, 20},                               // 20 lines make exactly 12 (more than 8)
        {10, 0.04, 20},                               // exactly 8 at 20
        {10, 0.0399, 50},                             //
        {1, 0.0016, 5000},                            //
        {1, 1e-9, 1e10},   {2147483647, 1e-30, 5e21}, // a span of Hz far beyond an int
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.spacing << " x " << c.pixelsPerUnit);
        EXPECT_EQ(GridStride(c.spacing, c.pixelsPerUnit), c.stride);
    }
    // A step beyond any view ends the search.
    for (double odd : {1e-310, 0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(odd);
        const double stride = GridStride(10, odd);
        EXPECT_GE(stride, 1);
        EXPECT_LE(stride, 1e300);
        if (!(odd > 0)) {
            int lines = 0;
            ForEachGridLine(10, odd, 0.0, 1000.0, 1.0, [&](double) { lines++; });
            EXPECT_EQ(lines, 0);
        }
    }
}

TEST(GridLines, WalkStartsAtTheFirstLineThatCanBeSeen)
{
    const struct {
        const char* what;
        double spacing;
        double pixelsPerUnit, first, end, reach;
        std::vector<double> lines;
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
        std::vector<double> lines;
        ForEachGridLine(c.spacing, c.pixelsPerUnit, c.first, c.end, c.reach,
                        [&](double g) { lines.push_back(g); });
        EXPECT_EQ(lines, c.lines);
    }
}

// Near the top of a float's range, 1 Hz spans are far below what a double tells apart there:
// the walk still ends, and hands over each line once.
TEST(GridLines, MultiplesADoubleCannotTellApartEndTheWalk)
{
    std::vector<double> lines;
    ForEachGridLine(10, 200.0, 3.3e38, 3.3e38 + 1, 1.0, [&](double g) { lines.push_back(g); });
    EXPECT_LE(lines.size(), 1u);
    for (size_t i = 1; i < lines.size(); i++)
        EXPECT_NE(lines[i], lines[i - 1]);
    lines.clear();
    // A span that a double does tell apart: every 1e36 Hz from 3.2e38 to 3.3e38.
    ForEachGridLine(1e35, 1e-35, 3.205e38, 3.305e38, 1.0, [&](double g) { lines.push_back(g); });
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_NEAR(lines.front(), 3.2e38, 1e23);
    EXPECT_NEAR(lines.back(), 3.3e38, 1e23);
}

} // namespace
