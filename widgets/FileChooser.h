// FileChooser.h: every file dialog of the program goes through ChooseFile, so that in-process
// tests can answer it; the program itself always shows the toolkit's file selector.
#pragma once

#include <functional>
#include <wx/string.h>

// Every file type's dialogs list it and all files; e.g. "CSV files (*.csv)|*.csv|All files (*)|*".
wxString FileTypes(const wxString& what, const wxString& pattern);

// Shows the toolkit's file selector as wxFileSelector(message, folder last used, defaultName,
// defaultExtension, wildcard, flags, no parent) does, made to fit inside the screen and centred
// on it, and returns the chosen path, empty when cancelled. The folder last used is that of the
// last path any dialog returned; until then the dialog opens in the working folder.
wxString ChooseFile(const wxString& message, const wxString& defaultName,
                    const wxString& defaultExtension, int flags, const wxString& wildcard = "*.*");

// What the last dialog was asked to show (also when a test answered it).
struct FileRequest {
    wxString message;
    wxString folder; // empty: the working folder
    wxString defaultName;
    wxString wildcard;
    int flags = 0;
};
const FileRequest& LastFileRequest();

// Tests install an answerer (it receives the dialog's message and flags); an empty function
// restores the real dialog. Installing one also forgets the folder last used.
using FileChooserHook = std::function<wxString(const wxString& message, int flags)>;
void SetFileChooserForTesting(FileChooserHook hook);
