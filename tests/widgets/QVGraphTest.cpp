// QVGraphTest.cpp: the graph widget drawn into memory bitmaps: the ring's segment rule, the
// coordinate mapping with its truncation, grid and level lines, the two colour sets, hostile
// values and views, and the visible-range walk and the merged strokes of dense views against a
// plain walk over everything, one line per segment.
#include "QVGraph.h"
#include "Configuration.h"
#include "DataFormat.h"
#include "GraphDrawing.h"
#include "ValueRanges.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/statusbr.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>
#include <vector>

namespace
{
const RgbColour Background{0, 0, 0};
const RgbColour Grid{90, 90, 90};
const RgbColour Left{0, 255, 0};
const RgbColour Right{0, 0, 255};
const RgbColour BaselineColour{255, 0, 0};
const RgbColour ThresholdColour{255, 255, 0};
const RgbColour ImageBackground{255, 255, 255};
const RgbColour ImageGrid{128, 0, 128};
const RgbColour ImageLeft{0, 128, 0};
const RgbColour ImageRight{0, 128, 128};

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float Inf = std::numeric_limits<float>::infinity();

wxColour ToColour(const RgbColour& c) { return wxColour(c.red, c.green, c.blue, c.alpha); }

// For slanted segments, whose pixels step: some pixel next to (x, y) is close to the colour.
bool Near(const wxImage& img, int x, int y, const RgbColour& c)
{
    for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++) {
            const int px = x + dx, py = y + dy;
            if (px < 0 || py < 0 || px >= img.GetWidth() || py >= img.GetHeight())
                continue;
            if (std::abs(img.GetRed(px, py) - c.red) < 60 &&
                std::abs(img.GetGreen(px, py) - c.green) < 60 &&
                std::abs(img.GetBlue(px, py) - c.blue) < 60)
                return true;
        }
    return false;
}

std::set<int> ColumnsOf(const wxImage& img, int row, const RgbColour& c, int from, int to)
{
    std::set<int> found;
    for (int x = from; x <= to; x++)
        if (IsColour(img, x, row, c))
            found.insert(x);
    return found;
}

std::set<int> RowsOf(const wxImage& img, int column, const RgbColour& c, int from, int to)
{
    std::set<int> found;
    for (int y = from; y <= to; y++)
        if (IsColour(img, column, y, c))
            found.insert(y);
    return found;
}

bool Contains(const wxImage& img, const RgbColour& c)
{
    for (int y = 0; y < img.GetHeight(); y++)
        for (int x = 0; x < img.GetWidth(); x++)
            if (IsColour(img, x, y, c))
                return true;
    return false;
}

class GraphTest : public GraphFixture
{
protected:
    void SetUp() override
    {
        GraphFixture::SetUp();
        config.background_color = Background;
        config.grid_color = Grid;
        config.left_plot_color = Left;
        config.right_plot_color = Right;
        config.baseline_color = BaselineColour;
        config.threshold_color = ThresholdColour;
        config.graph_image_background = ImageBackground;
        config.graph_image_grid = ImageGrid;
        config.graph_image_left_plot = ImageLeft;
        config.graph_image_right_plot = ImageRight;
    }
    QVGraph* Make(int channels, int capacity, int startX, int y0, int graphWidth, int graphHeight)
    {
        return new QVGraph(frame, &config, channels, capacity, startX, y0, graphWidth, graphHeight);
    }
};

TEST_F(GraphTest, JoinsOnlyPointsAddedOneAfterTheOther)
{
    // 400 x 100 pixels over x 0..4 and 0..100 Hz: x n on column 100 n, 10 Hz on row 90 and
    // 90 Hz on row 10.
    QVGraph* graph = Make(1, 4, 0, 0, 5, 100);
    for (float v : {10.0f, 10.0f, 10.0f, 90.0f})
        graph->AddPoint(v);
    struct Probe {
        const char* what;
        int x, y;
        bool lit;
    };
    const Probe beforeWrap[] = {
        {"0-1", 50, 90, true},
        {"1-2", 150, 90, true},
        {"2-3", 250, 50, true},
        {"3 back to 0", 150, 50, false},
        {"nothing after 3", 350, 10, false},
    };
    wxImage img = RenderGraph(*graph, 400, 100);
    for (const Probe& p : beforeWrap) {
        SCOPED_TRACE(p.what);
        EXPECT_EQ(Near(img, p.x, p.y, Left), p.lit);
    }

    // x 4 overwrites row 0; with the view from x 1 the rows hold x 4, 1, 2, 3.
    graph->AddPoint(10.0f);
    graph->SetStartX(1);
    EXPECT_EQ(graph->GetPointCount(), 5);
    const Probe afterWrap[] = {
        {"1-2", 50, 90, true},
        {"2-3", 150, 50, true},
        {"3-4, last row to row 0", 250, 50, true},
        {"4 back to 1", 250, 90, false},
    };
    img = RenderGraph(*graph, 400, 100);
    for (const Probe& p : afterWrap) {
        SCOPED_TRACE(p.what);
        EXPECT_EQ(Near(img, p.x, p.y, Left), p.lit);
    }
}

TEST_F(GraphTest, GridLinesStandAtMultiplesOfTheSpacing)
{
    config.grid_horizontal_spacing = 10;
    config.grid_vertical_spacing = 25;
    // xScale 10: x 0, 10, 20 on columns -50, 50, 150; x 30 is past startX + graphWidth.
    // yScale 2: 25, 50, 75 Hz on rows 150, 100, 50; 100 Hz would be row 0 but is not drawn.
    QVGraph* graph = Make(1, 1, 5, 0, 21, 100);
    const wxImage img = RenderGraph(*graph, 200, 200);
    EXPECT_EQ(ColumnsOf(img, 30, Grid, 0, 199), (std::set<int>{50, 150}));
    EXPECT_EQ(RowsOf(img, 100, Grid, 0, 199), (std::set<int>{50, 100, 150}));

    config.grid_horizontal_spacing = config.grid_vertical_spacing = 100000;
    QVGraph* plain = Make(1, 1, 5, 0, 21, 100);
    plain->SetBaseline(25.0f);
    plain->ShowBaseline(true);
    // Lines are not antialiased: the round cap at column 0 has the line's own colour too.
    EXPECT_EQ(ColumnsOf(RenderGraph(*plain, 200, 200), 150, BaselineColour, 0, 199).size(), 200u);
}

TEST_F(GraphTest, CoordinatesTruncateTowardZero)
{
    struct Case {
        const char* what;
        int xSpacing, ySpacing, startX, y0, graphWidth, graphHeight, w, h;
        bool columns; // probe a row for grid columns, or a column for grid rows
        int probe, from, to;
        std::set<int> expected;
    };
    const Case cases[] = {
        // xScale 2.7, lines 8.1 pixels apart: x 15 is 40.5 pixels in, on column 40, and x 18
        // on 48 (rounding would give 41 and 49).
        {"xScale 2.7",
         3,
         100000,
         0,
         0,
         101,
         100,
         270,
         100,
         true,
         50,
         0,
         60,
         {0, 8, 16, 24, 32, 40, 48, 56}},
        // yScale 2.7: 15 Hz is on row 229.5, which truncates to 229 (rounding: 230).
        {"yScale 2.7",
         100000,
         3,
         -1000,
         0,
         101,
         100,
         270,
         270,
         false,
         100,
         225,
         269,
         {229, 237, 245, 253, 261}},
        // xScale 0.5 from x 1: x 0 is half a pixel left of the area and lands on column 0.
        {"half a pixel left", 1000, 100000, 1, 0, 201, 100, 100, 100, true, 50, 0, 5, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        config.grid_horizontal_spacing = c.xSpacing;
        config.grid_vertical_spacing = c.ySpacing;
        QVGraph* graph = Make(1, 1, c.startX, c.y0, c.graphWidth, c.graphHeight);
        const wxImage img = RenderGraph(*graph, c.w, c.h);
        EXPECT_EQ(c.columns ? ColumnsOf(img, c.probe, Grid, c.from, c.to)
                            : RowsOf(img, c.probe, Grid, c.from, c.to),
                  c.expected);
    }

    // A level just above the top edge: row -0.5 becomes row 0.
    QVGraph* graph = Make(1, 1, 0, 0, 10, 100);
    graph->SetBaseline(100.25f);
    graph->ShowBaseline(true);
    EXPECT_TRUE(IsColour(RenderGraph(*graph, 100, 200), 50, 0, BaselineColour));
}

TEST_F(GraphTest, GridLinesCloserThanEightPixelsAreThinned)
{
    // Only one axis has a grid in each case; the probe row or column crosses its lines.
    const struct {
        const char* what;
        int xSpacing, ySpacing, graphWidth, graphHeight, w, h;
        bool columns;
        int from, to;
        std::set<int> expected;
    } cases[] = {
        // 400 pixels over x 0..50: 8 pixels a point.
        {"x: exactly 8 pixels apart, unchanged",
         1,
         100000,
         51,
         100,
         400,
         100,
         true,
         0,
         60,
         {0, 8, 16, 24, 32, 40, 48, 56}},
        // 399 pixels: 7.98 a point, so every 2nd line: x 0, 2, 4, 6 on 0, 15.96, 31.92, 47.88.
        {"x: just under 8 pixels, every 2nd",
         1,
         100000,
         51,
         100,
         399,
         100,
         true,
         0,
         60,
         {0, 15, 31, 47}},
        // 512 pixels over 8192 points, spacing 10: 0.625 pixels apart; every 20th, 12.5 apart.
        {"x: dense, every 20th",
         10,
         100000,
         8193,
         100,
         512,
         100,
         true,
         0,
         80,
         {0, 12, 25, 37, 50, 62, 75}},
        // 400 pixels over 50 Hz: 8 a Hz, rows 400 - 8 v (row 400 is below the area).
        {"y: exactly 8 pixels apart, unchanged",
         100000,
         1,
         10,
         50,
         100,
         400,
         false,
         340,
         399,
         {344, 352, 360, 368, 376, 384, 392}},
        // 399 pixels: 7.98 a Hz, every 2nd line: 2, 4, 6 Hz on rows 383.04, 367.08, 351.12.
        {"y: just under 8 pixels, every 2nd",
         100000,
         1,
         10,
         50,
         100,
         399,
         false,
         340,
         398,
         {351, 367, 383}},
        // 256 pixels over 4096 Hz, spacing 10: every 20th line, 200 Hz or 12.5 pixels apart.
        {"y: dense, every 20th",
         100000,
         10,
         10,
         4096,
         100,
         256,
         false,
         180,
         255,
         {181, 193, 206, 218, 231, 243}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        config.grid_horizontal_spacing = c.xSpacing;
        config.grid_vertical_spacing = c.ySpacing;
        QVGraph* graph = Make(1, 1, 0, 0, c.graphWidth, c.graphHeight);
        const wxImage img = RenderGraph(*graph, c.w, c.h);
        EXPECT_EQ(c.columns ? ColumnsOf(img, c.h / 2, Grid, c.from, c.to)
                            : RowsOf(img, c.w / 2, Grid, c.from, c.to),
                  c.expected);
    }
}

TEST_F(GraphTest, ImageOfALongSelectionShowsItsBackgroundAndTraces)
{
    // The default look (grid every 10 points and 10 Hz) exported at the default image size: a
    // 10 000-point selection over 3000 Hz once filled the picture with the grid colour.
    Configuration defaults{QUORVEX_TEST_DATA "/graph_empty.cfg"};
    QVGraph* graph =
        new QVGraph(frame, &defaults, 2, 10000, 0, 0, 10000, 3000); // selection of 10 000 rows
    for (int n = 0; n < 10000; n++)
        graph->AddPointPair(1500.0f + 500.0f * std::sin(n * 0.002f), 800.0f);
    graph->UseImageColors();
    const wxImage img = RenderGraph(*graph, defaults.graph_image_w, defaults.graph_image_h);
    long background = 0, grid = 0, traces = 0;
    for (int y = 0; y < img.GetHeight(); y++)
        for (int x = 0; x < img.GetWidth(); x++) {
            background += IsColour(img, x, y, defaults.graph_image_background);
            grid += IsColour(img, x, y, defaults.graph_image_grid);
            traces += IsColour(img, x, y, defaults.graph_image_left_plot) ||
                      IsColour(img, x, y, defaults.graph_image_right_plot);
        }
    const long all = static_cast<long>(img.GetWidth()) * img.GetHeight();
    EXPECT_GT(background, all * 3 / 4);
    EXPECT_GT(grid, 0);
    EXPECT_LT(grid, all / 5);
    EXPECT_GT(traces, 0);
}

TEST_F(GraphTest, ChannelTwoIsDrawnWithItsOffsetUnderChannelOne)
{
    // 300 x 200 pixels over x 0..3 and 0..200 Hz: v Hz on row 200 - v.
    const struct {
        const char* what;
        float left, right, offset;
        int row;
        RgbColour seen;
    } cases[] = {
        {"100 Hz + 5 where 105 Hz would be", 150.0f, 100.0f, 5.0f, 95, Right},
        {"nothing at the unshifted value", 150.0f, 100.0f, 5.0f, 100, Background},
        {"channel 1 on top", 105.0f, 100.0f, 5.0f, 95, Left},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QVGraph* graph = Make(2, 4, 0, 0, 4, 200);
        graph->SetChannel2Offset(c.offset);
        EXPECT_EQ(graph->GetChannel2Offset(), c.offset);
        for (int i = 0; i < 3; i++)
            graph->AddPointPair(c.left, c.right);
        EXPECT_TRUE(IsColour(RenderGraph(*graph, 300, 200), 150, c.row, c.seen));
    }
}

TEST_F(GraphTest, AddPointOnTwoChannelsLeavesTheSecondUntouched)
{
    // 700 x 200 pixels over x 0..7: x n on column 100 n; 50 Hz on row 150, 150 Hz on row 50.
    QVGraph* graph = Make(2, 8, 0, 0, 8, 200);
    for (int i = 0; i < 3; i++)
        graph->AddPointPair(50.0f, 150.0f);
    graph->AddPoint(50.0f);
    graph->AddPoint(50.0f);
    EXPECT_EQ(graph->GetPointCount(), 5);
    const wxImage img = RenderGraph(*graph, 700, 200);
    EXPECT_TRUE(IsColour(img, 350, 150, Left));      // channel 1 goes on to x 4
    EXPECT_TRUE(IsColour(img, 150, 50, Right));      // channel 2 up to x 2
    EXPECT_TRUE(IsColour(img, 250, 50, Background)); // not joined to its unwritten slot
    EXPECT_TRUE(IsColour(img, 350, 50, Background));
}

TEST_F(GraphTest, OneChannelGraphIgnoresTheSecondValueAndOffset)
{
    QVGraph* graph = Make(1, 4, 0, 0, 4, 200);
    graph->SetChannel2Offset(5.0f);
    EXPECT_EQ(graph->GetChannel2Offset(), 0.0f);
    for (int i = 0; i < 3; i++)
        graph->AddPointPair(50.0f, 150.0f);
    EXPECT_EQ(graph->GetPointCount(), 3);
    const wxImage img = RenderGraph(*graph, 300, 200);
    EXPECT_TRUE(IsColour(img, 150, 150, Left));
    EXPECT_FALSE(Contains(img, Right));
}

TEST_F(GraphTest, ThresholdLineStandsAboveTheBaselineWhetherOrNotItIsShown)
{
    // 100 x 200 pixels over 950..1050 Hz: v Hz on row 200 - 2 (v - 950).
    const struct {
        const char* what;
        float baseline;
        bool showBaseline, showThreshold;
        int baselineRow, thresholdRow;
    } cases[] = {
        {"both", 1000.0f, true, true, 100, 40},
        {"baseline only", 1000.0f, true, false, 100, 40},
        {"threshold only", 1000.0f, false, true, 100, 40},
        {"neither", 1000.0f, false, false, 100, 40},
        {"threshold follows the baseline", 1010.0f, true, true, 80, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QVGraph* graph = Make(1, 1, 0, 950, 10, 100);
        graph->SetBaseline(c.baseline);
        graph->SetThreshold(30);
        graph->ShowBaseline(c.showBaseline);
        graph->ShowThreshold(c.showThreshold);
        EXPECT_EQ(graph->GetBaseline(), c.baseline);
        EXPECT_EQ(graph->GetThreshold(), 30);
        const wxImage img = RenderGraph(*graph, 100, 200);
        EXPECT_TRUE(IsColour(img, 50, c.baselineRow, c.showBaseline ? BaselineColour : Background));
        EXPECT_TRUE(
            IsColour(img, 50, c.thresholdRow, c.showThreshold ? ThresholdColour : Background));
    }
}

TEST_F(GraphTest, ImageColoursLeaveTheLevelLinesInScreenColours)
{
    // 300 x 200 pixels from x -1: x 0 (a grid line) on column 100, points on columns 100..300;
    // v Hz on row 200 - v.
    config.grid_horizontal_spacing = 1000;
    QVGraph* graph = Make(2, 4, -1, 0, 4, 200);
    for (int i = 0; i < 3; i++)
        graph->AddPointPair(150.0f, 50.0f);
    graph->SetBaseline(100.0f);
    graph->SetThreshold(20);
    graph->ShowBaseline(true);
    graph->ShowThreshold(true);
    struct Probe {
        const char* what;
        int x, y;
        RgbColour screen, image;
    };
    const Probe probes[] = {
        {"background", 50, 20, Background, ImageBackground},
        {"grid", 100, 20, Grid, ImageGrid},
        {"channel 1", 250, 50, Left, ImageLeft},
        {"channel 2", 250, 150, Right, ImageRight},
        {"baseline", 50, 100, BaselineColour, BaselineColour},
        {"threshold", 50, 80, ThresholdColour, ThresholdColour},
    };
    const struct {
        const char* phase;
        void (QVGraph::*use)();
        bool image;
    } phases[] = {
        {"screen", nullptr, false},
        {"image", &QVGraph::UseImageColors, true},
        {"screen again", &QVGraph::UseScreenColors, false},
    };
    for (const auto& phase : phases) {
        if (phase.use)
            (graph->*phase.use)();
        const wxImage img = RenderGraph(*graph, 300, 200);
        for (const Probe& p : probes) {
            SCOPED_TRACE(std::string(phase.phase) + ": " + p.what);
            EXPECT_TRUE(IsColour(img, p.x, p.y, phase.image ? p.image : p.screen));
        }
    }
}

TEST_F(GraphTest, ImageHoldsOnlyThePensColoursAndTheDcKeepsItsAntialiasing)
{
    // Slanted, wide traces over a dense grid: blended edges would mix the colours.
    config.grid_horizontal_spacing = 3;
    config.grid_vertical_spacing = 70;
    config.grid_line_width = 2;
    config.left_plot_width = 3;
    config.right_plot_width = 4;
    config.baseline_width = 3;
    config.threshold_width = 2;
    QVGraph* graph = Make(2, 60, 0, 0, 60, 1000);
    for (int n = 0; n < 60; n++)
        graph->AddPointPair(500.0f + 400.0f * std::sin(n * 0.3f), 450.0f + 300.0f * std::cos(n));
    graph->SetChannel2Offset(20.0f);
    graph->SetBaseline(310.5f);
    graph->SetThreshold(77);
    graph->ShowBaseline(true);
    graph->ShowThreshold(true);
    graph->UseImageColors();

    wxBitmap bitmap(300, 200, 24);
    {
        wxMemoryDC dc(bitmap);
        wxGraphicsContext* gc = dc.GetGraphicsContext();
        ASSERT_NE(gc, nullptr);
        // The DC's own setting last, so that the picture checked below is drawn from it.
        for (wxAntialiasMode mode : {wxANTIALIAS_NONE, wxANTIALIAS_DEFAULT}) {
            SCOPED_TRACE(mode);
            gc->SetAntialiasMode(mode);
            graph->Draw(dc);
            EXPECT_EQ(gc->GetAntialiasMode(), mode);
        }
    }
    const wxImage img = bitmap.ConvertToImage();
    const RgbColour colours[] = {ImageBackground, ImageGrid,      ImageLeft,
                                 ImageRight,      BaselineColour, ThresholdColour};
    for (const RgbColour& c : colours) {
        SCOPED_TRACE(testing::Message() << int(c.red) << " " << int(c.green) << " " << int(c.blue));
        EXPECT_TRUE(Contains(img, c));
    }
    int stray = 0;
    for (int y = 0; y < img.GetHeight(); y++)
        for (int x = 0; x < img.GetWidth(); x++)
            if (std::none_of(std::begin(colours), std::end(colours),
                             [&](const RgbColour& c) { return IsColour(img, x, y, c); }))
                stray++;
    EXPECT_EQ(stray, 0);
}

TEST_F(GraphTest, GraphWidthIsNeverBelowTwo)
{
    for (int width : {1, 0, -7, INT_MIN}) {
        SCOPED_TRACE(width);
        QVGraph* graph = Make(1, 4, 0, 0, width, 100);
        EXPECT_EQ(graph->GetGraphWidth(), 2);
        graph->SetGraphWidth(3);
        EXPECT_EQ(graph->GetGraphWidth(), 3);
        graph->SetGraphWidth(width);
        EXPECT_EQ(graph->GetGraphWidth(), 2);
    }
    // At width 2 the view spans one point: x 0 on column 0, x 1 on the right edge.
    QVGraph* graph = Make(1, 4, 0, 0, 2, 100);
    graph->AddPoint(50.0f);
    graph->AddPoint(50.0f);
    EXPECT_EQ(ColumnsOf(RenderGraph(*graph, 100, 100), 50, Left, 0, 99).size(), 100u);
}

TEST_F(GraphTest, HeightOfZeroOrLessShowsOneHertz)
{
    // From y0 100, a 1 Hz span puts 100.5 Hz in the middle of the area.
    config.grid_vertical_spacing = 1;
    QVGraph* reference = Make(1, 4, 0, 100, 4, 1);
    for (int i = 0; i < 3; i++)
        reference->AddPoint(100.5f);
    const wxImage expected = RenderGraph(*reference, 300, 200);
    EXPECT_TRUE(IsColour(expected, 150, 100, Left));
    for (int height : {0, -5, INT_MIN}) {
        SCOPED_TRACE(height);
        QVGraph* graph = Make(1, 4, 0, 100, 4, height);
        for (int i = 0; i < 3; i++)
            graph->AddPoint(100.5f);
        EXPECT_EQ(Difference(RenderGraph(*graph, 300, 200), expected), "");
    }
}

TEST_F(GraphTest, UnplaceableValuesNeitherFaultNorBreakTheRest)
{
    // 300 x 200 pixels over x 0..3 and 0..200 Hz; the good points lie at 50 Hz (row 150).
    const struct {
        const char* what;
        float second;
        int x, y; // a pixel of the segment from x 0 to the second point, if it has one
        bool lit;
    } cases[] = {
        {"NaN", NaN, 0, 100, false},
        // Clamped far above the area, the segment rises almost vertically from column 0.
        {"+inf", Inf, 0, 20, true},
        {"-inf", -Inf, 0, 190, true},
        {"1e30", 1e30f, 0, 20, true},
        {"-FLT_MAX", -FLT_MAX, 0, 190, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QVGraph* graph = Make(1, 4, 0, 0, 4, 200);
        for (float v : {50.0f, c.second, 50.0f, 50.0f})
            graph->AddPoint(v);
        const wxImage img = RenderGraph(*graph, 300, 200);
        EXPECT_EQ(Near(img, c.x, c.y, Left), c.lit);
        EXPECT_TRUE(IsColour(img, 250, 150, Left)); // x 2 to 3 is drawn all the same
    }

    const struct {
        const char* what;
        float baseline, offset;
        int threshold;
    } levels[] = {
        {"NaN baseline", NaN, 0.0f, 30},
        {"infinite baseline", Inf, 0.0f, 30},
        {"baseline + threshold overflows", FLT_MAX, 0.0f, INT_MAX},
        {"NaN offset", 0.0f, NaN, 0},
        {"infinite offset", 0.0f, -Inf, 0},
    };
    for (const auto& c : levels) {
        SCOPED_TRACE(c.what);
        QVGraph* graph = Make(2, 4, 0, 0, 4, 200);
        for (int i = 0; i < 4; i++)
            graph->AddPointPair(50.0f, 50.0f);
        graph->SetBaseline(c.baseline);
        graph->SetThreshold(c.threshold);
        graph->SetChannel2Offset(c.offset);
        graph->ShowBaseline(true);
        graph->ShowThreshold(true);
        const wxImage img = RenderGraph(*graph, 300, 200);
        EXPECT_FALSE(Contains(img, BaselineColour));
        EXPECT_FALSE(Contains(img, ThresholdColour));
        EXPECT_FALSE(Contains(img, Right));
        EXPECT_TRUE(IsColour(img, 150, 150, Left));
    }
}

TEST_F(GraphTest, ExtremeViewsFinish)
{
    // Views at the ends of int: sums of start and span overflow int, and grids whose spacing
    // is billions of times finer than a pixel are thinned to lines 8 to 20 pixels apart (each
    // stride of 1, 2, 5, 10, ... is at most 2.5 times the one before) at little cost.
    config.grid_horizontal_spacing = config.grid_vertical_spacing = 1;
    const struct {
        const char* what;
        int startX, y0, graphWidth, graphHeight;
        bool gridded; // a middle row carries thinned grid lines
    } cases[] = {
        {"largest start and width", INT_MAX, INT_MAX, INT_MAX, INT_MAX, true},
        {"everything from 0", 0, 0, INT_MAX, INT_MAX, true},
        {"smallest start", INT_MIN, INT_MIN, 2, 2, false},
        {"smallest start, widest view", INT_MIN, INT_MIN, INT_MAX, INT_MAX, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QVGraph* graph = Make(2, 3, c.startX, c.y0, c.graphWidth, c.graphHeight);
        for (int i = 0; i < 5; i++)
            graph->AddPointPair(1e9f, -1e9f);
        const wxImage img = RenderGraph(*graph, 200, 100);
        if (c.gridded) {
            // A line's pixels are all grid colour but where the traces cross it.
            std::set<int> columns, rows;
            for (int x = 0; x < img.GetWidth(); x++)
                if (RowsOf(img, x, Grid, 0, img.GetHeight() - 1).size() > 90u)
                    columns.insert(x);
            for (int y = 0; y < img.GetHeight(); y++)
                if (ColumnsOf(img, y, Grid, 0, img.GetWidth() - 1).size() > 180u)
                    rows.insert(y);
            EXPECT_GE(columns.size(), 9u);
            EXPECT_GE(rows.size(), 4u);
            for (const std::set<int>* lines : {&columns, &rows})
                for (auto a = lines->begin(), b = std::next(a); b != lines->end(); ++a, ++b) {
                    EXPECT_GE(*b - *a, 8);
                    EXPECT_LE(*b - *a, 20);
                }
        } else {
            EXPECT_FALSE(Contains(img, Grid));
        }
    }
}

TEST_F(GraphTest, RingWithoutRowsTakesNoPoints)
{
    for (int capacity : {0, -3}) {
        SCOPED_TRACE(capacity);
        config.grid_horizontal_spacing = 10;
        QVGraph* graph = Make(2, capacity, 0, 0, 21, 100);
        graph->AddPoint(50.0f);
        graph->AddPointPair(50.0f, 60.0f);
        EXPECT_EQ(graph->GetPointCount(), 0);
        const wxImage img = RenderGraph(*graph, 200, 100);
        EXPECT_EQ(ColumnsOf(img, 50, Grid, 0, 199), (std::set<int>{0, 100}));
        EXPECT_FALSE(Contains(img, Left));
    }
}

// The ring as the widget is meant to hold it, kept here independently: point n goes to row
// n mod capacity, and a cell knows its point's sequence number (-1: never written).
struct RingModel {
    struct Cell {
        long long x = -1;
        float y = -1.0f;
    };
    int channels, capacity;
    std::vector<Cell> cells;
    long long count = 0;
    RingModel(int channels, int capacity)
        : channels(channels), capacity(capacity), cells(channels * capacity)
    {
    }
    void Add(float left, float right, bool pair)
    {
        const int row = static_cast<int>(count % capacity);
        cells[row * channels] = {count, left};
        if (pair && channels == 2)
            cells[row * channels + 1] = {count, right};
        count++;
    }
    const Cell& At(int row, int c) const { return cells[row * channels + c]; }
};

struct View {
    const char* what;
    int startX, y0, graphWidth, graphHeight, w, h;
    int xSpacing = 7, ySpacing = 45; // grid, in points and Hz
};

// A coordinate as the widget is meant to place it: truncated toward zero, kept within the
// renderer's reach, nowhere for NaN.
bool Place(double value, int& pixel)
{
    if (std::isnan(value))
        return false;
    const double limit = PixelLimit;
    pixel = static_cast<int>(std::clamp(value, -limit, limit));
    return true;
}

// Grid lines are drawn every k-th spacing, k the first of 1, 2, 5, 10, 20, ... that puts them
// 8 pixels apart or more.
int ThinnedBy(int spacing, double pixelsPerUnit)
{
    int k = 1;
    for (int i = 0; spacing * k * pixelsPerUnit < 8.0; i++)
        k = i % 3 == 1 ? k / 2 * 5 : k * 2;
    return k;
}

// The picture as a plain walk draws it: every (thinned) grid step from 0 and every ring row, one
// line per segment, without antialiasing.
wxImage WalkEverything(const Configuration& cfg, const RingModel& ring, const View& v,
                       float baseline, int threshold, float offset)
{
    wxBitmap bitmap(v.w, v.h, 24);
    {
        wxMemoryDC dc(bitmap);
        if (wxGraphicsContext* gc = dc.GetGraphicsContext())
            gc->SetAntialiasMode(wxANTIALIAS_NONE);
        dc.SetBackground(wxBrush(ToColour(cfg.background_color)));
        dc.Clear();
        const double xScale = static_cast<double>(v.w) / (v.graphWidth - 1);
        const double yScale = static_cast<double>(v.h) / v.graphHeight;
        const auto X = [&](double x) { return static_cast<int>((x - v.startX) * xScale); };
        const auto Y = [&](double y) { return static_cast<int>(v.h - (y - v.y0) * yScale); };
        dc.SetPen(wxPen(ToColour(cfg.grid_color), cfg.grid_line_width));
        const int xStep =
            cfg.grid_horizontal_spacing * ThinnedBy(cfg.grid_horizontal_spacing, xScale);
        const int yStep = cfg.grid_vertical_spacing * ThinnedBy(cfg.grid_vertical_spacing, yScale);
        // Lines far outside the area change nothing in it (and the renderer's fixed-point
        // coordinates would wrap), so they are left out.
        for (long long gx = 0; gx < v.startX + v.graphWidth; gx += xStep)
            if (X(gx) > -1000 && X(gx) < v.w + 1000)
                dc.DrawLine(X(gx), 0, X(gx), v.h);
        for (long long gy = 0; gy < v.y0 + v.graphHeight; gy += yStep)
            if (Y(gy) > -1000 && Y(gy) < v.h + 1000)
                dc.DrawLine(0, Y(gy), v.w, Y(gy));
        for (int c = ring.channels - 1; c >= 0; c--) {
            dc.SetPen(c == 0 ? wxPen(ToColour(cfg.left_plot_color), cfg.left_plot_width)
                             : wxPen(ToColour(cfg.right_plot_color), cfg.right_plot_width));
            const float shift = c == 1 ? offset : 0.0f;
            for (int i = 0; i < ring.capacity; i++) {
                const RingModel::Cell& p = ring.At(i, c);
                const RingModel::Cell& q = ring.At((i + 1) % ring.capacity, c);
                if (p.x == -1 || q.x != p.x + 1)
                    continue;
                int x1, y1, x2, y2;
                if (Place((static_cast<double>(p.x) - v.startX) * xScale, x1) &&
                    Place(v.h - (p.y + shift - v.y0) * yScale, y1) &&
                    Place((static_cast<double>(q.x) - v.startX) * xScale, x2) &&
                    Place(v.h - (q.y + shift - v.y0) * yScale, y2))
                    dc.DrawLine(x1, y1, x2, y2);
            }
        }
        dc.SetPen(wxPen(ToColour(cfg.baseline_color), cfg.baseline_width));
        dc.DrawLine(0, Y(baseline), v.w, Y(baseline));
        dc.SetPen(wxPen(ToColour(cfg.threshold_color), cfg.threshold_width));
        dc.DrawLine(0, Y(baseline + threshold), v.w, Y(baseline + threshold));
    }
    return bitmap.ConvertToImage();
}

TEST_F(GraphTest, DrawingWhatIsInViewMatchesWalkingEverything)
{
    // Wide pens and slanted segments, so that a segment or grid line left out at an edge shows.
    config.left_plot_width = 3;
    config.right_plot_width = 5;
    config.grid_line_width = 5;
    config.baseline_width = 2;
    config.threshold_width = 1;
    // 500 rows, 1234 points: the ring has wrapped twice. Points 1000 to 1099 come through
    // AddPoint, so their rows keep channel 2 of points 500 to 599 from the lap before.
    const int capacity = 500;
    RingModel ring(2, capacity);
    QVGraph* graph = Make(2, capacity, 0, 0, 100, 100);
    for (int n = 0; n < 1234; n++) {
        const float left = 500.0f + 300.0f * std::sin(n * 0.05f) + (n % 7) * 9.0f;
        const float right = 400.0f + 200.0f * std::cos(n * 0.07f) - (n % 5) * 11.0f;
        const bool pair = n < 1000 || n >= 1100;
        ring.Add(left, right, pair);
        if (pair)
            graph->AddPointPair(left, right);
        else
            graph->AddPoint(left);
    }
    const float baseline = 480.0f, offset = 7.5f;
    const int threshold = 60;
    graph->SetBaseline(baseline);
    graph->SetThreshold(threshold);
    graph->SetChannel2Offset(offset);
    graph->ShowBaseline(true);
    graph->ShowThreshold(true);

    const View views[] = {
        {"the whole ring", 734, 0, 500, 1000, 600, 200},
        {"everything ever added", 0, 0, 1234, 1000, 600, 200},
        {"the newest hundred", 1134, 0, 100, 1000, 600, 200},
        {"across the ring's end", 950, 100, 120, 800, 600, 200},
        {"the older lap's channel 2", 450, 0, 200, 1000, 600, 200},
        {"one point per view", 1200, 0, 2, 1000, 600, 200},
        {"a few points, tall pixels", 1010, 150, 5, 700, 97, 61},
        {"past the newest point", 1230, 0, 50, 1000, 600, 200},
        {"before the first point", -20, 0, 60, 1000, 600, 200},
        {"high y0", 900, 600, 300, 150, 600, 200},
        {"negative y0", 800, -250, 300, 1200, 333, 222},
        // 0.2 pixels per point: segments from beyond the left edge reach into the area. The
        // vertical grid lines, 1.4 pixels apart, are thinned to every 10th, 14 pixels apart, and
        // the one of x 980 on column -2 reaches into the area; the horizontal ones (a view of
        // their own, so that they hide no end cap of the others) to every 10th likewise, the one
        // of 450 Hz on row 61 just below the area.
        {"vertical lines thinned, one left of the area", 990, 450, 501, 2000, 100, 61, 7, 100000},
        {"horizontal lines thinned, one below the area", 997, 450, 501, 2000, 100, 61, 100000, 45},
    };
    for (const View& v : views) {
        SCOPED_TRACE(v.what);
        graph->SetStartX(v.startX);
        graph->SetY0(v.y0);
        graph->SetGraphWidth(v.graphWidth);
        graph->SetGraphHeight(v.graphHeight);
        config.grid_horizontal_spacing = v.xSpacing;
        config.grid_vertical_spacing = v.ySpacing;
        const wxImage drawn = RenderGraph(*graph, v.w, v.h);
        EXPECT_EQ(Difference(drawn, WalkEverything(config, ring, v, baseline, threshold, offset)),
                  "");
    }
}

// Fixtures as the windows make them: a file's worth of points shown whole and scrolled, a full
// ring, and the live graph's ring after it has wrapped; each against the plain walk.
class FixtureTest : public GraphTest
{
protected:
    struct Filled {
        QVGraph* graph;
        RingModel ring;
    };
    // Points before `from` are all alike, which is quicker to make.
    Filled Fill(int channels, int capacity, long long points, long long from = 0)
    {
        Filled f{Make(channels, capacity, 0, 0, 100, 100), RingModel(channels, capacity)};
        for (long long n = 0; n < from; n++) {
            f.graph->AddPointPair(1000.0f, 900.0f);
            f.ring.Add(1000.0f, 900.0f, true);
        }
        for (long long n = from; n < points; n++) {
            const float left = 1000.0f + 600.0f * std::sin(n * 0.021f) + (n % 11) * 7.0f;
            const float right = 900.0f + 500.0f * std::cos(n * 0.017f) - (n % 13) * 5.0f;
            f.graph->AddPointPair(left, right);
            f.ring.Add(left, right, true);
        }
        f.graph->SetBaseline(950.0f);
        f.graph->SetThreshold(80);
        f.graph->SetChannel2Offset(channels == 2 ? 12.5f : 0.0f);
        f.graph->ShowBaseline(true);
        f.graph->ShowThreshold(true);
        return f;
    }
    std::string Compare(Filled& f, const View& v)
    {
        f.graph->SetStartX(v.startX);
        f.graph->SetY0(v.y0);
        f.graph->SetGraphWidth(v.graphWidth);
        f.graph->SetGraphHeight(v.graphHeight);
        config.grid_horizontal_spacing = v.xSpacing;
        config.grid_vertical_spacing = v.ySpacing;
        return Difference(RenderGraph(*f.graph, v.w, v.h),
                          WalkEverything(config, f.ring, v, f.graph->GetBaseline(),
                                         f.graph->GetThreshold(), f.graph->GetChannel2Offset()));
    }
    void SetUp() override
    {
        GraphTest::SetUp();
        config.left_plot_width = config.right_plot_width = 3; // the default look
        config.baseline_width = config.threshold_width = 3;
    }
};

TEST_F(FixtureTest, EveryFixtureDrawsAsThePlainWalk)
{
    const struct {
        const char* what;
        int channels, capacity, points;
    } fixtures[] = {
        {"one channel, a file's worth", 1, 5000, 5000},
        {"two channels, a file's worth", 2, 5000, 5000},
        {"two channels, ring just full", 2, 1000, 1000},
        {"two channels, one point past full", 2, 1000, 1001},
        {"one channel, live ring wrapped", 1, 1000, 2750},
        {"two channels, live ring wrapped", 2, 1000, 2750},
    };
    for (const auto& fx : fixtures) {
        Filled f = Fill(fx.channels, fx.capacity, fx.points);
        const int oldest = std::max(0, fx.points - fx.capacity);
        const View views[] = {
            {"everything held", oldest, 0, fx.points - oldest, 2000, 600, 200},
            {"the first hundred held", oldest, 0, 100, 2000, 600, 200},
            {"scrolled to the middle", oldest + 300, 300, 400, 1500, 500, 180},
            {"the newest hundred", fx.points - 100, 0, 100, 2000, 600, 200},
            {"older than the ring holds", oldest - 150, 0, 300, 2000, 600, 200},
        };
        for (const View& v : views) {
            SCOPED_TRACE(std::string(fx.what) + ": " + v.what);
            EXPECT_EQ(Compare(f, v), "");
        }
    }
}

TEST_F(FixtureTest, LiveGraphScrollsAcrossTheRingsEnd)
{
    // The collection window's ring of 1000 and its view of the newest 100 points, redrawn after
    // each point: around the first wrap and the second.
    QVGraph* graph = Make(2, 1000, 0, 0, 100, 100);
    graph->SetBaseline(1000.0f); // the plain walk always draws both lines
    graph->SetThreshold(50);
    graph->ShowBaseline(true);
    graph->ShowThreshold(true);
    RingModel ring(2, 1000);
    Filled f{graph, ring};
    const std::set<int> drawnAt = {1,    2,    100,  101,  102,  999,  1000,
                                   1001, 1002, 1500, 1999, 2000, 2001, 2100};
    for (int n = 0; n < 2100; n++) {
        const float left = 1500.0f + 700.0f * std::sin(n * 0.05f);
        const float right = 1200.0f + 400.0f * std::cos(n * 0.04f);
        f.graph->AddPointPair(left, right);
        f.ring.Add(left, right, true);
        const int count = f.graph->GetPointCount();
        if (!drawnAt.count(count))
            continue;
        SCOPED_TRACE(count);
        const View v = {"live", std::max(0, count - 100 - 1), 0, 100, 3000, 580, 280};
        EXPECT_EQ(Compare(f, v), "");
    }
}

TEST_F(FixtureTest, PointsPastWhatAFloatCountsExactlyAreStillJoined)
{
    // Beyond 2^24 consecutive counts share a float, so sequence numbers kept as floats would
    // join no segment there; a live graph reaches that after about 19 days at 10 points a
    // second.
    const long long points = (1LL << 24) + 500;
    Filled f = Fill(2, 1000, points, points - 2000);
    const View v = {"the newest 300", static_cast<int>(points - 300), 0, 300, 2000, 600, 200};
    EXPECT_EQ(Compare(f, v), "");
    EXPECT_TRUE(Contains(RenderGraph(*f.graph, v.w, v.h), Left));
    EXPECT_EQ(f.graph->GetPointCount(), points);
}

// The graph gives the value its rows hold, as stored: channel 2's offset moves the trace, not
// the value (the ring's own numbering is PointRing's, in tests/graphview).
TEST_F(GraphTest, ValueAtGivesTheStoredPointIfTheRingHoldsIt)
{
    // A ring of 4 after 6 points: rows hold points 4, 5, 2, 3.
    QVGraph* graph = Make(2, 4, 0, 0, 10, 100);
    for (int n = 0; n < 6; n++)
        graph->AddPointPair(100.0f + n, 200.0f + n);
    graph->SetChannel2Offset(1000.0f);
    const struct {
        long long sequence;
        int c;
        bool held;
        float value;
    } cases[] = {{1, 0, false, 0}, {2, 0, true, 102.0f}, {5, 1, true, 205.0f}, {6, 1, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "point " << c.sequence << ", channel " << c.c);
        float value = -7.0f;
        EXPECT_EQ(graph->ValueAt(c.sequence, c.c, value), c.held);
        if (c.held) {
            EXPECT_EQ(value, c.value);
        }
    }
}

// A shown frame whose status bar the graph writes to, and mouse events sent to the graph as the
// toolkit sends them.
class ReadoutTest : public GraphTest
{
protected:
    QVGraph* graph = nullptr;
    void SetUp() override
    {
        GraphTest::SetUp();
        frame->CreateStatusBar(2);
        frame->SetStatusText("50 points read", 1);
        // 400 pixels over x 10..30: 20 pixels a point.
        graph = Make(2, 100, 10, 0, 21, 1000);
        graph->SetClientSize(400, 200);
        for (int n = 0; n < 50; n++)
            graph->AddPointPair(400.0f + n, 600.0f + 2.5f * n);
        frame->Show();
    }
    wxString Status() const { return frame->GetStatusBar()->GetStatusText(1); }
    void Send(wxEventType type, int x)
    {
        wxMouseEvent event(type);
        event.SetPosition(wxPoint(x, 100));
        event.SetEventObject(graph);
        graph->GetEventHandler()->ProcessEvent(event);
    }
};

TEST_F(ReadoutTest, StatusBarShowsThePointUnderTheMouse)
{
    Send(wxEVT_MOTION, 100);
    EXPECT_EQ(Status(), "50 points read"); // not enabled yet

    graph->EnableReadout(1, 0.25);
    const struct {
        const char* what;
        int x;
        float offset;
        const char* shown;
    } cases[] = {
        // Row r is written (r + 1) x 0.25 s after the start.
        {"row 15", 100, 0.0f, "Row 15, 4.000 s: channel 1 415.00 Hz, channel 2 637.50 Hz"},
        {"left edge", 0, 0.0f, "Row 10, 2.750 s: channel 1 410.00 Hz, channel 2 625.00 Hz"},
        {"right edge", 399, 0.0f, "Row 30, 7.750 s: channel 1 430.00 Hz, channel 2 675.00 Hz"},
        {"with an offset", 100, -200.0f,
         "Row 15, 4.000 s: channel 1 415.00 Hz, channel 2 437.50 Hz (recorded 637.50 Hz)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        graph->SetChannel2Offset(c.offset);
        Send(wxEVT_MOTION, c.x);
        EXPECT_EQ(Status(), c.shown);
    }
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "");

    Send(wxEVT_LEAVE_WINDOW, 400);
    EXPECT_EQ(Status(), "50 points read");
}

TEST_F(ReadoutTest, NoPointUnderTheMouseGivesTheFieldBack)
{
    graph->EnableReadout(1, 0.0); // seconds unknown
    graph->SetChannel2Offset(0.0f);
    Send(wxEVT_MOTION, 200);
    EXPECT_EQ(Status(), "Row 20: channel 1 420.00 Hz, channel 2 650.00 Hz");
    // Scrolled past the newest point (49).
    graph->SetStartX(45);
    Send(wxEVT_MOTION, 300);
    EXPECT_EQ(Status(), "50 points read");
    Send(wxEVT_MOTION, 40);
    EXPECT_EQ(Status(), "Row 47: channel 1 447.00 Hz, channel 2 717.50 Hz");

    // What the window writes meanwhile is what comes back.
    frame->SetStatusText("No report: the view needs 21 points", 1);
    Send(wxEVT_MOTION, 20);
    EXPECT_EQ(Status(), "Row 46: channel 1 446.00 Hz, channel 2 715.00 Hz");
    Send(wxEVT_LEAVE_WINDOW, 0);
    EXPECT_EQ(Status(), "No report: the view needs 21 points");

    // A report's graph: its rows count from the selection's first, which is row 1000 of the
    // file, so its times are those of the file's rows from 1000 on.
    graph->EnableReadout(1, 0.5, 1000);
    Send(wxEVT_MOTION, 20);
    EXPECT_EQ(Status(), "Row 46, 523.500 s: channel 1 446.00 Hz, channel 2 715.00 Hz");
    Send(wxEVT_LEAVE_WINDOW, 0);

    // Switched off, or pointed at a field the bar lacks: the status bar stays as it is.
    for (int field : {-1, 2}) {
        SCOPED_TRACE(field);
        graph->EnableReadout(field, 0.25);
        Send(wxEVT_MOTION, 20);
        EXPECT_EQ(Status(), "No report: the view needs 21 points");
        EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "");
    }
}

// A long recording's worth of points on few pixel columns: noise, spikes beyond the view, flat
// stretches, NaN and infinite values, gaps within a column; the ring has wrapped, and points 55000
// to 55999 came through AddPoint, so their rows keep channel 2 of points 5000 to 5999 from the lap
// before.
class DenseGraphTest : public GraphTest
{
protected:
    static constexpr int capacity = 30000;
    struct Added {
        float left, right;
        bool pair;
    };
    std::vector<Added> added;
    RingModel ring{2, capacity};
    const float baseline = 1000.0f, offset = 37.5f;
    const int threshold = 150;

    void SetUp() override
    {
        GraphTest::SetUp();
        unsigned noise = 12345;
        const auto next = [&noise] { // -1 .. 1, the same on every run
            noise = noise * 1103515245u + 12345u;
            return static_cast<float>((noise >> 8) & 0xffff) / 32768.0f - 1.0f;
        };
        for (int n = 0; n < 37000; n++) {
            float left = 1000.0f + 400.0f * std::sin(n * 0.0013f) + 150.0f * next();
            float right = 900.0f + 300.0f * std::cos(n * 0.0009f) + 80.0f * next();
            if (n % 1009 == 0)
                left = 5000.0f;
            if (n % 1013 == 0)
                right = -2500.0f;
            if (n >= 20000 && n < 23000)
                left = 1200.0f;
            if (n >= 24000 && n < 24500)
                right = 700.0f;
            if (n >= 26000 && n < 26400) // per 10 points: two flat pieces that are not joined
                left = n % 5 == 4 ? NaN : n % 10 < 5 ? 600.0f : 1400.0f;
            if (n % 4999 == 0)
                left = NaN;
            if (n % 7919 == 0)
                right = Inf;
            if (n % 7907 == 0)
                left = -Inf;
            const bool pair = n < 35000 || n >= 36000;
            added.push_back({left, right, pair});
            ring.Add(left, right, pair);
        }
    }
    // A graph of these points with the pens config has now.
    QVGraph* Build()
    {
        QVGraph* graph = Make(2, capacity, 0, 0, 100, 100);
        for (const Added& a : added) {
            if (a.pair)
                graph->AddPointPair(a.left, a.right);
            else
                graph->AddPoint(a.left);
        }
        graph->SetBaseline(baseline);
        graph->SetThreshold(threshold);
        graph->SetChannel2Offset(offset);
        graph->ShowBaseline(true);
        graph->ShowThreshold(true);
        return graph;
    }
};

TEST_F(DenseGraphTest, MergedStrokesGiveThePixelsOfOneLinePerSegment)
{
    const View views[] = {
        {"whole ring, 2500 points a column", 7000, 0, 30000, 2000, 12, 150},
        {"whole ring, 250 points a column", 7000, 0, 30000, 2000, 120, 100},
        {"everything ever added", 0, -500, 37000, 3000, 37, 90},
        {"zoomed into the values", 7000, 1100, 30000, 200, 60, 80},
        {"flat stretch", 19000, 600, 5000, 1200, 50, 70},
        // 10 points a column, each column two dots with nothing in between.
        {"gaps within a column", 26000, 0, 401, 2000, 40, 100},
        {"across the ring's end", 33000, 0, 3000, 2000, 100, 90},
        {"the older lap's channel 2", 4000, 0, 3000, 2000, 90, 60},
        {"scrolled to the newest", 36000, 0, 1000, 2000, 120, 80},
        {"beyond the newest point", 36500, 0, 1000, 2000, 60, 80},
        {"sparse", 36960, 0, 40, 2000, 200, 100},
    };
    for (const int width : {1, 2, 3, 7}) { // odd widths are drawn half a pixel off the grid
        config.left_plot_width = config.right_plot_width = width;
        QVGraph* graph = Build();
        for (const View& v : views) {
            SCOPED_TRACE(std::string(v.what) + ", pens " + std::to_string(width) + " wide");
            graph->SetStartX(v.startX);
            graph->SetY0(v.y0);
            graph->SetGraphWidth(v.graphWidth);
            graph->SetGraphHeight(v.graphHeight);
            config.grid_horizontal_spacing = v.xSpacing * 1000;
            config.grid_vertical_spacing = v.ySpacing * 10;
            EXPECT_EQ(Difference(RenderGraph(*graph, v.w, v.h),
                                 WalkEverything(config, ring, v, baseline, threshold, offset)),
                      "");
        }
    }
}
TEST_F(DenseGraphTest, TranslucentPensDrawEverySegment)
{
    // Where translucent strokes overlap they darken, so merging them would change the picture.
    config.left_plot_color.alpha = 128;
    config.right_plot_color.alpha = 100;
    config.left_plot_width = config.right_plot_width = 3;
    QVGraph* graph = Build();
    const View v = {"whole ring", 7000, 0, 30000, 2000, 60, 100};
    graph->SetStartX(v.startX);
    graph->SetY0(v.y0);
    graph->SetGraphWidth(v.graphWidth);
    graph->SetGraphHeight(v.graphHeight);
    config.grid_horizontal_spacing = v.xSpacing * 1000;
    config.grid_vertical_spacing = v.ySpacing * 10;
    EXPECT_EQ(Difference(RenderGraph(*graph, v.w, v.h),
                         WalkEverything(config, ring, v, baseline, threshold, offset)),
              "");
}

// The post-collection window's graph borrows its loaded table: drawn from the table (and its
// block summaries), it is the picture the graph's own ring of the same rows gives, whatever the
// view or pens.
TEST_F(DenseGraphTest, BorrowedTableDrawsAsTheRingOfItsRows)
{
    const int rows = static_cast<int>(added.size());
    PointTable table = AllocatePointTable(rows, 2);
    ASSERT_NE(table, nullptr);
    for (int r = 0; r < rows; r++) {
        table[r][0].y = added[r].left;
        table[r][1].y = added[r].right;
    }
    const ValueRanges ranges(table, rows, 2);
    const TableRows borrowed(table, rows, 2, &ranges);
    const View views[] = {
        {"everything, 3000 points a column", 0, -500, rows, 3000, 12, 150},
        {"everything", 0, -500, rows, 3000, 370, 90},
        {"flat stretch", 19000, 600, 5000, 1200, 50, 70},
        {"gaps within a column", 26000, 0, 401, 2000, 40, 100},
        {"sparse", 36960, 0, 40, 2000, 200, 100},
        {"past the last row", 36500, 0, 1000, 2000, 60, 80},
    };
    const struct {
        int width;
        unsigned char alpha;
    } pens[] = {{1, 255}, {3, 255}, {7, 255}, {3, 128}};
    for (const auto& pen : pens) {
        config.left_plot_width = config.right_plot_width = pen.width;
        config.left_plot_color.alpha = config.right_plot_color.alpha = pen.alpha;
        QVGraph* ring = Make(2, rows, 0, 0, 100, 100);
        for (int r = 0; r < rows; r++)
            ring->AddPointPair(added[r].left, added[r].right);
        QVGraph* graph = new QVGraph(frame, &config, borrowed);
        EXPECT_EQ(graph->GetPointCount(), rows);
        for (QVGraph* g : {ring, graph}) {
            g->SetBaseline(baseline);
            g->SetThreshold(threshold);
            g->SetChannel2Offset(offset);
            g->ShowBaseline(true);
            g->ShowThreshold(true);
        }
        for (const View& v : views) {
            SCOPED_TRACE(std::string(v.what) + ", pens " + std::to_string(pen.width) +
                         " wide, alpha " + std::to_string(pen.alpha));
            for (QVGraph* g : {ring, graph}) {
                g->SetStartX(v.startX);
                g->SetY0(v.y0);
                g->SetGraphWidth(v.graphWidth);
                g->SetGraphHeight(v.graphHeight);
            }
            const wxImage expected = RenderGraph(*ring, v.w, v.h);
            if (pen.alpha == 255) {
                ASSERT_TRUE(Contains(expected, Left));
            }
            EXPECT_EQ(Difference(RenderGraph(*graph, v.w, v.h), expected), "");
        }
        // Adding to a graph of borrowed rows adds nothing.
        graph->AddPointPair(1.0f, 2.0f);
        EXPECT_EQ(graph->GetPointCount(), rows);
    }
    frame->DestroyChildren(); // before the rows they borrow
    FreePointTable(table, rows);
}

} // namespace

// A marked range shades its columns behind the traces on screen, halfway between the
// background and the grid colour; the image colours never show it.
TEST_F(GraphTest, MarkedRangeShadesItsColumnsOnScreenOnly)
{
    // 11 points on 300 columns: 30 columns a point; 100 Hz on row 100.
    QVGraph* graph = Make(1, 11, 0, 0, 11, 200);
    for (int i = 0; i < 11; i++)
        graph->AddPoint(100.0f);
    const RgbColour Mark{45, 45, 45};
    EXPECT_FALSE(graph->HasMarkedRange());
    EXPECT_FALSE(Contains(RenderGraph(*graph, 300, 200), Mark));

    graph->SetMarkedRange(2, 4); // columns 60 .. 120
    ASSERT_TRUE(graph->HasMarkedRange());
    wxImage img = RenderGraph(*graph, 300, 200);
    std::set<int> columns;
    for (int x = 60; x <= 120; x++)
        columns.insert(x);
    EXPECT_EQ(ColumnsOf(img, 20, Mark, 0, 299), columns);
    EXPECT_EQ(RowsOf(img, 90, Mark, 0, 199).size(), 199u); // all but the trace's row
    EXPECT_TRUE(IsColour(img, 90, 100, Left));             // the trace stays on top

    graph->UseImageColors();
    EXPECT_FALSE(Contains(RenderGraph(*graph, 300, 200), Mark));
    graph->UseScreenColors();
    EXPECT_TRUE(Contains(RenderGraph(*graph, 300, 200), Mark));

    // A range that starts before the view is shaded from the left edge.
    graph->SetStartX(3);
    graph->SetGraphWidth(8); // 300 / 7 columns a point
    graph->SetMarkedRange(1, 4);
    img = RenderGraph(*graph, 300, 200);
    EXPECT_EQ(ColumnsOf(img, 20, Mark, 0, 299).size(), 43u); // columns 0 .. 42

    const long long nothing[][2] = {{-1, -1}, {5, 4}, {-1, 6}};
    for (const auto& range : nothing) {
        graph->SetMarkedRange(range[0], range[1]);
        EXPECT_FALSE(graph->HasMarkedRange());
        EXPECT_FALSE(Contains(RenderGraph(*graph, 300, 200), Mark));
    }
}
