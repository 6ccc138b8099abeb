// Frm_Coll.h: the collection window. Records one or two channels of the default sound input,
// measures them every `period` ms, averages `points_avg` measurements into one point, appends
// each point to the raw data file and shows the live trace. GUI thread only.
#pragma once

#include <wx/frame.h>

#include <chrono>
#include <cstdio>

class AudioSession;
class CollectionCycle;
class Configuration;
class QVGraph;
class Recorder;
class wxButton;
class wxTimer;
class wxTimerEvent;

class Frm_Coll : public wxFrame
{
public:
    // Control ids; other windows use the same numbers for their own controls.
    enum ControlId { ID_START = 6000, ID_END, ID_RETURN, ID_TIMER };

    // parent: the main menu, which receives the close and collection-finished events;
    // fileName: the raw data file to write; dualChannel: record two channels instead of one.
    // Settings come from "default.cfg" in the working directory. Created hidden.
    Frm_Coll(wxWindow* parent, const wxString& fileName, bool dualChannel);
    ~Frm_Coll() override;
    Frm_Coll(const Frm_Coll&) = delete;
    Frm_Coll& operator=(const Frm_Coll&) = delete;

    // Starts the run on the given session and recorder, which the window owns from here on.
    // With startRecorder, the recorder's Start opens the default input at the configured
    // rate; without, the caller feeds the recorder itself. A failure prints its message and
    // closes the window. The "Start Collection" button comes here with a new session and
    // recorder.
    void BeginCollection(AudioSession* session, Recorder* recorder, bool startRecorder);
    // One step of the measurement cycle, as when the timer fires; restarts the timer.
    void Tick();
    // The interval (ms) the one-shot timer runs for, or -1 when it does not run.
    int GetTimerIntervalMs() const;
    QVGraph* GetGraph() const { return graph; }

private:
    void OnStart(wxCommandEvent& event);
    void OnEnd(wxCommandEvent& event);
    void OnReturn(wxCommandEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnClose(wxCloseEvent& event);
    void CompletePoint(const double* average);
    // Ends the run where it stands: no more ticks, the lines written so far stay in the file,
    // and status field 0 says why (statusText); the End buttons work as before.
    void StopCollection(const wxString& statusText);
    // Starts the one-shot timer and remembers when it is due.
    void StartTimer(int intervalMs);
    using Clock = std::chrono::steady_clock;

    wxButton* startButton = nullptr;
    wxButton* returnButton = nullptr;
    wxButton* endButton = nullptr;
    Configuration* config = nullptr;
    QVGraph* graph = nullptr; // a child window: the toolkit deletes it
    wxTimer* timer = nullptr;
    int channels = 1;
    AudioSession* audioSession = nullptr;
    Recorder* recorder = nullptr;
    wxString fileName;
    FILE* dataFile = nullptr;
    float* lastFrequencies = nullptr; // Hz per channel; 0 until a channel's first estimate
    int pointIndex = 0;
    long bytesWritten = 0;            // length of the complete lines in dataFile
    bool writeFailed = false;         // the data file refused a line, or closing it failed
    bool stopped = false;             // StopCollection ended the run
    CollectionCycle* cycle = nullptr; // the measurements of the point under way, and the timing
    Clock::time_point timerDue;       // when the running one-shot timer is due to fire

    wxDECLARE_EVENT_TABLE();
};
