// Frm_Post.h: the post-collection window: one loaded data file in a graph the user steers,
// where they pick the baseline (a level, or one that drifts), threshold, channel 2 offset,
// valley rule and rows for a report.
#pragma once

#include "DataPoint.h"
#include "DriftBaseline.h"
#include "DriftCurveWork.h"
#include "ReportSession.h"
#include "RowView.h"
#include "TimeAxis.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <wx/frame.h>
#include <wx/string.h>
#include <wx/timer.h>

class Configuration;
class Frm_Report;
class PeakReport;
struct ReportOrigin;
class PointTableLoader;
class QVGraph;
class TableRows;
class ValueRanges;
class wxButton;
class wxCheckBox;
class wxKeyEvent;
class wxPanel;
class wxProgressDialog;
class wxScrollBar;
class wxScrollEvent;
class wxSizeEvent;
class wxSlider;
class wxStaticText;
class wxTextCtrl;

// The drift baselines of a selection solved ahead of its report (one per channel), with the
// parameters they were fitted with, an automatic period chosen.
struct SolvedDrift {
    std::vector<std::vector<double>> baselines;
    DriftParameters used;
};

class Frm_Post : public wxFrame
{
public:
    // Control ids; other windows use the same numbers for their own controls.
    enum ControlId {
        ID_GENERATE = 6000,
        ID_RETURN,
        ID_BASELINE_SLIDER,
        ID_START_X_BAR,
        ID_WIDTH_SLIDER,
        ID_BASELINE_TEXT,
        ID_THRESHOLD_TEXT,
        ID_OFFSET_TEXT,
        ID_START_TEXT,
        ID_WIDTH_TEXT,
        ID_DRIFT,     // "Drifting baseline"
        ID_VALLEYS,   // "Significant valleys only"
        ID_AUTOSCALE, // "Autoscale": the vertical span follows the rows in view
        ID_DRIFT_TIMER,
        ID_DRIFT_POLL,
        ID_DRIFT_PERIOD_TEXT, // "Drift period (s)": empty, the period chosen from the run
        ID_FIT,               // "Fit fused peaks": --integration fit
    };
    // Views of up to this many rows get their drifting baseline at once (some 0.3 s); wider ones
    // once the view has rested for DriftDelayMs, so that dragging through a long file never
    // waits for an estimate of every view it passes, and from a worker thread, so that the
    // window answers meanwhile (a million rows take some seconds).
    static constexpr int DriftAtOnceRows = 200000;
    static constexpr int DriftDelayMs = 400;
    // How often the window looks whether a wide view's estimate, solved on a worker, has ended.
    static constexpr int DriftPollMs = 50;
    // "Generate Report" in the drift mode solves the selection's baseline on a worker; one
    // that takes longer than this (ms, unless a test says otherwise) shows a progress dialog
    // that can cancel it.
    static void SetReportProgressDelayForTesting(int ms);
    // Tests see (and may cancel through) that dialog each time it is updated; empty: none.
    static void SetReportProgressHookForTesting(std::function<void(wxProgressDialog&)> hook);

    // Loads fileName and builds the window, hidden; the creator shows it. A file that cannot
    // be opened is reported on stderr and leaves a frame without controls. GUI thread only.
    Frm_Post(wxWindow* parent, const wxString& fileName);
    // Shows a table already loaded from fileName (by a load that may have run off the GUI
    // thread): the loader's table is handed over to the window, which frees it.
    Frm_Post(wxWindow* parent, const wxString& fileName, PointTableLoader& loaded);
    ~Frm_Post() override;
    Frm_Post(const Frm_Post&) = delete;
    Frm_Post& operator=(const Frm_Post&) = delete;

    // Read-only views for the owner and the tests.
    QVGraph* GetGraph() const { return graph; }      // null when the file did not open
    Frm_Report* GetReport() const { return report; } // the open report window, or null
    const DataPoint* const* GetTable() const { return table; }
    int GetPointCount() const { return pointCount; }
    int GetChannels() const { return channels; }
    bool IsReady() const { return ready; }
    // What the user has chosen: baseline, threshold, channel 2 offset and the rows in view (the
    // valley rule is the check box's). The graph draws it; a report is made of it.
    const ReportSelection& GetSelection() const { return selection; }
    // The report "Generate Report" would make now: the selection with the valley rule,
    // measured from the level baseline or, with "Drifting baseline", from the drift; null when
    // the view does not fit the table or memory ran out. The caller owns it; origin (optional)
    // gets what the report window's table and exports need besides. solved (optional): the
    // drift baselines of the selection, already solved (SolveSelectionDrift).
    PeakReport* MakeReportOfView(ReportOrigin* origin = nullptr, std::string* refusal = nullptr,
                                 const SolvedDrift* solved = nullptr) const;
    // Forgets the size the last window closed at: the next one opens as a first one does.
    static void ForgetLastSize() { LastSize() = wxDefaultSize; }

private:
    void OnGenerateReport(wxCommandEvent& event);
    void OnReturn(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnScroll(wxScrollEvent& event);
    void OnText(wxCommandEvent& event);
    void OnCheck(wxCommandEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnGraphView(wxCommandEvent& event);
    void OnDriftTimer(wxTimerEvent& event);
    void OnDriftPoll(wxTimerEvent& event);

    void Build(PointTableLoader& loaded, const wxString& fileName); // takes the table
    wxPanel* MakeButtonPanel();
    wxPanel* MakeGraphPanel();
    wxPanel* MakeSliderPanel();
    wxPanel* MakeValuesPanel();
    wxPanel* MakeScrollPanel();
    void LayOut(wxPanel* buttons, wxPanel* graphPanel, wxPanel* slider, wxPanel* values,
                wxPanel* scroll);
    void StartGraph();
    void DrawSelection(); // the graph shows the selection, now
    RowView View() const { return RowView{selection.start, selection.width}; }
    void FollowOffset();
    // Shows view (kept inside the table) and brings every control that shows it along, but for
    // the entry the user is typing in (from: its id, or 0).
    void ApplyView(RowView view, int from);
    void FollowView(); // the vertical span and the drift curve, for the rows in view
    void UpdateDrift();
    void StartDrift(); // the curve of the rows in view, on a worker (driftWork)
    void ShowDrift();  // the ended driftWork's curves in the graph
    bool Drifting() const;
    // The drift baselines of rows start .. start + width - 1, solved on a worker while a
    // progress dialog (after a moment) keeps the window answering; false when the user cancels
    // it (nothing said) or memory runs out (told).
    bool SolveSelectionDrift(int start, int width, SolvedDrift* solved);
    void TellNoDrift(int rows);             // its curve could not be made for want of memory
    void TellProblem(const wxString& text); // on stderr and in the status bar
    void Say(const wxString& text);         // in the status bar's first field
    // The size the user last gave a post-collection window that they closed (the frame
    // included), where the next one opens; unset until then. Kept for the program's run only.
    static wxSize& LastSize();
    // Marks an entry whose text does not parse (problem says why) and names the value in use.
    static void MarkEntry(wxTextCtrl* entry, bool valid, const char* problem,
                          const wxString& inUse);
    // The same for the start and width entries, whose values are rows.
    static void MarkRow(wxTextCtrl* entry, bool valid, const wxString& problem, int inUse);

    wxButton* generateButton = nullptr;
    wxButton* returnButton = nullptr;
    Configuration* config = nullptr; // owned
    QVGraph* graph = nullptr;
    wxSlider* baselineSlider = nullptr;
    wxScrollBar* startXBar = nullptr;
    wxSlider* widthSlider = nullptr;
    wxTextCtrl* startCtrl = nullptr; // the first row shown, typed or followed
    wxTextCtrl* widthCtrl = nullptr; // the rows shown
    wxCheckBox* driftBox = nullptr;
    wxCheckBox* valleysBox = nullptr;
    wxCheckBox* autoscaleBox = nullptr;
    wxTextCtrl* driftPeriodCtrl = nullptr; // empty: chosen from the run
    wxCheckBox* fitBox = nullptr;
    wxString baselineString;
    wxString thresholdString;
    wxString offsetString;
    wxTextCtrl* baselineCtrl = nullptr;
    wxTextCtrl* thresholdCtrl = nullptr;
    wxTextCtrl* offsetCtrl = nullptr; // two-channel files only
    bool ready = false;               // text events are ignored until the window is built
    int pointCount = 0;
    int channels = 0;
    PointTable table = nullptr;       // owned; pointCount rows of channels points
    ReportSession* session = nullptr; // owned; borrows table
    ValueRanges* ranges = nullptr;    // owned; borrows table
    TableRows* rows = nullptr;        // owned; borrows table and ranges, lent to the graph
    ReportSelection selection;        // the rows in view are at least NarrowestView
    TimeAxis times;                   // the rows' times, with the run's start; unknown: rows only
    std::string timesPath;            // the times file they came from; empty: the run record
    DriftParameters drift;            // the drift baseline's, chosen from the rows' times
    double driftPeriodS = 0.0;        // the entry's; 0: chosen from the run
    std::string dataFile;             // the file as the user named it, for the report's exports
    Frm_Report* report = nullptr;
    wxSize openedAt; // the size the window opened at, which the user has not chosen
    wxTimer driftTimer{this, ID_DRIFT_TIMER};  // one-shot: the wide view's drift estimate
    wxTimer driftPoll{this, ID_DRIFT_POLL};    // while a wide view's estimate runs
    std::unique_ptr<DriftCurveWork> driftWork; // the estimate under way for the view; or null

    wxDECLARE_EVENT_TABLE();
};
