// Frm_Main.h: the main menu; starts a collection or opens a data file for processing, and owns
// the hand-over between the program's windows.
#pragma once

#include "CollectionFinishedEvent.h"

#include <wx/frame.h>

class Frm_Coll;
class Frm_Post;

class Frm_Main : public wxFrame
{
public:
    // Control ids; other windows use the same numbers for their own controls.
    enum ControlId { ID_COLLECT_ONE = 6000, ID_COLLECT_TWO, ID_PROCESS, ID_EXIT };

    Frm_Main();

    // The data-file check: true when the file may be loaded. Prints its own diagnostics on
    // stderr and flushes it; shows nothing.
    static bool ValidateDataFile(const wxString& name);

    // The open child window, or null (at most one of the two is open).
    Frm_Coll* GetCollectionWindow() const { return collFrame; }
    Frm_Post* GetPostWindow() const { return postFrame; }

private:
    void OnCollect(wxCommandEvent& event);
    void OnProcess(wxCommandEvent& event);
    void OnExit(wxCommandEvent& event);
    void OnCollectionFinished(CollectionFinishedEvent& event);
    void OnClose(wxCloseEvent& event);
    void ShowPostFrame(const wxString& name);

    Frm_Coll* collFrame = nullptr;
    Frm_Post* postFrame = nullptr;

    wxDECLARE_EVENT_TABLE();
};
