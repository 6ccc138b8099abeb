// SettingsNotice.h: the band at the top of a window whose settings file had problems: how many,
// and a "Details" button that shows every line their reading printed, so that a user who
// started the program from the desktop, without standard error in view, can read them all. A
// missing settings file is no problem (the defaults are a normal way to run) and shows no band.
// GUI thread only.
#pragma once

#include <string>
#include <wx/infobar.h>
#include <wx/string.h>

class Configuration;
class wxDialog;

class SettingsNotice : public wxInfoBar
{
public:
    // The id of the band's "Details" button.
    static constexpr int DetailsId = 6900;

    // A band for parent (to be put at the top of its sizer), shown when config's file had
    // problems, hidden otherwise.
    SettingsNotice(wxWindow* parent, const Configuration& config);
    SettingsNotice(const SettingsNotice&) = delete;
    SettingsNotice& operator=(const SettingsNotice&) = delete;

    // What the band says for these diagnostics: "default.cfg: 3 problems; ...", or that the
    // file could not be read; empty when there is nothing to tell (none, or no file at all).
    static wxString Summary(const std::string& diagnostics, bool missing);
    // The text the band shows (empty when it has nothing to tell) and the details window,
    // opened by "Details" (null until then, or once it is closed).
    wxString GetSummary() const { return summary; }
    wxDialog* GetDetails() const { return details; }

    // Opens (or raises) the window that lists every line of the diagnostics, inside the
    // screen.
    void ShowDetails();

private:
    void OnDetails(wxCommandEvent& event);

    std::string diagnostics;
    wxString summary;
    wxDialog* details = nullptr; // a child window: the toolkit deletes it
};
