// QVGraph.cpp: the plotting widget. Points go into a ring of y values whose x, the sequence
// number, follows from the row, so a segment joins two points exactly when they were added one
// after the other; drawing maps x and
// Hz onto the device context by truncation toward zero and only visits what can be in view.
// Lines are drawn without antialiasing, so every line pixel has exactly its pen's colour and a
// pixel drawn twice with one pen stays as it was: a long recording shown whole puts thousands of
// segments on each pixel column, and those are stroked as one line per column; with more points
// than columns, only each column's extremes are visited to find that line.
#include "QVGraph.h"

#include "AxisTicks.h"
#include "Configuration.h"
#include "PeakReport.h" // ReportedValue
#include "ValueRanges.h"

#include <wx/cursor.h>
#include <wx/dc.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/graphics.h>
#include <wx/statusbr.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

wxDEFINE_EVENT(wxEVT_GRAPH_VIEW_CHANGED, wxCommandEvent);

wxBEGIN_EVENT_TABLE(QVGraph, wxWindow)
    EVT_PAINT(QVGraph::OnPaint)
    EVT_MOTION(QVGraph::OnMouseMove)
    EVT_LEAVE_WINDOW(QVGraph::OnMouseLeave)
    EVT_LEFT_DOWN(QVGraph::OnMouseDown)
    EVT_LEFT_UP(QVGraph::OnMouseUp)
    EVT_MOUSEWHEEL(QVGraph::OnMouseWheel)
    EVT_MOUSE_CAPTURE_LOST(QVGraph::OnCaptureLost)
wxEND_EVENT_TABLE()

namespace
{
wxColour ToColour(const RgbColour& c) { return wxColour(c.red, c.green, c.blue, c.alpha); }

// Pixels beyond a pen's nominal end that a line can still colour (half the width for the round
// cap, one for a DC that blends edges), with room to spare. A pen wider than any drawing area
// covers it from anywhere within that reach.
int ReachOf(const wxPen& pen) { return std::clamp(pen.GetWidth(), 1, 1 << 16) + 2; }

// One axis's grid lines, at multiples of spacing (units: points or Hz) counted from 0, so that
// they scroll with the data. Lines that would stand closer than MinGridGap pixels hide the
// traces (a long recording shown whole turns solid grid colour), so then only every stride-th
// of them is drawn, still at multiples of the spacing from 0. The walk starts at the first
// multiple that can reach the area (reach pixels before its first unit, first) instead of at 0,
// because a long recording scrolled to its end would otherwise step through all of it on every
// paint, and stops before end. place(g) is a line's pixel; line(pixel) draws it.
template <class Place, class Line>
void DrawGridAxis(long long spacing, double pixelsPerUnit, double first, long long end,
                  double reach, Place place, Line line)
{
    if (spacing <= 0)
        return;
    const long long step = spacing * QVGraph::GridStride(spacing, pixelsPerUnit);
    const double firstVisible = first - reach / pixelsPerUnit;
    long long g = 0;
    if (firstVisible > 0)
        g = static_cast<long long>(std::floor(firstVisible / step)) * step;
    for (; g < end; g += step)
        line(place(g));
}

// Switches a DC's antialiasing off for one Draw and back to what it was afterwards. A DC
// without a graphics context (a plain raster or vector DC) draws as it always does.
class AliasedLines
{
public:
    explicit AliasedLines(wxDC& dc) : gc(dc.GetGraphicsContext())
    {
        if (!gc)
            return;
        previous = gc->GetAntialiasMode();
        gc->SetAntialiasMode(wxANTIALIAS_NONE);
    }
    ~AliasedLines()
    {
        if (gc)
            gc->SetAntialiasMode(previous);
    }
    AliasedLines(const AliasedLines&) = delete;
    AliasedLines& operator=(const AliasedLines&) = delete;
    // Whether the lines are drawn without antialiasing (or by a DC that never blends them).
    bool Aliased() const { return !gc || gc->GetAntialiasMode() == wxANTIALIAS_NONE; }

private:
    wxGraphicsContext* gc = nullptr;
    wxAntialiasMode previous = wxANTIALIAS_DEFAULT;
};
} // namespace

// Receives a trace's segments in order and strokes them. With merge set, consecutive vertical
// segments on one column, each starting where the one before ended, become one line from the
// run's top to its bottom: collinear strokes of one width that touch cover exactly the shape of
// the stroke over their hull, and an aliased, opaque, solid pen colours a pixel the same however
// often it is drawn, so the picture is the same. A segment identical to the line just stroked
// is left out for the same reason. Without merge every segment is its own line, because
// antialiased or translucent strokes darken where they overlap.
class QVGraph::TraceLines
{
public:
    TraceLines(wxDC& dc, bool merge) : dc(dc), merge(merge) {}
    TraceLines(const TraceLines&) = delete;
    TraceLines& operator=(const TraceLines&) = delete;
    bool Merges() const { return merge; }

    void Add(int x1, int y1, int x2, int y2)
    {
        if (!merge) {
            dc.DrawLine(x1, y1, x2, y2);
            return;
        }
        if (x1 == x2) {
            if (open && x1 == column && y1 == end) {
                top = std::min(top, y2);
                bottom = std::max(bottom, y2);
                end = y2;
                return;
            }
            Finish();
            open = true;
            column = x1;
            top = std::min(y1, y2);
            bottom = std::max(y1, y2);
            end = y2;
            return;
        }
        Finish();
        Stroke(x1, y1, x2, y2);
    }
    // Strokes the open run, if any; call once the trace's last segment has been added.
    void Finish()
    {
        if (!open)
            return;
        open = false;
        Stroke(column, top, column, bottom);
    }

private:
    void Stroke(int x1, int y1, int x2, int y2)
    {
        const bool same = (x1 == last[0] && y1 == last[1] && x2 == last[2] && y2 == last[3]) ||
                          (x1 == last[2] && y1 == last[3] && x2 == last[0] && y2 == last[1]);
        if (stroked && same)
            return;
        dc.DrawLine(x1, y1, x2, y2);
        stroked = true;
        last[0] = x1;
        last[1] = y1;
        last[2] = x2;
        last[3] = y2;
    }

    wxDC& dc;
    const bool merge;
    bool open = false; // a vertical run is being gathered
    int column = 0;
    int top = 0;
    int bottom = 0;
    int end = 0; // row where the run's newest segment ended
    bool stroked = false;
    int last[4] = {}; // the line stroked last
};

QVGraph::QVGraph(wxWindow* parent, Configuration* config, int channels, int capacity, int startX,
                 int y0, int graphWidth, int graphHeight)
    : wxWindow(parent, wxID_ANY, wxPoint(5, 5), wxSize(580, 280), wxBORDER_SIMPLE, "panel"),
      config(config)
{
    backgroundBrush = wxBrush(*wxBLACK, wxBRUSHSTYLE_SOLID);
    for (wxPen& pen : pens)
        pen = wxPen(*wxBLACK, 1, wxPENSTYLE_SOLID);
    baselinePen = wxPen(*wxBLACK, 1, wxPENSTYLE_SOLID);
    thresholdPen = wxPen(*wxBLACK, 1, wxPENSTYLE_SOLID);
    UseScreenColors();
    pens[0].SetWidth(config->grid_line_width);
    pens[1].SetWidth(config->left_plot_width);
    pens[2].SetWidth(config->right_plot_width);
    baselinePen.SetWidth(config->baseline_width);
    thresholdPen.SetWidth(config->threshold_width);

    this->startX = startX;
    this->y0 = y0;
    this->graphHeight = graphHeight;
    // There are pens for two traces only.
    this->channels = std::clamp(channels, 1, 2);
    this->capacity = std::max(capacity, 0);
    SetGraphWidth(graphWidth);

    if (this->capacity > 0) {
        // A long file's graph may not fit in what memory is left: the owner asks HasStorage()
        // and tells the user, and the graph holds and draws no points.
        values = new (std::nothrow) float[static_cast<size_t>(this->capacity) * this->channels];
        if (!values) {
            this->capacity = 0;
            storageFailed = true;
        }
    }
}

QVGraph::~QVGraph()
{
    delete[] values;
    delete[] pairSequence;
}

long long QVGraph::SequenceOf(int row) const
{
    if (pointCount <= capacity)
        return row < pointCount ? row : -1;
    // Rows before writeIndex hold the newest lap, the others the lap before.
    const long long lapStart = pointCount - writeIndex;
    return row < writeIndex ? lapStart + row : lapStart - capacity + row;
}

long long QVGraph::SequenceOf(int row, int c) const
{
    if (c == 1 && pairSequence)
        return pairSequence[row];
    return SequenceOf(row);
}

void QVGraph::Advance()
{
    pointCount++;
    writeIndex++;
    if (writeIndex == capacity)
        writeIndex = 0;
}

void QVGraph::AddPoint(float value)
{
    if (capacity == 0) // an empty file's graph: there is no slot to write
        return;
    if (channels == 2 && !pairSequence) {
        // From here on this row's channel 2 keeps an older point (or none), so channel 2 can no
        // longer go by the row alone: it gets its own sequence numbers, as they stand now.
        pairSequence = new long long[capacity];
        for (int i = 0; i < capacity; i++)
            pairSequence[i] = SequenceOf(i);
    }
    values[writeIndex] = value;
    Advance();
}

void QVGraph::AddPointPair(float left, float right)
{
    if (capacity == 0)
        return;
    values[writeIndex] = left;
    if (channels == 2) {
        values[capacity + writeIndex] = right;
        if (pairSequence)
            pairSequence[writeIndex] = pointCount;
    }
    Advance();
}

bool QVGraph::ValueAt(long long sequence, int c, float& value) const
{
    if (c < 0 || c >= channels || sequence < 0 || sequence >= pointCount)
        return false;
    const int row = static_cast<int>(sequence % capacity);
    if (SequenceOf(row, c) != sequence)
        return false;
    value = values[static_cast<size_t>(c) * capacity + row];
    return true;
}

void QVGraph::SetStartX(int value) { startX = value; }

void QVGraph::SetY0(int value) { y0 = value; }

void QVGraph::SetGraphWidth(int value) { graphWidth = value <= 1 ? 2 : value; }

void QVGraph::SetGraphHeight(int value) { graphHeight = value; }

void QVGraph::SetBaseline(float value) { baseline = value; }

void QVGraph::SetThreshold(int value) { threshold = static_cast<float>(value); }

void QVGraph::SetChannel2Offset(float value)
{
    if (channels == 2)
        channel2Offset = value;
}

void QVGraph::ShowBaseline(bool visible) { baselineVisible = visible; }

void QVGraph::ShowThreshold(bool visible) { thresholdVisible = visible; }

void QVGraph::UseScreenColors()
{
    screenColours = true;
    // Halfway between the background and the grid: seen behind the traces, yet no trace's
    // colour.
    const RgbColour& b = config->background_color;
    const RgbColour& g = config->grid_color;
    markBrush =
        wxBrush(wxColour((b.red + g.red) / 2, (b.green + g.green) / 2, (b.blue + g.blue) / 2),
                wxBRUSHSTYLE_SOLID);
    backgroundBrush.SetColour(ToColour(config->background_color));
    pens[0].SetColour(ToColour(config->grid_color));
    pens[1].SetColour(ToColour(config->left_plot_color));
    pens[2].SetColour(ToColour(config->right_plot_color));
    baselinePen.SetColour(ToColour(config->baseline_color));
    thresholdPen.SetColour(ToColour(config->threshold_color));
}

void QVGraph::UseImageColors()
{
    screenColours = false;
    backgroundBrush.SetColour(ToColour(config->graph_image_background));
    pens[0].SetColour(ToColour(config->graph_image_grid));
    pens[1].SetColour(ToColour(config->graph_image_left_plot));
    pens[2].SetColour(ToColour(config->graph_image_right_plot));
}

void QVGraph::Redraw()
{
    Refresh(true);
    Update();
}

bool QVGraph::ToPixel(double value, int& pixel)
{
    if (std::isnan(value))
        return false;
    if (value >= PixelLimit)
        pixel = PixelLimit;
    else if (value <= -PixelLimit)
        pixel = -PixelLimit;
    else
        pixel = static_cast<int>(value);
    return true;
}

bool QVGraph::Mapping::Column(double x, int& column) const
{
    return ToPixel((x - startX) * xScale, column);
}

bool QVGraph::Mapping::Row(double value, int& row) const
{
    return ToPixel(h - (value - y0) * yScale, row);
}

// Where the axes' numbers go, for one size of the graph.
struct QVGraph::AxisLayout {
    struct Tick {
        int pixel = 0; // column or row inside the area
        wxString label;
    };
    wxRect area;
    std::vector<Tick> yTicks;
    std::vector<Tick> xTicks;
    wxString xUnit;
};

namespace
{
const wxFont& AxisFont() { return *wxSMALL_FONT; }
const int TickLength = 4;
const int LabelGap = 2; // between a tick's end and its label
} // namespace

wxSize QVGraph::LabelExtent(const wxString& text) const
{
    int w = 0, h = 0;
    GetTextExtent(text, &w, &h, nullptr, nullptr, &AxisFont());
    return wxSize(w, h);
}

QVGraph::AxisLayout QVGraph::LayOutAxes(int w, int h,
                                        const std::function<wxSize(const wxString&)>& extent) const
{
    AxisLayout layout;
    const wxSize em = extent("0");
    const int textHeight = std::max(em.GetHeight(), 1);
    const int digit = std::max(em.GetWidth(), 1);
    // Above the area: the "Hz" caption, and room for the top label's upper half; below it the
    // ticks and one line of labels; to the right, room for the last label's right half.
    const int top = textHeight + textHeight / 2;
    const int bottom = TickLength + LabelGap + textHeight + 2;
    const int right = 2 * digit + TickLength;
    const int plotHeight = h - top - bottom;
    if (plotHeight < 1)
        return layout;

    const int height = graphHeight > 0 ? graphHeight : 1;
    const double yScale = static_cast<double>(plotHeight) / height;
    // Labels at least two lines apart, so that they never touch.
    const double yStep = TickStep(yScale, 2.0 * textHeight, 1e-6);
    int left = extent("Hz").GetWidth();
    std::vector<AxisTick> yTicks = AxisTicks(y0, static_cast<double>(y0) + height, yStep);
    for (const AxisTick& t : yTicks)
        left = std::max(left, extent(wxString::FromUTF8(t.label.c_str())).GetWidth());
    left += TickLength + LabelGap + 2;
    const int plotWidth = w - left - right;
    if (plotWidth < 1)
        return layout;
    layout.area = wxRect(left, top, plotWidth, plotHeight);
    for (const AxisTick& t : yTicks) {
        int row = 0;
        if (ToPixel(plotHeight - (t.value - y0) * yScale, row) && row >= 0 && row <= plotHeight)
            layout.yTicks.push_back({row, wxString::FromUTF8(t.label.c_str())});
    }

    // Along the bottom: seconds when the rows' times are known and rise across the view,
    // otherwise the points' rows, in whole rows.
    const double xScale = static_cast<double>(plotWidth) / (graphWidth - 1);
    const double firstPoint = startX;
    const double lastPoint = static_cast<double>(startX) + graphWidth - 1;
    double low = firstPoint, high = lastPoint, minimumStep = 1.0;
    bool timed = false;
    if (times.Known()) {
        const double s0 = times.SecondsAt(timeRow0 + firstPoint);
        const double s1 = times.SecondsAt(timeRow0 + lastPoint);
        if (std::isfinite(s0) && std::isfinite(s1) && s1 > s0) {
            timed = true;
            low = s0;
            high = s1;
            minimumStep = 1e-6;
        }
    }
    layout.xUnit = timed ? "s" : "row";
    const double perUnit = plotWidth / (high - low);
    // The labels' width depends on the step: a first guess from six digits, then the widest
    // label of that guess with two digits' room between labels.
    const double guess = TickStep(perUnit, 6.0 * digit, minimumStep);
    int widest = 0;
    for (const AxisTick& t : AxisTicks(low, high, guess))
        widest = std::max(widest, extent(wxString::FromUTF8(t.label.c_str())).GetWidth());
    const double xStep = TickStep(perUnit, std::max(widest, digit) + 2.0 * digit, minimumStep);
    for (const AxisTick& t : AxisTicks(low, high, xStep)) {
        const double point = timed ? times.RowAt(t.value) - timeRow0 : t.value;
        int column = 0;
        if (ToPixel((point - startX) * xScale, column) && column >= 0 && column <= plotWidth)
            layout.xTicks.push_back({column, wxString::FromUTF8(t.label.c_str())});
    }
    return layout;
}

wxRect QVGraph::PlotArea(int w, int h, const std::function<wxSize(const wxString&)>& extent) const
{
    if (!axesVisible || !screenColours)
        return wxRect(0, 0, std::max(w, 0), std::max(h, 0));
    return LayOutAxes(w, h, extent).area;
}

wxRect QVGraph::PlotAreaOnScreen() const
{
    int w = 0, h = 0;
    GetClientSize(&w, &h);
    return PlotArea(w, h, [this](const wxString& text) { return LabelExtent(text); });
}

wxString QVGraph::AxisText(int w, int h) const
{
    if (!axesVisible || !screenColours)
        return "";
    const AxisLayout layout =
        LayOutAxes(w, h, [this](const wxString& text) { return LabelExtent(text); });
    wxString text = "Hz:";
    for (const AxisLayout::Tick& t : layout.yTicks)
        text += " " + t.label;
    text += "; " + layout.xUnit + ":";
    for (const AxisLayout::Tick& t : layout.xTicks)
        text += " " + t.label;
    return text;
}

void QVGraph::DrawAxes(wxDC& dc, const AxisLayout& layout)
{
    const wxRect& a = layout.area;
    const wxColour colour = pens[0].GetColour();
    dc.SetPen(wxPen(colour, 1, wxPENSTYLE_SOLID));
    dc.SetTextForeground(colour);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    int w = 0, h = 0;
    dc.GetSize(&w, &h);
    const auto extent = [&dc](const wxString& text) {
        wxCoord tw = 0, th = 0;
        dc.GetTextExtent(text, &tw, &th);
        return wxSize(tw, th);
    };
    // A label that would overlap one drawn before it, or a caption, is left out.
    std::vector<wxRect> taken;
    const auto place = [&](const wxString& text, int x, int y) {
        const wxSize size = extent(text);
        const wxRect box(std::clamp(x, 0, std::max(w - size.GetWidth(), 0)),
                         std::clamp(y, 0, std::max(h - size.GetHeight(), 0)), size.GetWidth(),
                         size.GetHeight());
        for (const wxRect& other : taken)
            if (box.Intersects(other.Inflate(1, 1)))
                return;
        taken.push_back(box);
        dc.DrawText(text, box.GetX(), box.GetY());
    };
    const wxSize hz = extent("Hz");
    place("Hz", a.GetLeft() - TickLength - LabelGap - hz.GetWidth(), 0);
    const wxSize unit = extent(layout.xUnit);
    const int labelTop = a.GetBottom() + 1 + TickLength + LabelGap;
    place(layout.xUnit, w - unit.GetWidth() - 1, labelTop);
    for (const AxisLayout::Tick& t : layout.yTicks) {
        const int y = a.GetTop() + t.pixel;
        dc.DrawLine(a.GetLeft() - TickLength, y, a.GetLeft(), y);
        const wxSize size = extent(t.label);
        place(t.label, a.GetLeft() - TickLength - LabelGap - size.GetWidth(),
              y - size.GetHeight() / 2);
    }
    for (const AxisLayout::Tick& t : layout.xTicks) {
        const int x = a.GetLeft() + t.pixel;
        dc.DrawLine(x, a.GetBottom() + 1, x, a.GetBottom() + 1 + TickLength);
        place(t.label, x - extent(t.label).GetWidth() / 2, labelTop);
    }
    // The area's frame, so that the numbers visibly belong to its edges.
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(a.GetLeft() - 1, a.GetTop() - 1, a.GetWidth() + 2, a.GetHeight() + 2);
}

void QVGraph::Draw(wxDC& dc)
{
    const AliasedLines aliased(dc);
    Mapping map;
    int w = 0, h = 0;
    dc.GetSize(&w, &h);
    dc.SetMapMode(wxMM_TEXT);
    dc.SetBackground(backgroundBrush);
    dc.Clear();
    if (w <= 0 || h <= 0) // nothing can be seen, and the scales would be 0
        return;
    const bool axes = axesVisible && screenColours;
    AxisLayout layout;
    layout.area = wxRect(0, 0, w, h);
    if (axes) {
        dc.SetFont(AxisFont());
        layout = LayOutAxes(w, h, [&dc](const wxString& text) {
            wxCoord tw = 0, th = 0;
            dc.GetTextExtent(text, &tw, &th);
            return wxSize(tw, th);
        });
    }
    map.w = layout.area.GetWidth();
    map.h = layout.area.GetHeight();
    if (map.w <= 0 || map.h <= 0)
        return;
    if (axes) {
        // The traces stay inside the area; the numbers go around it.
        dc.SetClippingRegion(layout.area);
        dc.SetDeviceOrigin(layout.area.GetX(), layout.area.GetY());
    }

    // A height of 0 (all values of a file within 1 Hz) or below has no scale; the graph then
    // shows a 1 Hz span from y0, which puts such nearly equal values in view.
    const int height = graphHeight > 0 ? graphHeight : 1;
    map.xScale = static_cast<double>(map.w) / (graphWidth - 1); // graphWidth >= 2
    map.yScale = static_cast<double>(map.h) / height;
    map.startX = startX;
    map.y0 = y0;

    DrawMark(dc, map);
    DrawGrid(dc, map, height);
    for (int c = channels - 1; c >= 0; c--) // channel 1 last, on top of channel 2
        DrawTrace(dc, map, c, aliased.Aliased());
    if (!curves.empty()) {
        for (int c = static_cast<int>(curves.size()) - 1; c >= 0; c--) {
            if (baselineVisible)
                DrawCurve(dc, map, baselinePen, c, 0.0f, aliased.Aliased());
            if (thresholdVisible)
                DrawCurve(dc, map, thresholdPen, c, threshold, aliased.Aliased());
        }
    } else {
        if (baselineVisible)
            DrawLevel(dc, map, baselinePen, baseline);
        if (thresholdVisible) // relative to the baseline, even when that line is hidden
            DrawLevel(dc, map, thresholdPen, baseline + threshold);
    }
    if (axes) {
        dc.SetDeviceOrigin(0, 0);
        dc.DestroyClippingRegion();
        DrawAxes(dc, layout);
    }
}

void QVGraph::SetMarkedRange(long long first, long long last)
{
    markFirst = first;
    markLast = last;
    Redraw();
}

void QVGraph::DrawMark(wxDC& dc, const Mapping& map)
{
    if (!screenColours || !HasMarkedRange())
        return;
    int left = 0, right = 0;
    if (!map.Column(static_cast<double>(markFirst), left) ||
        !map.Column(static_cast<double>(markLast), right) || right < 0 || left >= map.w)
        return;
    left = std::max(left, 0);
    right = std::min(right, map.w - 1);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(markBrush);
    dc.DrawRectangle(left, 0, right - left + 1, map.h);
}

long long QVGraph::GridStride(long long spacing, double pixelsPerUnit)
{
    // 1, 2, 5, 10, 20, 50, ... The lines of a view stand at least 2^-32 pixels a unit apart
    // (an int's span over one pixel), so a step of 2^40 units is beyond what any view needs;
    // stopping there keeps the step well within long long, whatever the arguments.
    static constexpr int mantissas[] = {1, 2, 5};
    constexpr double widest = 1LL << 40;
    if (spacing <= 0)
        return 1;
    long long chosen = 1;
    for (long long decade = 1;; decade *= 10)
        for (int m : mantissas) {
            const long long stride = decade * m;
            const double step = static_cast<double>(spacing) * static_cast<double>(stride);
            if (step > widest)
                return chosen;
            chosen = stride;
            if (step * pixelsPerUnit >= MinGridGap)
                return chosen;
        }
}

void QVGraph::DrawGrid(wxDC& dc, const Mapping& map, int height)
{
    dc.SetPen(pens[0]);
    const double reach = ReachOf(pens[0]) + 1; // +1: truncation pulls columns toward 0
    DrawGridAxis(
        config->grid_horizontal_spacing, map.xScale, startX,
        static_cast<long long>(startX) + graphWidth, reach,
        [&](long long g) {
            int c = 0;
            map.Column(static_cast<double>(g), c);
            return c;
        },
        [&](int c) { dc.DrawLine(c, 0, c, map.h); });
    DrawGridAxis(
        config->grid_vertical_spacing, map.yScale, y0, static_cast<long long>(y0) + height, reach,
        [&](long long g) {
            int r = 0;
            map.Row(static_cast<double>(g), r);
            return r;
        },
        [&](int r) { dc.DrawLine(0, r, map.w, r); });
}

void QVGraph::DrawTrace(wxDC& dc, const Mapping& map, int c, bool aliased)
{
    const wxPen& pen = pens[c + 1];
    dc.SetPen(pen);
    if (capacity == 0 || pointCount == 0)
        return;
    TraceLines lines(dc, aliased && pen.GetStyle() == wxPENSTYLE_SOLID &&
                             pen.GetColour().Alpha() == wxALPHA_OPAQUE);
    DrawVisibleRows(lines, map, c);
    lines.Finish();
}

bool QVGraph::VisiblePoints(const Mapping& map, const wxPen& pen, long long lowest,
                            long long highest, long long& first, long long& last)
{
    // The segment from x to x + 1 spans the columns of both.
    const double reach = ReachOf(pen) + 1;
    double lo = static_cast<double>(map.startX) - 1 - reach / map.xScale - 1;
    double hi = map.startX + (map.w + reach) / map.xScale + 1;
    lo = std::max(lo, static_cast<double>(lowest));
    hi = std::min(hi, static_cast<double>(highest));
    if (lo > hi)
        return false;
    first = static_cast<long long>(std::floor(lo));
    last = static_cast<long long>(std::ceil(hi));
    return true;
}

void QVGraph::DrawVisibleRows(TraceLines& lines, const Mapping& map, int c)
{
    // Point n is always in row n mod capacity (in a second channel that AddPoint left alone, an
    // older lap's point n - k * capacity is), so the rows whose segments can reach the area
    // follow from the x range in view.
    long long first = 0, last = 0;
    if (!VisiblePoints(map, pens[c + 1], 0, pointCount - 1, first, last))
        return;
    // More points than columns, all of them held in the ring in order: each column's extremes
    // draw what all its segments would (merged strokes only: blended ones add up).
    if (lines.Merges() && map.xScale < 1.0 &&
        (c == 0 || (std::isfinite(channel2Offset) && !pairSequence)) &&
        first >= pointCount - capacity) {
        Series s;
        s.data = values + static_cast<size_t>(c) * capacity;
        s.length = capacity;
        s.channel = c;
        s.channel2Offset = channel2Offset;
        DrawSeries(lines, map, s, first, std::min(last + 1, pointCount - 1));
        return;
    }
    if (last - first + 1 >= capacity) {
        DrawRows(lines, map, c, 0, capacity - 1);
        return;
    }
    // Rows go in ascending order, as a walk of the whole ring takes them, so that a DC that
    // blends overlapping strokes gets them in the same order.
    const int firstRow = static_cast<int>(first % capacity);
    const int lastRow = static_cast<int>(last % capacity);
    if (firstRow <= lastRow) {
        DrawRows(lines, map, c, firstRow, lastRow);
    } else {
        DrawRows(lines, map, c, 0, lastRow);
        DrawRows(lines, map, c, firstRow, capacity - 1);
    }
}

void QVGraph::DrawRows(TraceLines& lines, const Mapping& map, int c, int first, int last)
{
    const float* y = values + static_cast<size_t>(c) * capacity;
    for (int i = first; i <= last; i++) {
        const long long p = SequenceOf(i, c);
        if (p < 0) // never written
            continue;
        const int next = i + 1 == capacity ? 0 : i + 1;
        // Only points added one right after the other are joined; the newest point is followed
        // by an unwritten slot or by the oldest point, so the two ends are never joined.
        if (SequenceOf(next, c) != p + 1)
            continue;
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        if (map.Column(static_cast<double>(p), x1) &&
            map.Row(ReportedValue(y[i], c, channel2Offset), y1) &&
            map.Column(static_cast<double>(p + 1), x2) &&
            map.Row(ReportedValue(y[next], c, channel2Offset), y2))
            lines.Add(x1, y1, x2, y2);
    }
}

namespace
{

// The lowest and highest of data[0 .. n - 1] (n >= 1), written so that the compiler can use the
// processor's vector minimum and maximum; true if any of them is NaN (low and high are then of
// no use).
bool ScanExtremes(const float* data, long long n, float& low, float& high)
{
    float lo = data[0], hi = data[0];
    int nan = 0;
    for (long long k = 0; k < n; k++) {
        const float v = data[k];
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
        nan |= v != v;
    }
    low = lo;
    high = hi;
    return nan != 0 || lo != lo;
}

} // namespace

bool QVGraph::HasNaN(const Series& s, long long from, long long n, float& low, float& high)
{
    // The run may wrap past the end of a ring: two pieces then.
    const long long piece = std::min(n, s.length - from);
    if (ScanExtremes(s.data + from, piece, low, high))
        return true;
    if (piece == n)
        return false;
    float low2 = 0.0f, high2 = 0.0f;
    if (ScanExtremes(s.data, n - piece, low2, high2))
        return true;
    low = std::min(low, low2);
    high = std::max(high, high2);
    return false;
}

void QVGraph::DrawSeries(TraceLines& lines, const Mapping& map, const Series& s, long long first,
                         long long last)
{
    if (first > last || s.length <= 0)
        return;
    const auto column = [&](long long p) {
        int x = 0;
        map.Column(static_cast<double>(p), x);
        return x;
    };
    const auto row = [&](float value, int& y) {
        return map.Row(ReportedValue(value, s.channel, s.channel2Offset) + s.above, y);
    };
    const auto index = [&](long long p) {
        const long long i = (p - s.firstPoint) % s.length;
        return i < 0 ? i + s.length : i;
    };
    if (map.xScale >= 1.0) { // a column or more a point: every segment
        for (long long p = first; p < last; p++) {
            int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            if (row(s.data[index(p)], y1) && row(s.data[index(p + 1)], y2)) {
                x1 = column(p);
                x2 = column(p + 1);
                lines.Add(x1, y1, x2, y2);
            }
        }
        return;
    }
    // Column by column. Within one, the segments between points that are not NaN run up and
    // down its one vertical line; a run of them covers what a line from its lowest to its
    // highest value covers, which is drawn as the chain first, lowest, highest, last so that the
    // strokes merge as they would have. Between columns the last point of one is joined to the
    // first of the next, as before.
    bool previousValid = false;
    int previousColumn = 0, previousRow = 0;
    long long p = first;
    while (p <= last) {
        const int x = column(p);
        // The last point on column x: truncation toward zero puts the points of (k - 1, k] on
        // k below 0 and those of [k, k + 1) on k from 0 on; rounding is then corrected.
        const double k = x;
        double end = x >= 0 ? std::ceil(map.startX + (k + 1) / map.xScale) - 1
                            : std::floor(map.startX + k / map.xScale);
        long long q = static_cast<long long>(
            std::clamp(end, static_cast<double>(p), static_cast<double>(last)));
        while (q < last && column(q + 1) == x)
            q++;
        while (q > p && column(q) != x)
            q--;

        // Most columns hold no NaN: their extremes come from one tight pass.
        float low = 0.0f, high = 0.0f;
        if (!HasNaN(s, index(p), q - p + 1, low, high)) {
            const float firstValue = s.data[index(p)];
            const float lastValue = s.data[index(q)];
            int yFirst = 0;
            row(firstValue, yFirst);
            if (previousValid)
                lines.Add(previousColumn, previousRow, x, yFirst);
            if (q > p) {
                int yLow = 0, yHigh = 0, yLast = 0;
                row(low, yLow);
                row(high, yHigh);
                row(lastValue, yLast);
                lines.Add(x, yFirst, x, yLow);
                lines.Add(x, yLow, x, yHigh);
                lines.Add(x, yHigh, x, yLast);
            }
            previousValid = true;
            row(lastValue, previousRow);
            previousColumn = x;
            p = q + 1;
            continue;
        }

        bool inRun = false;
        int count = 0;
        float firstValue = 0.0f, lastValue = 0.0f;
        const auto finishRun = [&] {
            if (inRun && count >= 2) {
                int yFirst = 0, yLow = 0, yHigh = 0, yLast = 0;
                row(firstValue, yFirst);
                row(low, yLow);
                row(high, yHigh);
                row(lastValue, yLast);
                lines.Add(x, yFirst, x, yLow);
                lines.Add(x, yLow, x, yHigh);
                lines.Add(x, yHigh, x, yLast);
            }
            inRun = false;
            count = 0;
        };
        long long i = index(p);
        for (long long n = p; n <= q; n++) {
            const float v = s.data[i];
            if (++i == s.length)
                i = 0;
            if (std::isnan(v)) {
                finishRun();
                continue;
            }
            if (!inRun) {
                if (n == p && previousValid) {
                    int y = 0;
                    row(v, y);
                    lines.Add(previousColumn, previousRow, x, y);
                }
                inRun = true;
                firstValue = low = high = v;
                count = 0;
            }
            low = std::min(low, v);
            high = std::max(high, v);
            lastValue = v;
            count++;
        }
        // Only the column's last point joins the next column.
        previousValid = inRun;
        if (inRun)
            row(lastValue, previousRow);
        previousColumn = x;
        finishRun();
        p = q + 1;
    }
}

void QVGraph::DrawCurve(wxDC& dc, const Mapping& map, const wxPen& pen, int c, float above,
                        bool aliased)
{
    const std::vector<float>& curve = curves[c];
    if (curve.empty())
        return;
    dc.SetPen(pen);
    long long first = 0, last = 0;
    const long long lastPoint = curveFirst + static_cast<long long>(curve.size()) - 1;
    if (!VisiblePoints(map, pen, curveFirst, lastPoint, first, last))
        return;
    TraceLines lines(dc, aliased && pen.GetStyle() == wxPENSTYLE_SOLID &&
                             pen.GetColour().Alpha() == wxALPHA_OPAQUE);
    Series s;
    s.data = curve.data();
    s.firstPoint = curveFirst;
    s.length = static_cast<long long>(curve.size());
    s.above = above;
    DrawSeries(lines, map, s, first, std::min(last + 1, lastPoint));
    lines.Finish();
}

void QVGraph::SetBaselineCurves(std::vector<std::vector<float>> curves, long long firstPoint)
{
    this->curves = std::move(curves);
    curveFirst = firstPoint;
}

void QVGraph::ShowAxes(bool visible) { axesVisible = visible; }

void QVGraph::SetRowTimes(const RowTimes& times, long long timeRow0)
{
    this->times = times;
    this->timeRow0 = timeRow0;
}

void QVGraph::DrawLevel(wxDC& dc, const Mapping& map, const wxPen& pen, float value)
{
    int row = 0;
    if (!map.Row(value, row))
        return;
    dc.SetPen(pen);
    dc.DrawLine(0, row, map.w, row);
}

void QVGraph::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    Draw(dc);
    if (dragging && dragTo != dragFrom) { // the rows a release would select
        const wxRect area = PlotAreaOnScreen();
        dc.SetPen(wxPen(pens[0].GetColour(), 1, wxPENSTYLE_SHORT_DASH));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(std::min(dragFrom, dragTo), area.GetY(), std::abs(dragTo - dragFrom) + 1,
                         area.GetHeight());
    }
}

void QVGraph::EnableReadout(int statusField)
{
    RestoreStatus();
    readoutField = statusField < 0 ? -1 : statusField;
}

void QVGraph::EnableReadout(int statusField, double secondsPerRow, long long timeRow0)
{
    EnableReadout(statusField);
    SetRowTimes(RowTimes::Nominal(secondsPerRow), timeRow0);
}

long long QVGraph::RowAtColumn(int column, int width, int startX, int graphWidth)
{
    if (width <= 0)
        return startX;
    graphWidth = std::max(graphWidth, 2);
    column = std::clamp(column, 0, width - 1);
    // The drawing puts point startX + k on column trunc(k * xScale); the guess from dividing
    // may be one off either way, so its neighbours are weighed too.
    const double xScale = static_cast<double>(width) / (graphWidth - 1);
    const long long guess = static_cast<long long>(std::floor(column / xScale));
    long long best = -1;
    long long bestDistance = 0;
    for (long long k = std::max(guess - 1, 0LL); k <= guess + 1; k++) {
        int drawnAt = 0;
        ToPixel(k * xScale, drawnAt);
        const long long distance = std::llabs(static_cast<long long>(drawnAt) - column);
        if (best < 0 || distance < bestDistance) {
            best = k;
            bestDistance = distance;
        }
    }
    return startX + best;
}

wxString QVGraph::ReadoutText(long long row) const
{
    float left = 0.0f, right = 0.0f;
    const bool hasLeft = ValueAt(row, 0, left);
    const bool hasRight = channels == 2 && ValueAt(row, 1, right);
    if (!hasLeft && !hasRight)
        return "";
    wxString text = wxString::Format("Row %lld", row);
    if (times.Known())
        text += wxString::Format(", %.3f s", times.SecondsAt(static_cast<double>(timeRow0) + row));
    text += ": channel 1 ";
    text += hasLeft ? wxString::Format("%.2f Hz", left) : wxString("-");
    if (channels == 2) {
        text += ", channel 2 ";
        if (!hasRight) {
            text += "-";
        } else if (channel2Offset == 0.0f) {
            text += wxString::Format("%.2f Hz", right);
        } else {
            // Where the trace is drawn, and what was stored: the offset moves the one, not
            // the other.
            const float drawn = ReportedValue(right, 1, channel2Offset);
            text += wxString::Format("%.2f Hz (%.2f Hz + offset %.2f Hz)", drawn, right,
                                     channel2Offset);
        }
    }
    return text;
}

wxStatusBar* QVGraph::ReadoutBar() const
{
    if (readoutField < 0)
        return nullptr;
    wxFrame* frame = wxDynamicCast(wxGetTopLevelParent(const_cast<QVGraph*>(this)), wxFrame);
    wxStatusBar* bar = frame ? frame->GetStatusBar() : nullptr;
    if (!bar || readoutField >= bar->GetFieldsCount())
        return nullptr;
    return bar;
}

void QVGraph::RestoreStatus()
{
    wxStatusBar* bar = ReadoutBar();
    if (!readoutShown || !bar)
        return;
    readoutShown = false;
    // Something the window wrote there since stays.
    if (bar->GetStatusText(readoutField) == readoutText)
        bar->SetStatusText(savedStatus, readoutField);
}

void QVGraph::OnMouseMove(wxMouseEvent& event)
{
    event.Skip();
    wxStatusBar* bar = ReadoutBar();
    if (!bar)
        return;
    if (dragging) {
        dragTo = event.GetX();
        Refresh(false);
    }
    const wxRect area = PlotAreaOnScreen();
    const wxString text = area.GetWidth() > 0
                              ? ReadoutText(RowAtColumn(event.GetX() - area.GetX(), area.GetWidth(),
                                                        startX, graphWidth))
                              : wxString();
    if (text.empty()) {
        RestoreStatus();
        return;
    }
    const wxString current = bar->GetStatusText(readoutField);
    if (!readoutShown || current != readoutText)
        savedStatus = current; // what the window itself last wrote there
    readoutShown = true;
    readoutText = text;
    bar->SetStatusText(text, readoutField);
}

void QVGraph::OnMouseLeave(wxMouseEvent& event)
{
    event.Skip();
    RestoreStatus();
}

void QVGraph::EnableSteering(bool enabled)
{
    steering = enabled;
    SetCursor(enabled ? wxCursor(wxCURSOR_CROSS) : wxNullCursor); // a range can be drawn here
    if (!enabled && dragging) {
        dragging = false;
        if (HasCapture())
            ReleaseMouse();
    }
}

void QVGraph::ChangeView(const RowView& view)
{
    if (view == GetView())
        return;
    SetStartX(view.start);
    SetGraphWidth(view.width);
    Redraw();
    wxCommandEvent changed(wxEVT_GRAPH_VIEW_CHANGED, GetId());
    changed.SetEventObject(this);
    ProcessWindowEvent(changed);
}

void QVGraph::OnMouseDown(wxMouseEvent& event)
{
    event.Skip(); // the toolkit still gives the graph the focus
    if (!steering)
        return;
    dragging = true;
    dragFrom = dragTo = event.GetX();
    if (!HasCapture())
        CaptureMouse();
}

void QVGraph::OnMouseUp(wxMouseEvent& event)
{
    event.Skip();
    if (!dragging)
        return;
    dragging = false;
    if (HasCapture())
        ReleaseMouse();
    dragTo = event.GetX();
    Refresh(false);
    // A click, or a drag of a pixel or two, selects nothing.
    if (std::abs(dragTo - dragFrom) < MinDrag)
        return;
    const wxRect area = PlotAreaOnScreen();
    const int rows = GetPointCount();
    ChangeView(
        DragView(GetView(), rows, dragFrom - area.GetX(), dragTo - area.GetX(), area.GetWidth()));
}

void QVGraph::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    dragging = false;
    Refresh(false);
}

void QVGraph::OnMouseWheel(wxMouseEvent& event)
{
    if (!steering || event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL ||
        event.GetWheelRotation() == 0) {
        event.Skip();
        return;
    }
    const wxRect area = PlotAreaOnScreen();
    const int delta = event.GetWheelDelta() > 0 ? event.GetWheelDelta() : 120;
    // Each notch away from the user zooms in by a fifth, each towards them out as far.
    const double notches = static_cast<double>(event.GetWheelRotation()) / delta;
    const double factor = std::pow(WheelZoom, notches);
    if (event.ShiftDown() || event.ControlDown()) {
        // The vertical span, around the height under the pointer.
        if (area.GetHeight() <= 0)
            return;
        const GraphView before{y0, graphHeight > 0 ? graphHeight : 1};
        const double below = area.GetBottom() + 1 - event.GetY();
        const double anchor = before.y0 + below * before.height / area.GetHeight();
        const GraphView after = ZoomSpan(before, anchor, factor);
        if (after.y0 == y0 && after.height == graphHeight)
            return;
        SetY0(after.y0);
        SetGraphHeight(after.height);
        Redraw();
        wxCommandEvent changed(wxEVT_GRAPH_VIEW_CHANGED, GetId());
        changed.SetEventObject(this);
        changed.SetInt(VerticalChange);
        ProcessWindowEvent(changed);
        return;
    }
    const double anchor = RowAtPixel(GetView(), event.GetX() - area.GetX(), area.GetWidth());
    ChangeView(ZoomView(GetView(), GetPointCount(), anchor, factor));
}
