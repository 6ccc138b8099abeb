// Frm_Report.h: the report window: the processed traces of a selection, its peak report, and
// the exports of the processed data, the graph image and the report text.
#pragma once

#include "DataPoint.h"

#include <cstdio>
#include <string>
#include <wx/frame.h>
#include <wx/string.h>

class Configuration;
class PeakReport;
class wxPanel;
class QVGraph;
class wxButton;
class wxTextCtrl;

class Frm_Report : public wxFrame
{
public:
    // Control ids; other windows use the same numbers for their own controls.
    enum ControlId { ID_SAVE_DATA = 6000, ID_SAVE_IMAGE, ID_SAVE_REPORT, ID_RETURN };

    // Shows a finished report (made by a ReportSession), which the window takes over. Created
    // hidden; the caller shows it. A null report leaves a frame without controls. The graph's
    // read-out gives each row's seconds from the selection's first row when secondsPerRow
    // (s) is above 0.
    Frm_Report(wxWindow* parent, PeakReport* report, double secondsPerRow = 0.0);
    // Makes the report of rows startX .. startX + graphWidth - 1 itself. table is borrowed and
    // must hold that many rows of channels points; it only has to outlive the constructor.
    Frm_Report(wxWindow* parent, const DataPoint* const* table, int channels, int startX,
               int graphWidth, float baseline, int threshold, float channel2Offset);
    ~Frm_Report() override;
    Frm_Report(const Frm_Report&) = delete;
    Frm_Report& operator=(const Frm_Report&) = delete;

    // False when the window could not get everything it shows (no report, or no memory for
    // its graph): the owner destroys it unshown and says why.
    bool IsComplete() const;

    // Read-only views for the owner and the tests.
    QVGraph* GetGraph() const { return graph; }
    const PeakReport& GetPeaks() const { return *peaks; }
    wxString GetReportString() const; // the report text shown

private:
    void OnSaveProcessedData(wxCommandEvent& event);
    void OnSaveGraphImage(wxCommandEvent& event);
    void OnSaveReport(wxCommandEvent& event);
    void OnReturn(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    wxPanel* MakeButtonPanel();
    wxPanel* MakeGraphPanel();
    wxPanel* MakeTextPanel();
    void ShowReport(double secondsPerRow);
    enum class SaveResult { Saved, NotOpened, NotWritten };
    // Says in the status bar (and a failure on stderr as well) how saving what to name went.
    void Tell(const char* what, const wxString& name, SaveResult result);
    SaveResult SaveGraphImage(const wxString& name);
    SaveResult SaveProcessedData(const wxString& name);
    SaveResult SaveText(const wxString& name, const std::string& text);
    static SaveResult Finish(FILE* file, bool written); // flushes and closes file

    wxButton* saveDataButton = nullptr;
    wxButton* saveImageButton = nullptr;
    wxButton* saveReportButton = nullptr;
    wxButton* returnButton = nullptr;
    wxTextCtrl* reportText = nullptr;
    Configuration* config = nullptr; // owned
    QVGraph* graph = nullptr;        // child window
    PeakReport* peaks = nullptr;     // owned: the processed rows, peaks and report text

    wxDECLARE_EVENT_TABLE();
};
