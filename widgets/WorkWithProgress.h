// WorkWithProgress.h: work a window hands to a worker thread, so that the window goes on being
// drawn and answering while it runs. Work that ends within half a second is simply waited for;
// longer work gets an application-modal progress dialog that says how far it is and offers
// Cancel, which the work sees at its next step. GUI thread only, but for what WorkState says is
// the worker's.
#pragma once

#include <atomic>
#include <functional>
#include <wx/string.h>

class wxProgressDialog;
class wxWindow;

// What the work and the dialog share while the work runs.
struct WorkState {
    // Set on the GUI thread when Cancel is pressed; the work reads it between its steps.
    std::atomic<bool> cancel{false};
    // Set by the work: steps done of total (total 0: not known, the bar then pulses).
    std::atomic<long long> done{0};
    std::atomic<long long> total{0};
    // A flag of the work's own (a loader's) that Cancel sets too, for work that waits on a
    // library's own cancel flag. Set before the work starts; it must outlive the work.
    std::atomic<bool>* alsoCancels = nullptr;
};

// How the work ended: it ran to its end (whether it succeeded is the work's to say), or it
// stopped early because Cancel was pressed.
enum class WorkEnd { Finished, Cancelled };

// Runs work() on a worker thread and returns once it has ended; past the delay a progress
// dialog titled `title` over parent shows message(done, total) and takes Cancel. work returns
// false when it stopped for the cancel, true when it ran to its end (a cancel pressed after it
// could no longer stop counts for nothing). The dialog is kept, Cancel pressed, until the work
// has stopped, so that nothing the work reads changes under it. Without a thread to spare, the
// work runs on the GUI thread.
WorkEnd RunWithProgress(wxWindow* parent, const wxString& title, WorkState& state,
                        const std::function<wxString(long long done, long long total)>& message,
                        const std::function<bool()>& work);

// For the tests: the delay before the dialog (ms, 500 unless set); a hook called on the GUI
// thread with the dialog each time it is updated (a test presses Cancel through it); and one
// called on the worker before the work starts (a test holds the work there).
void SetWorkProgressDelayForTesting(int ms);
void SetWorkProgressHookForTesting(std::function<void(wxProgressDialog&)> hook);
void SetWorkStartHookForTesting(std::function<void()> hook);
