// Frm_Report.h: the report window: the processed traces of a selection, its peak report, and
// the exports of the processed data, the graph image and the report text.
#pragma once

#include "DataPoint.h"

#include <string>
#include <wx/frame.h>
#include <wx/string.h>

class Configuration;
class PeakReport;
class QVGraph;
class wxButton;
class wxTextCtrl;

class Frm_Report : public wxFrame
{
public:
    // Control ids; other windows use the same numbers for their own controls.
    enum ControlId { ID_SAVE_DATA = 6000, ID_SAVE_IMAGE, ID_SAVE_REPORT, ID_RETURN };

    // table is borrowed from the post-collection window and must hold startX + graphWidth rows
    // of channels points; it outlives this window. Created hidden; the caller shows it.
    Frm_Report(wxWindow* parent, DataPoint** table, int channels, int startX, int graphWidth,
               float baseline, int threshold, float channel2Offset);
    ~Frm_Report() override;
    Frm_Report(const Frm_Report&) = delete;
    Frm_Report& operator=(const Frm_Report&) = delete;

    // Read-only views for the owner and the tests.
    QVGraph* GetGraph() const { return graph; }
    const PeakReport& GetPeaks() const { return *peaks; }
    const wxString& GetReportString() const { return reportString; }

private:
    void OnSaveProcessedData(wxCommandEvent& event);
    void OnSaveGraphImage(wxCommandEvent& event);
    void OnSaveReport(wxCommandEvent& event);
    void OnReturn(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    // Writes text to the chosen file; on failure prints the diagnostic and closes the window.
    void SaveText(const wxString& name, const std::string& text);

    wxButton* saveDataButton = nullptr;
    wxButton* saveImageButton = nullptr;
    wxButton* saveReportButton = nullptr;
    wxButton* returnButton = nullptr;
    wxTextCtrl* reportText = nullptr;
    Configuration* config = nullptr; // owned
    QVGraph* graph = nullptr;        // child window
    int rowCount = 0;
    int channels = 0;
    PeakReport* peaks = nullptr; // owned: the processed rows, peak lists and total areas
    float baseline = 0.0f;       // Hz
    int threshold = 0;           // Hz above the baseline
    wxString reportString;

    wxDECLARE_EVENT_TABLE();
};
