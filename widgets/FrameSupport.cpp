// FrameSupport.cpp: the helpers every frame shares.
#include "FrameSupport.h"

#include "Configuration.h"

#include <wx/clntdata.h>
#include <wx/display.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/tokenzr.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include <algorithm>
#include <cstdio>
#include <vector>

// Fits windows to the display's work area, divides status bars, asks questions and words or posts
// failures for the frames. Sizing flows through small pure helpers: SizeWithinScreen limits a
// size, FitInsideScreen applies it to the window and its minimum, and OpenWithin picks the opening
// size before handing over to it. Two pieces of state outlive a call: the flexible field kept on
// each status bar, and the test answerer that AskYesNo consults before building a dialog.
wxDEFINE_EVENT(wxEVT_QUORVEX_NOTICE, wxCommandEvent);

void SizePanel(wxPanel* panel, wxSizer* sizer)
{
    panel->SetSizer(sizer);
    panel->SetAutoLayout(true);
    sizer->SetSizeHints(panel);
}

wxRect ScreenArea(const wxWindow* window)
{
    // A window that lies on no display also yields wxNOT_FOUND, so it falls back to display 0 just
    // as a null window does.
    const int found = window ? wxDisplay::GetFromWindow(window) : wxNOT_FOUND;
    return wxDisplay(found == wxNOT_FOUND ? 0u : static_cast<unsigned>(found)).GetClientArea();
}

namespace
{
// What a window manager adds around a window: its title bar and borders.
const int decorationWidth = 16;
const int decorationHeight = 48;
} // namespace

wxSize SizeWithinScreen(const wxRect& area, const wxSize& wanted)
{
    // For an area of 1024 x 600, a wanted 1100 x 820 becomes 1008 x 552. The lower bound of 1
    // keeps the result positive when the area is smaller than the decorations.
    return wxSize(std::max(1, std::min(wanted.x, area.width - decorationWidth)),
                  std::max(1, std::min(wanted.y, area.height - decorationHeight)));
}

wxPoint CentredIn(const wxRect& area, const wxSize& size)
{
    // Only the height leaves room for decorations, so a 1008 x 552 window in a 1024 x 600 area at
    // the origin lands at (8, 0). An oversized window gets offset 0, which keeps its top left
    // corner in the area.
    return wxPoint(area.x + std::max(0, (area.width - size.x) / 2),
                   area.y + std::max(0, (area.height - size.y - decorationHeight) / 2));
}

void FitInsideScreen(wxTopLevelWindow* window)
{
    const wxRect area = ScreenArea(window);
    const wxSize largest = SizeWithinScreen(area, area.GetSize());
    const wxSize least = window->GetMinSize();
    // The minimum comes down first, since it could otherwise hold the window above the size set
    // below. An unset minimum of -1 passes through std::min unchanged.
    if (least.x > largest.x || least.y > largest.y)
        window->SetMinSize(wxSize(std::min(least.x, largest.x), std::min(least.y, largest.y)));
    const wxSize size = SizeWithinScreen(area, window->GetSize());
    if (size != window->GetSize())
        window->SetSize(size);
    // Inside the area: no edge beyond it.
    const wxPoint at = window->GetPosition();
    // GetRight and GetBottom are the last pixels inside, hence the + 1. With a 1024 wide area at 0
    // and a 1008 wide window, x may be 0 to 16.
    const wxPoint inside(std::clamp(at.x, area.x, area.GetRight() + 1 - size.x),
                         std::clamp(at.y, area.y, area.GetBottom() + 1 - size.y));
    if (inside != at)
        window->Move(inside);
}

void KeepContentMinimum(wxTopLevelWindow* window, const wxSize& least)
{
    // Captures by value, because the copy bound to the size event runs long after this function's
    // arguments are gone.
    const auto apply = [window, least] {
        wxSizer* sizer = window->GetSizer();
        if (!sizer)
            return;
        const wxSize content = window->ClientToWindowSize(sizer->GetMinSize());
        const wxSize wanted(std::max(content.x, least.x), std::max(content.y, least.y));
        // Also ends the recursion: the SetSize below can raise another size event, whose pass
        // finds the minimum already in place.
        if (wanted == window->GetMinSize())
            return;
        window->SetMinSize(wanted);
        // Only grows the window; a side that is already large enough keeps its length.
        const wxSize size = window->GetSize();
        if (size.x < wanted.x || size.y < wanted.y)
            window->SetSize(wxSize(std::max(size.x, wanted.x), std::max(size.y, wanted.y)));
    };
    apply();
    window->Bind(wxEVT_SIZE, [apply](wxSizeEvent& event) {
        event.Skip();
        apply(); // the decorations may be known by now
    });
}

void OpenWithin(wxTopLevelWindow* window, const wxSize& wanted)
{
    const wxSize least = window->GetMinSize();
    // The minimum outranks wanted, but the screen limit is applied last and outranks both.
    window->SetSize(SizeWithinScreen(
        ScreenArea(window), wxSize(std::max(wanted.x, least.x), std::max(wanted.y, least.y))));
    FitInsideScreen(window);
}

namespace
{
// The field that takes what the others leave, kept with the bar once it follows its own size.
struct FlexibleField : wxClientData {
    explicit FlexibleField(int field) : field(field) {}
    int field;
};
} // namespace

void ShareStatusFields(wxStatusBar* bar, int flexible)
{
    const int count = bar->GetFieldsCount();
    if (count < 1 || flexible < 0 || flexible >= count)
        return;
    // A kept object also means that the size handler is bound, so repeated calls only change the
    // index and never bind twice. The handler reads the index at each event and so follows such a
    // change.
    if (auto* kept = dynamic_cast<FlexibleField*>(bar->GetClientObject())) {
        kept->field = flexible;
    } else {
        // The bar owns its client object and deletes it.
        bar->SetClientObject(new FlexibleField(flexible));
        bar->Bind(wxEVT_SIZE, [bar](wxSizeEvent& event) {
            event.Skip();
            if (auto* field = dynamic_cast<FlexibleField*>(bar->GetClientObject()))
                ShareStatusFields(bar, field->field);
        });
    }
    // A negative width means a share of the remaining space; only the flexible field still has -1
    // at the end.
    std::vector<int> widths(static_cast<size_t>(count), -1);
    // A field's text needs its border on either side and the toolkit's own margins.
    const int padding = 2 * bar->GetBorderX() + 12;
    // The cap holds for each field separately: a 600 pixel bar allows each at most 360.
    const int most = bar->GetClientSize().x * 3 / 5;
    for (int f = 0; f < count; ++f) {
        if (f == flexible)
            continue;
        const wxString text = bar->GetStatusText(f);
        widths[static_cast<size_t>(f)] =
            text.empty() ? padding : std::min(most, bar->GetTextExtent(text).x + padding);
    }
    bar->SetStatusWidths(count, widths.data());
}

namespace
{
std::function<bool(const wxString&)>& Answerer()
{
    // Built on first use and empty until a test sets it, which makes AskYesNo show the real
    // dialog.
    static std::function<bool(const wxString&)> answer;
    return answer;
}
} // namespace

bool AskYesNo(wxWindow* parent, const wxString& question, const wxString& yes, const wxString& no)
{
    if (Answerer())
        return Answerer()(question);
    wxMessageDialog dialog(parent, question, wxGetTranslation("Quorvex (Trel 3)"),
                           wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
    dialog.SetYesNoLabels(yes, no);
    // Any other way of ending the dialog counts as no.
    return dialog.ShowModal() == wxID_YES;
}

void SetQuestionAnswererForTesting(std::function<bool(const wxString&)> answer)
{
    Answerer() = std::move(answer);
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
    // The temporary UTF-8 buffer lives until the end of the full expression, so the pointer stays
    // valid during the call. The cast is needed because a variadic argument gets no conversion to
    // a C string.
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
    wxStringTokenizer lines(wxString::FromUTF8(printed), "\n", wxTOKEN_STRTOK);
    while (lines.HasMoreTokens()) {
        const wxString line = lines.GetNextToken();
        // The tokenizer already drops empty lines; this drops those of white space alone, so an
        // empty first can only mean that none was found yet. "Error: a\n \nError: b\n" gives
        // "Error: a (1 more line on standard error)".
        if (line.Strip(wxString::both).empty())
            continue;
        if (first.empty())
            first = line;
        else
            ++more;
    }
    if (more == 1)
        first += " (1 more line on standard error)";
    else if (more > 1)
        first += wxString::Format(" (%i more lines on standard error)", more);
    return first;
}

int SettingsProblemCount(const std::string& diagnostics)
{
    int problems = 0;
    size_t at = 0;
    while (at < diagnostics.size()) {
        // Tested only at the start of a line, so the same words further along are not counted.
        // "Error: a\n detail\nError: b" gives 2, the unterminated last line included.
        if (diagnostics.compare(at, 7, "Error: ") == 0)
            ++problems;
        const size_t end = diagnostics.find('\n', at);
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return problems;
}

wxString SettingsText(const Configuration& config)
{
    // Comes before the diagnostics, so a missing file is reported as missing whatever was printed.
    if (config.IsMissing())
        return wxString("no ") + SettingsFileName + ": the defaults are in use";
    const std::string& printed = config.GetDiagnostics();
    if (printed.empty())
        return wxString();
    const int problems = SettingsProblemCount(printed);
    if (problems == 0) // something by that name that is no settings file
        return wxString(SettingsFileName) + " could not be read: the defaults are in use";
    return wxString::Format("%s: %i %s", SettingsFileName, problems,
                            problems == 1 ? "problem" : "problems");
}

wxString WithSettings(const wxString& status, const Configuration& config)
{
    const wxString settings = SettingsText(config);
    return settings.empty() ? status : status + " - " + settings;
}

void PostNotice(wxWindow* target, const wxString& text)
{
    if (!target)
        return;
    wxCommandEvent* event = new wxCommandEvent(wxEVT_QUORVEX_NOTICE, wxID_ANY);
    event->SetString(text.Clone()); // the queue may outlive the sender's string
    // The queue takes ownership of the event and deletes it after delivery, so it must be on the
    // heap and not be touched after this call.
    wxQueueEvent(target->GetEventHandler(), event);
}
