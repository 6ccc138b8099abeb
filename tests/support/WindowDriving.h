// WindowDriving.h: real windows driven as a user drives them, for the window tests: a button or
// a check box used through the control itself, so that its event climbs to the frame as a
// click's does; the toolkit's events run until something has happened; and a window shown,
// raised and holding the keyboard focus for keys sent through the X server.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/utils.h>
#include <wx/window.h>

// Runs the toolkit's events until done() holds, for about tries times 5 ms at the most; says
// whether it came to hold.
inline bool YieldUntil(const std::function<bool()>& done, int tries = 400)
{
    for (int i = 0; i < tries && !done(); ++i) {
        wxYield();
        wxMilliSleep(5);
    }
    return done();
}

// Runs the toolkit's events for about tries times 5 ms, for what needs no sign to wait for.
inline void YieldFor(int tries)
{
    YieldUntil([] { return false; }, tries);
}

// The click of window's button id: its event starts at the button and climbs from there.
inline void ClickButton(wxWindow* window, int id)
{
    wxWindow* button = window->FindWindow(id);
    ASSERT_NE(button, nullptr) << "no control " << id;
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

// Sets window's check box id to value as a click on it does, event included.
inline void SetCheckBox(wxWindow* window, int id, bool value)
{
    wxCheckBox* box = dynamic_cast<wxCheckBox*>(window->FindWindow(id));
    ASSERT_NE(box, nullptr) << "no check box " << id;
    box->SetValue(value);
    wxCommandEvent event(wxEVT_CHECKBOX, id);
    event.SetInt(value);
    event.SetEventObject(box);
    box->GetEventHandler()->ProcessEvent(event);
}

// Shows frame on the screen, raised, with the keyboard focus on its control focusId, so that
// keys sent through the X server reach it.
inline void ShowFocused(wxFrame* frame, int focusId)
{
    frame->Show(true);
    frame->Raise();
    YieldUntil([frame] { return frame->IsShownOnScreen(); }, 200);
    wxWindow* focus = frame->FindWindow(focusId);
    ASSERT_NE(focus, nullptr) << "no control " << focusId;
    focus->SetFocus();
    YieldFor(20);
}
