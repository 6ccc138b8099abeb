// Frm_Coll.cpp: the collection window: buttons, live graph, status texts, and the one-shot
// timer that measures, averages and writes one raw data line per point.
#include "Frm_Coll.h"

#include "AudioSession.h"
#include "CollectionFinishedEvent.h"
#include "CollectionRun.h"
#include "Configuration.h"
#include "FrameSupport.h"
#include "LiveCollection.h"
#include "LiveReadout.h"
#include "QVGraph.h"
#include "Recorder.h"
#include "RunRecord.h" // NominalSecondsPerLine
#include "SettingsNotice.h"

#include <wx/app.h>
#include <wx/arrstr.h>
#include <wx/button.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace
{
// Room a status field needs beside its text (its border and margins), and the size grip's.
const int statusPadding = 8;
const int statusGrip = 24;
} // namespace

wxBEGIN_EVENT_TABLE(Frm_Coll, wxFrame)
    EVT_BUTTON(ID_START, Frm_Coll::OnStart)
    EVT_BUTTON(ID_END, Frm_Coll::OnEnd)
    EVT_BUTTON(ID_RETURN, Frm_Coll::OnReturn)
    EVT_TIMER(ID_TIMER, Frm_Coll::OnTimer)
    EVT_CLOSE(Frm_Coll::OnClose)
    EVT_CHAR_HOOK(Frm_Coll::OnCharHook)
wxEND_EVENT_TABLE()

namespace
{
// The return button's label while a run goes on.
wxString RunningReturnLabel() { return _("End Collection, &Return to Menu"); }
} // namespace

Frm_Coll::Frm_Coll(wxWindow* parent, const wxString& name, bool dualChannel)
    : wxFrame(parent, wxID_ANY, _("Quorvex (Trel 3) - Data Collection (") + name + ")",
              wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE, "frame")
{
    channels = dualChannel ? 2 : 1;
    config = new Configuration(SettingsFileName);
    timer = new wxTimer(this, ID_TIMER);
    fileName = name;

    wxBoxSizer* topSizer = new wxBoxSizer(wxVERTICAL);
    topSizer->Add(new SettingsNotice(this, *config), 0, wxEXPAND, 0);

    wxPanel* buttonPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                       wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
    wxBoxSizer* buttonSizer = new wxBoxSizer(wxHORIZONTAL);
    const wxSize buttonSize(150, 40);
    startButton = new wxButton(buttonPanel, ID_START, _("&Start Collection"), wxDefaultPosition,
                               buttonSize, 0, wxDefaultValidator, "button");
    endButton = new wxButton(buttonPanel, ID_END, _("&End Collection, Analyze Data"),
                             wxDefaultPosition, buttonSize, 0, wxDefaultValidator, "button");
    returnButton = new wxButton(buttonPanel, ID_RETURN, _("&Return to Main Menu"),
                                wxDefaultPosition, buttonSize, 0, wxDefaultValidator, "button");
    // Each 150 x 40, or as wide as its label asks; the return button as its label once a run
    // starts does, since the window's size is fixed then.
    for (wxButton* button : {startButton, endButton, returnButton}) {
        wxSize least = button->GetBestSize();
        if (button == returnButton) {
            const wxString label = button->GetLabel();
            button->SetLabel(RunningReturnLabel());
            least.IncTo(button->GetBestSize());
            button->SetLabel(label);
        }
        button->SetMinSize(wxSize(std::max(150, least.x), std::max(40, least.y)));
        buttonSizer->Add(button, 1, wxALL, 8);
    }
    SizePanel(buttonPanel, buttonSizer);
    // The buttons keep their height and the read-out its width; the graph takes the rest.
    topSizer->Add(buttonPanel, 0, wxEXPAND, 0);

    wxBoxSizer* contentSizer = new wxBoxSizer(wxHORIZONTAL);
    wxPanel* graphPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                      wxFULL_REPAINT_ON_RESIZE, "panel");
    wxBoxSizer* graphSizer = new wxBoxSizer(wxVERTICAL);
    graph = new QVGraph(graphPanel, config, channels, 1000, 0, 0, 100, 100);
    graph->SetMinSize(FromDIP(wxSize(240, 160)));
    graphSizer->Add(graph, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    SizePanel(graphPanel, graphSizer);
    contentSizer->Add(graphPanel, 1, wxEXPAND, 0);

    sidePanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                            wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
    // The read-out: which estimator reads, and each channel's level and spread. A level's text
    // wraps within the panel, which is as wide as the estimator's name or a level's usual text
    // asks, so that a warning never runs off its edge.
    wxBoxSizer* sideSizer = new wxBoxSizer(wxVERTICAL);
    estimatorText = new wxStaticText(sidePanel, wxID_ANY,
                                     wxString("Estimator: ") + EstimatorName(config->estimator),
                                     wxDefaultPosition, wxDefaultSize, 0, "text");
    sideSizer->Add(estimatorText, 0, wxALL, 4);
    for (int c = 0; c < channels; c++) {
        levelTexts[c] =
            new wxStaticText(sidePanel, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0, "text");
        sideSizer->Add(levelTexts[c], 0, wxALL, 4);
    }
    SizePanel(sidePanel, sideSizer);
    sidePanel->SetMinSize(wxSize(
        std::max(estimatorText->GetBestSize().x,
                 estimatorText->GetTextExtent(ChannelName(0) + ": -12.3 dBFS, SD 0.123 Hz").x) +
            8,
        -1));
    contentSizer->Add(sidePanel, 0, wxEXPAND, 0);
    topSizer->Add(contentSizer, 1, wxEXPAND, 0);

    SetSizer(topSizer);
    SetAutoLayout(true);
    topSizer->SetSizeHints(this);

    endButton->Enable(false);
    CreateStatusBar(2, wxST_SIZEGRIP | wxFULL_REPAINT_ON_RESIZE, 0, "status_line");
    SetStatusText("Press the \"Start Collection\" button to begin data acquisition.", 0);
    // A settings problem is printed on stderr by the parse; a user who started the program
    // from the desktop sees it here, until the first point takes the field.
    SetStatusText(SettingsText(*config), 1);
    SetMinSize(wxSize(std::max(600, GetMinSize().x), std::max(500, GetMinSize().y)));
    // Wide enough for the status bar's longest texts side by side, and for a live graph worth
    // watching, as far as the screen allows: the size is fixed once the run starts.
    OpenWithin(this, wxSize(std::max(800, StatusWidthWanted(GetStatusBar()->GetStatusText(1))),
                            std::max(600, GetMinSize().y)));
    FitStatusFields();
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        CallAfter([this] { WrapLevels(); }); // once the panel has its new width
    });
}

Frm_Coll::~Frm_Coll()
{
    // Ended by the user (either button or the close box) while it ran: the record says so,
    // the audio is finished and the files closed, in the collection's order.
    delete live;
    delete readout;
    delete timer;
    delete config;
}

void Frm_Coll::OnStart(wxCommandEvent&)
{
    BeginCollection(new AudioSession, new Recorder(channels), true);
}

namespace
{

// How a start that failed is told, on stderr and in the menu's notice.
std::string StartProblemText(const LiveProblem& problem)
{
    switch (problem.kind) {
    case LiveProblem::Kind::DataFile:
        return "Error: Chosen output file " + problem.subject + " could not be opened.";
    case LiveProblem::Kind::Audio:
        return "Error: Audio file " + problem.subject + " could not be opened: " + problem.text;
    case LiveProblem::Kind::Stream:
        return "Error opening recording stream: " + problem.text;
    default:
        return "Error: " + problem.subject + ": " + problem.text;
    }
}

} // namespace

void Frm_Coll::BeginCollection(AudioSession* session, Recorder* rec, bool startRecorder)
{
    if (live) { // a run cannot be restarted
        delete rec;
        delete session;
        return;
    }
    startButton->Enable(false);
    endButton->Enable(true);
    returnButton->SetLabel(RunningReturnLabel());
    SetMinSize(GetSize());
    SetMaxSize(GetSize());
    graph->SetY0(config->scale_y0);
    graph->SetGraphWidth(config->scale_w);
    graph->SetGraphHeight(config->scale_h);

    const std::string path = static_cast<const char*>(fileName.fn_str());
    LiveRequest request;
    request.driver = LiveDriver::Window;
    request.dataPath = path;
    request.channels = channels;
    const LiveSettings settings = MakeLiveSettings(*config, request);
    if (settings.note)
        TellProblem(*settings.note);
    // Numbered as the post-collection graph numbers the finished file: Hz, and the seconds
    // since the start that the run record will give each line.
    graph->SetRowTimes(
        TimeAxis::Nominal(NominalSecondsPerLine(settings.run.periodMs, settings.run.pointsAvg)));
    graph->ShowAxes(true);
    live = new LiveCollection(settings, std::make_unique<DataFileLines>(settings),
                              [this](const LiveProblem& problem) { TellProblem(problem); });
    LiveAudio audio;
    audio.session.reset(session);
    audio.recorder.reset(rec);
    audio.startStream = startRecorder;
    // Settings whose lines would hold no real reading, and an input device the settings name
    // that fits none or several, are refused before anything is recorded or a file touched;
    // a start that fails later leaves the files as they were.
    if (const std::optional<LiveProblem> problem = live->Start(std::move(audio))) {
        const std::string text = StartProblemText(*problem);
        fprintf(stderr, "%s\n", text.c_str());
        fflush(stderr);
        FailStart(wxString::FromUTF8(text));
        return;
    }
    readout = new LiveReadout(channels);
    StartTimerFor(live->GetStartTime());
}

void Frm_Coll::TellProblem(const LiveProblem& problem) const
{
    switch (problem.kind) {
    case LiveProblem::Kind::DataFile:
        PrintWriteFailure(wxString::FromUTF8(problem.subject));
        return;
    case LiveProblem::Kind::Record:
        fprintf(stderr, "Error: Run record %s could not be written: %s\n", problem.subject.c_str(),
                problem.text.c_str());
        break;
    case LiveProblem::Kind::Audio:
        fprintf(stderr, "Error: Audio file %s: %s\n", problem.subject.c_str(),
                problem.text.c_str());
        break;
    default:
        fprintf(stderr, "Error: %s: %s\n", problem.subject.c_str(), problem.text.c_str());
        break;
    }
    fflush(stderr);
}

void Frm_Coll::OnEnd(wxCommandEvent&)
{
    CollectionFinishedEvent event(wxEVT_COLLECTION_FINISHED, 0);
    event.SetString(fileName);
    GetParent()->ProcessWindowEvent(event);
}

void Frm_Coll::FailStart(const wxString& text)
{
    PostNotice(GetParent(), text);
    Close(true);
}

void Frm_Coll::OnReturn(wxCommandEvent&) { Close(true); }

void Frm_Coll::OnTimer(wxTimerEvent&) { Tick(); }

void Frm_Coll::StartTimerFor(CollectionRun::Clock::time_point now)
{
    // The run's schedule corrects for the lateness of each tick; the one-shot timer only has
    // to wake the window when the next one is due. Rounded up, so it never fires before.
    const long long waitMs =
        std::chrono::ceil<std::chrono::milliseconds>(live->NextDue() - now).count();
    timer->StartOnce(static_cast<int>(std::clamp<long long>(waitMs, 0, 2 * 60 * 1000)));
}

void Frm_Coll::Tick()
{
    // Between its Destroy() and its deletion the window may still get a tick; the run is over.
    if (!live || !live->IsRunning() || IsBeingDeleted() ||
        wxTheApp->IsScheduledForDestruction(this))
        return;
    const CollectionRun::Clock::time_point now = CollectionRun::Clock::now();
    const CollectionRun::Step step = live->Tick(now);
    // The line is in the file before the graph and the status bar show its point, so that they
    // never show one the file lacks.
    if (step.wroteLine)
        ShowPoint(step);
    if (step.stop != StopReason::None)
        StopCollection();
    else
        StartTimerFor(now);
}

void Frm_Coll::ShowPoint(const CollectionRun::Step& step)
{
    const double* average = step.average;
    if (channels == 2)
        graph->AddPointPair(static_cast<float>(average[0]), static_cast<float>(average[1]));
    else
        graph->AddPoint(static_cast<float>(average[0]));
    graph->SetStartX(std::max(0, graph->GetPointCount() - graph->GetGraphWidth() - 1));
    graph->Redraw();

    readout->Line(step);
    // A value the line only repeats is no reading: the channel says so while it lasts.
    wxString value[2];
    for (int c = 0; c < channels; c++)
        value[c] =
            readout->IsSilent(c) ? wxString("no signal") : wxString::Format("%.2f Hz", average[c]);
    SetStatusText(wxString::Format("%i points collected", graph->GetPointCount()), 0);
    if (channels == 2)
        SetStatusText("Frequency of last point: LEFT " + value[0] + "   RIGHT " + value[1], 1);
    else
        SetStatusText("Frequency of last point: " + value[0], 1);
    for (int c = 0; c < channels; c++) {
        levelLabels[c] = ChannelName(c) + ": " + wxString::FromUTF8(readout->LevelText(c));
        levelTexts[c]->SetForegroundColour(IsLevelWarning(c) ? wxColour(200, 0, 0) : wxNullColour);
    }
    WrapLevels();
    FitStatusFields();
}

wxString Frm_Coll::ChannelName(int channel) const
{
    // The status line, whose words are fixed, calls the inputs LEFT and RIGHT; the read-out
    // numbers the channels as every other window does and says which input each one is.
    const bool right = channels == 2 ? channel == 1 : config->input_channel == 2;
    return wxString::Format("Channel %i (%s)", channel + 1, right ? "RIGHT" : "LEFT");
}

namespace
{
// The text broken into lines of at most width pixels after its commas and colons, so that a
// value stays beside its unit ("SD 0.081 Hz", "-9.0 dBFS"); a part too wide alone is broken
// further by the label itself.
wxString BreakAfterCommas(const wxWindow* label, const wxString& text, int width)
{
    wxString out, line;
    size_t from = 0;
    while (from < text.length()) {
        size_t end = text.find_first_of(",:", from);
        end = end == wxString::npos ? text.length() : end + 1;
        const wxString part = text.Mid(from, end - from);
        from = end;
        if (!line.empty() && label->GetTextExtent(line + part).x > width) {
            out += line + "\n";
            line = part;
            line.Trim(false);
        } else {
            line += part;
        }
    }
    return out + line;
}
} // namespace

void Frm_Coll::WrapLevels()
{
    if (!sidePanel || IsBeingDeleted())
        return;
    const int width = sidePanel->GetClientSize().x - 8;
    for (int c = 0; c < channels; c++) {
        if (width > 0) {
            levelTexts[c]->SetLabel(BreakAfterCommas(levelTexts[c], levelLabels[c], width));
            levelTexts[c]->Wrap(width);
        } else {
            levelTexts[c]->SetLabel(levelLabels[c]);
        }
        levelTexts[c]->Refresh();
    }
    sidePanel->Layout();
}

wxString Frm_Coll::GetEstimatorText() const { return estimatorText->GetLabel(); }

wxString Frm_Coll::GetLevelText(int channel) const
{
    return channel >= 0 && channel < channels ? levelLabels[channel] : wxString();
}

bool Frm_Coll::IsLevelWarning(int channel) const
{
    return readout && channel >= 0 && channel < channels &&
           (readout->IsClipping(channel) || readout->IsQuiet(channel) ||
            readout->IsSilent(channel));
}

void Frm_Coll::StopCollection()
{
    timer->Stop();
    const int points = static_cast<int>(live->GetRun()->GetLineCount());
    const StopReason reason = live->GetRun()->GetStopReason();
    if (reason == StopReason::WriteFailed) {
        PrintWriteFailure(fileName);
        SetStatusText(wxString::Format("Writing stopped after %i points: %s.", points,
                                       StopReasonText(reason)),
                      0);
        return;
    }
    fprintf(stderr, "Error: Recording stopped after %i points: %s.\n", points,
            StopReasonText(reason));
    fflush(stderr);
    SetStatusText(
        wxString::Format("Recording stopped after %i points: %s.", points, StopReasonText(reason)),
        0);
    FitStatusFields();
}

int Frm_Coll::StatusWidthWanted(const wxString& field1) const
{
    const wxStatusBar* bar = GetStatusBar();
    // Field 0's longest text says why a long run stopped; field 1's widest shows two channels
    // at the top of the estimator's range.
    const wxString longest0 = wxString::Format("Recording stopped after %i points: %s.", 9999999,
                                               StopReasonText(StopReason::FellBehind));
    const wxString widest1 = channels == 2
                                 ? "Frequency of last point: LEFT 20000.00 Hz   RIGHT 20000.00 Hz"
                                 : "Frequency of last point: 20000.00 Hz";
    const int text0 =
        std::max(bar->GetTextExtent(bar->GetStatusText(0)).x, bar->GetTextExtent(longest0).x);
    const int text1 = std::max(bar->GetTextExtent(widest1).x, bar->GetTextExtent(field1).x);
    const int wanted =
        text0 + text1 + 4 * statusPadding + GetSize().x - bar->GetClientSize().x + statusGrip;
    return std::min(wanted, wxGetDisplaySize().x);
}

void Frm_Coll::FitStatusFields()
{
    wxStatusBar* bar = GetStatusBar();
    const int room = bar->GetClientSize().x - statusGrip;
    const int text0 = bar->GetTextExtent(bar->GetStatusText(0)).x + 2 * statusPadding;
    const int text1 = bar->GetTextExtent(bar->GetStatusText(1)).x + 2 * statusPadding;
    // Field 0 says what the run is doing (or why it stopped); the frequency gives way to it.
    int widths[2] = {-1, text1};
    if (text0 + text1 > room)
        widths[0] = text0, widths[1] = -1;
    bar->SetStatusWidths(2, widths);
}

void Frm_Coll::OnCharHook(wxKeyEvent& event)
{
    // Escape and Ctrl+W leave the window as its return button does; while a run goes on, a
    // key pressed by mistake must not end it, so the user is asked first.
    const int key = event.GetKeyCode();
    if (key != WXK_ESCAPE && !(key == 'W' && event.GetModifiers() == wxMOD_CONTROL)) {
        event.Skip();
        return;
    }
    if (live && live->IsRunning() &&
        !AskYesNo(this,
                  "A collection is running. End it and return to the main menu? The lines "
                  "written so far stay in the data file.",
                  _("&End Collection"), _("&Go On Collecting")))
        return;
    Close(true);
}

void Frm_Coll::OnClose(wxCloseEvent& event)
{
    GetParent()->ProcessWindowEvent(event);
    if (event.CanVeto())
        event.Veto(true);
}

int Frm_Coll::GetTimerIntervalMs() const { return timer->IsRunning() ? timer->GetInterval() : -1; }
