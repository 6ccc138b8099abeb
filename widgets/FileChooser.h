// FileChooser.h: every file dialog of the program goes through ChooseFile, so that in-process
// tests can answer it; the program itself always shows the toolkit's file selector.
#pragma once

#include <functional>
#include <wx/string.h>

// Shows wxFileSelector(message, "", defaultName, defaultExtension, "*.*", flags, no parent)
// and returns the chosen path, empty when cancelled.
wxString ChooseFile(const wxString& message, const wxString& defaultName,
                    const wxString& defaultExtension, int flags);

// Tests install an answerer (it receives the dialog's message and flags); an empty function
// restores the real dialog.
using FileChooserHook = std::function<wxString(const wxString& message, int flags)>;
void SetFileChooserForTesting(FileChooserHook hook);
