// DriftCurveWork.cpp: the worker behind the post-collection window's drifting baseline curve.
#include "DriftCurveWork.h"

#include "DataFormat.h" // ToFloat

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

namespace
{

// Estimates the drifting baseline of each channel on a detached thread and keeps the results until
// the owner collects them. The constructor copies the rows into a Shared block that both sides
// hold, Run solves the channels one after another, and the curves, baselines and parameters are
// then published in one step under the mutex. The owner polls Ended or blocks in WaitFor before
// taking them. The stop flag and the solved counter are atomic, so they cross the threads without
// that mutex.
std::mutex hookMutex;
std::function<void()> testHook;

} // namespace

// Freed by whichever of the owner and the worker lets go last. The parameters, threshold and hook
// are written before the thread starts and only read afterwards, so they need no lock.
struct DriftCurveWork::Shared {
    std::vector<std::vector<double>> values; // per channel; the worker's alone once it runs
    DriftParameters parameters;
    int threshold = 0;
    std::function<void()> hook;
    std::atomic<bool> stop{false};
    std::atomic<int> solved{0};
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;                          // under mutex
    std::vector<std::vector<float>> curves;     // under mutex once done
    std::vector<std::vector<double>> baselines; // under mutex once done
    DriftParameters used;                       // under mutex once done
};

DriftCurveWork::DriftCurveWork(const DataPoint* const* table, int channels, int start, int width,
                               float channel2Offset, const DriftParameters& parameters,
                               int threshold)
    : start(start), width(width), channels(channels), shared(std::make_shared<Shared>())
{
    shared->parameters = parameters;
    shared->threshold = threshold;
    for (int c = 0; c < channels; ++c)
        shared->values.push_back(DriftValues(table, start, width, c, channel2Offset));
    {
        const std::lock_guard<std::mutex> lock(hookMutex);
        shared->hook = testHook;
    }
    // Detached: the worker holds what it needs, so an owner that goes never waits for a solve.
    std::thread(Run, shared).detach();
}

// The flag reaches the worker through EstimateDriftBaseline and the checks in Run;
// ChooseDriftPeriod is not given it and runs to its end.
DriftCurveWork::~DriftCurveWork() { shared->stop = true; }

bool DriftCurveWork::Ended() const
{
    const std::lock_guard<std::mutex> lock(shared->mutex);
    return shared->done;
}

bool DriftCurveWork::WaitFor(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(shared->mutex);
    // The predicate covers a worker that finished before the wait began, as well as spurious
    // wake-ups.
    return shared->ended.wait_for(lock, limit, [this] { return shared->done; });
}

std::vector<std::vector<float>> DriftCurveWork::TakeCurves()
{
    const std::lock_guard<std::mutex> lock(shared->mutex);
    return shared->done ? std::move(shared->curves) : std::vector<std::vector<float>>();
}

std::vector<std::vector<double>> DriftCurveWork::TakeBaselines()
{
    const std::lock_guard<std::mutex> lock(shared->mutex);
    return shared->done ? std::move(shared->baselines) : std::vector<std::vector<double>>();
}

DriftParameters DriftCurveWork::Used() const
{
    const std::lock_guard<std::mutex> lock(shared->mutex);
    // Default parameters until the worker has published its own.
    return shared->used;
}

int DriftCurveWork::GetChannelsSolved() const { return shared->solved.load(); }

void DriftCurveWork::SetHookForTesting(std::function<void()> hook)
{
    const std::lock_guard<std::mutex> lock(hookMutex);
    testHook = std::move(hook);
}

void DriftCurveWork::Run(const std::shared_ptr<Shared>& shared)
{
    if (shared->hook)
        shared->hook();
    std::vector<std::vector<float>> curves;
    std::vector<std::vector<double>> baselines;
    DriftParameters parameters = shared->parameters;
    try {
        // Chosen once from all channels together, so both are fitted with the same period.
        parameters = ChooseDriftPeriod(shared->parameters, shared->values, shared->threshold);
        for (const std::vector<double>& values : shared->values) {
            std::vector<double> baseline =
                EstimateDriftBaseline(values, parameters, &shared->stop, shared->threshold);
            // A stopped estimate comes back empty, so it must not be stored or counted as solved.
            if (shared->stop)
                break;
            std::vector<float> curve;
            curve.reserve(baseline.size());
            for (double b : baseline)
                curve.push_back(ToFloat(b));
            curves.push_back(std::move(curve));
            baselines.push_back(std::move(baseline));
            ++shared->solved;
        }
        // A stop after the first of two channels would otherwise leave one curve.
        if (shared->stop) {
            curves.clear();
            baselines.clear();
        }
    } catch (const std::bad_alloc&) {
        curves.clear(); // no curve rather than some of them
        baselines.clear();
    }
    shared->values.clear();
    shared->values.shrink_to_fit();
    // Results and done change under one lock, so whoever sees done sees the results too.
    const std::lock_guard<std::mutex> lock(shared->mutex);
    shared->curves = std::move(curves);
    shared->baselines = std::move(baselines);
    shared->used = parameters;
    shared->done = true;
    shared->ended.notify_all();
}
