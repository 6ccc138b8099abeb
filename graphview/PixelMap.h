// PixelMap.h: where a graph puts its points and its values on a drawing of w x h pixels, by
// truncation toward zero, and the inverse the read-out needs: the point under a pixel column.
// No toolkit; any thread.
#pragma once

// Pixel coordinates are kept within +-PixelLimit: far enough outside any drawing area that
// clamping cannot move what is seen, and small enough for the toolkit's renderer, whose
// fixed-point coordinates overflow long before int does.
constexpr int PixelLimit = 1 << 22;

// Truncates toward zero into pixel, clamping to +-PixelLimit (infinities included). Returns
// false for NaN, which has no place on the graph.
bool ToPixel(double value, int& pixel);

// One drawing's scales: point startX on column 0 and startX + (w / xScale) on column w; y0 Hz on
// row h and y0 + h / yScale Hz on row 0 (rows grow downwards).
struct PixelMap {
    int w = 0;
    int h = 0;
    double xScale = 1.0; // pixels per point
    double yScale = 1.0; // pixels per Hz
    double startX = 0.0;
    double y0 = 0.0;
    // False (and nothing placed) for NaN.
    bool Column(double x, int& column) const { return ToPixel((x - startX) * xScale, column); }
    bool Row(double value, int& row) const { return ToPixel(h - (value - y0) * yScale, row); }

    // A view of graphWidth points (at least 2) from startX and height Hz (above 0) from y0 on w x h
    // pixels: point startX + graphWidth - 1 lands on column w, y0 + height on row 0.
    static PixelMap Of(int w, int h, double startX, int graphWidth, double y0, double height)
    {
        PixelMap map;
        map.w = w;
        map.h = h;
        map.xScale = static_cast<double>(w) / ((graphWidth > 2 ? graphWidth : 2) - 1);
        map.yScale = h / height;
        map.startX = startX;
        map.y0 = y0;
        return map;
    }
};

// The points whose segments, stroked reach pixels wide or less beyond their ends, can colour a
// pixel of map's area, clamped to lowest .. highest; false if there are none.
bool VisiblePoints(const PixelMap& map, double reach, long long lowest, long long highest,
                   long long& first, long long& last);

// The point under pixel column `column` of an area `width` pixels wide showing graphWidth points
// from startX: of the points from startX on, the one drawn on the column nearest to it (the first
// of those drawn on it, and the left one of two equally near).
long long RowAtColumn(int column, int width, long long startX, int graphWidth);
