// Frm_Post.cpp: the post-collection window: loads a data file, shows it in a graph, and lets
// the user choose the baseline, threshold, channel 2 offset and visible range of a report.
#include "Frm_Post.h"

#include "Configuration.h"
#include "FrameSupport.h"
#include "Frm_Report.h"
#include "PointTableLoader.h"
#include "QVGraph.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/scrolbar.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>

wxBEGIN_EVENT_TABLE(Frm_Post, wxFrame)
    EVT_BUTTON(ID_GENERATE, Frm_Post::OnGenerateReport)
    EVT_BUTTON(ID_RETURN, Frm_Post::OnReturn)
    EVT_CLOSE(Frm_Post::OnClose)
    EVT_SCROLL(Frm_Post::OnScroll)
    EVT_TEXT(ID_BASELINE_TEXT, Frm_Post::OnText)
    EVT_TEXT(ID_THRESHOLD_TEXT, Frm_Post::OnText)
    EVT_TEXT(ID_OFFSET_TEXT, Frm_Post::OnText)
wxEND_EVENT_TABLE()

namespace
{

// "%.2f" with "." as the decimal separator whatever the process locale.
wxString FormatHz(double value) { return wxString::FromAscii(FormatFixed(value, 2).c_str()); }

// A typed frequency the graph can use: the whole text one finite number that fits a float.
bool ParseHz(const wxString& text, double& value)
{
    double parsed = 0.0;
    if (!text.ToCDouble(&parsed) || !std::isfinite(parsed) || std::fabs(parsed) > FLT_MAX)
        return false;
    value = parsed;
    return true;
}

// Gives a slider the range minimum..maximum. The toolkit cannot show a one-value range and
// quietly adds one value above it, which the user could then choose; such a slider is held at
// its only value and disabled instead.
void SetSliderRange(wxSlider* slider, int minimum, int maximum)
{
    slider->SetRange(minimum, maximum);
    if (maximum <= minimum)
        slider->SetValue(minimum);
    slider->Enable(maximum > minimum);
}

} // namespace

Frm_Post::Frm_Post(wxWindow* parent, const wxString& fileName)
    : wxFrame(parent, -1,
              wxGetTranslation("Quorvex (Trel 3) - Post Collection Data Selection (") + fileName +
                  ")",
              wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE)
{
    config = new Configuration("default.cfg");

    PointTableLoader loader;
    if (!loader.Load(fileName.fn_str()))
        return; // the loader has said why; the frame stays empty
    pointCount = loader.GetPointCount();
    channels = loader.GetChannels();
    table = loader.ReleaseTable();

    // Buttons.
    wxPanel* buttonPanel =
        new wxPanel(this, -1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
    wxBoxSizer* buttonSizer = new wxBoxSizer(wxHORIZONTAL);
    generateButton = new wxButton(buttonPanel, ID_GENERATE, wxGetTranslation("Generate Report"),
                                  wxDefaultPosition, wxSize(150, 40), 0);
    returnButton = new wxButton(buttonPanel, ID_RETURN, wxGetTranslation("Return to Main Menu"),
                                wxDefaultPosition, wxSize(150, 40), 0);
    buttonSizer->Add(generateButton, 1, wxALL, 8);
    buttonSizer->Add(returnButton, 1, wxALL, 8);
    SizePanel(buttonPanel, buttonSizer);

    // Graph.
    wxPanel* graphPanel =
        new wxPanel(this, -1, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE);
    wxBoxSizer* graphSizer = new wxBoxSizer(wxHORIZONTAL);
    graph = new QVGraph(graphPanel, config, channels, pointCount, 0, 0, 100, 100);
    graphSizer->Add(graph, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    SizePanel(graphPanel, graphSizer);

    // Baseline slider over the value range with its margin. Values a file can hold but no
    // signal reaches (a frequency of sixty digits) stop the slider at +-1e9 Hz, where the
    // toolkit's own arithmetic on the range cannot overflow; its minimum never exceeds its
    // maximum.
    const int sliderLimit = 1000000000;
    const int y0 = TruncateToInt(loader.GetBottom());
    const int bottom = std::clamp(y0, -sliderLimit, sliderLimit);
    const int top = std::clamp(TruncateToInt(loader.GetTop()), bottom, sliderLimit);
    const int initialBaseline = std::clamp(TruncateToInt(loader.GetInitialBaseline()), bottom, top);
    wxPanel* sliderPanel =
        new wxPanel(this, -1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
    wxBoxSizer* sliderSizer = new wxBoxSizer(wxHORIZONTAL);
    baselineSlider = new wxSlider(sliderPanel, ID_BASELINE_SLIDER, initialBaseline, bottom, top,
                                  wxDefaultPosition, wxDefaultSize, wxSL_VERTICAL | wxSL_INVERSE);
    SetSliderRange(baselineSlider, bottom, top);
    sliderSizer->Add(baselineSlider, 0, wxEXPAND | wxRIGHT, 8);
    SizePanel(sliderPanel, sliderSizer);

    // Entries.
    wxPanel* valuesPanel =
        new wxPanel(this, -1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
    wxBoxSizer* valuesSizer = new wxBoxSizer(wxVERTICAL);
    baselineString = FormatHz(loader.GetInitialBaseline());
    thresholdString.Printf("%i", config->peak_threshold);
    valuesSizer->Add(new wxStaticText(valuesPanel, -1, "Baseline Frequency"), 0, wxRIGHT | wxTOP,
                     8);
    baselineCtrl = new wxTextCtrl(valuesPanel, ID_BASELINE_TEXT, baselineString);
    valuesSizer->Add(baselineCtrl, 0, wxRIGHT, 8);
    valuesSizer->Add(new wxStaticText(valuesPanel, -1, "Peak Threshold"), 0, wxRIGHT | wxTOP, 8);
    thresholdCtrl = new wxTextCtrl(valuesPanel, ID_THRESHOLD_TEXT, thresholdString);
    valuesSizer->Add(thresholdCtrl, 0, wxRIGHT, 8);
    if (channels == 2) {
        offsetString = "0";
        valuesSizer->Add(new wxStaticText(valuesPanel, -1, "Channel 2 Offset"), 0, wxRIGHT | wxTOP,
                         8);
        offsetCtrl = new wxTextCtrl(valuesPanel, ID_OFFSET_TEXT, offsetString);
        valuesSizer->Add(offsetCtrl, 0, wxRIGHT, 8);
    }
    SizePanel(valuesPanel, valuesSizer);

    // Start x and width. Positions run from 0 to pointCount - 2, so that at least two points
    // stay in view; with fewer than three points there is nowhere to scroll, and the bar gets
    // the smallest range the toolkit accepts.
    wxPanel* scrollPanel =
        new wxPanel(this, -1, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE);
    wxBoxSizer* scrollSizer = new wxBoxSizer(wxVERTICAL);
    wxBoxSizer* startXRow = new wxBoxSizer(wxHORIZONTAL);
    startXBar = new wxScrollBar(scrollPanel, ID_START_X_BAR, wxDefaultPosition, wxDefaultSize,
                                wxSB_HORIZONTAL);
    startXBar->SetScrollbar(0, 1, std::max(pointCount - 1, 1), 10);
    startXString.Printf("Start X %i", 0);
    startXLabel = new wxStaticText(scrollPanel, -1, startXString);
    startXRow->Add(startXBar, 10, wxEXPAND | wxLEFT | wxRIGHT, 8);
    startXRow->Add(startXLabel, 2, 0, 0);
    wxBoxSizer* widthRow = new wxBoxSizer(wxHORIZONTAL);
    const int widest = std::max(pointCount, 2); // the graph never shows fewer than 2 points
    widthSlider = new wxSlider(scrollPanel, ID_WIDTH_SLIDER, widest, 2, widest, wxDefaultPosition,
                               wxDefaultSize, wxSL_HORIZONTAL);
    SetSliderRange(widthSlider, 2, widest);
    widthString.Printf("Graph width %i", pointCount);
    widthLabel = new wxStaticText(scrollPanel, -1, widthString);
    widthRow->Add(widthSlider, 10, wxEXPAND, 0);
    widthRow->Add(widthLabel, 2, 0, 0);
    scrollSizer->Add(startXRow, 0, wxEXPAND, 0);
    scrollSizer->Add(widthRow, 1, wxEXPAND, 0);
    SizePanel(scrollPanel, scrollSizer);

    CreateStatusBar(1, wxST_SIZEGRIP | wxFULL_REPAINT_ON_RESIZE, 0, "status_line");

    wxBoxSizer* topSizer = new wxBoxSizer(wxVERTICAL);
    topSizer->Add(buttonPanel, 1, wxEXPAND, 0);
    wxBoxSizer* middleSizer = new wxBoxSizer(wxHORIZONTAL);
    middleSizer->Add(graphPanel, 3, wxEXPAND, 0);
    middleSizer->Add(sliderPanel, 0, wxEXPAND, 0);
    middleSizer->Add(valuesPanel, 0, wxEXPAND, 0);
    topSizer->Add(middleSizer, 7, wxEXPAND, 0);
    wxBoxSizer* bottomSizer = new wxBoxSizer(wxHORIZONTAL);
    bottomSizer->Add(scrollPanel, 10, wxEXPAND, 0);
    topSizer->Add(bottomSizer, 1, wxEXPAND, 0);
    SetSizer(topSizer);
    SetAutoLayout(true);
    topSizer->SetSizeHints(this);
    SetMinSize(wxSize(600, 500));

    // The graph keeps its own copy of the points, numbered by row.
    for (int r = 0; r < pointCount; ++r) {
        if (channels == 2)
            graph->AddPointPair(table[r][0].y, table[r][1].y);
        else
            graph->AddPoint(table[r][0].y);
    }
    if (channels == 2) {
        graph->SetChannel2Offset(loader.GetFirstRowOffset());
        offsetString = FormatHz(loader.GetFirstRowOffset());
        offsetCtrl->ChangeValue(offsetString);
    }

    graph->SetGraphWidth(pointCount);
    graph->SetGraphHeight(TruncateToInt(loader.GetTop() - loader.GetBottom()));
    graph->SetStartX(0);
    graph->SetY0(y0);
    graph->ShowBaseline(true);
    graph->SetBaseline(static_cast<float>(baselineSlider->GetValue()));
    graph->ShowThreshold(true);
    graph->SetThreshold(config->peak_threshold);
    graph->Redraw();

    SetStatusText(wxString::Format("%i points read", pointCount), 0);
    ready = true;
}

Frm_Post::~Frm_Post()
{
    delete config;
    FreePointTable(table, pointCount);
}

void Frm_Post::OnGenerateReport(wxCommandEvent&)
{
    if (report || !graph)
        return;
    // The report reads rows startX .. startX + graphWidth - 1. The controls keep the view
    // inside the table, except for files of fewer than two points, which are narrower than
    // the narrowest view: those get no report.
    const int startX = graph->GetStartX();
    const int width = graph->GetGraphWidth();
    if (startX < 0 || width > pointCount - startX) {
        SetStatusText(wxString::Format("No report: the view needs %i points, the file has %i",
                                       startX + width, pointCount),
                      0);
        return;
    }
    report = new Frm_Report(this, table, channels, startX, width, graph->GetBaseline(),
                            graph->GetThreshold(), graph->GetChannel2Offset());
    Show(false);
    report->Show(true);
}

void Frm_Post::OnReturn(wxCommandEvent&) { Close(true); }

void Frm_Post::OnClose(wxCloseEvent& event)
{
    if (report && event.GetId() == report->GetId()) { // the report hands control back
        report->Destroy();
        report = nullptr;
        Show(true);
        return;
    }
    if (report) {
        report->Destroy();
        report = nullptr;
    }
    // The parent recognises this window by the event's id and destroys it.
    if (GetParent())
        GetParent()->GetEventHandler()->ProcessEvent(event);
    else
        Destroy(); // nobody to hand the window back to: it ends itself
    if (event.CanVeto())
        event.Veto(true);
}

void Frm_Post::OnScroll(wxScrollEvent& event)
{
    if (!graph)
        return;
    const int id = event.GetId();
    if (id == ID_BASELINE_SLIDER) {
        const int v = baselineSlider->GetValue();
        graph->SetBaseline(static_cast<float>(v));
        graph->Redraw();
        baselineString = FormatHz(v);
        baselineCtrl->ChangeValue(baselineString);
    } else if (id == ID_START_X_BAR) {
        graph->SetStartX(startXBar->GetThumbPosition());
        startXString.Printf("Start X %i", graph->GetStartX());
        startXLabel->SetLabel(startXString);
        // Keep the view inside the data: shrink it when it would run past the last point.
        // Scrolling back does not widen it again; the width slider does.
        const int room = graph->GetPointCount() - graph->GetStartX();
        if (room < graph->GetGraphWidth()) {
            graph->SetGraphWidth(room);
            widthString.Printf("Graph width %i", graph->GetGraphWidth());
            widthLabel->SetLabel(widthString);
        }
        graph->Redraw();
        SetSliderRange(widthSlider, 2, std::max(room, 2));
    } else if (id == ID_WIDTH_SLIDER) {
        // Never wider than the points after start x, whatever the slider reports.
        const int room = std::max(graph->GetPointCount() - graph->GetStartX(), 2);
        const int w = std::min(widthSlider->GetValue(), room);
        if (w != widthSlider->GetValue())
            widthSlider->SetValue(w);
        graph->SetGraphWidth(w);
        graph->Redraw();
        widthString.Printf("Graph width %i", graph->GetGraphWidth());
        widthLabel->SetLabel(widthString);
    }
}

void Frm_Post::OnText(wxCommandEvent& event)
{
    if (!ready)
        return;
    const int id = event.GetId();
    if (id == ID_BASELINE_TEXT) {
        double value = 0.0;
        if (!ParseHz(baselineCtrl->GetValue(), value))
            return;
        // The slider stops at its ends; the graph takes the typed value as it is.
        baselineSlider->SetValue(
            std::clamp(TruncateToInt(value), baselineSlider->GetMin(), baselineSlider->GetMax()));
        graph->SetBaseline(static_cast<float>(value));
        graph->Redraw();
    } else if (id == ID_THRESHOLD_TEXT) {
        long value = 0;
        if (!thresholdCtrl->GetValue().ToLong(&value, 10) || value < INT_MIN || value > INT_MAX)
            return;
        graph->SetThreshold(static_cast<int>(value));
        graph->Redraw();
    } else if (id == ID_OFFSET_TEXT && channels == 2) {
        double value = 0.0;
        if (!ParseHz(offsetCtrl->GetValue(), value))
            return;
        graph->SetChannel2Offset(static_cast<float>(value));
        graph->Redraw();
    }
}
