// ValueRangesTest.cpp: the extremes of runs of rows from block summaries against a direct scan,
// and the view of a part of the file by the starting view's rule.
#include "ValueRanges.h"

#include "DataFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{

// Checks the lowest and highest value of any run of rows, the vertical view made from them, and
// the zoom of such a view. The extremes are compared with a plain loop over the same rows, on data
// with gaps and with runs placed at the block borders. The views are compared with numbers worked
// out by hand. This class owns a point table for the length of a test; copying is ruled out
// because two owners would free the same table.
class Table
{
public:
    Table(int rows, int channels) : rows(rows), table(AllocatePointTable(rows, channels)) {}
    ~Table() { FreePointTable(table, rows); }
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;
    int rows;
    PointTable table;
};

TEST(ValueRanges, RunsOfRowsMatchADirectScan)
{
    const int rows = 3000; // eleven whole blocks and a part
    Table t(rows, 2);
    // A fixed seed gives the same values in each run, and unsigned arithmetic may wrap. The shift
    // drops the low bits, which repeat after a short period in this kind of generator.
    unsigned noise = 99;
    for (int r = 0; r < rows; ++r) {
        noise = noise * 1103515245u + 12345u;
        t.table[r][0].y = 500.0f + static_cast<float>((noise >> 8) % 1000) / 3.0f;
        // The values rise with the row, so the extremes sit at the ends of a run and a row too
        // many or too few shows. Every 97th row is NaN, which must count as no value.
        t.table[r][1].y = r % 97 == 0 ? std::numeric_limits<float>::quiet_NaN() : 100.0f + r;
    }
    // A block of NaN only.
    for (int r = 512; r < 768; ++r)
        t.table[r][1].y = std::numeric_limits<float>::quiet_NaN();
    const ValueRanges ranges(t.table, rows, 2);
    // Inside one block, across a border (255 to 256), exactly the block of NaN and just inside it,
    // and runs past either end of the table, which are cut to the rows there are. Row 0 alone has
    // no value in channel 1.
    const int spans[][2] = {{0, 0},     {0, 2999},  {5, 250},    {255, 256},   {250, 530},
                            {512, 767}, {513, 766}, {100, 2900}, {2990, 5000}, {-10, 3}};
    for (int c = 0; c < 2; ++c)
        for (const auto& span : spans) {
            SCOPED_TRACE("channel " + std::to_string(c) + " rows " + std::to_string(span[0]) +
                         " .. " + std::to_string(span[1]));
            bool any = false;
            double low = 0, high = 0;
            for (int r = std::max(span[0], 0); r <= std::min(span[1], rows - 1); ++r) {
                const double v = t.table[r][c].y;
                if (std::isnan(v))
                    continue;
                // Until a value was found low and high mean nothing, so the first one replaces
                // them. The flag may be set only after both lines have used it.
                low = any ? std::min(low, v) : v;
                high = any ? std::max(high, v) : v;
                any = true;
            }
            const ValueRanges::Range got = ranges.Of(c, span[0], span[1]);
            EXPECT_EQ(got.any, any);
            if (any) {
                // Exact equality is right here: both sides pick one of the stored floats, and a
                // float converts to double without loss.
                EXPECT_EQ(got.low, low);
                EXPECT_EQ(got.high, high);
            }
        }
    // A channel past the last one and a run whose end lies before its start give no values.
    EXPECT_FALSE(ranges.Of(2, 0, 10).any);
    EXPECT_FALSE(ranges.Of(0, 20, 10).any);
}

TEST(ValueRanges, ViewOfAPartAddsTheMarginAndTheOffset)
{
    Table t(600, 2);
    for (int r = 0; r < 600; ++r) {
        t.table[r][0].y = r < 300 ? 440.0f : 1440.0f;
        t.table[r][1].y = r < 300 ? 460.0f : 500.0f;
    }
    const ValueRanges ranges(t.table, 600, 2);
    const struct {
        const char* what;
        int start, width;
        float offset;
        int y0, height;
    } cases[] = {
        // 440 .. 460: margin 1
        {"first half", 0, 300, 0.0f, 439, 22},
        // 440 .. 440 with channel 2 moved onto it: no span, so no margin
        {"offset onto channel 1", 0, 300, -20.0f, 440, 0},
        // 500 .. 1440: margin 47
        {"second half", 300, 300, 0.0f, 453, 1034},
        // 440 .. 1440: margin 50
        {"across", 290, 20, 0.0f, 390, 1100},
        // channel 2 at 60 .. 100 with 1440: margin 69
        {"offset below", 250, 100, -400.0f, -9, 1518},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const GraphView view = ranges.ViewOf(c.start, c.width, c.offset);
        EXPECT_EQ(view.y0, c.y0);
        EXPECT_EQ(view.height, c.height);
    }
    // A narrow trace, whose margin is less than the whole hertz the view's ends are cut to:
    // its lowest and highest value stay inside the view, not beyond its edge.
    const struct {
        const char* what;
        float low, high;
        int y0, height;
    } narrow[] = {
        // 883.37 .. 887.75 cut to 883 .. 887 would leave out 887.55
        {"its top", 883.57f, 887.55f, 883, 5},
        // -2.7 .. -0.5 cut to -2 .. 0 would leave out -2.6
        {"its bottom, below 0 Hz", -2.6f, -0.6f, -3, 3},
        // 439.3 .. 461.3 cut to 439 .. 461 holds 440.3 .. 460.3 as it is
        {"neither", 440.3f, 460.3f, 439, 22},
    };
    for (const auto& c : narrow) {
        SCOPED_TRACE(c.what);
        Table trace(3, 1);
        trace.table[0][0].y = c.low;
        trace.table[1][0].y = c.high;
        trace.table[2][0].y = c.low;
        const GraphView view = ValueRanges(trace.table, 3, 1).ViewOf(0, 3, 0.0f);
        EXPECT_EQ(view.y0, c.y0);
        EXPECT_EQ(view.height, c.height);
        EXPECT_LE(view.y0, c.low);
        EXPECT_GE(view.y0 + view.height, c.high);
    }

    const Table empty(0, 1);
    const GraphView none = ValueRanges(empty.table, 0, 1).ViewOf(0, 2, 0.0f);
    EXPECT_EQ(none.y0, 0);
    EXPECT_EQ(none.height, 1);

    // Beyond an int's range the view is what it is, not cut at 2^31: channel 1 at 3e9 .. 3.1e9
    // Hz, a margin of 5e6; with channel 2 at 3.3e38, a margin of some 1.65e37.
    Table big(3, 2);
    for (int r = 0; r < 3; ++r) {
        big.table[r][0].y = r == 1 ? 3.1e9f : 3e9f;
        big.table[r][1].y = 3.3e38f;
    }
    const ValueRanges far(big.table, 3, 2);
    const GraphView high = ValueRanges(big.table, 3, 1).ViewOf(0, 3, 0.0f);
    EXPECT_NEAR(high.y0, 2995000000.0, 1.0);
    EXPECT_NEAR(high.height, 110000000.0, 1.0);
    const GraphView wide = far.ViewOf(0, 3, 0.0f);
    const double top = 3.3e38f, span = top - 3e9;
    EXPECT_NEAR(wide.y0, 3e9 - span * 0.05, 1e24);
    EXPECT_NEAR(wide.y0 + wide.height, top + span * 0.05, 1e24);
}

TEST(ValueRanges, VerticalZoomKeepsTheHeightUnderThePointer)
{
    const struct {
        const char* what;
        GraphView in;
        double anchor, factor;
        double y0, height;
    } cases[] = {
        {"in at the middle", {400, 100}, 450, 0.5, 425, 50},
        {"in at the bottom", {400, 100}, 400, 0.5, 400, 50},
        {"out at the top", {400, 100}, 500, 2.0, 300, 200},
        {"a small span still narrows", {440, 2}, 441, 0.8, 441, 1},
        {"never below 1 Hz", {440, 1}, 440.5, 0.5, 440, 1},
        {"a small span still widens", {440, 1}, 440, 1.2, 440, 2},
        {"anchor outside the span", {400, 100}, -1e9, 0.5, 400, 50},
        {"NaN factor changes nothing", {400, 100}, 450, std::nan(""), 400, 100},
        // Far beyond what an int holds, as a float's values reach.
        {"out near the top of a float", {3.3e38, 1e36}, 3.3e38, 2.0, 3.3e38, 2e36},
        {"in near the top of a float", {3.3e38, 1e36}, 3.305e38, 0.5, 3.3025e38, 5e35},
        {"no room past the views there are", {-1e39, 2e39}, 0, 4.0, -1e39, 2e39},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const GraphView out = ZoomSpan(c.in, c.anchor, c.factor);
        // Whole Hz, exactly, as far as a double holds them.
        EXPECT_NEAR(out.y0, c.y0, std::fabs(c.y0) * 1e-15);
        EXPECT_NEAR(out.height, c.height, c.height * 1e-15);
    }
}

} // namespace
