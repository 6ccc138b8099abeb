// DataFileLoad.h: the check and the load of one data file, in one reading, on a worker thread
// of its own, so that the main menu stays drawn, shows how far the work is and can cancel it.
// Needs no window. The table stays with the worker's loader until the work has ended; only
// then does the GUI thread take it (GetLoader), so the table is never shared while it is
// written.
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
    enum class Stage { Loading, Ended };

    // Starts reading fileName at once: checked and loaded in the same reading. It prints its
    // diagnostics on stderr, as it does on the GUI thread. beforeRead, when given, runs on the
    // worker before the file is opened (tests hold the work there, or change the file).
    explicit DataFileLoad(const std::string& fileName, std::function<void()> beforeRead = {});
    ~DataFileLoad(); // cancels work still running and waits for it
    DataFileLoad(const DataFileLoad&) = delete;
    DataFileLoad& operator=(const DataFileLoad&) = delete;

    // Waits at most `limit` for the work to end; true when it has.
    bool WaitFor(std::chrono::milliseconds limit);
    // Asks the work to stop soon; it then ends without a message and without a table.
    void Cancel() { progress.cancel = true; }

    // Lines and bytes read so far, of a file of GetTotalBytes() bytes (0 until it is open, and
    // for a stream, whose size is not known).
    long long GetRowsRead() const { return progress.rowsRead; }
    long long GetBytesRead() const { return progress.bytesRead; }
    long long GetTotalBytes() const { return progress.totalBytes; }

    // Once ended: the file passed its check and loaded, and the work was not cancelled.
    bool Succeeded() const;
    bool WasCancelled() const { return progress.cancel; }
    // Once ended: the loader holding the table, for the GUI thread to hand on.
    PointTableLoader& GetLoader() { return loader; }

private:
    void Run(std::function<void()> beforeRead);

    const std::string fileName;
    PointTableLoader loader;
    LoadProgress progress;
    std::atomic<Stage> stage{Stage::Loading};
    bool loaded = false; // written by the worker before it ends, read after
    std::mutex mutex;
    std::condition_variable ended;
    std::thread worker; // last: it starts once everything above exists
};
