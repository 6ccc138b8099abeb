// QVGraph.h: the plotting widget of the collection, post-collection and report windows. Keeps
// its own ring of the newest points of one or two channels and draws them over a grid, with an
// optional baseline and a threshold line above it; when its window asks, it tells in the status
// bar what lies under the mouse. GUI thread only.
#pragma once

#include <climits>

#include <wx/brush.h>
#include <wx/pen.h>
#include <wx/string.h>
#include <wx/window.h>

class Configuration;
class wxDC;
class wxMouseEvent;
class wxStatusBar;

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
    // Invalidates and repaints now, so the change is visible before the caller returns.
    void Redraw();
    // Renders the whole graph at the size dc reports: the paint handler, the image export and
    // the tests all come through here.
    void Draw(wxDC& dc);

    int GetStartX() const { return startX; }
    int GetGraphWidth() const { return graphWidth; }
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

    // From now on the point under the mouse (its row, the seconds since the first row when
    // secondsPerRow is above 0, and the channels' values in Hz as drawn) is shown in field
    // statusField of the top-level frame's status bar, and what that field held before comes
    // back when the mouse leaves the graph or points at no point. A negative field switches
    // the read-out off. firstRow is the row of the graph's first point, for a graph that shows
    // a selection starting there (the report's); rows and seconds are told from it.
    void EnableReadout(int statusField, double secondsPerRow, long long firstRow = 0);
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
    void DrawVisibleRows(TraceLines& lines, const Mapping& map, int c, float offset);
    void DrawRows(TraceLines& lines, const Mapping& map, int c, float offset, int first, int last);
    void DrawLevel(wxDC& dc, const Mapping& map, const wxPen& pen, float value);
    void DrawMark(wxDC& dc, const Mapping& map);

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
    double readoutSecondsPerRow = 0.0;
    long long readoutFirstRow = 0;
    bool readoutShown = false; // the field shows readoutText, in place of savedStatus
    wxString readoutText;
    wxString savedStatus;

    wxDECLARE_EVENT_TABLE();
};
