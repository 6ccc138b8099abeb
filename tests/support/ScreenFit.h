// ScreenFit.h: what a window must be on a small screen, for the window tests that run on one
// (tests/support/with_screen.sh starts an X server of the size and a window manager): inside
// the screen at its opening size, shrinkable to the smallest screen the program supports by
// the size hints the window manager reads, no control cut off (each label's best size within
// the room it was given, inside its parent) and every status bar field's text readable.
#pragma once

#include "TestFiles.h"
#include "WindowDriving.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

// The smallest screen every window must shrink to fit, decorations included.
const wxSize SmallestScreen(1024, 600);

// The work area of the test's screen.
inline wxRect ScreenWorkArea() { return wxDisplay(0u).GetClientArea(); }

// Shows window and waits until the window manager has mapped, decorated and placed it.
inline void ShowOnScreen(wxTopLevelWindow* window);

// The minimum size the window manager is told for the window named title (its client area:
// WM_NORMAL_HINTS as xprop reads it), or (-1, -1) when it states none.
inline wxSize MinimumSizeHint(const wxString& title)
{
    const std::string hints =
        CommandOutput("xprop -name '" + title.ToStdString() + "' WM_NORMAL_HINTS 2>/dev/null");
    const size_t at = hints.find("program specified minimum size:");
    int width = -1, height = -1;
    if (at != std::string::npos)
        std::sscanf(hints.c_str() + at, "program specified minimum size: %d by %d", &width,
                    &height);
    return wxSize(width, height);
}

// The window manager's decorations around the window named title: the frame's extents added
// to its width and height (0 x 0 without a window manager).
inline wxSize FrameExtents(const wxString& title)
{
    const std::string extents =
        CommandOutput("xprop -name '" + title.ToStdString() + "' _NET_FRAME_EXTENTS 2>/dev/null");
    int left = 0, right = 0, top = 0, bottom = 0;
    const size_t at = extents.find(" = ");
    if (at == std::string::npos ||
        std::sscanf(extents.c_str() + at, " = %d, %d, %d, %d", &left, &right, &top, &bottom) != 4)
        return wxSize(0, 0);
    return wxSize(left + right, top + bottom);
}

inline void ShowOnScreen(wxTopLevelWindow* window)
{
    window->Show(true);
    window->Raise();
    YieldUntil([window] { return window->IsShownOnScreen(); }, 400);
    // The frame's extents are set once the manager has decorated it; the toolkit takes them
    // into the window's size from the next events on.
    YieldUntil([window] { return FrameExtents(window->GetTitle()).y > 0; }, 200);
    YieldFor(40);
}

// Every label, button, check box and entry under root shown with at least its best size and
// inside its parent's client area; returns how many were looked at.
inline int ExpectNothingClipped(wxWindow* root)
{
    std::vector<wxWindow*> stack(root->GetChildren().begin(), root->GetChildren().end());
    int checked = 0;
    while (!stack.empty()) {
        wxWindow* w = stack.back();
        stack.pop_back();
        if (!w->IsShown())
            continue;
        for (wxWindow* child : w->GetChildren())
            stack.push_back(child);
        if (!dynamic_cast<wxStaticText*>(w) && !dynamic_cast<wxCheckBox*>(w) &&
            !dynamic_cast<wxTextCtrl*>(w) && !dynamic_cast<wxButton*>(w))
            continue;
        if (dynamic_cast<wxTextCtrl*>(w) && w->HasFlag(wxTE_MULTILINE))
            continue; // scrolls
        ++checked;
        SCOPED_TRACE(w->GetClassInfo()->GetClassName() + wxString(" \"") + w->GetLabel() + "\"");
        const wxSize best = w->GetBestSize();
        EXPECT_GE(w->GetSize().GetWidth(), best.GetWidth());
        EXPECT_GE(w->GetSize().GetHeight(), best.GetHeight());
        const wxRect inside(wxPoint(0, 0), w->GetParent()->GetClientSize());
        EXPECT_TRUE(inside.Contains(wxRect(w->GetPosition(), w->GetSize())))
            << "at " << w->GetPosition().x << "," << w->GetPosition().y << " size "
            << w->GetSize().x << "x" << w->GetSize().y << " in " << inside.width << "x"
            << inside.height;
    }
    return checked;
}

// Each status bar field shows its whole text.
inline void ExpectStatusReadable(wxStatusBar* bar)
{
    ASSERT_NE(bar, nullptr);
    for (int f = 0; f < bar->GetFieldsCount(); ++f) {
        const wxString text = bar->GetStatusText(f);
        SCOPED_TRACE("field " + std::to_string(f) + ": " + text.ToStdString());
        wxRect field;
        ASSERT_TRUE(bar->GetFieldRect(f, field));
        EXPECT_LE(bar->GetTextExtent(text).x + 2 * bar->GetBorderX(), field.width);
    }
}

// The window inside the screen's work area, decorations included (the toolkit's screen
// rectangle holds them once the window manager has told it), and the minimum size the window
// manager is told one that the smallest screen holds with them.
inline void ExpectInsideTheScreen(wxTopLevelWindow* window)
{
    const wxRect area = ScreenWorkArea();
    const wxRect outer = window->GetScreenRect();
    SCOPED_TRACE(window->GetTitle().ToStdString());
    EXPECT_TRUE(area.Contains(outer))
        << "at " << outer.x << "," << outer.y << " size " << outer.width << "x" << outer.height
        << " on " << area.width << "x" << area.height;
    const wxSize hint = MinimumSizeHint(window->GetTitle());
    const wxSize decorations = FrameExtents(window->GetTitle());
    EXPECT_GT(decorations.y, 0) << "no window manager decorates the window";
    EXPECT_GT(hint.x, 0);
    EXPECT_LE(hint.x + decorations.x, SmallestScreen.x) << "minimum width " << hint.x;
    EXPECT_LE(hint.y + decorations.y, SmallestScreen.y) << "minimum height " << hint.y;
}
