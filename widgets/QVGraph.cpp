// QVGraph.cpp: the plotting widget. What it draws comes from its rows (its own ring, or a
// borrowed table) mapped onto the device context by truncation toward zero; only what can be in
// view is visited. Lines are drawn without antialiasing, so that a dense view's segments can be
// stroked as one line per pixel column (ColumnThinning.h) with the same pixels.
#include "QVGraph.h"

#include "AxisLayout.h"
#include "Configuration.h"
#include "GridLines.h"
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

// A trace's strokes on a DC; they merge when the pen colours a pixel the same however often it
// is drawn there: aliased, solid and opaque.
class DcStrokes final : public StrokeMerger
{
public:
    DcStrokes(wxDC& dc, const wxPen& pen, bool aliased)
        : StrokeMerger(aliased && pen.GetStyle() == wxPENSTYLE_SOLID &&
                       pen.GetColour().Alpha() == wxALPHA_OPAQUE),
          dc(dc)
    {
        dc.SetPen(pen);
    }
    ~DcStrokes() { Finish(); }
    DcStrokes(const DcStrokes&) = delete;
    DcStrokes& operator=(const DcStrokes&) = delete;

private:
    void Stroke(int x1, int y1, int x2, int y2) override { dc.DrawLine(x1, y1, x2, y2); }
    wxDC& dc;
};
} // namespace

QVGraph::QVGraph(wxWindow* parent, Configuration* config, int channels, int capacity, int startX,
                 double y0, int graphWidth, double graphHeight)
    : wxWindow(parent, wxID_ANY, wxPoint(5, 5), wxSize(580, 280), wxBORDER_SIMPLE, "panel"),
      config(config), ring(std::make_unique<PointRing>(channels, capacity)), rows(ring.get())
{
    Init(startX, y0, graphWidth, graphHeight);
}

QVGraph::QVGraph(wxWindow* parent, Configuration* config, const GraphRows& rows)
    : wxWindow(parent, wxID_ANY, wxPoint(5, 5), wxSize(580, 280), wxBORDER_SIMPLE, "panel"),
      config(config), rows(&rows)
{
    Init(0, 0, std::max(GetPointCount(), 2), 100);
}

QVGraph::~QVGraph() = default;

void QVGraph::Init(int startX, double y0, int graphWidth, double graphHeight)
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
    channels = rows->Channels();
    SetGraphWidth(graphWidth);
}

void QVGraph::AddPoint(float value)
{
    if (ring)
        ring->Add(value);
}

void QVGraph::AddPointPair(float left, float right)
{
    if (ring)
        ring->AddPair(left, right);
}

void QVGraph::SetStartX(int value) { startX = value; }

void QVGraph::SetY0(double value) { y0 = value; }

void QVGraph::SetGraphWidth(int value) { graphWidth = value <= 1 ? 2 : value; }

void QVGraph::SetGraphHeight(double value) { graphHeight = value; }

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

namespace
{
const wxFont& AxisFont() { return *wxSMALL_FONT; }
wxString FromUtf8(const std::string& text) { return wxString::FromUTF8(text.c_str()); }
} // namespace

wxSize QVGraph::LabelExtent(const wxString& text) const
{
    int w = 0, h = 0;
    GetTextExtent(text, &w, &h, nullptr, nullptr, &AxisFont());
    return wxSize(w, h);
}

AxisLayout QVGraph::Axes(int w, int h, const std::function<wxSize(const wxString&)>& extent) const
{
    AxisView view;
    view.startX = startX;
    view.graphWidth = graphWidth;
    view.y0 = y0;
    view.height = graphHeight;
    view.times = &times;
    view.timeRow0 = timeRow0;
    return LayOutAxes(w, h, view, [&extent](const std::string& text) {
        const wxSize size = extent(FromUtf8(text));
        return LabelSize{size.GetWidth(), size.GetHeight()};
    });
}

wxRect QVGraph::PlotArea(int w, int h, const std::function<wxSize(const wxString&)>& extent) const
{
    if (!axesVisible || !screenColours)
        return wxRect(0, 0, std::max(w, 0), std::max(h, 0));
    const AxisLayout layout = Axes(w, h, extent);
    return wxRect(layout.left, layout.top, layout.width, layout.height);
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
        Axes(w, h, [this](const wxString& text) { return LabelExtent(text); });
    std::string text = "Hz:";
    for (const AxisLayout::Tick& t : layout.yTicks)
        text += " " + t.label;
    text += "; " + layout.xUnit + ":";
    for (const AxisLayout::Tick& t : layout.xTicks)
        text += " " + t.label;
    return FromUtf8(text);
}

void QVGraph::DrawAxes(wxDC& dc, const AxisLayout& layout)
{
    const wxRect a(layout.left, layout.top, layout.width, layout.height);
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
    const wxString xUnit = FromUtf8(layout.xUnit);
    const wxSize unit = extent(xUnit);
    const int labelTop = a.GetBottom() + 1 + TickLength + LabelGap;
    place(xUnit, w - unit.GetWidth() - 1, labelTop);
    for (const AxisLayout::Tick& t : layout.yTicks) {
        const int y = a.GetTop() + t.pixel;
        dc.DrawLine(a.GetLeft() - TickLength, y, a.GetLeft(), y);
        const wxString label = FromUtf8(t.label);
        const wxSize size = extent(label);
        place(label, a.GetLeft() - TickLength - LabelGap - size.GetWidth(),
              y - size.GetHeight() / 2);
    }
    for (const AxisLayout::Tick& t : layout.xTicks) {
        const int x = a.GetLeft() + t.pixel;
        dc.DrawLine(x, a.GetBottom() + 1, x, a.GetBottom() + 1 + TickLength);
        const wxString label = FromUtf8(t.label);
        place(label, x - extent(label).GetWidth() / 2, labelTop);
    }
    // The area's frame, so that the numbers visibly belong to its edges.
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(a.GetLeft() - 1, a.GetTop() - 1, a.GetWidth() + 2, a.GetHeight() + 2);
}

void QVGraph::Draw(wxDC& dc)
{
    const AliasedLines aliased(dc);
    int w = 0, h = 0;
    dc.GetSize(&w, &h);
    dc.SetMapMode(wxMM_TEXT);
    dc.SetBackground(backgroundBrush);
    dc.Clear();
    if (w <= 0 || h <= 0) // nothing can be seen, and the scales would be 0
        return;
    const bool axes = axesVisible && screenColours;
    AxisLayout layout;
    layout.width = w;
    layout.height = h;
    if (axes) {
        dc.SetFont(AxisFont());
        layout = Axes(w, h, [&dc](const wxString& text) {
            wxCoord tw = 0, th = 0;
            dc.GetTextExtent(text, &tw, &th);
            return wxSize(tw, th);
        });
    }
    if (layout.width <= 0 || layout.height <= 0)
        return;
    if (axes) {
        // The traces stay inside the area; the numbers go around it.
        dc.SetClippingRegion(layout.left, layout.top, layout.width, layout.height);
        dc.SetDeviceOrigin(layout.left, layout.top);
    }

    // A height of 0 (all values of a file within 1 Hz) or below has no scale; the graph then
    // shows a 1 Hz span from y0, which puts such nearly equal values in view.
    const double height = graphHeight > 0 ? graphHeight : 1.0;
    const PixelMap map = PixelMap::Of(layout.width, layout.height, startX, graphWidth, y0, height);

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

void QVGraph::DrawMark(wxDC& dc, const PixelMap& map)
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

void QVGraph::DrawGrid(wxDC& dc, const PixelMap& map, double height)
{
    dc.SetPen(pens[0]);
    const double reach = ReachOf(pens[0]) + 1; // +1: truncation pulls columns toward 0
    ForEachGridLine(config->grid_horizontal_spacing, map.xScale, startX,
                    static_cast<double>(startX) + graphWidth, reach, [&](double g) {
                        int c = 0;
                        map.Column(g, c);
                        dc.DrawLine(c, 0, c, map.h);
                    });
    ForEachGridLine(config->grid_vertical_spacing, map.yScale, y0, y0 + height, reach,
                    [&](double g) {
                        int r = 0;
                        map.Row(g, r);
                        dc.DrawLine(0, r, map.w, r);
                    });
}

void QVGraph::DrawTrace(wxDC& dc, const PixelMap& map, int c, bool aliased)
{
    const wxPen& pen = pens[c + 1];
    dc.SetPen(pen);
    long long first = 0, last = 0;
    if (!VisiblePoints(map, ReachOf(pen) + 1, 0, rows->Count() - 1, first, last))
        return;
    DcStrokes strokes(dc, pen, aliased);
    rows->Trace(map, c, channel2Offset, first, last, strokes.Merges(), strokes);
}

void QVGraph::DrawCurve(wxDC& dc, const PixelMap& map, const wxPen& pen, int c, float above,
                        bool aliased)
{
    const std::vector<float>& curve = curves[c];
    if (curve.empty())
        return;
    dc.SetPen(pen);
    long long first = 0, last = 0;
    const long long lastPoint = curveFirst + static_cast<long long>(curve.size()) - 1;
    if (!VisiblePoints(map, ReachOf(pen) + 1, curveFirst, lastPoint, first, last))
        return;
    DcStrokes strokes(dc, pen, aliased);
    WrappedValues values;
    values.data = curve.data();
    values.firstPoint = curveFirst;
    values.length = static_cast<long long>(curve.size());
    TraceStyle style;
    style.above = above;
    ThinTrace(map, values, style, first, std::min(last + 1, lastPoint), strokes);
}

void QVGraph::SetBaselineCurves(std::vector<std::vector<float>> curves, long long firstPoint)
{
    this->curves = std::move(curves);
    curveFirst = firstPoint;
}

void QVGraph::ShowAxes(bool visible) { axesVisible = visible; }

void QVGraph::SetRowTimes(const TimeAxis& times, long long timeRow0)
{
    this->times = times;
    this->timeRow0 = timeRow0;
}

void QVGraph::DrawLevel(wxDC& dc, const PixelMap& map, const wxPen& pen, float value)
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
    SetRowTimes(TimeAxis::Nominal(secondsPerRow), timeRow0);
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
            // Where the trace is drawn, and what the file holds: the offset moves the one, not
            // the other. The offset itself stands in its entry beside the graph; naming it here
            // too would leave the read-out too long for the status bar of a small screen.
            const float drawn = ReportedValue(right, 1, channel2Offset);
            text += wxString::Format("%.2f Hz (recorded %.2f Hz)", drawn, right);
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
    // With the owner's controls, which follow the event, in the toolkit's next frame.
    Refresh();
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
        const GraphView before{y0, graphHeight > 0 ? graphHeight : 1.0};
        const double below = area.GetBottom() + 1 - event.GetY();
        const double anchor = before.y0 + below * before.height / area.GetHeight();
        const GraphView after = ZoomSpan(before, anchor, factor);
        if (after.y0 == y0 && after.height == graphHeight)
            return;
        SetY0(after.y0);
        SetGraphHeight(after.height);
        Refresh();
        wxCommandEvent changed(wxEVT_GRAPH_VIEW_CHANGED, GetId());
        changed.SetEventObject(this);
        changed.SetInt(VerticalChange);
        ProcessWindowEvent(changed);
        return;
    }
    const double anchor = RowAtPixel(GetView(), event.GetX() - area.GetX(), area.GetWidth());
    ChangeView(ZoomView(GetView(), GetPointCount(), anchor, factor));
}
