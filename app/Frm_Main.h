// Frm_Main.h: the main menu; starts a collection or opens a data file for processing, and owns
// the hand-over between the program's windows.
#pragma once

#include "CollectionFinishedEvent.h"

#include <wx/frame.h>

#include <functional>
#include <string>

class DataFileLoad;
class Frm_Coll;
class Frm_Post;
class wxButton;
class wxInfoBar;
class wxProgressDialog;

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

    // A check and load that take longer than this (ms, 500 unless a test says otherwise)
    // show a progress dialog that can cancel them.
    static void SetProgressDelayForTesting(int ms);
    // Tests hold the work or change the file here, on the worker thread, before it opens the
    // file; an empty function removes the hook.
    static void SetBeforeReadHookForTesting(std::function<void()> hook);
    // Tests see (and may cancel through) the progress dialog each time it is updated.
    static void SetProgressHookForTesting(std::function<void(wxProgressDialog&)> hook);

private:
    void OnCollect(wxCommandEvent& event);
    void OnProcess(wxCommandEvent& event);
    void OnExit(wxCommandEvent& event);
    void OnCollectionFinished(CollectionFinishedEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnNotice(wxCommandEvent& event);
    // Checks and loads the file (in one reading) off the GUI thread and opens the post-collection
    // window on it; a failure opens nothing and its first line goes to the notice; a cancel opens
    // nothing and says nothing.
    void OpenDataFile(const wxString& name);
    // Shows the work's progress until it ends or the user cancels it.
    void ShowProgress(DataFileLoad& work, const wxString& name);
    // The data buttons act only while no child window is open, and show it.
    void UpdateButtons();

    wxButton* dataButtons[3] = {nullptr, nullptr, nullptr}; // the two collections, the file
    wxInfoBar* notice = nullptr;
    wxString noticeText;
    bool opening = false; // a finished collection's file is about to be opened
    Frm_Coll* collFrame = nullptr;
    Frm_Post* postFrame = nullptr;

    wxDECLARE_EVENT_TABLE();
};
