// FileChooser.cpp: the one place that opens the toolkit's file selector, and the folder it
// remembers between dialogs.
#include "FileChooser.h"

#include <wx/filedlg.h>
#include <wx/filename.h>

namespace
{
FileChooserHook& Hook()
{
    static FileChooserHook hook;
    return hook;
}

FileRequest& Request()
{
    static FileRequest request;
    return request;
}

// Where the next dialog opens: the folder of the last file chosen, so that the files of one
// piece of work land together without the user walking there again for every export.
wxString& LastFolder()
{
    static wxString folder;
    return folder;
}
} // namespace

wxString FileTypes(const wxString& what, const wxString& pattern)
{
    return what + " (" + pattern + ")|" + pattern + "|All files (*)|*";
}

wxString ChooseFile(const wxString& message, const wxString& defaultName,
                    const wxString& defaultExtension, int flags, const wxString& wildcard)
{
    FileRequest& request = Request();
    request.message = message;
    request.folder = LastFolder();
    request.defaultName = defaultName;
    request.wildcard = wildcard;
    request.flags = flags;
    const wxString chosen =
        Hook() ? Hook()(message, flags)
               : wxFileSelector(message, request.folder, defaultName, defaultExtension, wildcard,
                                flags, nullptr, -1, -1);
    if (!chosen.empty()) {
        const wxString folder = wxFileName(chosen).GetPath();
        if (!folder.empty())
            LastFolder() = folder;
    }
    return chosen;
}

const FileRequest& LastFileRequest() { return Request(); }

void SetFileChooserForTesting(FileChooserHook hook)
{
    Hook() = std::move(hook);
    LastFolder().clear();
}
