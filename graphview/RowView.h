// RowView.h: the rows a graph shows (first row and count) and how the user's gestures move
// them: a screen at a time, a zoom around the row under the pointer, the rows between the two
// ends of a drag. Every result lies inside the table: at least NarrowestRows rows, none past the
// last one. No toolkit; any thread.
#pragma once

struct RowView {
    int start = 0; // first row shown
    int width = 2; // rows shown
    bool operator==(const RowView& o) const { return start == o.start && width == o.width; }
    bool operator!=(const RowView& o) const { return !(*this == o); }
};

// The fewest rows a view shows (a segment needs two points).
constexpr int NarrowestRows = 2;

// v moved inside a table of rows rows: the width within NarrowestRows .. rows (NarrowestRows for
// tables smaller than that, which then show from row 0), then the start within 0 .. rows - width.
RowView KeepInside(RowView v, int rows);

// v with the given start, the width shrunk if the view would run past the last row; start is
// kept within 0 .. rows - NarrowestRows.
RowView WithStart(RowView v, int rows, int start);
// v with the given width (kept within NarrowestRows .. rows), the start moved back if the view
// would run past the last row.
RowView WithWidth(RowView v, int rows, int width);

// One screen on: direction +1 shows the rows after the view (from the row after its last), -1
// those before it, the width kept; at the ends the view stops at the first or last row.
RowView PageView(RowView v, int rows, int direction);

// The (fractional) row drawn at pixel column column of an area pixels columns wide showing v:
// point start + k stands at k x pixels / (width - 1).
double RowAtPixel(const RowView& v, double column, int pixels);

// Zoomed by factor (below 1 in, above 1 out) around anchorRow, which stays where it is drawn;
// each zoom changes the width by at least one row while it can.
RowView ZoomView(RowView v, int rows, double anchorRow, double factor);

// The rows between columns from and to (either order) of an area pixels wide showing v: from
// the row drawn at the left end to the row drawn at the right end, at least NarrowestRows.
RowView DragView(RowView v, int rows, int from, int to, int pixels);
