// Frm_Main.cpp: the main menu; starts a collection or opens a data file for processing.
#include "Frm_Main.h"

#include "DataFileCheck.h"
#include "FileChooser.h"
#include "Frm_Coll.h"
#include "Frm_Post.h"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/intl.h>
#include <wx/panel.h>

wxBEGIN_EVENT_TABLE(Frm_Main, wxFrame)
    EVT_BUTTON(ID_COLLECT_ONE, Frm_Main::OnCollect)
    EVT_BUTTON(ID_COLLECT_TWO, Frm_Main::OnCollect)
    EVT_BUTTON(ID_PROCESS, Frm_Main::OnProcess)
    EVT_BUTTON(ID_EXIT, Frm_Main::OnExit)
    EVT_COLLECTION_FINISHED(Frm_Main::OnCollectionFinished)
    EVT_CLOSE(Frm_Main::OnClose)
wxEND_EVENT_TABLE()

Frm_Main::Frm_Main()
    : wxFrame(nullptr, wxID_ANY, _("Quorvex (Trel 3)"), wxDefaultPosition, wxSize(500, 300),
              wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX | wxCLIP_CHILDREN)
{
    wxPanel* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                 wxTAB_TRAVERSAL | wxNO_BORDER);
    const struct {
        int id;
        const char* label;
        int y;
    } buttons[] = {
        {ID_COLLECT_ONE, "Data Collection (single channel)", 50},
        {ID_COLLECT_TWO, "Data Collection (dual channel)", 100},
        {ID_PROCESS, "Process Data File", 150},
        {ID_EXIT, "Exit", 200},
    };
    for (const auto& b : buttons)
        new wxButton(panel, b.id, wxGetTranslation(b.label), wxPoint(7, b.y), wxSize(480, 50), 0);
}

bool Frm_Main::ValidateDataFile(const wxString& name) { return ::ValidateDataFile(name.fn_str()); }

void Frm_Main::OnCollect(wxCommandEvent& event)
{
    if (collFrame || postFrame) // busy: the menu never holds two children
        return;
    const wxString name = ChooseFile(_("Choose a file to save the raw data to"), "output.dat",
                                     ".dat", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (name.empty())
        return;
    collFrame = new Frm_Coll(this, name, event.GetId() == ID_COLLECT_TWO);
    collFrame->Show(true);
}

void Frm_Main::OnProcess(wxCommandEvent&)
{
    if (collFrame || postFrame)
        return;
    const wxString name =
        ChooseFile(_("Choose a data file to process"), "", "", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (!name.empty() && ValidateDataFile(name))
        ShowPostFrame(name);
}

void Frm_Main::OnExit(wxCommandEvent&) { Close(true); }

void Frm_Main::OnCollectionFinished(CollectionFinishedEvent& event)
{
    // The sender is still running its own handler: its deletion must wait for idle time.
    if (collFrame) {
        collFrame->Destroy();
        collFrame = nullptr;
    }
    if (postFrame)
        return;
    const wxString name = event.GetString();
    if (ValidateDataFile(name))
        ShowPostFrame(name);
}

void Frm_Main::OnClose(wxCloseEvent& event)
{
    if (collFrame && event.GetId() == collFrame->GetId()) {
        collFrame->Destroy();
        collFrame = nullptr;
        return;
    }
    if (postFrame && event.GetId() == postFrame->GetId()) {
        postFrame->Destroy();
        postFrame = nullptr;
        return;
    }
    // The menu's own close: it always ends the program, whatever is open.
    if (collFrame) {
        collFrame->Destroy();
        collFrame = nullptr;
    }
    if (postFrame) {
        postFrame->Destroy();
        postFrame = nullptr;
    }
    Destroy();
}

void Frm_Main::ShowPostFrame(const wxString& name)
{
    postFrame = new Frm_Post(this, name);
    postFrame->Show(true);
}
