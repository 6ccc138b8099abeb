// Frm_Post.cpp: the post-collection window: loads a data file, shows it in a graph, and lets
// the user choose the baseline, threshold, channel 2 offset and visible range of a report.
#include "Frm_Post.h"

#include "Configuration.h"
#include "FrameSupport.h"
#include "Frm_Report.h"
#include "PointTableLoader.h"
#include "QVGraph.h"
#include "ReportSession.h"
#include "RunRecord.h"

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

// Behind an entry whose text is not the value in use.
const wxColour& InvalidEntryColour()
{
    static const wxColour pink(255, 200, 200);
    return pink;
}

wxString PostTitle(const wxString& fileName)
{
    return wxGetTranslation("Quorvex (Trel 3) - Post Collection Data Selection (") + fileName + ")";
}

} // namespace

Frm_Post::Frm_Post(wxWindow* parent, const wxString& fileName)
    : wxFrame(parent, -1, PostTitle(fileName), wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE)
{
    config = new Configuration("default.cfg");
    PointTableLoader loader;
    if (!loader.Load(fileName.fn_str()))
        return; // the loader has said why; the frame stays empty
    Build(loader, fileName);
}

Frm_Post::Frm_Post(wxWindow* parent, const wxString& fileName, PointTableLoader& loaded)
    : wxFrame(parent, -1, PostTitle(fileName), wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE)
{
    config = new Configuration("default.cfg");
    Build(loaded, fileName);
}

void Frm_Post::Build(PointTableLoader& loaded, const wxString& fileName)
{
    // The run record beside the file, when there is one of ours, gives the rows their times;
    // without it the read-out gives rows only.
    RunRecord record;
    if (ReadRunRecord(std::string(fileName.fn_str()), &record) == RunRecordStatus::Read &&
        std::isfinite(record.secondsPerLine) && record.secondsPerLine > 0) {
        secondsPerRow = record.secondsPerLine;
        startUtc = record.startUtc;
    }
    dataFile = std::string(fileName.fn_str());
    pointCount = loaded.GetPointCount();
    channels = loaded.GetChannels();
    table = loaded.ReleaseTable();
    if (!table)
        return; // a loader that never loaded: nothing to show
    session = new ReportSession(table, pointCount, channels, config->peak_threshold);

    wxPanel* buttonPanel = MakeButtonPanel();
    wxPanel* graphPanel = MakeGraphPanel();
    wxPanel* sliderPanel = MakeSliderPanel();
    wxPanel* valuesPanel = MakeValuesPanel();
    wxPanel* scrollPanel = MakeScrollPanel();
    CreateStatusBar(1, wxST_SIZEGRIP | wxFULL_REPAINT_ON_RESIZE, 0, "status_line");
    LayOut(buttonPanel, graphPanel, sliderPanel, valuesPanel, scrollPanel);
    StartGraph();

    SetStatusText(WithSettingsProblems(wxString::Format("%i points read", pointCount),
                                       config->GetDiagnostics()),
                  0);
    if (!graph->HasStorage()) // the table is whole; only the picture of it is missing
        TellNoMemory(
            wxString::Format("%i points read; not enough memory to draw them", pointCount));
    ready = true;
}

wxPanel* Frm_Post::MakeButtonPanel()
{
    wxPanel* panel =
        new wxPanel(this, -1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
    wxBoxSizer* sizer = new wxBoxSizer(wxHORIZONTAL);
    generateButton = new wxButton(panel, ID_GENERATE, wxGetTranslation("Generate Report"),
                                  wxDefaultPosition, wxSize(150, 40), 0);
    returnButton = new wxButton(panel, ID_RETURN, wxGetTranslation("Return to Main Menu"),
                                wxDefaultPosition, wxSize(150, 40), 0);
    sizer->Add(generateButton, 1, wxALL, 8);
    sizer->Add(returnButton, 1, wxALL, 8);
    SizePanel(panel, sizer);
    return panel;
}

wxPanel* Frm_Post::MakeGraphPanel()
{
    wxPanel* panel =
        new wxPanel(this, -1, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE);
    wxBoxSizer* sizer = new wxBoxSizer(wxHORIZONTAL);
    graph = new QVGraph(panel, config, channels, pointCount, 0, 0, 100, 100);
    sizer->Add(graph, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    SizePanel(panel, sizer);
    return panel;
}

wxPanel* Frm_Post::MakeSliderPanel()
{
    const StartingValues& start = session->GetStart();
    const SliderRange range = start.baselineSlider;
    const int value = static_cast<int>(start.selection.baseline); // a whole number of Hz
    wxPanel* panel =
        new wxPanel(this, -1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
    wxBoxSizer* sizer = new wxBoxSizer(wxHORIZONTAL);
    baselineSlider = new wxSlider(panel, ID_BASELINE_SLIDER, value, range.minimum, range.maximum,
                                  wxDefaultPosition, wxDefaultSize, wxSL_VERTICAL | wxSL_INVERSE);
    SetSliderRange(baselineSlider, range.minimum, range.maximum);
    sizer->Add(baselineSlider, 0, wxEXPAND | wxRIGHT, 8);
    SizePanel(panel, sizer);
    return panel;
}

wxPanel* Frm_Post::MakeValuesPanel()
{
    const StartingValues& start = session->GetStart();
    wxPanel* panel =
        new wxPanel(this, -1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    const auto addEntry = [&](const char* label, int id, const wxString& text) {
        sizer->Add(new wxStaticText(panel, -1, label), 0, wxRIGHT | wxTOP, 8);
        wxTextCtrl* entry = new wxTextCtrl(panel, id, text);
        sizer->Add(entry, 0, wxRIGHT, 8);
        return entry;
    };
    baselineString = FormatHz(start.baselineEntry);
    thresholdString.Printf("%i", start.selection.threshold);
    baselineCtrl = addEntry("Baseline Frequency (Hz)", ID_BASELINE_TEXT, baselineString);
    thresholdCtrl = addEntry("Peak Threshold (Hz)", ID_THRESHOLD_TEXT, thresholdString);
    if (channels == 2) {
        offsetString = FormatHz(start.selection.offset);
        offsetCtrl = addEntry("Channel 2 Offset (Hz)", ID_OFFSET_TEXT, offsetString);
    }
    SizePanel(panel, sizer);
    return panel;
}

wxPanel* Frm_Post::MakeScrollPanel()
{
    const StartingValues& start = session->GetStart();
    wxPanel* panel =
        new wxPanel(this, -1, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE);
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    wxBoxSizer* startXRow = new wxBoxSizer(wxHORIZONTAL);
    startXBar =
        new wxScrollBar(panel, ID_START_X_BAR, wxDefaultPosition, wxDefaultSize, wxSB_HORIZONTAL);
    startXBar->SetScrollbar(0, 1, start.startXRange, 10);
    startXString.Printf("Start X %i", 0);
    startXLabel = new wxStaticText(panel, -1, startXString);
    startXRow->Add(startXBar, 10, wxEXPAND | wxLEFT | wxRIGHT, 8);
    startXRow->Add(startXLabel, 2, 0, 0);
    wxBoxSizer* widthRow = new wxBoxSizer(wxHORIZONTAL);
    widthSlider = new wxSlider(panel, ID_WIDTH_SLIDER, start.widestView, NarrowestView,
                               start.widestView, wxDefaultPosition, wxDefaultSize, wxSL_HORIZONTAL);
    SetSliderRange(widthSlider, NarrowestView, start.widestView);
    widthString.Printf("Graph width %i", pointCount);
    widthLabel = new wxStaticText(panel, -1, widthString);
    widthRow->Add(widthSlider, 10, wxEXPAND, 0);
    widthRow->Add(widthLabel, 2, 0, 0);
    sizer->Add(startXRow, 0, wxEXPAND, 0);
    sizer->Add(widthRow, 1, wxEXPAND, 0);
    SizePanel(panel, sizer);
    return panel;
}

void Frm_Post::LayOut(wxPanel* buttons, wxPanel* graphPanel, wxPanel* slider, wxPanel* values,
                      wxPanel* scroll)
{
    wxBoxSizer* topSizer = new wxBoxSizer(wxVERTICAL);
    topSizer->Add(buttons, 1, wxEXPAND, 0);
    wxBoxSizer* middleSizer = new wxBoxSizer(wxHORIZONTAL);
    middleSizer->Add(graphPanel, 3, wxEXPAND, 0);
    middleSizer->Add(slider, 0, wxEXPAND, 0);
    middleSizer->Add(values, 0, wxEXPAND, 0);
    topSizer->Add(middleSizer, 7, wxEXPAND, 0);
    wxBoxSizer* bottomSizer = new wxBoxSizer(wxHORIZONTAL);
    bottomSizer->Add(scroll, 10, wxEXPAND, 0);
    topSizer->Add(bottomSizer, 1, wxEXPAND, 0);
    SetSizer(topSizer);
    SetAutoLayout(true);
    topSizer->SetSizeHints(this);
    SetMinSize(wxSize(600, 500));
}

void Frm_Post::StartGraph()
{
    const ReportSelection& s = session->GetStart().selection;
    const GraphView& view = session->GetStart().view;
    // The graph keeps its own copy of the points, numbered by row.
    for (int r = 0; r < pointCount; ++r) {
        if (channels == 2)
            graph->AddPointPair(table[r][0].y, table[r][1].y);
        else
            graph->AddPoint(table[r][0].y);
    }
    graph->SetChannel2Offset(s.offset);
    graph->SetGraphWidth(pointCount);
    graph->SetGraphHeight(view.height);
    graph->SetStartX(0);
    graph->SetY0(view.y0);
    graph->ShowBaseline(true);
    graph->SetBaseline(s.baseline);
    graph->ShowThreshold(true);
    graph->SetThreshold(s.threshold);
    graph->EnableReadout(0, secondsPerRow);
    graph->Redraw();
}

Frm_Post::~Frm_Post()
{
    delete config;
    delete session;
    FreePointTable(table, pointCount);
}

void Frm_Post::OnGenerateReport(wxCommandEvent&)
{
    if (report || !graph)
        return;
    // The controls keep the view inside the table, except for files of fewer than two points,
    // which are narrower than the narrowest view: those get no report.
    ReportSelection s;
    s.baseline = graph->GetBaseline();
    s.threshold = graph->GetThreshold();
    s.offset = graph->GetChannel2Offset();
    s.start = graph->GetStartX();
    s.width = graph->GetGraphWidth();
    if (!session->Fits(s)) {
        SetStatusText(wxString::Format("No report: the view needs %i points, the file has %i",
                                       s.start + s.width, pointCount),
                      0);
        return;
    }
    // A long selection may not fit in what memory is left, for the processed copy or for the
    // report's graph: this window stays as it is and says so.
    Frm_Report* opened = nullptr;
    if (PeakReport* made = session->MakeReport(s)) {
        ReportOrigin origin;
        origin.file = dataFile;
        origin.table = table;
        origin.selection = s;
        if (secondsPerRow > 0) {
            origin.times = NominalTimeAxis(pointCount, secondsPerRow);
            origin.times.injectionUtc = startUtc;
        }
        opened = new Frm_Report(this, made, std::move(origin));
        if (!opened->IsComplete()) {
            opened->Destroy();
            opened = nullptr;
        } else {
            // The report's rows count from the selection's first, its times are the file's.
            opened->GetGraph()->SetRowTimes(graph->GetRowTimes(), s.start);
        }
    }
    if (!opened) {
        TellNoMemory(wxString::Format("No report: not enough memory for %i rows", s.width));
        return;
    }
    report = opened;
    Show(false);
    report->Show(true);
}

void Frm_Post::TellNoMemory(const wxString& text)
{
    fprintf(stderr, "%s\n", static_cast<const char*>(text.utf8_str()));
    fflush(stderr);
    SetStatusText(text, 0);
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
        MarkEntry(baselineCtrl, true, "", baselineString);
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
    // An entry that does not parse changes nothing; it is marked, and its tooltip says what
    // is in use, so that nobody takes the text in the box for the value in use.
    const int id = event.GetId();
    if (id == ID_BASELINE_TEXT) {
        double value = 0.0;
        const bool valid = ParseHz(baselineCtrl->GetValue(), value);
        if (valid) {
            // The slider stops at its ends; the graph takes the typed value as it is.
            baselineSlider->SetValue(std::clamp(TruncateToInt(value), baselineSlider->GetMin(),
                                                baselineSlider->GetMax()));
            graph->SetBaseline(static_cast<float>(value));
            graph->Redraw();
        }
        MarkEntry(baselineCtrl, valid, "Not a number", FormatHz(graph->GetBaseline()));
    } else if (id == ID_THRESHOLD_TEXT) {
        long value = 0;
        const bool valid =
            thresholdCtrl->GetValue().ToLong(&value, 10) && value >= INT_MIN && value <= INT_MAX;
        if (valid) {
            graph->SetThreshold(static_cast<int>(value));
            graph->Redraw();
        }
        MarkEntry(thresholdCtrl, valid, "Not a whole number",
                  wxString::Format("%i", graph->GetThreshold()));
    } else if (id == ID_OFFSET_TEXT && channels == 2) {
        double value = 0.0;
        const bool valid = ParseHz(offsetCtrl->GetValue(), value);
        if (valid) {
            graph->SetChannel2Offset(static_cast<float>(value));
            FollowOffset();
            graph->Redraw();
        }
        MarkEntry(offsetCtrl, valid, "Not a number", FormatHz(graph->GetChannel2Offset()));
    }
}

void Frm_Post::FollowOffset()
{
    // Channel 2 has moved: the view and the baseline slider cover the traces as now drawn.
    // The baseline in use stays; the slider shows it as far as its range reaches.
    const float offset = graph->GetChannel2Offset();
    const GraphView view = session->ViewFor(offset);
    graph->SetY0(view.y0);
    graph->SetGraphHeight(view.height);
    const SliderRange range = session->BaselineSliderFor(offset);
    SetSliderRange(baselineSlider, range.minimum, range.maximum);
    baselineSlider->SetValue(
        std::clamp(TruncateToInt(graph->GetBaseline()), range.minimum, range.maximum));
}

void Frm_Post::MarkEntry(wxTextCtrl* entry, bool valid, const char* problem, const wxString& inUse)
{
    if (valid) {
        entry->SetBackgroundColour(wxNullColour);
        entry->UnsetToolTip();
    } else {
        entry->SetBackgroundColour(InvalidEntryColour());
        entry->SetToolTip(wxString(problem) + "; in use: " + inUse + " Hz");
    }
    entry->Refresh();
}
