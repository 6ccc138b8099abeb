// WorkerGate.h: holds a worker thread at a test hook until the test lets it go, and says which
// thread came there, so that a test can act while the work is known to be under way.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class WorkerGate
{
public:
    // The hook to install: it marks the arrival and waits for Open(). The gate outlives every
    // worker the hook ran in, whoever ends first.
    static std::function<void()> HookOf(const std::shared_ptr<WorkerGate>& gate)
    {
        return [gate] {
            std::unique_lock<std::mutex> lock(gate->mutex);
            gate->arrived = true;
            gate->where = std::this_thread::get_id();
            gate->changed.notify_all();
            gate->changed.wait(lock, [&] { return gate->open; });
        };
    }
    bool Arrived()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return arrived;
    }
    std::thread::id Where()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return where;
    }
    void Open()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool arrived = false;
    bool open = false;
    std::thread::id where;
};
