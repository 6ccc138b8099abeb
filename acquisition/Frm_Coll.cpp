// Frm_Coll.cpp: the collection window: buttons, live graph, status texts, and the one-shot
// timer that measures, averages and writes one raw data line per point.
#include "Frm_Coll.h"

#include "AudioSession.h"
#include "CollectionCycle.h"
#include "CollectionFinishedEvent.h"
#include "Configuration.h"
#include "FrameSupport.h"
#include "QVGraph.h"
#include "Recorder.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/timer.h>

#include <algorithm>
#include <string>
#include <unistd.h>

wxBEGIN_EVENT_TABLE(Frm_Coll, wxFrame)
    EVT_BUTTON(ID_START, Frm_Coll::OnStart)
    EVT_BUTTON(ID_END, Frm_Coll::OnEnd)
    EVT_BUTTON(ID_RETURN, Frm_Coll::OnReturn)
    EVT_TIMER(ID_TIMER, Frm_Coll::OnTimer)
    EVT_CLOSE(Frm_Coll::OnClose)
wxEND_EVENT_TABLE()

Frm_Coll::Frm_Coll(wxWindow* parent, const wxString& name, bool dualChannel)
    : wxFrame(parent, wxID_ANY, _("Quorvex (Trel 3) - Data Collection (") + name + ")",
              wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE, "frame")
{
    channels = dualChannel ? 2 : 1;
    lastFrequencies = new float[channels];
    for (int c = 0; c < channels; c++)
        lastFrequencies[c] = 0.0f;
    config = new Configuration("default.cfg");
    timer = new wxTimer(this, ID_TIMER);
    fileName = name;

    wxBoxSizer* topSizer = new wxBoxSizer(wxVERTICAL);

    wxPanel* buttonPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                       wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
    wxBoxSizer* buttonSizer = new wxBoxSizer(wxHORIZONTAL);
    const wxSize buttonSize(150, 40);
    startButton = new wxButton(buttonPanel, ID_START, _("Start Collection"), wxDefaultPosition,
                               buttonSize, 0, wxDefaultValidator, "button");
    endButton = new wxButton(buttonPanel, ID_END, _("End Collection, Analyze Data"),
                             wxDefaultPosition, buttonSize, 0, wxDefaultValidator, "button");
    returnButton = new wxButton(buttonPanel, ID_RETURN, _("Return to Main Menu"), wxDefaultPosition,
                                buttonSize, 0, wxDefaultValidator, "button");
    buttonSizer->Add(startButton, 1, wxALL, 8);
    buttonSizer->Add(endButton, 1, wxALL, 8);
    buttonSizer->Add(returnButton, 1, wxALL, 8);
    SizePanel(buttonPanel, buttonSizer);
    topSizer->Add(buttonPanel, 1, wxEXPAND, 0);

    wxBoxSizer* contentSizer = new wxBoxSizer(wxHORIZONTAL);
    wxPanel* graphPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                      wxFULL_REPAINT_ON_RESIZE, "panel");
    wxBoxSizer* graphSizer = new wxBoxSizer(wxVERTICAL);
    graph = new QVGraph(graphPanel, config, channels, 1000, 0, 0, 100, 100);
    graphSizer->Add(graph, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    SizePanel(graphPanel, graphSizer);
    contentSizer->Add(graphPanel, 4, wxEXPAND, 0);

    wxPanel* sidePanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                     wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
    SizePanel(sidePanel, new wxBoxSizer(wxVERTICAL));
    contentSizer->Add(sidePanel, 1, wxEXPAND, 0);
    topSizer->Add(contentSizer, 8, wxEXPAND, 0);

    SetSizer(topSizer);
    SetAutoLayout(true);
    topSizer->SetSizeHints(this);

    endButton->Enable(false);
    CreateStatusBar(2, wxST_SIZEGRIP | wxFULL_REPAINT_ON_RESIZE, 0, "status_line");
    SetStatusText("Press the \"Start Collection\" button to begin data acquisition.", 0);
    SetMinSize(wxSize(600, 500));

    pointIndex = 0;
    cycle = new CollectionCycle(config->period, config->points_avg, channels);
}

Frm_Coll::~Frm_Coll()
{
    // A network file system may report a lost write only here.
    if (dataFile && fclose(dataFile) != 0 && !writeFailed)
        PrintWriteFailure(fileName);
    delete cycle;
    // The stream stops before the buffers its callback writes go, and PortAudio ends last.
    if (recorder) {
        recorder->Close();
        delete recorder;
    }
    delete audioSession;
    delete[] lastFrequencies;
    delete timer;
    delete config;
}

void Frm_Coll::OnStart(wxCommandEvent&)
{
    BeginCollection(new AudioSession, new Recorder(channels), true);
}

void Frm_Coll::BeginCollection(AudioSession* session, Recorder* rec, bool startRecorder)
{
    if (audioSession || recorder) { // a run cannot be restarted
        delete rec;
        delete session;
        return;
    }
    startButton->Enable(false);
    endButton->Enable(true);
    returnButton->SetLabel(_("End Collection, Return to Menu"));
    SetMinSize(GetSize());
    SetMaxSize(GetSize());
    graph->SetY0(config->scale_y0);
    graph->SetGraphWidth(config->scale_w);
    graph->SetGraphHeight(config->scale_h);

    audioSession = session;
    recorder = rec;
    if (startRecorder && !recorder->Start(*audioSession, config->sample_rate)) {
        const char* why = recorder->GetErrorText();
        fprintf(stderr, "Error opening recording stream: %s\n", why ? why : "");
        fflush(stderr);
        Close(true);
        return;
    }
    dataFile = fopen(fileName.fn_str(), "w");
    if (!dataFile) {
        PrintOpenFailure(fileName);
        Close(true);
        return;
    }
    // Each line goes to the file in one write as it is printed: after a failed write nothing
    // is left in a buffer that closing could still append behind a repaired end of file.
    setvbuf(dataFile, nullptr, _IONBF, 0);
    StartTimer(cycle->Begin());
}

void Frm_Coll::OnEnd(wxCommandEvent&)
{
    CollectionFinishedEvent event(wxEVT_COLLECTION_FINISHED, 0);
    event.SetString(fileName);
    GetParent()->ProcessWindowEvent(event);
}

void Frm_Coll::OnReturn(wxCommandEvent&) { Close(true); }

void Frm_Coll::OnTimer(wxTimerEvent&)
{
    // Tick() restarts the one-shot timer for the cycle's interval, counted from now: the time
    // the toolkit took to deliver this tick and the tick's own drawing would add up over a
    // long run, so that lines come ever later than one per period. The wait is shortened by
    // how late this tick ran behind its due time; ticks still never overlap, and after a long
    // stall the schedule starts afresh instead of catching up in a burst.
    const Clock::time_point due = timerDue;
    Tick();
    if (!timer->IsRunning())
        return;
    const Clock::time_point now = Clock::now();
    const long lateMs = std::chrono::duration_cast<std::chrono::milliseconds>(now - due).count();
    const int interval = timer->GetInterval();
    if (lateMs > 0)
        StartTimer(static_cast<int>(std::max(0L, interval - lateMs)));
}

void Frm_Coll::StartTimer(int intervalMs)
{
    timerDue = Clock::now() + std::chrono::milliseconds(intervalMs);
    timer->StartOnce(intervalMs);
}

void Frm_Coll::Tick()
{
    // Between its Destroy() and its deletion the window may still get a tick; the run is over.
    if (!recorder || !dataFile || stopped || IsBeingDeleted() ||
        wxTheApp->IsScheduledForDestruction(this))
        return;
    // Once the input has stopped, measurements would only repeat the last values as if the
    // signal stood still; what it delivered before stopping is still measured.
    const char* stopReason = recorder->GetStopReason();
    if (stopReason && recorder->GetFramesRecorded() == 0) {
        fprintf(stderr, "Error: Recording stopped after %i points: %s.\n", pointIndex, stopReason);
        fflush(stderr);
        StopCollection(
            wxString::Format("Recording stopped after %i points: %s.", pointIndex, stopReason));
        return;
    }
    double average[2] = {0.0, 0.0};
    if (RunCollectionTick(*cycle, *recorder, lastFrequencies, average))
        CompletePoint(average);
    if (!stopped)
        StartTimer(cycle->NextIntervalMs());
}

void Frm_Coll::CompletePoint(const double* average)
{
    // Written and flushed first, so that the graph and the status bar never show a point the
    // file lacks, and the main menu can validate and load the file while it is still open.
    const std::string line = FormatPointLine(pointIndex, average, channels);
    if (fputs(line.c_str(), dataFile) < 0 || fflush(dataFile) != 0) {
        // Part of the line may have reached the file; cutting it off keeps the file valid
        // with every complete line (a device such as /dev/full cannot be cut, nor needs it).
        if (ftruncate(fileno(dataFile), bytesWritten) != 0)
            clearerr(dataFile);
        PrintWriteFailure(fileName);
        writeFailed = true;
        StopCollection(wxString::Format(
            "Writing stopped after %i points: the data file could not be written.", pointIndex));
        return;
    }
    bytesWritten += static_cast<long>(line.size());
    pointIndex++;

    if (channels == 2)
        graph->AddPointPair(static_cast<float>(average[0]), static_cast<float>(average[1]));
    else
        graph->AddPoint(static_cast<float>(average[0]));
    graph->SetStartX(std::max(0, graph->GetPointCount() - graph->GetGraphWidth() - 1));
    graph->Redraw();

    SetStatusText(wxString::Format("%i points collected", graph->GetPointCount()), 0);
    if (channels == 2)
        SetStatusText(wxString::Format("Frequency of last point: LEFT %.2f Hz   RIGHT %.2f Hz",
                                       average[0], average[1]),
                      1);
    else
        SetStatusText(wxString::Format("Frequency of last point: %.2f Hz", average[0]), 1);
}

void Frm_Coll::StopCollection(const wxString& statusText)
{
    stopped = true;
    timer->Stop();
    SetStatusText(statusText, 0);
}

void Frm_Coll::OnClose(wxCloseEvent& event)
{
    GetParent()->ProcessWindowEvent(event);
    if (event.CanVeto())
        event.Veto(true);
}

int Frm_Coll::GetTimerIntervalMs() const { return timer->IsRunning() ? timer->GetInterval() : -1; }
