// Frm_Report.h: the report window: the processed traces of a selection, its peak report and
// peak table, and the exports of the processed data, the graph image, the report text, the
// peak table, the plot and the interchange file.
#pragma once

#include "DataPoint.h"
#include "DriftBaseline.h"
#include "ExportSource.h"
#include "Frm_Quantify.h"
#include "ReportSession.h"
#include "TimeAxis.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>
#include <wx/frame.h>
#include <wx/string.h>

class Configuration;
struct LoadProgress;
struct NamedFile;
class OutputFile;
class PeakReport;
class wxPanel;
class QVGraph;
class wxButton;
class wxListCtrl;
class wxKeyEvent;
class wxListEvent;
class wxTextCtrl;

// Where a report came from: what its peak table and its exports need besides the report.
struct ReportOrigin {
    // The data file as the user chose it; the exports name it and the save dialogs propose
    // names from it. Empty: not known, and the dialogs propose fixed names.
    std::string file;
    // The file's rows, borrowed: they must outlive the window (the plot and the interchange
    // file take the values as measured, before the report clipped them).
    const DataPoint* const* table = nullptr;
    ReportSelection selection;
    BaselineMode mode = BaselineMode::Constant;
    DriftParameters drift;            // the drift mode's
    std::vector<double> baselines[2]; // the drift mode's, per channel and selection row
    TimeAxis times;                   // every row of the file; unknown: rows only
    std::string timesPath;            // the times file they came from; empty: the run record
};

class Frm_Report : public wxFrame
{
public:
    // Control ids; other windows use the same numbers for their own controls.
    enum ControlId {
        ID_SAVE_DATA = 6000,
        ID_SAVE_IMAGE,
        ID_SAVE_REPORT,
        ID_RETURN,
        ID_PEAK_LIST,
        ID_SAVE_TABLE,
        ID_SAVE_PDF,
        ID_SAVE_PLOT,
        ID_SAVE_ANDI,
        ID_QUANTIFY,
    };

    // Lines of the report the text box shows; a longer report shows its first lines and a note
    // (the saved report holds all of it), since the text box lays out all it is given.
    static constexpr int ShownReportLines = 2000;

    // Shows a finished report (made by a ReportSession from origin's table and selection),
    // which the window takes over. Created hidden; the caller shows it. A null report leaves a
    // frame without controls.
    Frm_Report(wxWindow* parent, PeakReport* report, ReportOrigin origin);
    // Makes the report of rows startX .. startX + graphWidth - 1 itself, from a file whose name
    // is not known. table is borrowed and must hold that many rows of channels points; it must
    // outlive the window.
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
    wxString GetReportString() const; // the whole report text
    wxListCtrl* GetPeakList() const { return peakList; }
    // The Quantify window while it is open; null otherwise.
    Frm_Quantify* GetQuantify() const { return quantify; }

private:
    void OnSaveProcessedData(wxCommandEvent& event);
    void OnSaveGraphImage(wxCommandEvent& event);
    void OnSaveReport(wxCommandEvent& event);
    void OnReturn(wxCommandEvent& event);
    void OnSavePeakTable(wxCommandEvent& event);
    void OnSavePdfReport(wxCommandEvent& event);
    void OnSavePlot(wxCommandEvent& event);
    void OnSaveAndi(wxCommandEvent& event);
    void OnQuantify(wxCommandEvent& event);
    void OnPeakSelected(wxListEvent& event);
    void OnPeakDeselected(wxListEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnClose(wxCloseEvent& event);
    wxPanel* MakeButtonPanel();
    wxPanel* MakeExportPanel();
    wxPanel* MakeGraphPanel();
    wxPanel* MakeTextPanel();
    void ShowReport();
    ExportSource Source() const;
    // A name for a dialog to propose: the data file's name without its extension and with
    // suffix, or fallback when the file is not known.
    wxString ProposedName(const char* suffix, const char* fallback) const;
    // NotMade: what was to be saved could not be made (the saver says why); nothing written.
    // Cancelled: the user called it off while it was made; nothing written.
    enum class SaveResult { Saved, NotOpened, NotWritten, NotMade, Cancelled };
    // What a save button's dialog asks and proposes: its message (translated), the data file's
    // name with suffix (fallback when the file is not known), the extension and the file types.
    struct SaveDialog {
        const char* message;
        const char* suffix;
        const char* fallback;
        const char* extension;
        wxString types;
    };
    // Saves to the file chosen; on NotMade sets *problem.
    using Saver = std::function<SaveResult(const wxString& name, std::string* problem)>;
    // What the report was made from, which no save may take the place of: the data file, the
    // run record and times file its rows' times are read from, the times file chosen, and the
    // method and calibration its amounts come from.
    std::vector<NamedFile> ReadFiles() const;
    // Every save button's course: the dialog, then (unless the user cancels) save, then the
    // status bar (and stderr for a failure) telling how saving what went.
    void SaveChosen(const SaveDialog& dialog, const char* what, const Saver& save);
    // Says in the status bar (and a failure on stderr as well) how saving what to name went.
    void Tell(const char* what, const wxString& name, SaveResult result);
    SaveResult SaveGraphImage(const wxString& name);
    SaveResult SaveProcessedData(const wxString& name, std::string* problem);
    SaveResult SaveText(const wxString& name, const std::string& text);
    // The PDF report, with the amounts of a calibration when there is one; on the worker of
    // Save PDF Report, which cancels through loading->cancel.
    SaveResult SavePdfReport(const wxString& name, LoadProgress* loading,
                             std::string* problem) const;
    // Puts a complete file in place of the old one; an incomplete one is dropped.
    static SaveResult Finish(OutputFile& file, bool written);
    // Writes bytes under a temporary name and renames it to name once complete.
    static SaveResult SaveBytes(const wxString& name, const std::string& bytes);
    // Says why nothing was saved to name, when the export itself could not be made.
    void TellProblem(const wxString& name, const std::string& problem);

    wxButton* saveDataButton = nullptr;
    wxButton* saveImageButton = nullptr;
    wxButton* saveReportButton = nullptr;
    wxButton* returnButton = nullptr;
    wxButton* saveTableButton = nullptr;
    wxButton* savePdfButton = nullptr;
    wxButton* savePlotButton = nullptr;
    wxButton* saveAndiButton = nullptr;
    wxButton* quantifyButton = nullptr;
    wxTextCtrl* reportText = nullptr;
    wxListCtrl* peakList = nullptr;
    Configuration* config = nullptr; // owned
    QVGraph* graph = nullptr;        // child window
    PeakReport* peaks = nullptr;     // owned: the processed rows, peaks and report text
    ReportOrigin origin;
    std::vector<PeakRow> peakRows;    // the peak table's rows, in the report's order
    Frm_Quantify* quantify = nullptr; // child window, while it is open
    // The last calibration the Quantify window made: the PDF report then carries this run's
    // amounts by it, as quorvex-cli report --pdf --method --calibration does.
    bool hasCalibration = false;
    Frm_Quantify::Calibrated calibration;

    wxDECLARE_EVENT_TABLE();
};
