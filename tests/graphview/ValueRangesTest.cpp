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
    // The margin is a twentieth of the span, added below and above: 500 .. 1440 spans 940, so 47,
    // which gives 453 and 940 + 94 = 1034. The offset moves the second channel alone: at -400 its
    // 460 and 500 become 60 and 100, and 60 - 69 = -9 may be negative.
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
    const Table empty(0, 1);
    // Without any value the view still gets a height of 1, so it is not empty.
    const GraphView none = ValueRanges(empty.table, 0, 1).ViewOf(0, 2, 0.0f);
    EXPECT_EQ(none.y0, 0);
    EXPECT_EQ(none.height, 1);
}

TEST(ValueRanges, VerticalZoomKeepsTheHeightUnderThePointer)
{
    // The anchor keeps its share of the height: 450 is halfway up 400 .. 500, so at half the
    // height 25 lie below it and the view starts at 425. As with rows, a zoom that rounding would
    // undo still changes the height by 1: 2 * 0.8 rounds to 2 but gives 1. Four times 1 << 30 does
    // not fit an int, so that view stays as it is.
    const struct {
        const char* what;
        GraphView in;
        double anchor, factor;
        int y0, height;
    } cases[] = {
        {"in at the middle", {400, 100}, 450, 0.5, 425, 50},
        {"in at the bottom", {400, 100}, 400, 0.5, 400, 50},
        {"out at the top", {400, 100}, 500, 2.0, 300, 200},
        {"a small span still narrows", {440, 2}, 441, 0.8, 441, 1},
        {"never below 1 Hz", {440, 1}, 440.5, 0.5, 440, 1},
        {"a small span still widens", {440, 1}, 440, 1.2, 440, 2},
        {"anchor outside the span", {400, 100}, -1e9, 0.5, 400, 50},
        {"NaN factor changes nothing", {400, 100}, 450, std::nan(""), 400, 100},
        {"no room past the int range", {0, 1 << 30}, 0, 4.0, 0, 1 << 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const GraphView out = ZoomSpan(c.in, c.anchor, c.factor);
        EXPECT_EQ(out.y0, c.y0);
        EXPECT_EQ(out.height, c.height);
    }
}

} // namespace
