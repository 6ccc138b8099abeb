// QVGraphAxesTest.cpp: what the graph adds for a window that analyses a file: numbered axes
// around the traces, a baseline curve per channel with the threshold above it, and the view
// steered by dragging and by the wheel.
#include "Configuration.h"
#include "GraphDrawing.h"
#include "QVGraph.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/graphics.h>
#include <wx/image.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace
{

const RgbColour Background{0, 0, 0};
const RgbColour Grid{150, 150, 150};
const RgbColour Left{0, 255, 0};
const RgbColour BaselineColour{255, 0, 0};
const RgbColour ThresholdColour{255, 200, 0};

// How many pixels of the rectangle are not the background.
int Marked(const wxImage& img, const wxRect& r)
{
    int count = 0;
    for (int y = r.GetTop(); y <= r.GetBottom(); y++)
        for (int x = r.GetLeft(); x <= r.GetRight(); x++)
            count += !IsColour(img, x, y, Background);
    return count;
}

class GraphAxes : public GraphFixture
{
protected:
    void SetUp() override
    {
        GraphFixture::SetUp();
        config.background_color = Background;
        config.grid_color = Grid;
        config.left_plot_color = Left;
        config.baseline_color = BaselineColour;
        config.threshold_color = ThresholdColour;
    }
    // Five points 440 .. 460 Hz in a view of 439 .. 461 Hz.
    QVGraph* FivePoints()
    {
        QVGraph* graph = new QVGraph(frame, &config, 1, 5, 0, 439, 5, 22);
        for (int n = 0; n < 5; n++)
            graph->AddPoint(440.0f + 5.0f * n);
        return graph;
    }
};

TEST_F(GraphAxes, TracesMoveInsideTheNumberedAxes)
{
    QVGraph* graph = FivePoints();
    const int w = 500, h = 300;
    EXPECT_EQ(GraphPlotArea(*graph, w, h), wxRect(0, 0, w, h)); // no axes until asked
    EXPECT_EQ(graph->AxisText(w, h), "");

    graph->ShowAxes(true);
    const wxRect area = GraphPlotArea(*graph, w, h);
    // Room on the left for the numbers in Hz, below for the rows, a little above and right.
    EXPECT_GT(area.GetLeft(), 15);
    EXPECT_LT(area.GetLeft(), 80);
    EXPECT_GT(area.GetTop(), 5);
    EXPECT_GT(h - area.GetBottom(), 10);
    EXPECT_GT(w - area.GetRight(), 2);
    EXPECT_GT(area.GetWidth(), 350);
    EXPECT_GT(area.GetHeight(), 200);

    const wxImage image = RenderGraph(*graph, w, h);
    // The third point (450 Hz) on the area's middle column and row, as the area maps it.
    const int x = area.GetLeft() + static_cast<int>(2 * area.GetWidth() / 4.0);
    const int y = area.GetTop() + static_cast<int>(area.GetHeight() - 11 * area.GetHeight() / 22.0);
    EXPECT_TRUE(IsColour(image, x, y, Left));
    // Numbers stand left of the area and below it; nothing but the frame inside the margins
    // beyond them.
    EXPECT_GT(Marked(image, wxRect(0, area.GetTop(), area.GetLeft() - 2, area.GetHeight())), 50);
    EXPECT_GT(Marked(image, wxRect(area.GetLeft(), area.GetBottom() + 2, area.GetWidth(),
                                   h - area.GetBottom() - 2)),
              50);
    // Without a trace there, the area's inside holds no text.
    EXPECT_EQ(Marked(image, wxRect(area.GetLeft() + 1, area.GetTop() + 1, 20, 20)), 0);

    // The saved image keeps its plain picture, in its own colours.
    graph->UseImageColors();
    EXPECT_EQ(GraphPlotArea(*graph, w, h), wxRect(0, 0, w, h));
    EXPECT_EQ(graph->AxisText(w, h), "");
}

// The labels of one axis in AxisText's words ("Hz: 440 445 450; row: 0 1 2").
struct Labels {
    std::string unit;
    std::vector<double> values;
    std::vector<std::string> texts;
};
Labels AxisLabels(const wxString& text, int axis)
{
    std::istringstream parts(text.ToStdString());
    std::string part;
    for (int i = 0; i <= axis; i++)
        std::getline(parts, part, ';');
    std::istringstream words(part);
    Labels labels;
    words >> labels.unit;
    if (!labels.unit.empty())
        labels.unit.pop_back(); // the colon
    std::string word;
    while (words >> word) {
        labels.texts.push_back(word);
        labels.values.push_back(std::stod(word));
    }
    return labels;
}

// Labels stand a 1, 2 or 5 times a power of ten apart, inside low .. high, with the decimals
// the step needs; returns the step.
double ExpectOneTwoFive(const Labels& labels, double low, double high, size_t fewest)
{
    EXPECT_GE(labels.values.size(), fewest);
    if (labels.values.size() < 2)
        return 0.0;
    const double step = labels.values[1] - labels.values[0];
    const double power = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    const double m = step / power;
    EXPECT_TRUE(std::fabs(m - 1) < 1e-6 || std::fabs(m - 2) < 1e-6 || std::fabs(m - 5) < 1e-6)
        << "step " << step;
    const int decimals = power < 1 ? static_cast<int>(std::lround(-std::log10(power))) : 0;
    for (size_t i = 0; i < labels.values.size(); i++) {
        SCOPED_TRACE(labels.texts[i]);
        EXPECT_GE(labels.values[i], low - 1e-9);
        EXPECT_LE(labels.values[i], high + 1e-9);
        EXPECT_NEAR(labels.values[i], labels.values[0] + i * step, step * 1e-6);
        const size_t point = labels.texts[i].find('.');
        EXPECT_EQ(point == std::string::npos ? 0 : labels.texts[i].size() - point - 1,
                  static_cast<size_t>(decimals));
        const double k = labels.values[i] / step;
        EXPECT_NEAR(k, std::round(k), 1e-6);
    }
    return step;
}

TEST_F(GraphAxes, NumbersAreOneTwoFiveStepsInHzAndRowsOrSeconds)
{
    QVGraph* graph = FivePoints();
    graph->ShowAxes(true);
    // 439 .. 461 Hz and rows 0 .. 4.
    const wxString roomy = graph->AxisText(500, 300);
    SCOPED_TRACE(roomy.ToStdString());
    Labels hz = AxisLabels(roomy, 0);
    EXPECT_EQ(hz.unit, "Hz");
    const double hzStep = ExpectOneTwoFive(hz, 439, 461, 3);
    EXPECT_EQ(AxisLabels(roomy, 1).texts, (std::vector<std::string>{"0", "1", "2", "3", "4"}));
    EXPECT_EQ(AxisLabels(roomy, 1).unit, "row");
    // Squeezed: coarser steps, never finer than whole rows.
    const wxString squeezed = graph->AxisText(120, 90);
    SCOPED_TRACE(squeezed.ToStdString());
    EXPECT_GT(ExpectOneTwoFive(AxisLabels(squeezed, 0), 439, 461, 2), hzStep);
    EXPECT_GE(ExpectOneTwoFive(AxisLabels(squeezed, 1), 0, 4, 2), 2.0);

    // Row r at (r + 1) x 0.25 s: 0.25 .. 1.25 s.
    graph->SetRowTimes(TimeAxis::Nominal(0.25));
    const wxString timed = graph->AxisText(500, 300);
    SCOPED_TRACE(timed.ToStdString());
    EXPECT_EQ(AxisLabels(timed, 1).unit, "s");
    EXPECT_LT(ExpectOneTwoFive(AxisLabels(timed, 1), 0.25, 1.25, 3), 1.0);
    // The graph's points from row 1000 of the file on: 250.25 .. 251.25 s.
    graph->SetRowTimes(TimeAxis::Nominal(0.25), 1000);
    ExpectOneTwoFive(AxisLabels(graph->AxisText(500, 300), 1), 250.25, 251.25, 3);

    // A view of a million rows: round numbers of rows, no more than fit.
    QVGraph* wide = new QVGraph(frame, &config, 1, 0, 0, 0, 1000001, 1000);
    wide->ShowAxes(true);
    const Labels rows = AxisLabels(wide->AxisText(500, 300), 1);
    EXPECT_GE(ExpectOneTwoFive(rows, 0, 1000000, 3), 50000.0);
    EXPECT_LE(rows.values.size(), 11u);
}

// The drift mode's baseline: a curve per channel where the level line was, the threshold the
// same height above it.
TEST_F(GraphAxes, BaselineCurvesReplaceTheLevelLine)
{
    QVGraph* graph = new QVGraph(frame, &config, 1, 0, 0, 0, 11, 100);
    graph->SetBaseline(50.0f);
    graph->SetThreshold(20);
    graph->ShowBaseline(true);
    graph->ShowThreshold(true);
    // 11 points on 400 pixels: 40 a point; 100 Hz on 200 pixels: 2 a Hz.
    std::vector<float> curve;
    for (int n = 0; n < 11; n++)
        curve.push_back(10.0f + 5.0f * n); // 10 .. 60 Hz
    graph->SetBaselineCurves({curve});
    ASSERT_TRUE(graph->HasBaselineCurves());
    wxImage image = RenderGraph(*graph, 400, 200);
    EXPECT_TRUE(IsColour(image, 0, 180, BaselineColour));    // 10 Hz at point 0
    EXPECT_TRUE(IsColour(image, 200, 130, BaselineColour));  // 35 Hz at point 5
    EXPECT_TRUE(IsColour(image, 200, 90, ThresholdColour));  // 20 Hz above it
    EXPECT_FALSE(IsColour(image, 100, 100, BaselineColour)); // no level line at 50 Hz
    EXPECT_FALSE(IsColour(image, 100, 60, ThresholdColour));

    // From point 5 on only.
    graph->SetBaselineCurves({std::vector<float>(curve.begin(), curve.begin() + 6)}, 5);
    image = RenderGraph(*graph, 400, 200);
    EXPECT_FALSE(IsColour(image, 0, 180, BaselineColour));
    EXPECT_TRUE(IsColour(image, 200, 180, BaselineColour)); // its first value, 10 Hz, at point 5

    graph->SetBaselineCurves({});
    EXPECT_FALSE(graph->HasBaselineCurves());
    image = RenderGraph(*graph, 400, 200);
    EXPECT_TRUE(IsColour(image, 100, 100, BaselineColour));
    EXPECT_TRUE(IsColour(image, 100, 60, ThresholdColour));
}

// A curve of many points a column is drawn from its extremes; the picture is that of every
// segment drawn.
TEST_F(GraphAxes, DenseCurveDrawsAsEverySegment)
{
    config.baseline_width = 3;
    config.grid_horizontal_spacing = config.grid_vertical_spacing = 0; // no grid
    const int points = 30000;
    std::vector<float> curve;
    unsigned noise = 7;
    for (int n = 0; n < points; n++) {
        noise = noise * 1103515245u + 12345u;
        float v = 500.0f + 300.0f * std::sin(n * 0.001f) + ((noise >> 8) % 200) - 100.0f;
        if (n % 2503 == 0)
            v = NAN;
        if (n >= 10000 && n < 10300)
            v = n % 7 == 0 ? NAN : 400.0f;
        curve.push_back(v);
    }
    QVGraph* graph = new QVGraph(frame, &config, 1, 0, 0, 0, 100, 100);
    graph->ShowBaseline(true);
    graph->SetBaselineCurves({curve}, 100);
    struct View {
        int startX, y0, width, height, w, h;
    } views[] = {{0, 0, 30200, 1000, 60, 100},
                 {5000, 200, 8000, 600, 90, 80},
                 {100, 0, 300, 1000, 200, 100},
                 {29900, 0, 400, 1000, 50, 60}};
    for (const View& v : views) {
        SCOPED_TRACE(std::to_string(v.startX) + " +" + std::to_string(v.width));
        graph->SetStartX(v.startX);
        graph->SetY0(v.y0);
        graph->SetGraphWidth(v.width);
        graph->SetGraphHeight(v.height);
        const wxImage drawn = RenderGraph(*graph, v.w, v.h);
        wxBitmap bitmap(v.w, v.h, 24);
        {
            wxMemoryDC dc(bitmap);
            if (wxGraphicsContext* gc = dc.GetGraphicsContext())
                gc->SetAntialiasMode(wxANTIALIAS_NONE);
            dc.SetBackground(*wxBLACK_BRUSH);
            dc.Clear();
            dc.SetPen(wxPen(wxColour(255, 0, 0), 3));
            const double xs = static_cast<double>(v.w) / (v.width - 1);
            const double ys = static_cast<double>(v.h) / v.height;
            for (int i = 0; i + 1 < points; i++) {
                if (std::isnan(curve[i]) || std::isnan(curve[i + 1]))
                    continue;
                const auto X = [&](int k) { return static_cast<int>((k + 100.0 - v.startX) * xs); };
                const auto Y = [&](float y) { return static_cast<int>(v.h - (y - v.y0) * ys); };
                dc.DrawLine(X(i), Y(curve[i]), X(i + 1), Y(curve[i + 1]));
            }
        }
        const wxImage walked = bitmap.ConvertToImage();
        int differing = 0;
        for (int y = 0; y < v.h; y++)
            for (int x = 0; x < v.w; x++)
                differing += drawn.GetRed(x, y) != walked.GetRed(x, y) ||
                             drawn.GetGreen(x, y) != walked.GetGreen(x, y);
        EXPECT_EQ(differing, 0);
    }
}

// A shown frame with a graph of 1001 points on 400 pixels, steered by mouse events as the
// toolkit sends them.
class GraphSteering : public GraphAxes
{
protected:
    QVGraph* graph = nullptr;
    int changes = 0;
    void SetUp() override
    {
        GraphAxes::SetUp();
        graph = new QVGraph(frame, &config, 1, 1001, 0, 0, 1001, 1000);
        for (int n = 0; n < 1001; n++)
            graph->AddPoint(static_cast<float>(n % 100));
        graph->SetClientSize(400, 200);
        frame->Bind(wxEVT_GRAPH_VIEW_CHANGED, [this](wxCommandEvent&) { ++changes; });
        frame->Show();
    }
    void Mouse(wxEventType type, int x, int rotation = 0, bool shift = false, int y = 100)
    {
        wxMouseEvent event(type);
        event.SetPosition(wxPoint(x, y));
        event.SetShiftDown(shift);
        event.SetEventObject(graph);
        if (type == wxEVT_MOUSEWHEEL) {
            event.m_wheelRotation = rotation;
            event.m_wheelDelta = 120;
            event.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
        }
        graph->GetEventHandler()->ProcessEvent(event);
    }
    void Drag(int from, int to)
    {
        Mouse(wxEVT_LEFT_DOWN, from);
        Mouse(wxEVT_MOTION, (from + to) / 2);
        Mouse(wxEVT_LEFT_UP, to);
    }
};

TEST_F(GraphSteering, NothingMovesUntilAsked)
{
    Drag(100, 200);
    Mouse(wxEVT_MOUSEWHEEL, 200, 120);
    EXPECT_EQ(graph->GetView(), (RowView{0, 1001}));
    EXPECT_EQ(changes, 0);
}

TEST_F(GraphSteering, DragSelectsTheRowsBetweenItsEnds)
{
    graph->EnableSteering(true);
    const int w = graph->GetClientSize().GetWidth(); // the frame sizes its only child
    ASSERT_GT(w, 300);
    const auto rowAt = [&](const RowView& v, int x) { return RowAtPixel(v, x, w); };
    Drag(100, 200);
    RowView v = graph->GetView();
    EXPECT_EQ(v.start, static_cast<int>(std::floor(rowAt({0, 1001}, 100))));
    EXPECT_EQ(v.start + v.width - 1, static_cast<int>(std::ceil(rowAt({0, 1001}, 200))));
    EXPECT_EQ(changes, 1);
    const RowView before = v;
    Drag(300, 100); // right to left, within the new view
    v = graph->GetView();
    EXPECT_EQ(v.start, static_cast<int>(std::floor(rowAt(before, 100))));
    EXPECT_EQ(v.start + v.width - 1, static_cast<int>(std::ceil(rowAt(before, 300))));
    EXPECT_EQ(changes, 2);
    Drag(200, 202); // a click: nothing
    EXPECT_EQ(graph->GetView(), v);
    EXPECT_EQ(changes, 2);
}

TEST_F(GraphSteering, WheelZoomsAroundThePointer)
{
    graph->EnableSteering(true);
    const int w = graph->GetClientSize().GetWidth();
    const double anchor = RowAtPixel(graph->GetView(), w / 2, w);
    Mouse(wxEVT_MOUSEWHEEL, w / 2, 120); // a notch in: four fifths of the rows
    RowView v = graph->GetView();
    EXPECT_EQ(v.width, 801);
    EXPECT_NEAR(RowAtPixel(v, w / 2, w), anchor, 1.0); // the row under the pointer stays
    Mouse(wxEVT_MOUSEWHEEL, 0, -60);                   // half a notch out at the left edge
    EXPECT_EQ(graph->GetView().start, v.start);
    EXPECT_EQ(graph->GetView().width, static_cast<int>(std::round(801 / std::sqrt(0.8))));
    Mouse(wxEVT_MOUSEWHEEL, 0, -1200); // far out: the whole graph
    EXPECT_EQ(graph->GetView(), (RowView{0, 1001}));
    EXPECT_EQ(changes, 3);
    Mouse(wxEVT_MOUSEWHEEL, 0, -120); // nothing left to show
    EXPECT_EQ(changes, 3);
}

TEST_F(GraphSteering, ShiftWheelZoomsTheVerticalSpan)
{
    graph->EnableSteering(true);
    int vertical = 0;
    frame->Bind(wxEVT_GRAPH_VIEW_CHANGED, [&](wxCommandEvent& event) {
        vertical += event.GetInt() == QVGraph::VerticalChange;
        event.Skip();
    });
    const int h = graph->GetClientSize().GetHeight();
    ASSERT_GT(h, 100);
    // 0 .. 1000 Hz; the pointer at the bottom edge, then a notch in: 800 Hz from 0 Hz.
    Mouse(wxEVT_MOUSEWHEEL, 200, 120, true, h);
    EXPECT_EQ(graph->GetY0(), 0);
    EXPECT_EQ(graph->GetGraphHeight(), 800);
    EXPECT_EQ(graph->GetView(), (RowView{0, 1001})); // the rows stay
    EXPECT_EQ(vertical, 1);
    EXPECT_EQ(changes, 1);
    // At the top edge, a notch out: 1000 Hz down from 800 Hz.
    Mouse(wxEVT_MOUSEWHEEL, 200, -120, true, 0);
    EXPECT_EQ(graph->GetY0(), -200);
    EXPECT_EQ(graph->GetGraphHeight(), 1000);
    EXPECT_EQ(vertical, 2);
}

} // namespace
