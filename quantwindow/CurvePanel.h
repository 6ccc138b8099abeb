// CurvePanel.h: one compound's calibration drawn for the Quantify window: the fitted curve
// over its standards (and the blanks at amount 0) on the left, the standards' residuals in
// percent on the right. GUI thread only.
#pragma once

#include "CalibrationCurve.h"

#include <string>
#include <wx/window.h>

class wxDC;

class CurvePanel : public wxWindow
{
public:
    CurvePanel(wxWindow* parent, int id);

    // Shows curve (copied), its axes titled with the units; none: an empty panel.
    void Show(const CalibrationCurve& curve, const std::string& amountUnit,
              const std::string& responseUnit);
    void Clear();
    bool HasCurve() const { return has; }

    // Draws the whole picture at dc's size: the paint handler's, and a memory DC's for tests.
    void Draw(wxDC& dc);
    // The standards drawn by the last Draw, in each of the two plots.
    int GetPointsDrawn() const { return pointsDrawn; }

private:
    void OnPaint(wxPaintEvent& event);
    void Plot(wxDC& dc, const wxRect& box, bool residuals);

    CalibrationCurve curve;
    bool has = false;
    std::string amountUnit, responseUnit;
    int pointsDrawn = 0;

    wxDECLARE_EVENT_TABLE();
};
