// Frm_Main.h: the main menu; starts a collection or opens a data file for processing, and owns
// the hand-over between the program's windows.
#pragma once

#include "CollectionFinishedEvent.h"

#include <wx/frame.h>

#include <functional>
#include <string>

class Frm_Coll;
class Frm_Post;
class wxButton;
class wxInfoBar;

class Frm_Main : public wxFrame
{
public:
    // Control ids; other windows use the same numbers for their own controls.
    enum ControlId { ID_COLLECT_ONE = 6000, ID_COLLECT_TWO, ID_PROCESS, ID_EXIT };

    Frm_Main();

    // The data-file check: true when the file may be loaded. Prints its own diagnostics on
    // stderr and flushes it; shows nothing.
    static bool ValidateDataFile(const wxString& name);
    // A failure's stderr text as the notice shows it: its first line, and how many more lines
    // it printed (blank lines not counted).
    static wxString SummarizeDiagnostics(const std::string& printed);

    // The open child window, or null (at most one of the two is open).
    Frm_Coll* GetCollectionWindow() const { return collFrame; }
    Frm_Post* GetPostWindow() const { return postFrame; }

    // Shows text in the notice band above the buttons, in place of any notice shown before,
    // until the user dismisses it or a data file opens. Never a dialog: the menu stays usable.
    void ShowNotice(const wxString& text);
    // The notice on screen, empty when none is shown.
    wxString GetNotice() const;

    // Tests change the file here, after its check passed and before it is loaded; an empty
    // function removes the hook.
    static void SetAfterCheckHookForTesting(std::function<void()> hook);

private:
    void OnCollect(wxCommandEvent& event);
    void OnProcess(wxCommandEvent& event);
    void OnExit(wxCommandEvent& event);
    void OnCollectionFinished(CollectionFinishedEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnNotice(wxCommandEvent& event);
    // Checks and loads the file and opens the post-collection window on it; a failure opens
    // nothing and its first line goes to the notice.
    void OpenDataFile(const wxString& name);
    // The data buttons act only while no child window is open, and show it.
    void UpdateButtons();

    wxButton* dataButtons[3] = {nullptr, nullptr, nullptr}; // the two collections, the file
    wxInfoBar* notice = nullptr;
    wxString noticeText;
    Frm_Coll* collFrame = nullptr;
    Frm_Post* postFrame = nullptr;

    wxDECLARE_EVENT_TABLE();
};
