// GraphDrawing.h: a graph drawn into a memory bitmap as its window paints it, where that drawing
// puts the traces once the axes take their room, and its pixels read back, for the tests of the
// graph and of the windows that hold one; and the fixture of the graph's own tests.
#pragma once

#include "Configuration.h"
#include "QVGraph.h"

#include <gtest/gtest.h>

#include <string>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/font.h>
#include <wx/frame.h>
#include <wx/gdicmn.h>
#include <wx/image.h>

inline wxImage RenderGraph(QVGraph& graph, int w, int h)
{
    wxBitmap bitmap(w, h, 24);
    {
        wxMemoryDC dc(bitmap);
        graph.Draw(dc);
    }
    return bitmap.ConvertToImage();
}

// The rectangle of a w x h drawing that the traces take, measured with the small font the
// axes' numbers are written in.
inline wxRect GraphPlotArea(QVGraph& graph, int w, int h)
{
    wxBitmap bitmap(w, h, 24);
    wxMemoryDC dc(bitmap);
    dc.SetFont(*wxSMALL_FONT);
    return graph.PlotArea(w, h, [&dc](const wxString& text) {
        wxCoord tw = 0, th = 0;
        dc.GetTextExtent(text, &tw, &th);
        return wxSize(tw, th);
    });
}

// Where two pictures differ: "" when they are the same, pixel for pixel.
inline std::string Difference(const wxImage& a, const wxImage& b)
{
    if (!a.IsOk() || !b.IsOk())
        return "no picture";
    if (a.GetSize() != b.GetSize())
        return "sizes differ";
    int count = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < a.GetHeight(); y++)
        for (int x = 0; x < a.GetWidth(); x++)
            if (a.GetRed(x, y) != b.GetRed(x, y) || a.GetGreen(x, y) != b.GetGreen(x, y) ||
                a.GetBlue(x, y) != b.GetBlue(x, y)) {
                if (count++ == 0) {
                    firstX = x;
                    firstY = y;
                }
            }
    if (count == 0)
        return "";
    return std::to_string(count) + " pixels differ, first at (" + std::to_string(firstX) + ", " +
           std::to_string(firstY) + ")";
}

// Whether the pixel is exactly the colour (its alpha aside).
inline bool IsColour(const wxImage& image, int x, int y, const RgbColour& c)
{
    return image.GetRed(x, y) == c.red && image.GetGreen(x, y) == c.green &&
           image.GetBlue(x, y) == c.blue;
}

// The settings of a graph test and the frame, never shown, that its graphs live in: thin pens
// keep lines on single pixels, and grids stay too sparse to show unless a test asks for them.
// Each test sets the colours it looks for.
class GraphFixture : public testing::Test
{
protected:
    Configuration config{QUORVEX_TEST_DATA "/graph_empty.cfg"};
    wxFrame* frame = nullptr;

    void SetUp() override
    {
        config.grid_line_width = config.left_plot_width = config.right_plot_width = 1;
        config.baseline_width = config.threshold_width = 1;
        config.grid_horizontal_spacing = config.grid_vertical_spacing = 100000;
        frame = new wxFrame(nullptr, wxID_ANY, "graph test");
    }
    void TearDown() override
    {
        frame->Destroy();
        wxTheApp->ProcessIdle(); // deletes the frame and the graphs in it
    }
};
