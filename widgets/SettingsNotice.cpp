// SettingsNotice.cpp: the settings band and its details window.
#include "SettingsNotice.h"

#include "Configuration.h"
#include "FrameSupport.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <algorithm>

// Keeps the diagnostics text of the configuration and turns it into a one-line warning in an info
// bar, which stays hidden when there is nothing to report. The bar's button opens a modeless
// window listing the full text. Both work from the copy of the summary and diagnostics taken at
// construction, so later changes to the configuration do not reach them.
SettingsNotice::SettingsNotice(wxWindow* parent, const Configuration& config)
    : wxInfoBar(parent, wxID_ANY), diagnostics(config.GetDiagnostics()),
      summary(Summary(config.GetDiagnostics(), config.IsMissing()))
{
    if (summary.empty())
        return;
    AddButton(DetailsId, wxGetTranslation("Details"));
    // OnDetails does not skip the event, so the info bar's own handling, which would dismiss it,
    // never runs and the warning stays up.
    Bind(wxEVT_BUTTON, &SettingsNotice::OnDetails, this, DetailsId);
    ShowMessage(summary, wxICON_WARNING);
}

wxString SettingsNotice::Summary(const std::string& diagnostics, bool missing)
{
    // A missing settings file gives no warning, even if there are diagnostics.
    if (missing || diagnostics.empty())
        return wxString();
    const int problems = SettingsProblemCount(diagnostics);
    if (problems == 0) // not a file of settings at all (a folder, a FIFO, unreadable)
        return wxString(SettingsFileName) + " could not be read: the defaults are in use";
    if (problems == 1)
        return wxString(SettingsFileName) +
               ": 1 problem; that setting keeps its previous or default value";
    return wxString::Format("%s: %i problems; those settings keep their previous or default values",
                            SettingsFileName, problems);
}

void SettingsNotice::OnDetails(wxCommandEvent&) { ShowDetails(); }

void SettingsNotice::ShowDetails()
{
    // At most one details window exists at a time: a second click brings the open one to the
    // front.
    if (details) {
        details->Raise();
        return;
    }
    details =
        new wxDialog(wxGetTopLevelParent(this), wxID_ANY,
                     wxGetTranslation("Quorvex (Trel 3) - Settings problems"), wxDefaultPosition,
                     wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    wxTextCtrl* text = new wxTextCtrl(
        details, wxID_ANY, wxString::FromUTF8(diagnostics.c_str()), wxDefaultPosition,
        wxDefaultSize, wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP, wxDefaultValidator, "text");
    // Room for every line as it is wide, as far as the screen allows; the text scrolls beyond.
    int widest = 0, lines = 0;
    size_t at = 0;
    while (at <= diagnostics.size()) {
        // Without a further newline find gives npos, which min cuts to the text's size, so the
        // last line is measured too and the loop then ends. "a\nbc" (size 4) gives "a", then "bc",
        // then at = 5 stops with lines = 2. A trailing newline counts one more, empty line.
        const size_t end = std::min(diagnostics.find('\n', at), diagnostics.size());
        widest = std::max(widest, text->GetTextExtent(diagnostics.substr(at, end - at)).x);
        ++lines;
        at = end + 1;
    }
    text->SetInitialSize(text->GetSizeFromTextSize(widest, lines * text->GetCharHeight()));
    sizer->Add(text, 1, wxEXPAND | wxALL, 8);
    wxButton* close = new wxButton(details, wxID_CLOSE, wxGetTranslation("&Close"));
    sizer->Add(close, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    // Escape acts as the Close button, so it too ends in the close handler below.
    details->SetEscapeId(wxID_CLOSE);
    details->SetAffirmativeId(wxID_CLOSE);
    details->SetSizer(sizer);
    details->SetMinSize(details->FromDIP(wxSize(300, 160)));
    // Fit takes the size the text asks for, which may exceed the screen, so FitInsideScreen must
    // follow it.
    sizer->Fit(details);
    FitInsideScreen(details);
    // A closed window goes (the toolkit deletes it); the next "Details" makes a new one.
    details->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) {
        details->Destroy();
        // Clearing the pointer lets ShowDetails build a new window instead of raising a destroyed
        // one.
        details = nullptr;
    });
    details->Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { details->Close(); }, wxID_CLOSE);
    details->Show(true);
}
