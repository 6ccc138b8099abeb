// ColumnThinningTest.cpp: the thinned trace of a dense view against each column worked out point
// by point (the lowest and highest row of every run of values on it, and the joins between
// columns), every segment of a sparse view, the same strokes from a ring, a table and a table's
// block summaries, and the merging of strokes.
#include "ColumnThinning.h"

#include "DataFormat.h"
#include "PeakReport.h" // ReportedValue
#include "ValueRanges.h"

#include "SegmentRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace
{

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float Inf = std::numeric_limits<float>::infinity();

// A long recording's worth of values: noise over a slow wave, spikes far beyond any view, flat
// stretches, single NaN values, a stretch where every fifth value is NaN, a stretch of NaN
// longer than a block of the summaries, and infinities.
std::vector<float> Fixture(int n)
{
    std::vector<float> values(n);
    unsigned noise = 12345;
    for (int i = 0; i < n; i++) {
        noise = noise * 1103515245u + 12345u;
        float v = 1000.0f + 400.0f * std::sin(i * 0.0013f) +
                  150.0f * (static_cast<float>((noise >> 8) & 0xffff) / 32768.0f - 1.0f);
        if (i % 1009 == 0)
            v = 5000.0f;
        if (i >= 8000 && i < 9000)
            v = 1200.0f;
        if (i >= 12000 && i < 12400)
            v = i % 5 == 4 ? NaN : i % 10 < 5 ? 600.0f : 1400.0f;
        if (i >= 15000 && i < 15700)
            v = NaN;
        if (i % 4999 == 0)
            v = NaN;
        if (i % 7907 == 0)
            v = -Inf;
        if (i % 7919 == 0)
            v = Inf;
        values[i] = v;
    }
    return values;
}

struct View {
    const char* what;
    double startX;
    int graphWidth, w, h;
    double y0, height;
    PixelMap Map() const { return PixelMap::Of(w, h, startX, graphWidth, y0, height); }
};

// What each pixel column shows, as the runs of rows it covers, and the segments from one
// column to the next.
struct Coverage {
    std::map<int, std::vector<std::pair<int, int>>> rows;
    std::set<Segment> joins;
    void Cover(int x, int y1, int y2) { rows[x].emplace_back(std::min(y1, y2), std::max(y1, y2)); }
    // Each column's rows as disjoint runs in order, so that two ways of covering them compare.
    Coverage& Normalise()
    {
        for (auto& [x, runs] : rows) {
            std::sort(runs.begin(), runs.end());
            std::vector<std::pair<int, int>> merged;
            for (const auto& run : runs) {
                if (!merged.empty() && run.first <= merged.back().second + 1)
                    merged.back().second = std::max(merged.back().second, run.second);
                else
                    merged.push_back(run);
            }
            runs = merged;
        }
        return *this;
    }
    bool operator==(const Coverage& o) const { return rows == o.rows && joins == o.joins; }
};

void PrintTo(const Coverage& c, std::ostream* os)
{
    *os << c.rows.size() << " columns, " << c.joins.size() << " joins";
}

// Worked out point by point: the points on each column, split into runs at every NaN; each run
// of two or more covers its column from its lowest row to its highest. Two points one after the
// other on different columns are joined.
Coverage BruteForce(const PixelMap& map, const std::vector<float>& values, const TraceStyle& style,
                    long long first, long long last)
{
    const auto column = [&](long long p) {
        int x = 0;
        map.Column(static_cast<double>(p), x);
        return x;
    };
    const auto row = [&](long long p, int& y) {
        return map.Row(ReportedValue(values[p], style.channel, style.channel2Offset) + style.above,
                       y);
    };
    Coverage c;
    long long p = first;
    while (p <= last) {
        const int x = column(p);
        long long q = p;
        while (q < last && column(q + 1) == x)
            q++;
        for (long long r = p; r <= q;) {
            int y = 0;
            if (!row(r, y)) {
                r++;
                continue;
            }
            int low = y, high = y;
            long long end = r;
            while (end < q && row(end + 1, y)) {
                end++;
                low = std::min(low, y);
                high = std::max(high, y);
            }
            if (end > r)
                c.Cover(x, low, high);
            r = end + 1;
        }
        int y1 = 0, y2 = 0;
        if (q < last && row(q, y1) && row(q + 1, y2))
            c.joins.emplace(x, y1, column(q + 1), y2);
        p = q + 1;
    }
    return c.Normalise();
}

Coverage CoverageOf(const std::vector<Segment>& segments)
{
    Coverage c;
    for (const auto& [x1, y1, x2, y2] : segments) {
        if (x1 != x2) {
            c.joins.emplace(x1, y1, x2, y2);
            continue;
        }
        c.Cover(x1, y1, y2);
    }
    return c.Normalise();
}

std::vector<Segment> Thinned(const PixelMap& map, const WrappedValues& values,
                             const TraceStyle& style, long long first, long long last)
{
    SegmentRecorder sink;
    ThinTrace(map, values, style, first, last, sink);
    return sink.segments;
}

// A table of the values on channel `channel` of `channels`, the other channel all 7 Hz.
struct Table {
    PointTable rows = nullptr;
    int count = 0;
    Table(const std::vector<float>& values, int channels, int channel)
        : rows(AllocatePointTable(static_cast<int>(values.size()), channels)),
          count(static_cast<int>(values.size()))
    {
        for (int r = 0; r < count; r++)
            for (int c = 0; c < channels; c++)
                rows[r][c].y = c == channel ? values[r] : 7.0f;
    }
    ~Table() { FreePointTable(rows, count); }
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;
};

class ColumnThinning : public testing::Test
{
protected:
    const std::vector<float> values = Fixture(37000);
    WrappedValues Wrapped() const
    {
        WrappedValues v;
        v.data = values.data();
        v.length = static_cast<long long>(values.size());
        return v;
    }
};

// Dense views, from thousands of points a column down to a few: columns of noise, of flat
// values, with single NaN and stretches of them, runs cut by NaN within a column, infinities,
// views that start before the first point or end past the last.
TEST_F(ColumnThinning, EachColumnCoversItsRunsFromLowestToHighest)
{
    const View views[] = {
        {"everything, 3000 points a column", 0, 37000, 12, 150, -500, 3000},
        {"everything, 300 points a column", 0, 37000, 120, 100, -500, 3000},
        {"zoomed into the values", 500, 30000, 60, 80, 1100, 200},
        {"flat stretch", 7000, 5000, 50, 70, 600, 1200},
        {"NaN every fifth, two dots a column", 11900, 601, 60, 100, 0, 2000},
        {"a stretch of NaN", 14000, 3000, 30, 100, 0, 2000},
        {"before the first point", -3000, 9000, 90, 60, 0, 2000},
        {"past the last point", 35000, 4000, 40, 60, 0, 2000},
        {"a fractional start", 1234.5, 7777, 77, 90, 300, 1500},
        {"just under a column a point", 100, 1002, 1000, 90, 0, 2000},
    };
    const TraceStyle styles[] = {
        {0, 0.0f, 0.0f},
        {1, -250.5f, 0.0f}, // channel 2 with its offset
        {0, 0.0f, 40.0f},   // a threshold over a curve
    };
    for (const View& v : views) {
        const PixelMap map = v.Map();
        ASSERT_LT(map.xScale, 1.0) << v.what;
        // From three columns left of the area (negative columns truncate toward zero too).
        const long long first =
            std::max(0LL, static_cast<long long>(std::floor(v.startX - 3 / map.xScale)));
        const long long last =
            std::min<long long>(values.size() - 1, static_cast<long long>(v.startX) + v.graphWidth);
        for (const TraceStyle& style : styles) {
            SCOPED_TRACE(std::string(v.what) + ", channel " + std::to_string(style.channel));
            const std::vector<Segment> segments = Thinned(map, Wrapped(), style, first, last);
            EXPECT_EQ(CoverageOf(segments), BruteForce(map, values, style, first, last));
        }
    }
}

// With a column or more a point every segment between two placeable values is drawn, in order.
TEST_F(ColumnThinning, SparseViewsDrawEverySegment)
{
    const View views[] = {
        {"a column a point", 11990, 201, 200, 100, 0, 2000},
        {"ten columns a point, across NaN", 4990, 21, 200, 100, 0, 6000},
        {"wide pixels across infinities", 7900, 25, 480, 100, 0, 6000},
    };
    for (const View& v : views) {
        SCOPED_TRACE(v.what);
        const PixelMap map = v.Map();
        ASSERT_GE(map.xScale, 1.0);
        const long long first = static_cast<long long>(v.startX), last = first + v.graphWidth - 1;
        std::vector<Segment> expected;
        for (long long p = first; p < last; p++) {
            int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            map.Column(static_cast<double>(p), x1);
            map.Column(static_cast<double>(p + 1), x2);
            if (map.Row(values[p], y1) && map.Row(values[p + 1], y2))
                expected.emplace_back(x1, y1, x2, y2);
        }
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(Thinned(map, Wrapped(), TraceStyle{}, first, last), expected);
    }
}

// A ring that has wrapped, a table's channel read row by row and the same table read through
// its block summaries all stroke the same segments as the values in one array.
TEST_F(ColumnThinning, RingTableAndSummariesStrokeAlike)
{
    const int n = static_cast<int>(values.size());
    // The ring: point p in slot (p - 20000) mod n, as a ring whose newest lap began at 20000.
    std::vector<float> ring(n);
    for (int p = 0; p < n; p++)
        ring[((p - 20000) % n + n) % n] = values[p];
    WrappedValues wrapped;
    wrapped.data = ring.data();
    wrapped.firstPoint = 20000;
    wrapped.length = n;
    const Table table(values, 2, 1);
    const ValueRanges ranges(table.rows, n, 2);
    const View views[] = {
        {"everything", 0, 37000, 37, 90, -500, 3000},
        {"across the ring's end", 18000, 5000, 100, 90, 0, 2000},
        {"columns of just over a block", 1000, 27000, 100, 90, 0, 2000},
        {"columns of a few blocks, NaN inside", 10000, 8000, 9, 90, 0, 2000},
        {"columns within a block", 11990, 601, 300, 100, 0, 2000},
    };
    for (const View& v : views) {
        SCOPED_TRACE(v.what);
        const PixelMap map = v.Map();
        const long long first = static_cast<long long>(v.startX);
        const long long last = std::min<long long>(n - 1, first + v.graphWidth);
        const TraceStyle style{1, 12.5f, 0.0f};
        const std::vector<Segment> expected = Thinned(map, Wrapped(), style, first, last);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(Thinned(map, wrapped, style, first, last), expected);
        for (const ValueRanges* summaries : {static_cast<const ValueRanges*>(nullptr), &ranges}) {
            SCOPED_TRACE(summaries ? "with summaries" : "row by row");
            TableValues column;
            column.table = table.rows;
            column.channel = 1;
            column.ranges = summaries;
            SegmentRecorder sink;
            ThinTrace(map, column, style, first, last, sink);
            EXPECT_EQ(sink.segments, expected);
        }
    }
}

TEST(ValueRangesExtremes, AgreeWithAScanOfEveryRow)
{
    std::vector<float> values = Fixture(5000);
    values[3000] = NaN; // one NaN in a block the others lack
    const Table table(values, 1, 0);
    const ValueRanges ranges(table.rows, 5000, 1);
    const struct {
        int first, last;
    } runs[] = {{0, 0},    {0, 255},     {10, 600},    {256, 767},  {100, 2999},
                {1, 4998}, {2990, 3010}, {3001, 4900}, {4500, 4999}};
    for (const auto& run : runs) {
        SCOPED_TRACE(std::to_string(run.first) + " .. " + std::to_string(run.last));
        bool nan = false;
        float low = values[run.first], high = low;
        for (int r = run.first; r <= run.last; r++) {
            nan = nan || std::isnan(values[r]);
            low = std::min(low, values[r]);
            high = std::max(high, values[r]);
        }
        float gotLow = 0.0f, gotHigh = 0.0f;
        ASSERT_EQ(ranges.HasNaN(0, run.first, run.last, gotLow, gotHigh), nan);
        if (!nan) {
            EXPECT_EQ(gotLow, low);
            EXPECT_EQ(gotHigh, high);
        }
    }
}

class Strokes final : public StrokeMerger
{
public:
    explicit Strokes(bool merge) : StrokeMerger(merge) {}
    std::vector<Segment> stroked;

private:
    void Stroke(int x1, int y1, int x2, int y2) override { stroked.emplace_back(x1, y1, x2, y2); }
};

TEST(StrokeMerger, JoinsTouchingVerticalsAndSkipsRepeats)
{
    const std::vector<Segment> added = {
        {5, 10, 5, 20}, {5, 20, 5, 3}, {5, 3, 5, 8}, // one run on column 5: rows 3 .. 20
        {5, 8, 6, 9},                                // a slanted join ends it
        {6, 9, 6, 9},   {6, 9, 6, 9},                // a dot, twice
        {6, 12, 6, 15},                              // not where the last one ended: its own
        {7, 1, 8, 2},   {8, 2, 7, 1},                // the same line both ways
    };
    Strokes merged(true);
    Strokes plain(false);
    for (const auto& [x1, y1, x2, y2] : added) {
        merged.Add(x1, y1, x2, y2);
        plain.Add(x1, y1, x2, y2);
    }
    merged.Finish();
    plain.Finish();
    EXPECT_EQ(merged.stroked,
              (std::vector<Segment>{
                  {5, 3, 5, 20}, {5, 8, 6, 9}, {6, 9, 6, 9}, {6, 12, 6, 15}, {7, 1, 8, 2}}));
    EXPECT_EQ(plain.stroked, added); // translucent or blended strokes: every one
}

} // namespace
