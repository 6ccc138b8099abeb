// FrameSupport.cpp: the helpers every frame shares.
#include "FrameSupport.h"

#include "Configuration.h"

#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/tokenzr.h>
#include <wx/window.h>

#include <cstdio>

// Builds the failure texts, prints them to stderr, condenses captured diagnostics into one status
// line and queues notices for another window. Each printer takes its wording from the matching
// text function, so screen and stderr agree. The functions keep no state between calls and can be
// called in any order.
wxDEFINE_EVENT(wxEVT_QUORVEX_NOTICE, wxCommandEvent);

void SizePanel(wxPanel* panel, wxSizer* sizer)
{
    panel->SetSizer(sizer);
    panel->SetAutoLayout(true);
    sizer->SetSizeHints(panel);
}

wxString OpenFailureText(const wxString& name)
{
    return "Error: Chosen output file " + name + " could not be opened.";
}

wxString WriteFailureText(const wxString& name)
{
    return "Error: Chosen output file " + name + " could not be written.";
}

void PrintOpenFailure(const wxString& name)
{
    // The UTF-8 buffer is a temporary that lives until the end of this statement, long enough for
    // fprintf to read it.
    fprintf(stderr, "%s\n", static_cast<const char*>(OpenFailureText(name).utf8_str()));
    fflush(stderr);
}

void PrintWriteFailure(const wxString& name)
{
    fprintf(stderr, "%s\n", static_cast<const char*>(WriteFailureText(name).utf8_str()));
    fflush(stderr);
}

wxString SummarizeDiagnostics(const std::string& printed)
{
    wxString first;
    int more = 0;
    // This mode skips empty lines, but lines of only blanks still arrive and are dropped below.
    // Bytes that are not valid UTF-8 convert to an empty string, which gives an empty summary.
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
    // "a\n \nb\nc" leaves first as "a" and more as 2, so the plural form is used; a single line
    // gets no suffix.
    if (more == 1)
        first += " (1 more line on standard error)";
    else if (more > 1)
        first += wxString::Format(" (%i more lines on standard error)", more);
    return first;
}

wxString WithSettingsProblems(const wxString& status, const std::string& diagnostics)
{
    const wxString summary = SummarizeDiagnostics(diagnostics);
    return summary.empty() ? status : status + " - " + SettingsFileName + ": " + summary;
}

void PostNotice(wxWindow* target, const wxString& text)
{
    if (!target)
        return;
    // wxQueueEvent takes ownership of the event, so it must be on the heap and is not deleted
    // here.
    wxCommandEvent* event = new wxCommandEvent(wxEVT_QUORVEX_NOTICE, wxID_ANY);
    event->SetString(text.Clone()); // the queue may outlive the sender's string
    wxQueueEvent(target->GetEventHandler(), event);
}
