// WorkWithProgress.cpp: the worker thread, and the dialog's loop on the GUI thread.
#include "WorkWithProgress.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <wx/progdlg.h>

namespace
{

int delayMs = 500;

std::function<void(wxProgressDialog&)>& DialogHook()
{
    static std::function<void(wxProgressDialog&)> hook;
    return hook;
}

std::function<void()>& StartHook()
{
    static std::function<void()> hook;
    return hook;
}

// The work on a thread of its own, and its end announced to whoever waits.
class Worker
{
public:
    explicit Worker(const std::function<bool()>& work) : work(work) {}
    ~Worker()
    {
        if (thread.joinable())
            thread.join();
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    void Start() { thread = std::thread(&Worker::Body, this); }
    // True once the work has ended, waiting at most `limit` for it.
    bool WaitFor(std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, limit, [this] { return ended; });
    }
    // Once ended: whether the work ran to its end.
    bool RanToEnd()
    {
        if (thread.joinable())
            thread.join();
        return ranToEnd;
    }

private:
    void Body()
    {
        if (StartHook())
            StartHook()();
        ranToEnd = work();
        const std::lock_guard<std::mutex> lock(mutex);
        ended = true;
        changed.notify_all();
    }

    const std::function<bool()>& work;
    bool ranToEnd = false; // written by the worker before it ends, read after
    bool ended = false;    // under mutex
    std::mutex mutex;
    std::condition_variable changed;
    std::thread thread;
};

} // namespace

WorkEnd RunWithProgress(wxWindow* parent, const wxString& title, WorkState& state,
                        const std::function<wxString(long long done, long long total)>& message,
                        const std::function<bool()>& work)
{
    Worker worker(work);
    try {
        worker.Start();
    } catch (const std::system_error&) {
        // No thread to spare: the window waits, but the work is still done.
        return work() ? WorkEnd::Finished : WorkEnd::Cancelled;
    }
    if (!worker.WaitFor(std::chrono::milliseconds(delayMs))) {
        // The bar's scale; Update at its end would turn the dialog into one that waits for
        // its Close button, so the bar stops one short of it.
        const int range = 1000;
        wxProgressDialog dialog(title, message(state.done, state.total), range, parent,
                                wxPD_APP_MODAL | wxPD_CAN_ABORT | wxPD_ELAPSED_TIME);
        while (!worker.WaitFor(std::chrono::milliseconds(100))) {
            const long long total = state.total, done = std::min<long long>(state.done, total);
            const wxString text = message(done, total);
            const bool goOn = total > 0 ? dialog.Update(static_cast<int>(std::min<long long>(
                                                            range - 1, done * range / total)),
                                                        text)
                                        : dialog.Pulse(text);
            if (DialogHook())
                DialogHook()(dialog);
            if (!goOn || dialog.WasCancelled()) {
                state.cancel = true;
                if (state.alsoCancels)
                    *state.alsoCancels = true;
            }
        }
    }
    return worker.RanToEnd() ? WorkEnd::Finished : WorkEnd::Cancelled;
}

void SetWorkProgressDelayForTesting(int ms) { delayMs = ms; }

void SetWorkProgressHookForTesting(std::function<void(wxProgressDialog&)> hook)
{
    DialogHook() = std::move(hook);
}

void SetWorkStartHookForTesting(std::function<void()> hook) { StartHook() = std::move(hook); }
