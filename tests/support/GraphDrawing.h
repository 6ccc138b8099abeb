// GraphDrawing.h: a graph drawn into a memory bitmap as its window paints it, where that drawing
// puts the traces once the axes take their room, and its pixels read back, for the tests of the
// graph and of the windows that hold one.
#pragma once

#include "Configuration.h"
#include "QVGraph.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/font.h>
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

// Whether the pixel is exactly the colour (its alpha aside).
inline bool IsColour(const wxImage& image, int x, int y, const RgbColour& c)
{
    return image.GetRed(x, y) == c.red && image.GetGreen(x, y) == c.green &&
           image.GetBlue(x, y) == c.blue;
}
