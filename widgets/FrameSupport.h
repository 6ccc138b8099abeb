// FrameSupport.h: what the program's frames share: sizing a panel to its controls, the texts
// for an output file the user chose that failed, and the notice by which a window hands a
// failure the user must see to the main menu. GUI thread only.
#pragma once

#include <functional>
#include <string>
#include <wx/event.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

class Configuration;
class wxPanel;
class wxSizer;
class wxStatusBar;
class wxTopLevelWindow;
class wxWindow;

// Gives the panel its sizer, lays it out automatically and makes the sizer's minimum the
// panel's minimum size.
void SizePanel(wxPanel* panel, wxSizer* sizer);

// The work area of the display window is on (the first display for none): the screen less
// the panels a window manager keeps, the whole screen without one.
wxRect ScreenArea(const wxWindow* window);
// A top-level window's size (its frame included) that fits area with room for a window
// manager's title bar and borders: wanted, made smaller where the area is.
wxSize SizeWithinScreen(const wxRect& area, const wxSize& wanted);
// Where a window of size lies centred in area.
wxPoint CentredIn(const wxRect& area, const wxSize& size);
// Makes a top-level window (a frame or a dialog) fit the work area of its display, its
// minimum size too, and moves it inside that area where it would run past an edge: it opens
// inside the screen, with a window manager or without one.
void FitInsideScreen(wxTopLevelWindow* window);
// Keeps window's minimum size what its sizer's content needs inside the window's frame, and at
// least least: the size hints a frame sets from its sizer before it is shown count no
// decorations, which a window manager adds later around the same outer size, leaving the
// content a few pixels short at the smallest size.
void KeepContentMinimum(wxTopLevelWindow* window, const wxSize& least);
// Gives a window that has not been shown yet its opening size: wanted (the frame included), at
// least its minimum size, at most what the work area of its display holds; then inside it.
void OpenWithin(wxTopLevelWindow* window, const wxSize& wanted);

// Gives each field of bar but flexible the width its text needs (at most three fifths of the
// bar, so that the flexible one keeps room) and flexible what is left, so that every field
// shows its whole text whenever the bar is wide enough. Call it after a field's text changes;
// the bar shares them again itself whenever it is resized (the frame lays its bar out after
// the frame's own size handlers have run, so they would measure the bar's old width).
void ShareStatusFields(wxStatusBar* bar, int flexible);

// Asks question in a dialog over parent, whose two buttons say what each answer does (yes:
// the first, and the one Enter picks is the second, so that a key pressed by mistake does
// nothing); true for yes. Tests answer instead through SetQuestionAnswererForTesting.
bool AskYesNo(wxWindow* parent, const wxString& question, const wxString& yes, const wxString& no);
// An answerer receives the question; an empty function restores the dialog.
void SetQuestionAnswererForTesting(std::function<bool(const wxString& question)> answer);

// "Error: Chosen output file NAME could not be opened." and "... could not be written.", without
// a line end: what the two printers below print, for a window that shows it as well.
wxString OpenFailureText(const wxString& name);
wxString WriteFailureText(const wxString& name);
// "Error: Chosen output file NAME could not be opened." on stderr, flushed.
void PrintOpenFailure(const wxString& name);
// "Error: Chosen output file NAME could not be written." on stderr, flushed: the file opened
// but did not take everything (a full disk, a lost device), so what it holds is incomplete.
void PrintWriteFailure(const wxString& name);

// The first non-blank line of what a check or a parse printed, with the count of the lines
// after it ("... (3 more lines on standard error)"); empty when nothing was printed.
wxString SummarizeDiagnostics(const std::string& printed);
// How many problems reading a settings file printed (each begins with "Error: ").
int SettingsProblemCount(const std::string& diagnostics);
// What a status bar says of the settings file, short enough to leave room beside it (the band
// above lists the problems themselves): nothing when it was read without a complaint; "no
// default.cfg: the defaults are in use" when there is none (a normal way to run, not an error);
// "default.cfg: 3 problems"; "default.cfg could not be read: the defaults are in use".
wxString SettingsText(const Configuration& config);
// status, then " - " and SettingsText when that says anything.
wxString WithSettings(const wxString& status, const Configuration& config);

// A failure the user must see on screen, as a command event whose string is the text (the
// same text as on stderr). The main menu shows it in its notice band; windows with a status
// bar show their own failures there instead.
wxDECLARE_EVENT(wxEVT_QUORVEX_NOTICE, wxCommandEvent);
#define EVT_QUORVEX_NOTICE(fn) EVT_COMMAND(wxID_ANY, wxEVT_QUORVEX_NOTICE, fn)

// Queues a notice for target (usually the main menu, reached as a child's parent); it is
// delivered from the event loop, so the sender may close or be destroyed meanwhile. A null
// target drops the notice (a window without an owner, as in some tests).
void PostNotice(wxWindow* target, const wxString& text);
