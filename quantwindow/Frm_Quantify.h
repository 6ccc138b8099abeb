// Frm_Quantify.h: the Quantify window, a lab's sequence at the desk: the run list as an
// editable table (runs added, a sequence file opened), the method (opened, or its fields edited
// in place), "Calibrate" drawing each compound's curve with its residuals and listing the
// amounts with their intervals and flags, and the saves of the sequence, method, calibration,
// amounts and batch report, each exactly what quorvex-cli batch writes. GUI thread only.
#pragma once

#include "BatchWork.h"
#include "QuantMethod.h"
#include "Sequence.h"

#include <functional>
#include <string>
#include <vector>
#include <wx/frame.h>

class wxButton;
class wxChoice;
class wxGrid;
class wxGridEvent;
class wxKeyEvent;
class wxListCtrl;
class wxPanel;
class wxProgressDialog;
class wxSizer;
class CurvePanel;

class Frm_Quantify : public wxFrame
{
public:
    // Control ids; other windows use the same numbers for their own controls.
    enum ControlId {
        ID_ADD_RUNS = 6000,
        ID_OPEN_SEQUENCE,
        ID_OPEN_METHOD,
        ID_SAVE_METHOD,
        ID_CALIBRATE,
        ID_SAVE_SEQUENCE,
        ID_SAVE_CALIBRATION,
        ID_SAVE_AMOUNTS,
        ID_SAVE_REPORT,
        ID_RUNS,
        ID_METHOD,
        ID_COMPOUNDS,
        ID_CURVE_CHOICE,
        ID_AMOUNTS,
    };

    // Calibrations made here, handed to whoever wants them (the report window's PDF): the
    // method, its file, the curves, and the calibration file they were saved to (empty: not).
    struct Calibrated {
        QuantMethod method;
        std::string methodFile;
        std::string methodSha256; // of the method file's bytes; empty when not known
        std::vector<CompoundCalibration> curves;
        std::string calibrationFile;   // empty: not saved
        std::string calibrationSha256; // of the calibration file's bytes (as it would be saved)
    };
    // What the window's calibration is now, for the handler.
    Calibrated Made() const;
    using CalibratedHandler = std::function<void(const Calibrated&)>;

    // A window listing runFile (when not empty) as its first run, an unknown. Created hidden;
    // the caller shows it. A close is handed to the parent, which destroys the window.
    Frm_Quantify(wxWindow* parent, const std::string& runFile);
    ~Frm_Quantify() override;
    Frm_Quantify(const Frm_Quantify&) = delete;
    Frm_Quantify& operator=(const Frm_Quantify&) = delete;

    void SetCalibratedHandler(CalibratedHandler handler) { onCalibrated = std::move(handler); }

    // What the buttons do once their dialog has given a name; false with the reason in the
    // status bar (the tests call them as the dialogs would).
    bool OpenSequence(const std::string& path);
    bool OpenMethod(const std::string& path);
    void AddRuns(const std::vector<std::string>& paths);
    // Integrates every run, with a progress dialog that can cancel once the work takes more
    // than half a second, then calibrates and quantifies; false with why in the status bar.
    bool Calibrate();

    // Read-only views for the tests.
    wxGrid* GetRunGrid() const { return runGrid; }
    wxGrid* GetMethodGrid() const { return methodGrid; }
    wxGrid* GetCompoundGrid() const { return compoundGrid; }
    wxListCtrl* GetAmountsList() const { return amountsList; }
    CurvePanel* GetCurvePanel() const { return curvePanel; }
    wxChoice* GetCurveChoice() const { return curveChoice; }
    bool HasResults() const { return calibrated; }
    const BatchOutputs& GetOutputs() const { return outputs; }
    // How long work runs before its progress is shown (ms); tests shorten it. The hook, when
    // set, is called with the progress dialog each time it is updated (tests cancel through it).
    static void SetProgressDelayForTesting(int ms);
    static void SetProgressHookForTesting(std::function<void(wxProgressDialog&)> hook);

private:
    void OnAddRuns(wxCommandEvent& event);
    void OnOpenSequence(wxCommandEvent& event);
    void OnOpenMethod(wxCommandEvent& event);
    void OnSaveMethod(wxCommandEvent& event);
    void OnCalibrate(wxCommandEvent& event);
    void OnSaveSequence(wxCommandEvent& event);
    void OnSaveCalibration(wxCommandEvent& event);
    void OnSaveAmounts(wxCommandEvent& event);
    void OnSaveReport(wxCommandEvent& event);
    void OnCellChanged(wxGridEvent& event);
    void OnCurveChosen(wxCommandEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnClose(wxCloseEvent& event);

    wxPanel* MakeButtons();
    wxPanel* MakeTables();
    wxPanel* MakeResults();
    wxButton* AddButton(wxPanel* panel, wxSizer* sizer, int id, const char* label, const char* tip);

    // The method as its fields now say; false with the field at fault in *error.
    bool MethodFromFields(QuantMethod* method, std::string* error) const;
    void ShowMethod(const QuantMethod& method);
    // The run list's columns for this method (an amount column per compound), keeping the runs.
    void ShapeRunGrid();
    // The run list as a sequence file's text and as runs; false with "row N: ..." in *error.
    std::string SequenceText() const;
    bool SequenceFromGrid(const QuantMethod& method, Sequence* sequence, std::string* error) const;
    void ShowSequence(const Sequence& sequence);
    // A run's file as it is opened: relative to the sequence file's folder.
    std::string RunPath(const std::string& file) const;
    // A chosen file's name as the run list keeps it: relative where it lies in the sequence's
    // folder.
    std::string RunName(const std::string& path) const;
    void ShowResults();
    // Drops results made from what has since changed.
    void Forget();

    // Shows the dialog, then writes bytes() under the chosen name; the status bar says how it
    // went. A save of nothing to save says so instead.
    bool SaveChosen(const char* message, const wxString& proposed, const char* extension,
                    const wxString& types, const char* what,
                    const std::function<bool(std::string*, std::string*)>& bytes,
                    std::string* savedTo = nullptr);
    void Tell(const wxString& text);

    wxGrid* runGrid = nullptr;
    wxGrid* methodGrid = nullptr;
    wxGrid* compoundGrid = nullptr;
    wxListCtrl* amountsList = nullptr;
    CurvePanel* curvePanel = nullptr;
    wxChoice* curveChoice = nullptr;
    std::vector<std::string> amountColumns; // the compounds of the run list's amount columns

    std::string sequenceFile;    // opened or saved; empty: none
    std::string methodFile;      // opened or saved; empty: none
    bool methodEdited = false;   // changed since it was opened or saved
    std::string calibrationFile; // the last calibration saved; empty: none since Calibrate
    bool calibrated = false;
    BatchInput input;     // what the results were made from
    BatchOutputs outputs; // the results shown
    CalibratedHandler onCalibrated;
    bool filling = false; // the tables are being filled by the window itself

    wxDECLARE_EVENT_TABLE();
};
