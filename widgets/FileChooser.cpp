// FileChooser.cpp: the one place that opens the toolkit's file selector, and the folder it
// remembers between dialogs.
#include "FileChooser.h"

#include "FrameSupport.h"

#include <wx/filedlg.h>
#include <wx/filename.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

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

#ifdef __WXGTK__
// GTK's file chooser gives itself a size as it is mapped (from its font, some 1100 x 820
// pixels, or the size the user last gave one), whatever the screen, and wx leaves it alone:
// without a window manager a small screen's chooser runs past its edges, with one past the
// bottom. Right after that, it is made to fit the work area (where it was, gtk_window_get_size
// tells the size GTK will ask for) and centred in it.
void FitChooserWhenMapped(GtkWidget* widget, gpointer data)
{
    const wxRect& area = *static_cast<const wxRect*>(data);
    GtkWindow* window = GTK_WINDOW(widget);
    int width = 0, height = 0;
    gtk_window_get_size(window, &width, &height);
    const wxSize fitted = SizeWithinScreen(area, wxSize(width, height));
    gtk_window_resize(window, fitted.x, fitted.y);
    const wxPoint at = CentredIn(area, fitted);
    gtk_window_move(window, at.x, at.y);
}
#endif

// The file selector, as wxFileSelector shows it (the file type of defaultExtension chosen
// first), inside the screen.
wxString ShowFileDialog(const FileRequest& request, const wxString& defaultExtension)
{
    wxFileDialog dialog(nullptr, request.message, request.folder, request.defaultName,
                        request.wildcard, request.flags);
    if (!defaultExtension.empty() && request.wildcard.find('|') != wxString::npos) {
        wxArrayString descriptions, filters;
        wxParseCommonDialogsFilter(request.wildcard, descriptions, filters);
        for (size_t n = 0; n < filters.size(); ++n) {
            if (filters[n].Contains(defaultExtension)) {
                dialog.SetFilterIndex(static_cast<int>(n));
                break;
            }
        }
    }
    const wxRect area = ScreenArea(nullptr);
#ifdef __WXGTK__
    GtkWidget* widget = static_cast<GtkWidget*>(dialog.GetHandle());
    if (widget && GTK_IS_WINDOW(widget))
        g_signal_connect_after(widget, "map", G_CALLBACK(FitChooserWhenMapped),
                               const_cast<wxRect*>(&area));
#endif
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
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
        Hook() ? Hook()(message, flags) : ShowFileDialog(request, defaultExtension);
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
