// Frm_Main.cpp: the main menu; starts a collection or opens a data file for processing.
#include "Frm_Main.h"

#include "DataFileCheck.h"
#include "DataFileLoad.h"
#include "DataFileProblem.h"
#include "FileChooser.h"
#include "FrameSupport.h"
#include "Frm_Coll.h"
#include "Frm_Post.h"
#include "StderrTee.h"

#include <wx/accel.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/infobar.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/progdlg.h>
#include <wx/tokenzr.h>
#include <wx/utils.h>

#include <algorithm>
#include <new>

namespace
{
int progressDelayMs = 500;

std::function<void()>& BeforeReadHook()
{
    static std::function<void()> hook;
    return hook;
}

std::function<void(wxProgressDialog&)>& ProgressHook()
{
    static std::function<void(wxProgressDialog&)> hook;
    return hook;
}
} // namespace

wxBEGIN_EVENT_TABLE(Frm_Main, wxFrame)
    EVT_BUTTON(ID_COLLECT_ONE, Frm_Main::OnCollect)
    EVT_BUTTON(ID_COLLECT_TWO, Frm_Main::OnCollect)
    EVT_BUTTON(ID_PROCESS, Frm_Main::OnProcess)
    EVT_BUTTON(ID_EXIT, Frm_Main::OnExit)
    EVT_MENU(ID_EXIT, Frm_Main::OnExit) // Ctrl+Q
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
    // Ctrl+Q ends the program as "Exit" does.
    wxAcceleratorEntry quit(wxACCEL_CTRL, 'Q', ID_EXIT);
    SetAcceleratorTable(wxAcceleratorTable(1, &quit));
    // The band above the buttons has been empty; the buttons keep their places.
    notice = new wxInfoBar(panel);
    notice->SetSize(7, 0, 480, 48);
}

bool Frm_Main::ValidateDataFile(const wxString& name) { return ::ValidateDataFile(name.fn_str()); }

wxString Frm_Main::SummarizeDiagnostics(const std::string& printed)
{
    return ::SummarizeDiagnostics(printed);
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
    if (collFrame || postFrame || opening) // busy: the menu never holds two children
        return;
    const wxString name =
        ChooseFile(_("Choose a file to save the raw data to"), "output.dat", ".dat",
                   wxFD_SAVE | wxFD_OVERWRITE_PROMPT, FileTypes("Data files", "*.dat"));
    if (name.empty() || collFrame || postFrame)
        return;
    collFrame = new Frm_Coll(this, name, event.GetId() == ID_COLLECT_TWO);
    UpdateButtons();
    collFrame->Show(true);
}

void Frm_Main::OnProcess(wxCommandEvent&)
{
    if (collFrame || postFrame || opening)
        return;
    const wxString name =
        ChooseFile(_("Choose a data file to process"), "", "", wxFD_OPEN | wxFD_FILE_MUST_EXIST,
                   FileTypes("Data files", "*.dat"));
    if (!name.empty() && !collFrame && !postFrame) // the dialog's own loop may have opened one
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
    if (postFrame) {
        UpdateButtons();
        return;
    }
    // Opened once the sender's handler has returned: a long load shows a dialog whose event
    // processing may delete the sender, which must not happen while it is still running.
    opening = true;
    UpdateButtons();
    CallAfter([this, name = event.GetString()] {
        opening = false;
        // The menu may have been closed meanwhile: then the program is ending.
        if (!collFrame && !postFrame && !wxTheApp->IsScheduledForDestruction(this))
            OpenDataFile(name);
        UpdateButtons();
    });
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
    Frm_Post* post = nullptr;
    try {
        DataFileLoad work(std::string(name.fn_str()), BeforeReadHook());
        if (!work.WaitFor(std::chrono::milliseconds(progressDelayMs)))
            ShowProgress(work, name);
        while (!work.WaitFor(std::chrono::milliseconds(100)))
            ; // cancelled: the worker stops within a few thousand lines
        if (work.WasCancelled()) {
            printed.Finish();
            return; // the user's own choice: nothing to report
        }
        if (work.Succeeded())
            post = new Frm_Post(this, name, work.GetLoader());
    } catch (const std::bad_alloc&) {
        // The window itself did not fit in memory; whatever it had built goes with it.
        fprintf(stderr, "%s: too large to load\n", static_cast<const char*>(name.fn_str()));
        fflush(stderr);
        post = nullptr;
    }
    if (post && !post->IsReady()) {
        post->Destroy();
        post = nullptr;
    }
    const std::string diagnostics = printed.Finish();
    if (!post) {
        // The notice names the file and says in words what is wrong with it.
        ShowNotice(wxString::FromUTF8(
            DataFileProblemInWords(std::string(name.fn_str()), diagnostics).c_str()));
        return;
    }
    postFrame = post;
    notice->Dismiss(); // an older failure no longer describes what is on screen
    UpdateButtons();
    postFrame->Show(true);
}

void Frm_Main::ShowProgress(DataFileLoad& work, const wxString& name)
{
    const int range = 1000;
    // Application-modal: the menu cannot start a second piece of work meanwhile, but every
    // window keeps being drawn while the dialog runs the event loop. Its own title, so that
    // nothing takes it for the menu.
    wxProgressDialog dialog(_("Quorvex (Trel 3) - Opening Data File"), _("Loading ") + name, range,
                            this, wxPD_APP_MODAL | wxPD_CAN_ABORT | wxPD_ELAPSED_TIME);
    while (!work.WaitFor(std::chrono::milliseconds(100))) {
        const wxString message =
            wxString::Format("%s %s\n%lld rows read", _("Loading"), name, work.GetRowsRead());
        // A file's size tells how far the one reading has come; a stream's is not known.
        const long long total = work.GetTotalBytes();
        bool goOn;
        if (total > 0)
            goOn = dialog.Update(static_cast<int>(std::min<long long>(
                                     work.GetBytesRead() * range / total, range - 1)),
                                 message);
        else
            goOn = dialog.Pulse(message);
        if (ProgressHook())
            ProgressHook()(dialog);
        if (!goOn || dialog.WasCancelled()) {
            work.Cancel();
            return;
        }
    }
}

void Frm_Main::SetBeforeReadHookForTesting(std::function<void()> hook)
{
    BeforeReadHook() = std::move(hook);
}

void Frm_Main::SetProgressDelayForTesting(int ms) { progressDelayMs = ms; }

void Frm_Main::SetProgressHookForTesting(std::function<void(wxProgressDialog&)> hook)
{
    ProgressHook() = std::move(hook);
}

void Frm_Main::UpdateButtons()
{
    const bool idle = !collFrame && !postFrame && !opening;
    for (wxButton* button : dataButtons)
        button->Enable(idle);
    // A disabled button loses the keyboard focus, and a menu without a focused control takes
    // no keys (Ctrl+Q): the focus comes back to the first button with the others.
    const wxWindow* focus = FindFocus();
    if (idle && (!focus || focus->GetParent() != dataButtons[0]->GetParent()))
        dataButtons[0]->SetFocus();
}
