// ShownPixels.h: what the X server shows of a control, read back from the screen, for the window
// tests of controls that must be redrawn after a change (the toolkit can hold the new value
// while the screen still shows the old one). The control must be on screen and unobscured, and
// the pointer away from it, so that no hover changes its look. Xlib stays in ShownPixels.cpp:
// its macros (Status, None, Bool) would clash with the tests' names.
#pragma once

#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/window.h>

// The pixels of the screen's rectangle r (root window coordinates) as they are now (let the
// toolkit paint what is pending first); an empty image when the display cannot be read.
wxImage ShownPixels(const wxRect& r);

inline wxImage ShownPixels(wxWindow* control) { return ShownPixels(control->GetScreenRect()); }

// Moves the pointer to the screen's bottom right corner, away from the windows under test.
void PointerToCorner();
