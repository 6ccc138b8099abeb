// Frm_Post.cpp: the post-collection window: loads a data file, shows it in a graph, and lets
// the user choose the baseline, threshold, channel 2 offset, valley rule and rows of a report.
#include "Frm_Post.h"

#include "Configuration.h"
#include "DriftBaseline.h"
#include "DriftCurveWork.h"
#include "FileReport.h"
#include "FrameSupport.h"
#include "Frm_Report.h"
#include "GraphRows.h"
#include "PointTableLoader.h"
#include "QVGraph.h"
#include "ReportSession.h"
#include "RowTimes.h"
#include "SettingsNotice.h"
#include "ValueRanges.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/progdlg.h>
#include <wx/scrolbar.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <new>
#include <system_error>

wxBEGIN_EVENT_TABLE(Frm_Post, wxFrame)
    EVT_BUTTON(ID_GENERATE, Frm_Post::OnGenerateReport)
    EVT_BUTTON(ID_RETURN, Frm_Post::OnReturn)
    EVT_CLOSE(Frm_Post::OnClose)
    EVT_SCROLL(Frm_Post::OnScroll)
    EVT_TEXT(ID_BASELINE_TEXT, Frm_Post::OnText)
    EVT_TEXT(ID_THRESHOLD_TEXT, Frm_Post::OnText)
    EVT_TEXT(ID_OFFSET_TEXT, Frm_Post::OnText)
    EVT_TEXT(ID_START_TEXT, Frm_Post::OnText)
    EVT_TEXT(ID_WIDTH_TEXT, Frm_Post::OnText)
    EVT_TEXT(ID_DRIFT_PERIOD_TEXT, Frm_Post::OnText)
    EVT_CHECKBOX(ID_DRIFT, Frm_Post::OnCheck)
    EVT_CHECKBOX(ID_VALLEYS, Frm_Post::OnCheck)
    EVT_CHECKBOX(ID_AUTOSCALE, Frm_Post::OnCheck)
    EVT_CHECKBOX(ID_FIT, Frm_Post::OnCheck)
    EVT_CHAR_HOOK(Frm_Post::OnCharHook)
    EVT_COMMAND(wxID_ANY, wxEVT_GRAPH_VIEW_CHANGED, Frm_Post::OnGraphView)
    EVT_TIMER(ID_DRIFT_TIMER, Frm_Post::OnDriftTimer)
    EVT_TIMER(ID_DRIFT_POLL, Frm_Post::OnDriftPoll)
wxEND_EVENT_TABLE()

namespace
{

// "%.2f" with "." as the decimal separator whatever the process locale.
wxString FormatHz(double value) { return wxString::FromAscii(FormatFixed(value, 2).c_str()); }

// A typed whole number from lowest to highest.
bool ParseWhole(const wxString& text, long lowest, long highest, long& value)
{
    long parsed = 0;
    if (!text.ToLong(&parsed, 10) || parsed < lowest || parsed > highest)
        return false;
    value = parsed;
    return true;
}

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

// What the drift period entry takes, or why it takes nothing.
wxString DriftPeriodTip(const TimeAxis& times)
{
    return DriftFollowsTimes(times) ? "The shortest drift the drifting baseline follows, s; empty: "
                                      "three times the base width of the run's widest peak"
                                    : "The rows have no times: the period is chosen in rows";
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
    config = new Configuration(SettingsFileName);
    PointTableLoader loader;
    if (!loader.Load(fileName.fn_str())) {
        // The loader has said why, but for a number it refuses, told here as the menu tells it.
        if (loader.GetFailure() == LoadFailure::BeyondSinglePrecision) {
            fprintf(stderr, "%s\n",
                    loader.DescribeFailure(static_cast<const char*>(fileName.fn_str())).c_str());
            fflush(stderr);
        }
        return; // the frame stays empty
    }
    Build(loader, fileName);
}

Frm_Post::Frm_Post(wxWindow* parent, const wxString& fileName, PointTableLoader& loaded)
    : wxFrame(parent, -1, PostTitle(fileName), wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE)
{
    config = new Configuration(SettingsFileName);
    Build(loaded, fileName);
}

void Frm_Post::Build(PointTableLoader& loaded, const wxString& fileName)
{
    dataFile = std::string(fileName.fn_str());
    pointCount = loaded.GetPointCount();
    channels = loaded.GetChannels();
    table = loaded.ReleaseTable();
    if (!table)
        return; // a loader that never loaded: nothing to show
    session = new ReportSession(table, pointCount, channels, config->peak_threshold);
    ranges = new ValueRanges(table, pointCount, channels);
    rows = new TableRows(table, pointCount, channels, ranges);
    // The rows' times come from where quorvex-cli takes them when no option names any: a times
    // file beside the data, else the run record (which also says when the run started, for the
    // report's exports). Without either the axis and the read-out give rows only.
    ResolvedTimes resolved;
    Problem none; // only a times file the user named can fail, and this window names none
    ResolveRowTimes(dataFile, pointCount, TimeOptions(), &resolved, &none);
    times = resolved.times;
    timesPath = resolved.timesPath;
    const std::string& timesProblem = resolved.besideNotUsed;
    // The drift baseline follows these times as quorvex-cli report --baseline-mode drift does.
    // The period of the settings, where they give one; the entry says which is in use.
    driftPeriodS = config->drift_period;
    drift = DriftForRun(times, driftPeriodS);

    wxPanel* buttonPanel = MakeButtonPanel();
    wxPanel* graphPanel = MakeGraphPanel();
    wxPanel* sliderPanel = MakeSliderPanel();
    wxPanel* valuesPanel = MakeValuesPanel();
    wxPanel* scrollPanel = MakeScrollPanel();
    // The read-out of the point under the mouse has a field of its own, so that what the
    // window says in the first one stays in view.
    CreateStatusBar(2, wxST_SIZEGRIP | wxFULL_REPAINT_ON_RESIZE, 0, "status_line");
    LayOut(buttonPanel, graphPanel, sliderPanel, valuesPanel, scrollPanel);
    graph->SetRowTimes(times);
    StartGraph();

    wxString status = wxString::Format("%i points read", pointCount);
    if (!timesProblem.empty())
        status += "; times file not used: " + wxString::FromUTF8(timesProblem.c_str());
    Say(WithSettings(status, *config));
    ready = true;
}

wxPanel* Frm_Post::MakeButtonPanel()
{
    wxPanel* panel =
        new wxPanel(this, -1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
    wxBoxSizer* sizer = new wxBoxSizer(wxHORIZONTAL);
    generateButton = new wxButton(panel, ID_GENERATE, wxGetTranslation("&Generate Report"),
                                  wxDefaultPosition, wxSize(150, 40), 0);
    returnButton = new wxButton(panel, ID_RETURN, wxGetTranslation("&Return to Main Menu"),
                                wxDefaultPosition, wxSize(150, 40), 0);
    // Never narrower than their labels: the row now holds more than the two of them.
    for (wxButton* button : {generateButton, returnButton})
        button->SetMinSize(wxSize(std::max(150, button->GetBestSize().GetWidth()), 40));
    sizer->Add(generateButton, 1, wxALL, 8);
    sizer->Add(returnButton, 1, wxALL, 8);
    // How the report parts fused peaks, beside the button that makes it: the values panel
    // beside the graph has no height to spare on a small screen.
    fitBox = new wxCheckBox(panel, ID_FIT, "&Fit fused peaks");
    fitBox->SetToolTip("Part the areas of touching peaks by fitting them (exponentially modified "
                       "Gaussians) instead of at the valley between them");
    sizer->Add(fitBox, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 8);
    SizePanel(panel, sizer);
    return panel;
}

wxPanel* Frm_Post::MakeGraphPanel()
{
    wxPanel* panel =
        new wxPanel(this, -1, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE);
    wxBoxSizer* sizer = new wxBoxSizer(wxHORIZONTAL);
    graph = new QVGraph(panel, config, *rows); // a view of the table: nothing is copied
    // The graph takes what room is left; the controls decide how small the window can be.
    graph->SetMinSize(FromDIP(wxSize(240, 160)));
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
    const auto addBox = [&](const char* label, int id, const char* tip) {
        wxCheckBox* box = new wxCheckBox(panel, id, label);
        box->SetToolTip(tip);
        sizer->Add(box, 0, wxRIGHT | wxTOP, 8);
        return box;
    };
    driftBox = addBox("&Drifting baseline", ID_DRIFT,
                      "Measure peaks from a baseline that follows a slow drift under each channel "
                      "(asymmetric least squares over the rows in view) instead of the level one");
    driftPeriodCtrl = new wxTextCtrl(
        panel, ID_DRIFT_PERIOD_TEXT,
        driftPeriodS > 0.0 ? wxString::FromAscii(FormatFixed(driftPeriodS, 0).c_str()) : "");
    // Empty chooses the period from the run's widest peak, as quorvex-cli does without
    // --drift-period.
    driftPeriodCtrl->SetToolTip(DriftPeriodTip(times));
    driftPeriodCtrl->Enable(DriftFollowsTimes(times));
    // Caption and entry on one line under the box they belong to.
    wxBoxSizer* periodRow = new wxBoxSizer(wxHORIZONTAL);
    periodRow->Add(new wxStaticText(panel, -1, "Period (s)"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT,
                   24);
    periodRow->Add(driftPeriodCtrl, 1, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
    sizer->Add(periodRow, 0, wxEXPAND | wxRIGHT | wxTOP, 4);
    valleysBox =
        addBox("Significant &valleys only", ID_VALLEYS,
               "Split a peak only where its valley is deeper than the trace's noise allows");
    autoscaleBox = addBox("&Autoscale", ID_AUTOSCALE,
                          "The vertical span follows the rows in view; clear it to keep the span");
    autoscaleBox->SetValue(true);
    SizePanel(panel, sizer);
    return panel;
}

wxPanel* Frm_Post::MakeScrollPanel()
{
    const StartingValues& start = session->GetStart();
    wxPanel* panel =
        new wxPanel(this, -1, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE);
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    // The bar's thumb covers the rows in view, out of all of them.
    wxBoxSizer* startXRow = new wxBoxSizer(wxHORIZONTAL);
    startXBar =
        new wxScrollBar(panel, ID_START_X_BAR, wxDefaultPosition, wxDefaultSize, wxSB_HORIZONTAL);
    startXBar->SetScrollbar(0, start.widestView, start.widestView, start.widestView);
    startCtrl = new wxTextCtrl(panel, ID_START_TEXT, "0");
    startCtrl->SetToolTip("The first row shown");
    startXRow->Add(startXBar, 10, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 8);
    startXRow->Add(new wxStaticText(panel, -1, "Start X"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    // Each row's bar or slider, caption and entry share one middle line, however tall the row.
    startXRow->Add(startCtrl, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    wxBoxSizer* widthRow = new wxBoxSizer(wxHORIZONTAL);
    widthSlider = new wxSlider(panel, ID_WIDTH_SLIDER, start.widestView, NarrowestView,
                               start.widestView, wxDefaultPosition, wxDefaultSize, wxSL_HORIZONTAL);
    SetSliderRange(widthSlider, NarrowestView, start.widestView);
    widthCtrl = new wxTextCtrl(panel, ID_WIDTH_TEXT, wxString::Format("%i", pointCount));
    widthCtrl->SetToolTip("The number of rows shown");
    widthRow->Add(widthSlider, 10, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 8);
    widthRow->Add(new wxStaticText(panel, -1, "Graph width"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT,
                  4);
    widthRow->Add(widthCtrl, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    sizer->Add(startXRow, 0, wxEXPAND, 0);
    sizer->Add(widthRow, 1, wxEXPAND, 0);
    SizePanel(panel, sizer);
    return panel;
}

void Frm_Post::LayOut(wxPanel* buttons, wxPanel* graphPanel, wxPanel* slider, wxPanel* values,
                      wxPanel* scroll)
{
    // The graph takes all the room the controls leave: the rows of buttons and of the view's
    // controls keep their height, the entries beside the graph their width. (A row that grew
    // with the graph would make the smallest window as many times its height as its share.)
    wxBoxSizer* topSizer = new wxBoxSizer(wxVERTICAL);
    topSizer->Add(new SettingsNotice(this, *config), 0, wxEXPAND, 0);
    topSizer->Add(buttons, 0, wxEXPAND, 0);
    wxBoxSizer* middleSizer = new wxBoxSizer(wxHORIZONTAL);
    middleSizer->Add(graphPanel, 1, wxEXPAND, 0);
    middleSizer->Add(slider, 0, wxEXPAND, 0);
    middleSizer->Add(values, 0, wxEXPAND, 0);
    topSizer->Add(middleSizer, 1, wxEXPAND, 0);
    wxBoxSizer* bottomSizer = new wxBoxSizer(wxHORIZONTAL);
    bottomSizer->Add(scroll, 1, wxEXPAND, 0);
    topSizer->Add(bottomSizer, 0, wxEXPAND, 0);
    SetSizer(topSizer);
    SetAutoLayout(true);
    topSizer->SetSizeHints(this);
    // At least 600 x 500, and never so small that a label or entry is cut off.
    const wxSize fitted = GetMinSize();
    SetMinSize(wxSize(std::max(fitted.GetWidth(), 600), std::max(fitted.GetHeight(), 500)));
    // It opens at the size the user last gave one, else as large as the screen allows, so
    // that the graph, which takes the room the controls leave, gets most of it.
    const wxRect area = ScreenArea(this);
    OpenWithin(this, LastSize().IsFullySpecified() ? LastSize() : area.GetSize());
    openedAt = GetSize();
}

void Frm_Post::StartGraph()
{
    selection = session->GetStart().selection;
    // Every row; a file of fewer than two has the narrowest view, which runs past its end.
    const RowView all = KeepInside(RowView{0, pointCount}, pointCount);
    selection.start = all.start;
    selection.width = all.width;
    const GraphView& view = session->GetStart().view;
    graph->SetGraphHeight(view.height);
    graph->SetY0(view.y0);
    graph->ShowBaseline(true);
    graph->ShowThreshold(true);
    graph->EnableReadout(1);
    graph->ShowAxes(true);
    graph->EnableSteering(true);
    DrawSelection();
}

void Frm_Post::DrawSelection()
{
    graph->SetStartX(selection.start);
    graph->SetGraphWidth(selection.width);
    graph->SetBaseline(selection.baseline);
    graph->SetThreshold(selection.threshold);
    graph->SetChannel2Offset(selection.offset);
    // Painted with the controls in the toolkit's next frame: painted at once, it would come
    // before the sliders and the bar have laid out their new values, and leave them on screen
    // as they were.
    graph->Refresh();
}

Frm_Post::~Frm_Post()
{
    driftTimer.Stop();
    driftPoll.Stop();
    driftWork.reset(); // a worker still solving stops on its own
    delete config;
    delete rows;
    delete ranges;
    delete session;
    FreePointTable(table, pointCount);
}

namespace
{

int reportProgressDelayMs = 300;

std::function<void(wxProgressDialog&)>& ReportProgressHook()
{
    static std::function<void(wxProgressDialog&)> hook;
    return hook;
}

} // namespace

void Frm_Post::SetReportProgressDelayForTesting(int ms) { reportProgressDelayMs = ms; }

void Frm_Post::SetReportProgressHookForTesting(std::function<void(wxProgressDialog&)> hook)
{
    ReportProgressHook() = std::move(hook);
}

bool Frm_Post::SolveSelectionDrift(int start, int width, SolvedDrift* solved)
{
    std::unique_ptr<DriftCurveWork> work;
    try {
        work = std::make_unique<DriftCurveWork>(table, channels, start, width, selection.offset,
                                                drift, selection.threshold);
    } catch (const std::bad_alloc&) {
        TellNoDrift(width);
        return false;
    } catch (const std::system_error&) { // no thread for the worker
        TellNoDrift(width);
        return false;
    }
    if (!work->WaitFor(std::chrono::milliseconds(reportProgressDelayMs))) {
        // Application-modal, as the menu's: nothing else starts meanwhile, and every window
        // goes on being drawn while the dialog runs the event loop.
        const int range = 100;
        wxProgressDialog dialog(wxGetTranslation("Quorvex (Trel 3) - Generating Report"),
                                wxGetTranslation("Solving the drifting baseline"), range, this,
                                wxPD_APP_MODAL | wxPD_CAN_ABORT | wxPD_ELAPSED_TIME);
        while (!work->WaitFor(std::chrono::milliseconds(100))) {
            const int solved = work->GetChannelsSolved();
            const wxString message =
                wxString::Format("%s under %i rows\nchannel %i of %i",
                                 wxGetTranslation("Solving the drifting baseline"), width,
                                 std::min(solved + 1, work->GetChannels()), work->GetChannels());
            const bool goOn = dialog.Pulse(message);
            if (ReportProgressHook())
                ReportProgressHook()(dialog);
            if (!goOn || dialog.WasCancelled())
                return false; // the worker, dropped, stops at its next solve
        }
    }
    solved->baselines = work->TakeBaselines();
    solved->used = work->Used();
    if (static_cast<int>(solved->baselines.size()) != channels) {
        TellNoDrift(width);
        return false;
    }
    return true;
}

void Frm_Post::OnGenerateReport(wxCommandEvent&)
{
    if (report || !graph)
        return;
    // The controls keep the view inside the table, except for files of fewer than two points,
    // which are narrower than the narrowest view: those get no report.
    const int start = selection.start, width = selection.width;
    if (start < 0 || width > pointCount - start) {
        Say(wxString::Format("No report: the view needs %i points, the file has %i", start + width,
                             pointCount));
        return;
    }
    // A long selection may not fit in what memory is left, for the processed copy or for the
    // report's graph: this window stays as it is and says so.
    Frm_Report* opened = nullptr;
    ReportOrigin origin;
    // The drift estimate of a long selection takes a while: on the worker the view's curve is
    // solved on, behind a dialog that can call it off.
    SolvedDrift solved;
    if (Drifting() && !SolveSelectionDrift(start, width, &solved))
        return;
    const wxBusyCursor busy;
    std::string refusal;
    if (PeakReport* made = MakeReportOfView(&origin, &refusal, Drifting() ? &solved : nullptr)) {
        opened = new Frm_Report(this, made, std::move(origin));
        if (!opened->IsComplete()) {
            opened->Destroy();
            opened = nullptr;
        } else {
            // The report's rows count from the selection's first, its times are the file's;
            // its axes number them so.
            opened->GetGraph()->SetRowTimes(times, start);
            opened->GetGraph()->ShowAxes(true);
        }
    }
    if (!opened && !refusal.empty()) {
        TellProblem("No report: " + wxString::FromUTF8(refusal.c_str()));
        return;
    }
    if (!opened) {
        TellProblem(wxString::Format("No report: not enough memory for %i rows", width));
        return;
    }
    report = opened;
    Show(false);
    report->Show(true);
}

PeakReport* Frm_Post::MakeReportOfView(ReportOrigin* origin, std::string* refusal,
                                       const SolvedDrift* solved) const
{
    if (!graph || !session)
        return nullptr;
    ReportSelection s = selection;
    s.valleys = valleysBox->GetValue() ? ValleyRule::Significant : ValleyRule::All;
    s.integration = fitBox->GetValue() ? IntegrationRule::Fit : IntegrationRule::Drop;
    if (!session->Fits(s))
        return nullptr;
    ReportOrigin made;
    made.file = dataFile;
    made.table = table;
    made.selection = s;
    made.mode = Drifting() ? BaselineMode::Drift : BaselineMode::Constant;
    made.drift = drift;
    // As quorvex-cli makes the report of the same selection.
    PeakReport* report = MakeSelectionReport(
        {table, pointCount, channels}, s, made.mode, solved ? solved->used : drift, TextWanted::Yes,
        made.baselines, refusal, &made.drift, solved ? solved->baselines.data() : nullptr);
    if (report && origin) {
        made.times = times;
        made.timesPath = timesPath;
        *origin = std::move(made);
    }
    return report;
}

void Frm_Post::TellProblem(const wxString& text)
{
    fprintf(stderr, "%s\n", static_cast<const char*>(text.utf8_str()));
    fflush(stderr);
    Say(text);
}

void Frm_Post::Say(const wxString& text)
{
    SetStatusText(text, 0);
    // The read-out of the point under the mouse takes what this text leaves.
    ShareStatusFields(GetStatusBar(), 1);
}

wxSize& Frm_Post::LastSize()
{
    static wxSize size = wxDefaultSize;
    return size;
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
    // A size the user gave the window is where the next one opens (the size it opened at is
    // no choice of theirs).
    if (graph && !IsMaximized() && !IsIconized() && GetSize() != openedAt)
        LastSize() = GetSize();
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
        selection.baseline = static_cast<float>(v);
        DrawSelection();
        baselineString = FormatHz(v);
        baselineCtrl->ChangeValue(baselineString);
        MarkEntry(baselineCtrl, true, "", baselineString);
    } else if (id == ID_START_X_BAR) {
        ApplyView(WithStart(View(), pointCount, startXBar->GetThumbPosition()), id);
    } else if (id == ID_WIDTH_SLIDER) {
        ApplyView(WithWidth(View(), pointCount, widthSlider->GetValue()), id);
    }
}

void Frm_Post::OnGraphView(wxCommandEvent& event)
{
    if (!graph)
        return;
    if (event.GetInt() == QVGraph::VerticalChange) {
        // The user has chosen a span: it stays until they ask for autoscale again.
        autoscaleBox->SetValue(false);
        return;
    }
    ApplyView(graph->GetView(), 0);
}

void Frm_Post::ApplyView(RowView view, int from)
{
    view = KeepInside(view, pointCount);
    selection.start = view.start;
    selection.width = view.width;
    const int rows = std::max(pointCount, view.width);
    startXBar->SetScrollbar(view.start, view.width, rows, view.width);
    if (widthSlider->GetValue() != view.width) // a slider sends no event when set
        widthSlider->SetValue(view.width);
    if (from != ID_START_TEXT) {
        startCtrl->ChangeValue(wxString::Format("%i", view.start));
        MarkEntry(startCtrl, true, "", "");
    }
    if (from != ID_WIDTH_TEXT) {
        widthCtrl->ChangeValue(wxString::Format("%i", view.width));
        MarkEntry(widthCtrl, true, "", "");
    }
    FollowView();
    DrawSelection();
}

void Frm_Post::FollowView()
{
    const RowView view = View();
    if (autoscaleBox->GetValue()) {
        // The 0 Hz lines a collection writes before its first reading stay out of the span,
        // as they stay out of the starting view, unless they are all the view holds.
        int first = view.start, width = view.width;
        const int measured = session->GetStart().measuredRow;
        if (measured > first && measured < first + width) {
            width -= measured - first;
            first = measured;
        }
        const GraphView span = ranges->ViewOf(first, width, selection.offset);
        graph->SetY0(span.y0);
        graph->SetGraphHeight(span.height);
    }
    UpdateDrift();
}

bool Frm_Post::Drifting() const { return driftBox && driftBox->GetValue(); }

void Frm_Post::UpdateDrift()
{
    driftTimer.Stop();
    driftPoll.Stop();
    driftWork.reset(); // its rows are no longer the view's
    const RowView view = View();
    // No curve meanwhile: one estimated over other rows would not be the report's.
    graph->SetBaselineCurves({});
    if (!Drifting() || view.width > pointCount - view.start)
        return;
    if (view.width > DriftAtOnceRows) {
        driftTimer.StartOnce(DriftDelayMs);
        return;
    }
    StartDrift();
    if (driftWork && driftWork->WaitFor(std::chrono::hours(24)))
        ShowDrift();
}

void Frm_Post::OnDriftTimer(wxTimerEvent&)
{
    if (!graph || !Drifting())
        return;
    // Solved off this thread: the window goes on answering while it takes its seconds.
    StartDrift();
    if (driftWork)
        driftPoll.Start(DriftPollMs);
}

void Frm_Post::OnDriftPoll(wxTimerEvent&)
{
    if (!graph || !driftWork) {
        driftPoll.Stop();
        return;
    }
    if (!driftWork->Ended())
        return;
    driftPoll.Stop();
    ShowDrift();
    graph->Refresh();
}

void Frm_Post::StartDrift()
{
    const RowView view = View();
    if (view.width > pointCount - view.start)
        return;
    // The curve the report would measure from: the same estimate over the same rows.
    try {
        driftWork = std::make_unique<DriftCurveWork>(table, channels, view.start, view.width,
                                                     selection.offset, drift, selection.threshold);
    } catch (const std::bad_alloc&) {
        driftWork.reset();
        TellNoDrift(view.width);
    } catch (const std::system_error&) { // no thread to be had
        driftWork.reset();
        TellNoDrift(view.width);
    }
}

void Frm_Post::TellNoDrift(int rows)
{
    TellProblem(wxString::Format("No drifting baseline: not enough memory for %i rows", rows));
}

void Frm_Post::ShowDrift()
{
    std::vector<std::vector<float>> curves = driftWork->TakeCurves();
    const int first = driftWork->GetStart(), width = driftWork->GetWidth();
    driftWork.reset();
    if (static_cast<int>(curves.size()) != channels) {
        TellNoDrift(width);
        return;
    }
    graph->SetBaselineCurves(std::move(curves), first);
}

void Frm_Post::OnCheck(wxCommandEvent& event)
{
    if (!ready || !graph)
        return;
    if (event.GetId() == ID_DRIFT) {
        // The level baseline takes no part in the drift mode; its controls wait for it.
        baselineSlider->Enable(!Drifting() && baselineSlider->GetMax() > baselineSlider->GetMin());
        baselineCtrl->Enable(!Drifting());
    }
    if (event.GetId() == ID_FIT)
        return; // the report's areas only: nothing on the graph changes
    if (event.GetId() == ID_AUTOSCALE && !autoscaleBox->GetValue())
        return; // the span stays as it is
    FollowView();
    graph->Refresh();
}

void Frm_Post::OnCharHook(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    if (key == WXK_ESCAPE || (key == 'W' && event.GetModifiers() == wxMOD_CONTROL)) {
        Close();
        return;
    }
    // Page Up shows the rows before the view, Page Down those after it, wherever the focus is.
    const bool up = key == WXK_PAGEUP || key == WXK_NUMPAD_PAGEUP;
    const bool down = key == WXK_PAGEDOWN || key == WXK_NUMPAD_PAGEDOWN;
    if (ready && graph && (up || down) && event.GetModifiers() == wxMOD_NONE) {
        ApplyView(PageView(View(), pointCount, up ? -1 : 1), 0);
        return;
    }
    // Home and End show the first and the last screen, unless they move a caret in an entry.
    const bool home = key == WXK_HOME || key == WXK_NUMPAD_HOME;
    const bool end = key == WXK_END || key == WXK_NUMPAD_END;
    if (ready && graph && (home || end) && event.GetModifiers() == wxMOD_NONE &&
        !dynamic_cast<wxTextCtrl*>(event.GetEventObject())) {
        const RowView view = View();
        ApplyView(WithStart(view, pointCount, home ? 0 : pointCount - view.width), 0);
        return;
    }
    event.Skip();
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
            selection.baseline = static_cast<float>(value);
            DrawSelection();
        }
        MarkEntry(baselineCtrl, valid, "Not a number", FormatHz(selection.baseline));
    } else if (id == ID_THRESHOLD_TEXT) {
        long value = 0;
        const bool whole =
            thresholdCtrl->GetValue().ToLong(&value, 10) && value >= INT_MIN && value <= INT_MAX;
        // A threshold below the baseline would count the baseline's noise as peaks.
        const bool valid = whole && value >= 0;
        if (valid) {
            selection.threshold = static_cast<int>(value);
            // What a peak rises to decides what the drifting baseline leaves out.
            if (Drifting())
                UpdateDrift();
            DrawSelection();
        }
        MarkEntry(thresholdCtrl, valid, whole ? "Below 0" : "Not a whole number",
                  wxString::Format("%i", selection.threshold));
    } else if (id == ID_OFFSET_TEXT && channels == 2) {
        double value = 0.0;
        const bool valid = ParseHz(offsetCtrl->GetValue(), value);
        if (valid) {
            selection.offset = static_cast<float>(value);
            FollowOffset();
            DrawSelection();
        }
        MarkEntry(offsetCtrl, valid, "Not a number", FormatHz(selection.offset));
    } else if (id == ID_START_TEXT) {
        long value = 0;
        const long last = std::max(pointCount - NarrowestView, 0);
        const bool valid = ParseWhole(startCtrl->GetValue(), 0, last, value);
        if (valid)
            ApplyView(WithStart(View(), pointCount, static_cast<int>(value)), id);
        MarkRow(startCtrl, valid, wxString::Format("Not a row from 0 to %ld", last),
                selection.start);
    } else if (id == ID_WIDTH_TEXT) {
        long value = 0;
        const long widest = std::max(pointCount, NarrowestView);
        const bool valid = ParseWhole(widthCtrl->GetValue(), NarrowestView, widest, value);
        if (valid)
            ApplyView(WithWidth(View(), pointCount, static_cast<int>(value)), id);
        MarkRow(widthCtrl, valid,
                wxString::Format("Not a number of rows from %i to %ld", NarrowestView, widest),
                selection.width);
    } else if (id == ID_DRIFT_PERIOD_TEXT) {
        // Empty chooses the period from the run; else seconds, as --drift-period takes them.
        const wxString text = driftPeriodCtrl->GetValue().Strip(wxString::both);
        double value = 0.0;
        const bool valid = text.empty() || (text.ToCDouble(&value) && std::isfinite(value) &&
                                            value >= 0.0 && value <= 1e9);
        if (valid) {
            driftPeriodS = text.empty() ? 0.0 : value;
            drift = DriftForRun(times, driftPeriodS);
            if (Drifting()) {
                UpdateDrift();
                graph->Refresh();
            }
        }
        if (valid) {
            driftPeriodCtrl->SetBackgroundColour(wxNullColour);
            driftPeriodCtrl->SetToolTip(DriftPeriodTip(times));
        } else {
            driftPeriodCtrl->SetBackgroundColour(InvalidEntryColour());
            driftPeriodCtrl->SetToolTip(
                "Not a period in seconds (empty: chosen from the run); in use: " +
                (driftPeriodS > 0.0
                     ? wxString::FromAscii(FormatFixed(driftPeriodS, 3).c_str()) + " s"
                     : wxString("chosen from the run")));
        }
        driftPeriodCtrl->Refresh();
    }
}

void Frm_Post::FollowOffset()
{
    // Channel 2 has moved: the view and the baseline slider cover the traces as now drawn.
    // The baseline in use stays; the slider shows it as far as its range reaches.
    const float offset = selection.offset;
    const GraphView view = session->ViewFor(offset);
    graph->SetY0(view.y0);
    graph->SetGraphHeight(view.height);
    FollowView(); // with autoscale, the rows in view rather than the whole file
    const SliderRange range = session->BaselineSliderFor(offset);
    SetSliderRange(baselineSlider, range.minimum, range.maximum);
    baselineSlider->SetValue(
        std::clamp(TruncateToInt(selection.baseline), range.minimum, range.maximum));
}

void Frm_Post::MarkRow(wxTextCtrl* entry, bool valid, const wxString& problem, int inUse)
{
    if (valid) {
        entry->SetBackgroundColour(wxNullColour);
        entry->UnsetToolTip();
    } else {
        entry->SetBackgroundColour(InvalidEntryColour());
        entry->SetToolTip(problem + wxString::Format("; in use: %i", inUse));
    }
    entry->Refresh();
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
