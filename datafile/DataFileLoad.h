// DataFileLoad.h: the check and the load of one data file on a worker thread of their own, so
// that the main menu stays drawn, shows how far the work is and can cancel it. Needs no
// window. The table stays with the worker's loader until the work has ended; only then does
// the GUI thread take it (GetLoader), so the table is never shared while it is written.
#pragma once

#include "DataFormat.h"
#include "PointTableLoader.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class DataFileLoad
{
public:
    enum class Stage { Checking, Loading, Ended };

    // Starts checking fileName at once; a file that passes is then loaded. The check and the
    // load print their own diagnostics on stderr, as they do on the GUI thread. afterCheck,
    // when given, runs on the worker between the two (tests change the file there).
    explicit DataFileLoad(const std::string& fileName, std::function<void()> afterCheck = {});
    ~DataFileLoad(); // cancels work still running and waits for it
    DataFileLoad(const DataFileLoad&) = delete;
    DataFileLoad& operator=(const DataFileLoad&) = delete;

    // Waits at most `limit` for the work to end; true when it has.
    bool WaitFor(std::chrono::milliseconds limit);
    // Asks the work to stop soon; it then ends without a message and without a table.
    void Cancel() { progress.cancel = true; }

    Stage GetStage() const { return stage; }
    // Lines read so far by the stage under way (a load reads the file twice).
    long long GetRowsRead() const { return progress.rowsRead; }
    // Lines the check read: the file's length in lines, once the load has begun.
    long long GetCheckedRows() const { return checkedRows; }

    // Once ended: the file passed its check and loaded, and the work was not cancelled.
    bool Succeeded() const;
    bool WasCancelled() const { return progress.cancel; }
    // Once ended: the loader holding the table, for the GUI thread to hand on.
    PointTableLoader& GetLoader() { return loader; }

private:
    void Run(std::function<void()> afterCheck);

    const std::string fileName;
    PointTableLoader loader;
    LoadProgress progress;
    std::atomic<Stage> stage{Stage::Checking};
    std::atomic<long long> checkedRows{0};
    bool loaded = false; // written by the worker before it ends, read after
    std::mutex mutex;
    std::condition_variable ended;
    std::thread worker; // last: it starts once everything above exists
};
