// FrameSupport.cpp: the helpers every frame shares.
#include "FrameSupport.h"

#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/window.h>

#include <cstdio>

// Gives frames common panel sizing, stderr messages for output failures, and text notices that
// travel through a window's event queue.
wxDEFINE_EVENT(wxEVT_QUORVEX_NOTICE, wxCommandEvent);

void SizePanel(wxPanel* panel, wxSizer* sizer)
{
    panel->SetSizer(sizer);
    panel->SetAutoLayout(true);
    sizer->SetSizeHints(panel);
}

void PrintOpenFailure(const wxString& name)
{
    // The UTF-8 buffer is a temporary that lives until this call ends.
    fprintf(stderr, "Error: Chosen output file %s could not be opened.\n",
            static_cast<const char*>(name.utf8_str()));
    fflush(stderr);
}

void PrintWriteFailure(const wxString& name)
{
    fprintf(stderr, "Error: Chosen output file %s could not be written.\n",
            static_cast<const char*>(name.utf8_str()));
    fflush(stderr);
}

void PostNotice(wxWindow* target, const wxString& text)
{
    if (!target)
        return;
    wxCommandEvent* event = new wxCommandEvent(wxEVT_QUORVEX_NOTICE, wxID_ANY);
    event->SetString(text.Clone()); // the queue may outlive the sender's string
    // The queue now owns the event and deletes it after handling, which happens later, from the
    // event loop.
    wxQueueEvent(target->GetEventHandler(), event);
}
