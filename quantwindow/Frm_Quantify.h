// Frm_Quantify.h: the Quantify window, a lab's sequence at the desk: the run list as an
// editable table (runs added, a sequence file opened), the method (opened, or its fields edited
// in place), "Calibrate" drawing each compound's curve with its residuals and listing the
// amounts with their intervals and flags, and the saves of the sequence, method, calibration,
// amounts and batch report, each exactly what quorvex-cli batch writes. Whatever may take a
// while (a sequence read, Calibrate, a save) runs on a worker behind progress that can be
// cancelled (WorkWithProgress.h), and a cancelled save leaves no file. GUI thread only.
#pragma once

#include "AmountsList.h"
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
class wxPanel;
class wxSizer;
class CurvePanel;
class RunTable;
struct WorkState;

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
        ID_OPEN_CALIBRATION,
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
    // status bar (the tests call them as the dialogs would). A sequence is read, and Calibrate
    // integrates every run, calibrates and quantifies, on a worker, with a progress dialog
    // that can cancel once the work takes more than half a second.
    bool OpenSequence(const std::string& path);
    bool OpenMethod(const std::string& path);
    // A calibration file made with the method (batch's -o, or one saved here): its curves are
    // shown and handed on, so that the report window's PDF carries its run's amounts by it
    // without the standards being integrated again. The run list's amounts come from Calibrate.
    bool OpenCalibration(const std::string& path);
    void AddRuns(const std::vector<std::string>& paths);
    bool Calibrate();

    // Read-only views for the tests.
    wxGrid* GetRunGrid() const { return runGrid; }
    wxGrid* GetMethodGrid() const { return methodGrid; }
    wxGrid* GetCompoundGrid() const { return compoundGrid; }
    AmountsList* GetAmountsList() const { return amountsList; }
    CurvePanel* GetCurvePanel() const { return curvePanel; }
    wxChoice* GetCurveChoice() const { return curveChoice; }
    bool HasResults() const { return calibrated; }
    const BatchOutputs& GetOutputs() const { return outputs; }

private:
    void OnAddRuns(wxCommandEvent& event);
    void OnOpenSequence(wxCommandEvent& event);
    void OnOpenMethod(wxCommandEvent& event);
    void OnOpenCalibration(wxCommandEvent& event);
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
    // A cell being edited keeps its text: the tables hold what the user sees.
    void EndEdits();
    // The run list read as a sequence on a worker; false with why in *error, or cancelled.
    bool ReadRunList(const QuantMethod& method, Sequence* sequence, std::string* error,
                     bool* cancelled);
    // The curves and the amounts' lines (their texts made with them, on the worker).
    void ShowResults(AmountsCells cells);
    // Drops results made from what has since changed.
    void Forget();
    // Keeps sha256, of the method file's bytes just read or written, as what a filed report
    // names methodFile by, when the file gives those bytes again.
    void NameMethodBy(const std::string& sha256);

    // Makes a file's bytes on the worker (make(path, state, &bytes, &why): false with why, or
    // when state.cancel stops it) and writes them under path whole or not at all.
    using Maker =
        std::function<bool(const std::string& path, WorkState& state, std::string*, std::string*)>;
    // When ready() allows it (else "Nothing saved: " and its why), shows the dialog, then makes
    // and writes the file under the chosen name behind the progress of `doing` (counting the
    // make's steps by the name `step`, when not null); the status bar says how it went.
    bool SaveChosen(const char* message, const wxString& proposed, const char* extension,
                    const wxString& types, const char* what, const char* doing, const char* step,
                    const std::function<bool(std::string*)>& ready, const Maker& make,
                    std::string* savedTo = nullptr);
    void Tell(const wxString& text);

    wxGrid* runGrid = nullptr;
    RunTable* runTable = nullptr; // the run list's cells; the grid owns it
    wxGrid* methodGrid = nullptr;
    wxGrid* compoundGrid = nullptr;
    AmountsList* amountsList = nullptr;
    CurvePanel* curvePanel = nullptr;
    wxChoice* curveChoice = nullptr;
    std::vector<std::string> amountColumns; // the compounds of the run list's amount columns

    std::string sequenceFile;  // opened or saved; empty: none
    std::string methodFile;    // opened or saved; empty: none
    bool methodEdited = false; // changed since it was opened or saved
    // What a filed report names the method file by: the SHA-256 of the bytes opened or saved,
    // which are what the results were made from, whatever the file holds by then; empty, with
    // the reason in methodUnnamed, when the file does not give its bytes again (a stream).
    std::string methodSha256;
    std::string methodUnnamed;
    std::string calibrationFile; // the last calibration saved; empty: none since Calibrate
    bool calibrated = false;
    BatchInput input;     // what the results were made from
    BatchOutputs outputs; // the results shown
    CalibratedHandler onCalibrated;
    bool filling = false; // the tables are being filled by the window itself

    wxDECLARE_EVENT_TABLE();
};
