// QVGraph.h: the plotting widget of the collection, post-collection and report windows. Keeps
// its own ring of the newest points of one or two channels and draws them over a grid, with an
// optional baseline (a level, or a curve per channel) and a threshold above it; when its window
// asks, it numbers its axes, tells in the status bar what lies under the mouse, and lets the
// user drag and wheel the view. GUI thread only.
#pragma once

#include "RowTimes.h"
#include "RowView.h"

#include <climits>
#include <functional>
#include <vector>

#include <wx/brush.h>
#include <wx/event.h>
#include <wx/gdicmn.h>
#include <wx/pen.h>
#include <wx/string.h>
#include <wx/window.h>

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
    // config is borrowed and must outlive the widget. x quantities count points, y are Hz.
    QVGraph(wxWindow* parent, Configuration* config, int channels, int capacity, int startX, int y0,
            int graphWidth, int graphHeight);
    ~QVGraph() override;
    // False when memory for the ring of capacity points ran out: the graph then holds none.
    bool HasStorage() const { return !storageFailed; }
    QVGraph(const QVGraph&) = delete;
    QVGraph& operator=(const QVGraph&) = delete;

    void AddPoint(float value);
    void AddPointPair(float left, float right);
    void SetStartX(int value);
    void SetY0(int value);
    void SetGraphWidth(int value); // never below 2
    void SetGraphHeight(int value);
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
    // Shades points first .. last (sequence numbers, as startX counts) behind the traces on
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
    void SetRowTimes(const RowTimes& times, long long timeRow0 = 0);
    const RowTimes& GetRowTimes() const { return times; }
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
    int GetY0() const { return y0; }
    int GetGraphHeight() const { return graphHeight; }
    float GetBaseline() const { return baseline; }
    int GetThreshold() const { return static_cast<int>(threshold); }
    float GetChannel2Offset() const { return channel2Offset; }
    int GetPointCount() const
    {
        return pointCount > INT_MAX ? INT_MAX : static_cast<int>(pointCount);
    }
    // The value stored for point `sequence` (0 for the first ever added) of channel c (0-based),
    // as added, without the channel 2 offset; false if the ring does not hold that point.
    bool ValueAt(long long sequence, int c, float& value) const;

    // From now on the point under the mouse (its row, its seconds when the rows' times are
    // known, and the channels' values in Hz as drawn) is shown in field statusField of the
    // top-level frame's status bar, and what that field held before comes back when the mouse
    // leaves the graph or points at no point. A negative field switches the read-out off.
    void EnableReadout(int statusField);
    // The same, with row times of secondsPerRow each (SetRowTimes(RowTimes::Nominal(...),
    // timeRow0)).
    void EnableReadout(int statusField, double secondsPerRow, long long timeRow0 = 0);
    // The read-out for point `row` (a sequence number, as startX counts), "" if the ring holds
    // no value of it.
    wxString ReadoutText(long long row) const;
    // The point under pixel column `column` of an area `width` pixels wide showing graphWidth
    // points from startX: of the points from startX on, the one drawn on the column nearest to
    // it (the first of those drawn on it, and the left one of two equally near).
    static long long RowAtColumn(int column, int width, int startX, int graphWidth);

    // Pixel coordinates are kept within +-PixelLimit: far enough outside any drawing area that
    // clamping cannot move what is seen, and small enough for the toolkit's renderer, whose
    // fixed-point coordinates overflow long before int does.
    static constexpr int PixelLimit = 1 << 22;
    // Truncates toward zero into pixel, clamping to +-PixelLimit (infinities included). Returns
    // false for NaN, which has no place on the graph.
    static bool ToPixel(double value, int& pixel);

    // Grid lines closer than this many pixels are thinned out.
    static constexpr int MinGridGap = 8;
    // How many grid spacings apart the lines are drawn: the first of 1, 2, 5, 10, 20, 50, ...
    // that puts them at least MinGridGap pixels apart at pixelsPerUnit (pixels per point or
    // per Hz).
    static long long GridStride(long long spacing, double pixelsPerUnit);

private:
    // The scales of one Draw call: the DC's size and the graph's view.
    struct Mapping {
        int w = 0;
        int h = 0;
        double xScale = 1.0; // pixels per point
        double yScale = 1.0; // pixels per Hz
        int startX = 0;
        int y0 = 0;
        bool Column(double x, int& column) const;
        bool Row(double value, int& row) const;
    };

    class TraceLines; // strokes one trace's segments, merging those that cover one column

    // Values by point number: point p's is data[(p - firstPoint) mod length] as a report
    // measures it on channel `channel` (ReportedValue), plus `above`.
    struct Series {
        const float* data = nullptr;
        long long firstPoint = 0;
        long long length = 0;
        int channel = 0;
        float channel2Offset = 0.0f;
        float above = 0.0f; // a threshold drawn over a baseline curve
    };

    // The sequence number of the point that ring row `row` holds (in channel c), -1 if none.
    long long SequenceOf(int row) const;
    long long SequenceOf(int row, int c) const;
    void Advance();
    void OnPaint(wxPaintEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnMouseLeave(wxMouseEvent& event);
    wxStatusBar* ReadoutBar() const; // null when there is no such field
    void RestoreStatus();
    void DrawGrid(wxDC& dc, const Mapping& map, int height);
    // aliased: the DC draws lines without blending, so overlapping strokes may be merged.
    void DrawTrace(wxDC& dc, const Mapping& map, int c, bool aliased);
    void DrawVisibleRows(TraceLines& lines, const Mapping& map, int c);
    void DrawRows(TraceLines& lines, const Mapping& map, int c, int first, int last);
    // Points first .. last of a series whose points are all there; with more points than pixel
    // columns, each column's runs as one line from their lowest to their highest value.
    void DrawSeries(TraceLines& lines, const Mapping& map, const Series& s, long long first,
                    long long last);
    // Whether any of the n values from data index from on (wrapping at the series' length) is
    // NaN; if none is, low and high get their extremes.
    static bool HasNaN(const Series& s, long long from, long long n, float& low, float& high);
    void DrawLevel(wxDC& dc, const Mapping& map, const wxPen& pen, float value);
    void DrawMark(wxDC& dc, const Mapping& map);
    void DrawCurve(wxDC& dc, const Mapping& map, const wxPen& pen, int c, float above,
                   bool aliased);
    // The points whose segments can reach into the area, clamped to lowest .. highest; false if
    // there are none.
    static bool VisiblePoints(const Mapping& map, const wxPen& pen, long long lowest,
                              long long highest, long long& first, long long& last);
    struct AxisLayout;
    void DrawAxes(wxDC& dc, const AxisLayout& layout);
    AxisLayout LayOutAxes(int w, int h, const std::function<wxSize(const wxString&)>& extent) const;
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
    int y0 = 0;
    int graphWidth = 2;
    int graphHeight = 0;
    int channels = 1;
    // The ring: the y values only, channel by channel (channel c's row i at c * capacity + i).
    // A row's x is its point's sequence number, which follows from the row, writeIndex and
    // pointCount alone: point n is in row n mod capacity. A long recording's graph thus takes 4
    // bytes a point and channel.
    float* values = nullptr;
    // Channel 2's sequence numbers (-1: never written), made once AddPoint has left a row's
    // channel 2 with an older point than its channel 1; until then channel 2 goes by the row.
    long long* pairSequence = nullptr;
    bool storageFailed = false;
    int writeIndex = 0;
    int capacity = 0;
    long long pointCount = 0; // points added since construction
    float baseline = 0.0f;
    float threshold = 0.0f;
    float channel2Offset = 0.0f;
    bool baselineVisible = false;
    bool thresholdVisible = false;
    int readoutField = -1; // status bar field of the read-out; -1: none
    RowTimes times;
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
