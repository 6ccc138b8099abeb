// Frm_Main.cpp: the main menu; starts a collection or opens a data file for processing.
#include "Frm_Main.h"

#include "DataFileCheck.h"
#include "FileChooser.h"
#include "FrameSupport.h"
#include "Frm_Coll.h"
#include "Frm_Post.h"
#include "StderrTee.h"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/infobar.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/tokenzr.h>
#include <wx/utils.h>

namespace
{
std::function<void()>& AfterCheckHook()
{
    static std::function<void()> hook;
    return hook;
}
} // namespace

wxBEGIN_EVENT_TABLE(Frm_Main, wxFrame)
    EVT_BUTTON(ID_COLLECT_ONE, Frm_Main::OnCollect)
    EVT_BUTTON(ID_COLLECT_TWO, Frm_Main::OnCollect)
    EVT_BUTTON(ID_PROCESS, Frm_Main::OnProcess)
    EVT_BUTTON(ID_EXIT, Frm_Main::OnExit)
    EVT_COLLECTION_FINISHED(Frm_Main::OnCollectionFinished)
    EVT_CLOSE(Frm_Main::OnClose)
    EVT_QUORVEX_NOTICE(Frm_Main::OnNotice)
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
    int i = 0;
    for (const auto& b : buttons) {
        wxButton* button = new wxButton(panel, b.id, wxGetTranslation(b.label), wxPoint(7, b.y),
                                        wxSize(480, 50), 0);
        if (i < 3)
            dataButtons[i++] = button;
    }
    // The band above the buttons has been empty; the buttons keep their places.
    notice = new wxInfoBar(panel);
    notice->SetSize(7, 0, 480, 48);
}

bool Frm_Main::ValidateDataFile(const wxString& name) { return ::ValidateDataFile(name.fn_str()); }

wxString Frm_Main::SummarizeDiagnostics(const std::string& printed)
{
    wxString first;
    int more = 0;
    wxStringTokenizer lines(wxString::FromUTF8(printed), "\n", wxTOKEN_STRTOK);
    while (lines.HasMoreTokens()) {
        const wxString line = lines.GetNextToken();
        if (line.Strip(wxString::both).empty())
            continue;
        if (first.empty())
            first = line;
        else
            ++more;
    }
    if (more == 1)
        first += " (1 more line on standard error)";
    else if (more > 1)
        first += wxString::Format(" (%i more lines on standard error)", more);
    return first;
}

void Frm_Main::ShowNotice(const wxString& text)
{
    noticeText = text;
    notice->ShowMessage(text, wxICON_WARNING);
    notice->SetToolTip(text);       // a long path may not fit in the band
    notice->SetSize(7, 0, 480, 48); // showing lays the band out anew
}

wxString Frm_Main::GetNotice() const { return notice->IsShown() ? noticeText : wxString(); }

void Frm_Main::OnCollect(wxCommandEvent& event)
{
    if (collFrame || postFrame) // busy: the menu never holds two children
        return;
    const wxString name = ChooseFile(_("Choose a file to save the raw data to"), "output.dat",
                                     ".dat", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (name.empty())
        return;
    collFrame = new Frm_Coll(this, name, event.GetId() == ID_COLLECT_TWO);
    UpdateButtons();
    collFrame->Show(true);
}

void Frm_Main::OnProcess(wxCommandEvent&)
{
    if (collFrame || postFrame)
        return;
    const wxString name =
        ChooseFile(_("Choose a data file to process"), "", "", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (!name.empty())
        OpenDataFile(name);
}

void Frm_Main::OnExit(wxCommandEvent&) { Close(true); }

void Frm_Main::OnCollectionFinished(CollectionFinishedEvent& event)
{
    // The sender is still running its own handler: its deletion must wait for idle time.
    if (collFrame) {
        collFrame->Destroy();
        collFrame = nullptr;
    }
    UpdateButtons();
    if (postFrame)
        return;
    OpenDataFile(event.GetString());
}

void Frm_Main::OnClose(wxCloseEvent& event)
{
    if (collFrame && event.GetId() == collFrame->GetId()) {
        collFrame->Destroy();
        collFrame = nullptr;
        UpdateButtons();
        return;
    }
    if (postFrame && event.GetId() == postFrame->GetId()) {
        postFrame->Destroy();
        postFrame = nullptr;
        UpdateButtons();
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

void Frm_Main::OnNotice(wxCommandEvent& event) { ShowNotice(event.GetString()); }

void Frm_Main::OpenDataFile(const wxString& name)
{
    wxBusyCursor busy;
    StderrTee printed; // the notice repeats what the check or the load printed
    if (!ValidateDataFile(name)) {
        ShowNotice(SummarizeDiagnostics(printed.Finish()));
        return;
    }
    if (AfterCheckHook())
        AfterCheckHook()();
    Frm_Post* post = new Frm_Post(this, name);
    if (!post->IsReady()) { // the file changed or went away since the check
        post->Destroy();
        ShowNotice(SummarizeDiagnostics(printed.Finish()));
        return;
    }
    printed.Finish();
    postFrame = post;
    notice->Dismiss(); // an older failure no longer describes what is on screen
    UpdateButtons();
    postFrame->Show(true);
}

void Frm_Main::SetAfterCheckHookForTesting(std::function<void()> hook)
{
    AfterCheckHook() = std::move(hook);
}

void Frm_Main::UpdateButtons()
{
    const bool idle = !collFrame && !postFrame;
    for (wxButton* button : dataButtons)
        button->Enable(idle);
}
