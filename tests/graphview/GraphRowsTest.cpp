// GraphRowsTest.cpp: a borrowed table against a ring holding the same rows (values, and the
// segments of every kind of view), the ring's own numbering after it wraps, and a table that is
// borrowed, not copied.
#include "GraphRows.h"

#include "DataFormat.h"
#include "ValueRanges.h"

#include "SegmentRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

namespace
{

// rows two-channel rows of a wave with noise, a NaN now and then; table and ring alike.
class TableAndRing : public testing::Test
{
protected:
    // Also the ring's capacity, so the ring never wraps in this fixture and point p of the ring is
    // row p of the table.
    static constexpr int rows = 20000;
    // The fixture owns the table and frees it in TearDown; the TableRows made in the tests only
    // borrow it. Each test gets a fresh fixture, so one test's writes do not reach another.
    PointTable table = AllocatePointTable(rows, 2);
    PointRing ring{2, rows};
    void SetUp() override
    {
        ASSERT_NE(table, nullptr);
        unsigned noise = 99;
        for (int r = 0; r < rows; r++) {
            // Unsigned arithmetic wraps by definition, so each run produces the same noise. The
            // top 12 bits divided by 64 give a jitter from 0 to just under 64.
            noise = noise * 1664525u + 1013904223u;
            const float jitter = static_cast<float>(noise >> 20) / 64.0f;
            // Rows 0, 3001, 6002 and so on have no value on the first channel, which breaks its
            // trace there. The other values stay between about 236 and 1164, inside the 0 to 1500
            // the views show.
            table[r][0].y = r % 3001 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                          : 800.0f + 300.0f * std::sin(r * 0.002f) + jitter;
            table[r][1].y = 500.0f + 200.0f * std::cos(r * 0.003f) - jitter;
            ring.AddPair(table[r][0].y, table[r][1].y);
        }
    }
    void TearDown() override { FreePointTable(table, rows); }
};

TEST_F(TableAndRing, TableStrokesWhatARingOfItsRowsStrokes)
{
    const ValueRanges ranges(table, rows, 2);
    const TableRows plain(table, rows, 2);
    // Takes the summaries by address, so ranges has to outlive it.
    const TableRows summarised(table, rows, 2, &ranges);
    // The views cover both ways of drawing: "dense" puts about 30 points on each pixel column,
    // "sparse" gives each point several columns.
    const struct {
        const char* what;
        int startX, graphWidth, w, h;
    } views[] = {
        {"everything", 0, rows, 400, 200},
        {"dense, scrolled", 5000, 9000, 300, 150},
        {"sparse", 7000, 50, 400, 200},
        {"at the end", rows - 300, 300, 200, 100},
    };
    for (const auto& v : views) {
        const PixelMap map = PixelMap::Of(v.w, v.h, v.startX, v.graphWidth, 0, 1500);
        long long first = 0, last = 0;
        ASSERT_TRUE(VisiblePoints(map, 4.0, 0, rows - 1, first, last));
        // A NaN offset leaves the second channel with nothing to place, while the first channel,
        // which the offset does not touch, must still draw.
        for (const float offset : {0.0f, 75.5f, std::numeric_limits<float>::quiet_NaN()})
            for (const bool thin : {true, false})
                for (int c = 0; c < 2; c++) {
                    SCOPED_TRACE(std::string(v.what) + ", channel " + std::to_string(c) +
                                 ", offset " + std::to_string(offset) + (thin ? ", thin" : ""));
                    SegmentRecorder fromRing, fromTable, fromSummaries;
                    ring.Trace(map, c, offset, first, last, thin, fromRing);
                    plain.Trace(map, c, offset, first, last, thin, fromTable);
                    summarised.Trace(map, c, offset, first, last, thin, fromSummaries);
                    // Guards the comparisons below against passing on empty lists; only the second
                    // channel with a NaN offset may draw nothing.
                    if (!(c == 1 && std::isnan(offset))) {
                        EXPECT_FALSE(fromRing.segments.empty());
                    }
                    // Lists are compared in order, so the same segments stroked in another order
                    // would fail as well.
                    EXPECT_EQ(fromTable.segments, fromRing.segments);
                    EXPECT_EQ(fromSummaries.segments, fromRing.segments);
                }
    }
    // Rows 0 and 3001 hold NaN on the first channel, 19999 is the last row, and 20000 and -1 lie
    // just outside. Channels -1 and 2 are outside too.
    for (const long long point : {0LL, 1LL, 3001LL, 19999LL, 20000LL, -1LL})
        for (int c = -1; c <= 2; c++) {
            SCOPED_TRACE(std::to_string(point) + ", channel " + std::to_string(c));
            float fromRing = -7.0f, fromTable = -7.0f;
            const bool held = ring.ValueAt(point, c, fromRing);
            EXPECT_EQ(plain.ValueAt(point, c, fromTable), held);
            if (held) {
                // NaN never equals itself, so both sides are first compared for being NaN and only
                // then by value. A NaN row still counts as held.
                EXPECT_EQ(std::isnan(fromTable), std::isnan(fromRing));
                if (!std::isnan(fromRing)) {
                    EXPECT_EQ(fromTable, fromRing);
                }
            }
        }
    EXPECT_EQ(plain.Count(), ring.Count());
    EXPECT_EQ(plain.Channels(), 2);
}

TEST_F(TableAndRing, TheTableIsBorrowedNotCopied)
{
    const TableRows borrowed(table, rows, 2);
    float value = 0.0f;
    // Written after borrowed was built, so a copy taken at construction would still give the old
    // value, which is at most 700.
    table[123][1].y = 4321.0f;
    ASSERT_TRUE(borrowed.ValueAt(123, 1, value));
    EXPECT_EQ(value, 4321.0f);
}

TEST(PointRing, HoldsTheNewestPointsByTheirNumbers)
{
    // A ring of 4 after 6 points: rows hold points 4, 5, 2, 3. Point 5 came through Add, so
    // its row's channel 2 keeps point 1.
    PointRing ring(2, 4);
    // Point n goes to row n mod 4, so point 5 lands on row 1. Add writes only the first channel
    // there and leaves 201 from point 1 on the second.
    for (int n = 0; n < 6; n++) {
        if (n == 5)
            ring.Add(100.0f + n);
        else
            ring.AddPair(100.0f + n, 200.0f + n);
    }
    // Counts the points ever added, not the four rows still held.
    EXPECT_EQ(ring.Count(), 6);
    // Whether a point is held is decided per channel: on row 1 the first channel answers for point
    // 5 and the second still for point 1, so point 5 is refused there and point 1 given.
    const struct {
        long long point;
        int c;
        bool held;
        float value;
    } cases[] = {
        {0, 0, false, 0},     {1, 0, false, 0},     {2, 0, true, 102.0f}, {3, 1, true, 203.0f},
        {4, 1, true, 204.0f}, {5, 0, true, 105.0f}, {5, 1, false, 0},     {1, 1, true, 201.0f},
        {6, 0, false, 0},     {-1, 0, false, 0},    {2, 2, false, 0},     {2, -1, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "point " << c.point << ", channel " << c.c);
        float value = -7.0f;
        EXPECT_EQ(ring.ValueAt(c.point, c.c, value), c.held);
        if (c.held) {
            EXPECT_EQ(value, c.value);
        }
    }

    // Without rows there is nothing to hold, and nothing to draw.
    for (const int capacity : {0, -3}) {
        PointRing empty(2, capacity);
        empty.AddPair(1.0f, 2.0f);
        empty.Add(3.0f);
        EXPECT_EQ(empty.Count(), 0);
        // Having asked for no rows does not count as a failed allocation.
        EXPECT_TRUE(empty.HasStorage());
        SegmentRecorder sink;
        PixelMap map;
        map.w = map.h = 100;
        // Asks for points 0 to 10 although none are held, so the ring itself has to keep the trace
        // empty.
        empty.Trace(map, 0, 0.0f, 0, 10, true, sink);
        EXPECT_TRUE(sink.segments.empty());
    }
}

} // namespace
