// RowViewTest.cpp: views kept inside the table, paging, zooming around the pointer and
// dragging a range.
#include "RowView.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <ostream>

// Checks functions that turn one RowView, a start row and a width, into another without leaving
// the table. Each test runs a table of named cases, traces the name so that a failure tells which
// case broke, and compares whole views. The printer stands outside the unnamed namespace because
// GoogleTest finds it through the namespace of RowView.
std::ostream& operator<<(std::ostream& os, const RowView& v)
{
    return os << "{" << v.start << ", " << v.width << "}";
}

namespace
{

TEST(RowView, ViewsStayInsideTheTable)
{
    // The minimum of two rows outranks the table's size: tables of one row and of none both give
    // {0, 2}. At the int limits, start plus width would overflow an int.
    const struct {
        const char* what;
        RowView in;
        int rows;
        RowView out;
    } cases[] = {
        {"inside", {10, 20}, 100, {10, 20}},
        {"past the end", {90, 20}, 100, {80, 20}},
        {"wider than the table", {5, 500}, 100, {0, 100}},
        {"too narrow", {50, 1}, 100, {50, 2}},
        {"negative start", {-5, 10}, 100, {0, 10}},
        {"one row", {3, 7}, 1, {0, 2}},
        {"no rows", {3, 7}, 0, {0, 2}},
        {"int limits", {INT_MAX, INT_MAX}, INT_MAX, {0, INT_MAX}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(KeepInside(c.in, c.rows), c.out);
    }
    // A typed start shrinks the view at the end; a typed width moves it back.
    EXPECT_EQ(WithStart({0, 50}, 100, 70), (RowView{70, 30}));
    // Only row 99 would be left, so the start gives way to keep two rows: 98 and 99.
    EXPECT_EQ(WithStart({0, 50}, 100, 99), (RowView{98, 2}));
    EXPECT_EQ(WithStart({0, 50}, 100, -3), (RowView{0, 50}));
    // 70 + 50 passes row 100, so the start drops to 50 and the typed width holds.
    EXPECT_EQ(WithWidth({70, 10}, 100, 50), (RowView{50, 50}));
    EXPECT_EQ(WithWidth({70, 10}, 100, 1000), (RowView{0, 100}));
    EXPECT_EQ(WithWidth({70, 10}, 100, 0), (RowView{70, 2}));
}

TEST(RowView, PageKeysStepAScreenTheWayTheyName)
{
    const struct {
        const char* what;
        RowView in;
        int direction;
        RowView out;
    } cases[] = {
        // A screen of 20 rows: the next starts at the row after its last.
        {"on", {0, 20}, 1, {20, 20}},
        {"back", {40, 20}, -1, {20, 20}},
        {"on and back", {37, 20}, 1, {57, 20}},
        {"stops at the end", {75, 20}, 1, {80, 20}},
        {"stops at the start", {5, 20}, -1, {0, 20}},
        {"already at the end", {80, 20}, 1, {80, 20}},
        {"the whole table", {0, 100}, 1, {0, 100}},
        {"two rows a screen", {10, 2}, 1, {12, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PageView(c.in, 100, c.direction), c.out);
    }
    // The next screen would start at INT_MAX - 3 and end past INT_MAX, so the start is held at
    // INT_MAX - 5.
    EXPECT_EQ(PageView({INT_MAX - 8, 5}, INT_MAX, 1), (RowView{INT_MAX - 5, 5}));
    EXPECT_EQ(PageView({INT_MAX - 12, 5}, INT_MAX, 1), (RowView{INT_MAX - 7, 5}));
}

TEST(RowView, WheelZoomKeepsTheRowUnderThePointer)
{
    // 100 rows from row 100 on 400 pixels: row 150 at pixel 202.
    const RowView view{100, 100};
    EXPECT_DOUBLE_EQ(RowAtPixel(view, 0, 400), 100.0);
    // The right edge is the last row, 199 and not 200: 100 rows span 99 steps.
    EXPECT_DOUBLE_EQ(RowAtPixel(view, 400, 400), 199.0);
    const struct {
        const char* what;
        RowView in;
        // The anchor keeps its share of the steps: 149.5 is halfway, so 50 rows start at 149.5 -
        // 0.5 * 49 = 125. A width that rounding would leave unchanged still moves by one row: 3 *
        // 0.9 gives 2.
        double anchor, factor;
        RowView out;
    } cases[] = {
        {"in around the middle", view, 149.5, 0.5, {125, 50}},
        {"in at the left edge", view, 100, 0.5, {100, 50}},
        {"in at the right edge", view, 199, 0.5, {150, 50}},
        {"out around the middle", view, 149.5, 2.0, {50, 200}},
        {"out stops at the table", view, 149.5, 100.0, {0, 1000}},
        {"out near the start", {10, 100}, 20, 2.0, {0, 200}},
        {"a small view still narrows", {10, 3}, 11, 0.9, {11, 2}},
        {"never below two rows", {10, 2}, 10, 0.5, {10, 2}},
        {"a small view still widens", {10, 2}, 10, 1.1, {10, 3}},
        {"anchor outside the view", view, -1e9, 0.5, {100, 50}},
        {"NaN factor changes nothing", view, 150, std::nan(""), view},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ZoomView(c.in, 1000, c.anchor, c.factor), c.out);
    }
}

TEST(RowView, DragSelectsTheRowsBetweenItsEnds)
{
    // 101 rows on 400 pixels: 4 pixels a row.
    const RowView view{1000, 101};
    const struct {
        const char* what;
        // Pixels 41 and 79 fall on rows 1010.25 and 1019.75; rounding outwards takes 1010 to 1020,
        // 11 rows with both ends counted.
        int from, to;
        RowView out;
    } cases[] = {
        {"left to right", 40, 80, {1010, 11}},
        {"right to left", 80, 40, {1010, 11}},
        {"between rows: both neighbours", 41, 79, {1010, 11}},
        {"beyond the edges", -50, 900, {1000, 101}}, // the last column shows row 1099.75
        {"one column", 40, 40, {1010, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DragView(view, 5000, c.from, c.to, 400), c.out);
    }
    // A table of one row still yields the two-row minimum.
    EXPECT_EQ(DragView({0, 2}, 1, 0, 100, 400), (RowView{0, 2}));
}

} // namespace
