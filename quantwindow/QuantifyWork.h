// QuantifyWork.h: the Quantify window's runs integrated on a worker thread of their own, one
// after another (each checked, loaded, reported as the method integrates it, searched for the
// compounds and named by its SHA-256), so that the window stays drawn, shows how far the work
// is and can cancel it. Needs no window. The results stay with the worker until it has ended;
// only then does the GUI thread take them.
#pragma once

#include "DataFormat.h"
#include "Problem.h"
#include "QuantMethod.h"
#include "RunResult.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QuantifyWork
{
public:
    // Starts integrating paths[i] (named names[i] in the results) at once. The data-file check
    // prints its diagnostics on stderr, as it does for every window.
    QuantifyWork(const QuantMethod& method, std::vector<std::string> paths,
                 std::vector<std::string> names);
    ~QuantifyWork(); // cancels work still running and waits for it
    QuantifyWork(const QuantifyWork&) = delete;
    QuantifyWork& operator=(const QuantifyWork&) = delete;

    // Waits at most `limit` for the work to end; true when it has.
    bool WaitFor(std::chrono::milliseconds limit);
    // Asks the work to stop soon; it then ends without results.
    void Cancel() { progress.cancel = true; }
    bool WasCancelled() const { return progress.cancel; }

    // Runs integrated so far, of how many; the run under way.
    int GetDone() const { return done; }
    int GetTotal() const { return static_cast<int>(paths.size()); }

    // Once ended: every run integrated and the work not cancelled; else the first run's
    // problem (empty when cancelled).
    bool Succeeded() const { return ok && !progress.cancel; }
    const Problem& GetProblem() const { return problem; }
    // Once ended: the results, one per run, and what a user should know of them.
    const std::vector<RunResult>& GetResults() const { return results; }
    const std::vector<std::string>& GetNotes() const { return notes; }

private:
    void Run();
    bool IntegrateOne(size_t i);

    const QuantMethod method;
    const std::vector<std::string> paths;
    const std::vector<std::string> names;
    LoadProgress progress;
    std::atomic<int> done{0};
    // Written by the worker before it ends, read after.
    bool ok = false;
    Problem problem;
    std::vector<RunResult> results;
    std::vector<std::string> notes;
    bool ended = false; // under mutex
    std::mutex mutex;
    std::condition_variable endedSignal;
    std::thread worker; // last: it starts once everything above exists
};
