// Frm_Coll.h: the collection window. Records one or two channels of the default sound input,
// measures them every `period` ms, averages `points_avg` measurements into one point, appends
// each point to the raw data file and shows the live trace. GUI thread only.
#pragma once

#include "CollectionRun.h"

#include <wx/frame.h>

class AudioSession;
class LiveCollection;
class LiveReadout;
struct LiveProblem;
class Configuration;
class QVGraph;
class Recorder;
class wxButton;
class wxKeyEvent;
class wxPanel;
class wxStaticText;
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
    // The read-out beside the graph: the estimator's name, and per channel its level, a
    // warning while it clips or is too quiet, and the spread of its last ten readings.
    wxString GetEstimatorText() const;
    wxString GetLevelText(int channel) const;
    // Whether a channel's read-out shows a warning (clipping, too quiet, no signal).
    bool IsLevelWarning(int channel) const;

private:
    void OnStart(wxCommandEvent& event);
    void OnEnd(wxCommandEvent& event);
    void OnReturn(wxCommandEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void ShowPoint(const CollectionRun::Step& step);
    // "Channel 1 (LEFT)": how the read-out names a channel (0 or 1).
    wxString ChannelName(int channel) const;
    // Shows each level's text, wrapped to the read-out's width.
    void WrapLevels();
    // The run has ended where it stands (the collection has finished its audio and record):
    // no more ticks, the lines written so far stay in the file, and stderr and status field 0
    // say why; the End buttons work as before.
    void StopCollection();
    // A problem while the run goes on or ends, on stderr.
    void TellProblem(const LiveProblem& problem) const;
    // Starts the one-shot timer for the run's next tick, counted from now.
    void StartTimerFor(CollectionRun::Clock::time_point now);
    // A start that failed: the main menu is told on screen (the text is already on stderr),
    // then the window closes.
    void FailStart(const wxString& text);
    // Gives each status field the width of its text, field 0 first when both do not fit.
    void FitStatusFields();
    // The frame's width at which field 0's longest text (a stopped run's) and the widest
    // frequency text (or a settings problem) fit side by side in the status bar, within the
    // screen.
    int StatusWidthWanted(const wxString& field1) const;

    wxButton* startButton = nullptr;
    wxButton* returnButton = nullptr;
    wxButton* endButton = nullptr;
    Configuration* config = nullptr;
    QVGraph* graph = nullptr; // a child window: the toolkit deletes it
    wxTimer* timer = nullptr;
    int channels = 1;
    wxString fileName;
    // The audio, the data file, the kept audio (keep_audio: "<data file>.flac"), the run and
    // its record; null until "Start Collection".
    LiveCollection* live = nullptr;
    LiveReadout* readout = nullptr; // what the side panel says of each channel
    wxStaticText* estimatorText = nullptr;
    wxStaticText* levelTexts[2] = {nullptr, nullptr};
    wxString levelLabels[2];      // their texts as unwrapped
    wxPanel* sidePanel = nullptr; // the read-out's, beside the graph

    wxDECLARE_EVENT_TABLE();
};
