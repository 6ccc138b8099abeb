// FileChooser.cpp: the one place that opens the toolkit's file selector.
#include "FileChooser.h"

#include <wx/filedlg.h>

namespace
{
FileChooserHook& Hook()
{
    static FileChooserHook hook;
    return hook;
}
} // namespace

wxString ChooseFile(const wxString& message, const wxString& defaultName,
                    const wxString& defaultExtension, int flags)
{
    if (Hook())
        return Hook()(message, flags);
    return wxFileSelector(message, "", defaultName, defaultExtension, "*.*", flags, nullptr, -1,
                          -1);
}

void SetFileChooserForTesting(FileChooserHook hook) { Hook() = std::move(hook); }
