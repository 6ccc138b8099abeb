// CurvePanel.cpp: two framed plots with 1-2-5 ticks, drawn with the toolkit's DC.
#include "CurvePanel.h"

#include "TracePlot.h" // NiceStep, TickText

#include <algorithm>
#include <cmath>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>

wxBEGIN_EVENT_TABLE(CurvePanel, wxWindow)
    EVT_PAINT(CurvePanel::OnPaint)
wxEND_EVENT_TABLE()

CurvePanel::CurvePanel(wxWindow* parent, int id)
    : wxWindow(parent, id, wxDefaultPosition, wxSize(520, 220), wxFULL_REPAINT_ON_RESIZE, "curve")
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetMinSize(FromDIP(wxSize(300, 110))); // the window shares out the rest
}

void CurvePanel::Show(const CalibrationCurve& c, const std::string& amount,
                      const std::string& response)
{
    curve = c;
    has = true;
    amountUnit = amount;
    responseUnit = response;
    Refresh();
}

void CurvePanel::Clear()
{
    has = false;
    Refresh();
}

void CurvePanel::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    Draw(dc);
}

void CurvePanel::Draw(wxDC& dc)
{
    const wxSize size = dc.GetSize();
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    pointsDrawn = 0;
    if (!has) {
        dc.SetTextForeground(*wxLIGHT_GREY);
        dc.DrawText("Calibrate to see each compound's curve", 12, 12);
        return;
    }
    const int half = size.x / 2;
    Plot(dc, wxRect(0, 0, half, size.y), false);
    Plot(dc, wxRect(half, 0, size.x - half, size.y), true);
}

void CurvePanel::Plot(wxDC& dc, const wxRect& box, bool residuals)
{
    const int left = box.x + 56, top = box.y + 8;
    const int width = std::max(10, box.width - 66), height = std::max(10, box.height - 46);
    const double xHi = curve.high * 1.05;
    double yLo = 0.0, yHi = 1.0;
    if (residuals) {
        double extent = 0.0;
        for (size_t i = 0; i < curve.amounts.size(); ++i)
            extent = std::max(extent, std::fabs(curve.ResidualPercent(i)));
        yHi = extent > 0.0 ? extent * 1.2 : 1.0;
        yLo = -yHi;
    } else {
        yLo = std::min(0.0, curve.ResponseAt(0.0));
        yHi = curve.ResponseAt(xHi);
        for (double r : curve.responses) {
            yLo = std::min(yLo, r);
            yHi = std::max(yHi, r);
        }
        yHi += 0.05 * (yHi - yLo);
    }
    if (!(yHi > yLo))
        yHi = yLo + 1.0;
    const auto X = [&](double v) {
        return left + static_cast<int>(std::lround((xHi > 0.0 ? v / xHi : 0.0) * width));
    };
    const auto Y = [&](double v) {
        return top + height - static_cast<int>(std::lround((v - yLo) / (yHi - yLo) * height));
    };
    dc.SetPen(wxPen(wxColour(60, 60, 60)));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(left, top, width + 1, height + 1);
    dc.SetFont(wxFont(wxFontInfo(7)));
    dc.SetTextForeground(wxColour(60, 60, 60));
    const double xs = NiceStep(xHi, 5), ys = NiceStep(yHi - yLo, 4);
    for (double v = 0.0; v <= xHi + xs * 1e-9; v += xs) {
        const wxString t = TickText(v, xs);
        dc.DrawLine(X(v), top + height, X(v), top + height + 3);
        dc.DrawText(t, X(v) - dc.GetTextExtent(t).x / 2, top + height + 4);
    }
    for (double v = std::ceil(yLo / ys) * ys; v <= yHi + ys * 1e-9; v += ys) {
        const wxString t = TickText(v, ys);
        dc.DrawLine(left - 3, Y(v), left, Y(v));
        dc.DrawText(t, left - 5 - dc.GetTextExtent(t).x, Y(v) - dc.GetTextExtent(t).y / 2);
    }
    const wxString xTitle = "amount (" + wxString::FromUTF8(amountUnit.c_str()) + ")";
    dc.DrawText(xTitle, left + width / 2 - dc.GetTextExtent(xTitle).x / 2, top + height + 18);
    const wxString yTitle = residuals
                                ? wxString("residual (%)")
                                : "response (" + wxString::FromUTF8(responseUnit.c_str()) + ")";
    dc.DrawRotatedText(yTitle, box.x + 2, top + height / 2 + dc.GetTextExtent(yTitle).x / 2, 90);

    dc.SetClippingRegion(left, top, width + 1, height + 1);
    if (residuals) {
        dc.SetPen(wxPen(wxColour(150, 150, 150)));
        dc.DrawLine(left, Y(0.0), left + width, Y(0.0));
    } else {
        dc.SetPen(wxPen(wxColour(0, 90, 165), 2));
        wxPoint line[101];
        for (int i = 0; i <= 100; ++i) {
            const double v = xHi * i / 100.0;
            line[i] = wxPoint(X(v), Y(curve.ResponseAt(v)));
        }
        dc.DrawLines(101, line);
        dc.SetPen(*wxGREY_PEN);
        dc.SetBrush(*wxGREY_BRUSH);
        for (double r : curve.blanks)
            dc.DrawCircle(X(0.0), Y(r), 3);
    }
    dc.SetPen(wxPen(wxColour(200, 50, 25)));
    dc.SetBrush(wxBrush(wxColour(200, 50, 25)));
    for (size_t i = 0; i < curve.amounts.size(); ++i) {
        dc.DrawCircle(X(curve.amounts[i]),
                      Y(residuals ? curve.ResidualPercent(i) : curve.responses[i]), 3);
        pointsDrawn += residuals ? 0 : 1;
    }
    dc.DestroyClippingRegion();
}
