// AxisLayoutTest.cpp: the margins the axes' labels take and where their ticks stand, in rows
// and in seconds, measured with a font of fixed cells so that every pixel is known.
#include "AxisLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Every character 6 pixels wide, every line 10 high.
LabelSize Cells(const std::string& text)
{
    return LabelSize{6 * static_cast<int>(text.size()), 10};
}

std::vector<int> Pixels(const std::vector<AxisLayout::Tick>& ticks)
{
    std::vector<int> pixels;
    for (const AxisLayout::Tick& t : ticks)
        pixels.push_back(t.pixel);
    return pixels;
}

std::vector<std::string> Texts(const std::vector<AxisLayout::Tick>& ticks)
{
    std::vector<std::string> texts;
    for (const AxisLayout::Tick& t : ticks)
        texts.push_back(t.label);
    return texts;
}

TEST(AxisLayout, MarginsFitTheLabelsAndTicksFollowTheScales)
{
    // Margins: 15 above (a line and a half), 18 below (tick, gap, a line, 2), 16 right (two
    // digits and a tick), and left the widest Hz label "100" with tick, gap and 2: 26. That
    // leaves 400 x 200 pixels for 101 points (4 a point) and 100 Hz (2 a Hz).
    AxisView view;
    view.startX = 0;
    view.graphWidth = 101;
    view.y0 = 0;
    view.height = 100;
    const AxisLayout rows = LayOutAxes(442, 233, view, Cells);
    EXPECT_EQ(rows.left, 26);
    EXPECT_EQ(rows.top, 15);
    EXPECT_EQ(rows.width, 400);
    EXPECT_EQ(rows.height, 200);
    // Labels two lines (20 pixels) apart at least: every 10 Hz.
    EXPECT_EQ(Pixels(rows.yTicks),
              (std::vector<int>{200, 180, 160, 140, 120, 100, 80, 60, 40, 20, 0}));
    EXPECT_EQ(rows.yTicks.back().label, "100");
    // Labels two digits apart beyond the widest: every 10 rows, 40 pixels.
    EXPECT_EQ(rows.xUnit, "row");
    EXPECT_EQ(Pixels(rows.xTicks),
              (std::vector<int>{0, 40, 80, 120, 160, 200, 240, 280, 320, 360, 400}));

    // Row r written at (r + 1) x 0.5 s: 0.5 .. 50.5 s across, 8 pixels a second; every 5 s,
    // the row of 5 s being 9.
    const TimeAxis times = TimeAxis::Nominal(0.5);
    view.times = &times;
    const AxisLayout seconds = LayOutAxes(442, 233, view, Cells);
    EXPECT_EQ(seconds.xUnit, "s");
    EXPECT_EQ(Texts(seconds.xTicks), (std::vector<std::string>{"5", "10", "15", "20", "25", "30",
                                                               "35", "40", "45", "50"}));
    EXPECT_EQ(Pixels(seconds.xTicks),
              (std::vector<int>{36, 76, 116, 156, 196, 236, 276, 316, 356, 396}));
    // A report's graph: its point 0 is row 1000 of the file.
    view.timeRow0 = 1000;
    EXPECT_EQ(LayOutAxes(442, 233, view, Cells).xTicks.front().label, "505");
}

TEST(AxisLayout, TooSmallForTracesLeavesNoArea)
{
    AxisView view;
    view.graphWidth = 101;
    view.height = 100;
    for (const auto& [w, h] : {std::pair{442, 33}, std::pair{40, 233}, std::pair{0, 0}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        const AxisLayout layout = LayOutAxes(w, h, view, Cells);
        EXPECT_EQ(layout.width, 0);
        EXPECT_EQ(layout.height, 0);
        EXPECT_TRUE(layout.xTicks.empty());
        EXPECT_TRUE(layout.yTicks.empty());
    }
}

} // namespace
