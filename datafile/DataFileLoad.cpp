// DataFileLoad.cpp: the worker thread behind the main menu's progress dialog.
#include "DataFileLoad.h"

#include <cstdio>
#include <new>

DataFileLoad::DataFileLoad(const std::string& fileName, std::function<void()> beforeRead)
    : fileName(fileName), worker(&DataFileLoad::Run, this, std::move(beforeRead))
{
}

DataFileLoad::~DataFileLoad()
{
    Cancel();
    worker.join();
}

bool DataFileLoad::WaitFor(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(mutex);
    return ended.wait_for(lock, limit, [this] { return stage == Stage::Ended; });
}

bool DataFileLoad::Succeeded() const { return stage == Stage::Ended && loaded && !progress.cancel; }

void DataFileLoad::Run(std::function<void()> beforeRead)
{
    bool ok = false;
    try {
        if (beforeRead)
            beforeRead();
        ok = !progress.cancel && loader.CheckAndLoad(fileName.c_str(), &progress);
        if (!ok && loader.GetFailure() == LoadFailure::BeyondSinglePrecision) {
            // The loader leaves this one to its caller; the menu's notice repeats it.
            fprintf(stderr, "%s\n", loader.DescribeFailure(fileName).c_str());
            fflush(stderr);
        }
    } catch (const std::bad_alloc&) {
        // Memory ran out where the code asked for it without a way to fail: nothing opens,
        // and the menu shows this line.
        fprintf(stderr, "%s: too large to load (%lld rows)\n", fileName.c_str(),
                progress.rowsRead.load());
        fflush(stderr);
        ok = false;
    }
    std::lock_guard<std::mutex> lock(mutex);
    loaded = ok;
    stage = Stage::Ended;
    ended.notify_all();
}
