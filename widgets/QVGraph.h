// QVGraph.h: the plotting widget of the collection, post-collection and report windows. Draws
// the points of one or two channels over a grid, from a ring of the newest points it keeps
// itself or from a loaded table it borrows, with an optional baseline (a level, or a curve per
// channel) and a threshold above it; when its window asks, it numbers its axes, tells in the
// status bar what lies under the mouse, and lets the user drag and wheel the view. GUI thread
// only.
#pragma once

#include "GraphRows.h"
#include "RowView.h"
#include "TimeAxis.h"

#include <climits>
#include <functional>
#include <memory>
#include <vector>

#include <wx/brush.h>
#include <wx/event.h>
#include <wx/gdicmn.h>
#include <wx/pen.h>
#include <wx/string.h>
#include <wx/window.h>

struct AxisLayout;
class Configuration;
class wxDC;
class wxMouseEvent;
class wxStatusBar;

// Sent (as a command event, so it climbs to the frame) when the user has moved a steerable
// graph's view by dragging or with the wheel; the graph has already taken the new view. Its
// int is QVGraph::VerticalChange when only the vertical span changed (Shift or Ctrl with the
// wheel), 0 when the rows did.
wxDECLARE_EVENT(wxEVT_GRAPH_VIEW_CHANGED, wxCommandEvent);

class QVGraph : public wxWindow
{
public:
    // A graph of its own ring of capacity points (the live graph appends to it). config is
    // borrowed and must outlive the widget. x quantities count points, y are Hz.
    QVGraph(wxWindow* parent, Configuration* config, int channels, int capacity, int startX,
            double y0, int graphWidth, double graphHeight);
    // A graph of rows it borrows (a loaded table), which must outlive the widget unchanged; it
    // copies none of them, and AddPoint and AddPointPair add nothing.
    QVGraph(wxWindow* parent, Configuration* config, const GraphRows& rows);
    ~QVGraph() override;
    // False when memory for its own ring of capacity points ran out: the graph then holds none.
    bool HasStorage() const { return !ring || ring->HasStorage(); }
    QVGraph(const QVGraph&) = delete;
    QVGraph& operator=(const QVGraph&) = delete;

    void AddPoint(float value);
    void AddPointPair(float left, float right);
    void SetStartX(int value);
    // The vertical view in Hz, in double: a float's values reach far beyond an int.
    void SetY0(double value);
    void SetGraphWidth(int value);     // never below 2
    void SetGraphHeight(double value); // 0 or less shows 1 Hz
    void SetBaseline(float value);
    void SetThreshold(int value);
    void SetChannel2Offset(float value); // two-channel graphs only
    void ShowBaseline(bool visible);
    void ShowThreshold(bool visible);
    // A baseline that follows each channel (Hz, as drawn: channel 2's with its offset), one
    // value per point from point firstPoint on, in place of the level line; the threshold is
    // drawn the same height above each. No curves: the level line again.
    void SetBaselineCurves(std::vector<std::vector<float>> curves, long long firstPoint = 0);
    bool HasBaselineCurves() const { return !curves.empty(); }
    const std::vector<float>& GetBaselineCurve(int c) const { return curves.at(c); }
    // The screen colours, with numbered axes when shown; the image colours draw the graph as
    // the saved image always has it: the area alone, without axes.
    void UseScreenColors();
    void UseImageColors();
    // Shades points first .. last (point numbers, as startX counts) behind the traces on
    // screen, to show where something chosen elsewhere lies (the report window's chosen peak);
    // a negative first, or last before first, shades nothing. The image colours never show it,
    // so a saved image is the same whatever is chosen. Redraws.
    void SetMarkedRange(long long first, long long last);
    bool HasMarkedRange() const { return markFirst >= 0 && markLast >= markFirst; }
    long long GetMarkedFirst() const { return markFirst; }
    long long GetMarkedLast() const { return markLast; }

    // Numbers along the left (Hz) and bottom edges (seconds when the rows' times are known,
    // else the points' rows); the traces get the area inside them.
    void ShowAxes(bool visible);
    // Point p of the graph is row timeRow0 + p of its data file, written at the time times
    // gives for that row: the bottom axis and the read-out say the seconds from there.
    void SetRowTimes(const TimeAxis& times, long long timeRow0 = 0);
    const TimeAxis& GetRowTimes() const { return times; }
    // Where the traces are drawn on a DC of w x h pixels: all of it, or the part inside the
    // axes; extent measures a label's text on that DC.
    wxRect PlotArea(int w, int h, const std::function<wxSize(const wxString&)>& extent) const;
    // The same for the widget on screen.
    wxRect PlotAreaOnScreen() const;
    // The axes' labels as the widget would draw them at w x h pixels on screen, for a reader
    // of the picture's words: "Hz: 440 450 460; row: 0 2 4" (empty without axes).
    wxString AxisText(int w, int h) const;

    // From now on a drag across the graph shows the rows between its ends and the wheel zooms
    // around the row under the pointer, within the points the graph holds (with Shift or Ctrl,
    // the vertical span around the height under it); each change is told with
    // wxEVT_GRAPH_VIEW_CHANGED.
    void EnableSteering(bool enabled);
    static constexpr int VerticalChange = 1;
    // A drag shorter than this many pixels is a click and selects nothing.
    static constexpr int MinDrag = 4;
    // The width a notch of the wheel away from the user leaves of the view.
    static constexpr double WheelZoom = 0.8;
    RowView GetView() const { return RowView{startX, graphWidth}; }
    // Invalidates and repaints now, so the change is visible before the caller returns.
    void Redraw();
    // Renders the whole graph at the size dc reports: the paint handler, the image export and
    // the tests all come through here.
    void Draw(wxDC& dc);

    int GetStartX() const { return startX; }
    int GetGraphWidth() const { return graphWidth; }
    double GetY0() const { return y0; }
    double GetGraphHeight() const { return graphHeight; }
    float GetBaseline() const { return baseline; }
    int GetThreshold() const { return static_cast<int>(threshold); }
    float GetChannel2Offset() const { return channel2Offset; }
    int GetPointCount() const
    {
        const long long count = rows->Count();
        return count > INT_MAX ? INT_MAX : static_cast<int>(count);
    }
    // The value held for point `sequence` (0 for the first ever added, or the table's first
    // row) of channel c (0-based), without the channel 2 offset; false if there is none.
    bool ValueAt(long long sequence, int c, float& value) const
    {
        return rows->ValueAt(sequence, c, value);
    }

    // From now on the point under the mouse (its row, its seconds when the rows' times are
    // known, and the channels' values in Hz as drawn) is shown in field statusField of the
    // top-level frame's status bar, and what that field held before comes back when the mouse
    // leaves the graph or points at no point. A negative field switches the read-out off.
    void EnableReadout(int statusField);
    // The same, with row times of secondsPerRow each (SetRowTimes(TimeAxis::Nominal(...),
    // timeRow0)).
    void EnableReadout(int statusField, double secondsPerRow, long long timeRow0 = 0);
    // The read-out for point `row` (a point number, as startX counts), "" if the graph holds no
    // value of it.
    wxString ReadoutText(long long row) const;

private:
    void Init(int startX, double y0, int graphWidth, double graphHeight);
    void OnPaint(wxPaintEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnMouseLeave(wxMouseEvent& event);
    wxStatusBar* ReadoutBar() const; // null when there is no such field
    void RestoreStatus();
    PixelMap MapOf(const wxRect& area) const;
    void DrawGrid(wxDC& dc, const PixelMap& map, double height);
    // aliased: the DC draws lines without blending, so overlapping strokes may be merged.
    void DrawTrace(wxDC& dc, const PixelMap& map, int c, bool aliased);
    void DrawLevel(wxDC& dc, const PixelMap& map, const wxPen& pen, float value);
    void DrawMark(wxDC& dc, const PixelMap& map);
    void DrawCurve(wxDC& dc, const PixelMap& map, const wxPen& pen, int c, float above,
                   bool aliased);
    void DrawAxes(wxDC& dc, const AxisLayout& layout);
    AxisLayout Axes(int w, int h, const std::function<wxSize(const wxString&)>& extent) const;
    wxSize LabelExtent(const wxString& text) const;
    void OnMouseDown(wxMouseEvent& event);
    void OnMouseUp(wxMouseEvent& event);
    void OnMouseWheel(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void ChangeView(const RowView& view);

    Configuration* config = nullptr;
    wxBrush backgroundBrush;
    wxPen pens[3]; // grid, channel 1, channel 2
    wxPen baselinePen;
    wxPen thresholdPen;
    wxBrush markBrush;
    bool screenColours = true; // false while the image colours are in use
    long long markFirst = -1;  // the shaded points; none while markFirst < 0
    long long markLast = -1;
    int startX = 0;
    double y0 = 0.0; // Hz
    int graphWidth = 2;
    double graphHeight = 0.0; // Hz
    int channels = 1;
    std::unique_ptr<PointRing> ring; // the graph's own points; null when it borrows its rows
    const GraphRows* rows = nullptr; // what is drawn: the ring, or the borrowed rows
    float baseline = 0.0f;
    float threshold = 0.0f;
    float channel2Offset = 0.0f;
    bool baselineVisible = false;
    bool thresholdVisible = false;
    int readoutField = -1; // status bar field of the read-out; -1: none
    TimeAxis times;
    long long timeRow0 = 0;
    std::vector<std::vector<float>> curves; // per channel; empty: the level line
    long long curveFirst = 0;
    bool axesVisible = false;
    bool steering = false;
    bool dragging = false;
    int dragFrom = 0; // client pixel columns of the drag's ends
    int dragTo = 0;
    bool readoutShown = false; // the field shows readoutText, in place of savedStatus
    wxString readoutText;
    wxString savedStatus;

    wxDECLARE_EVENT_TABLE();
};
