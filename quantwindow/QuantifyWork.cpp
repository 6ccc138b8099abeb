// QuantifyWork.cpp: the runs, one at a time on the worker.
#include "QuantifyWork.h"

#include "FileIdentity.h"
#include "MethodReport.h"
#include "PointTableLoader.h"

#include <sys/stat.h>

QuantifyWork::QuantifyWork(const QuantMethod& method, std::vector<std::string> paths,
                           std::vector<std::string> names)
    : method(method), paths(std::move(paths)), names(std::move(names)),
      worker(&QuantifyWork::Run, this)
{
}

QuantifyWork::~QuantifyWork()
{
    Cancel();
    if (worker.joinable())
        worker.join();
}

bool QuantifyWork::WaitFor(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(mutex);
    return endedSignal.wait_for(lock, limit, [this] { return ended; });
}

void QuantifyWork::Run()
{
    bool all = true;
    for (size_t i = 0; all && i < paths.size() && !progress.cancel; ++i) {
        all = IntegrateOne(i);
        ++done;
    }
    ok = all;
    std::lock_guard<std::mutex> lock(mutex);
    ended = true;
    endedSignal.notify_all();
}

bool QuantifyWork::IntegrateOne(size_t i)
{
    const std::string& path = paths[i];
    struct stat info {
    };
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        problem = {path, "a folder, not a data file"};
        return false;
    }
    // Checked and loaded in one reading, as the menu opens a file.
    PointTableLoader loader;
    if (!loader.CheckAndLoad(path.c_str(), &progress)) {
        if (!progress.cancel)
            problem = {path, loader.GetFailure() == LoadFailure::Invalid
                                 ? std::string("not a valid data file")
                             : loader.GetFailure() == LoadFailure::BeyondSinglePrecision
                                 ? BeyondSinglePrecisionText(loader.GetFailedLine())
                                 : std::string("could not be loaded")};
        return false;
    }
    const int rows = loader.GetPointCount();
    const int channels = loader.GetChannels();
    PointTable table = loader.ReleaseTable();
    FileReport made;
    const bool reported = MakeMethodReport(path, LoadedRows{table, rows, channels}, method,
                                           TimeOptions(), TextWanted::No, &made, &problem);
    RunResult r;
    if (reported) {
        r.file = names[i];
        r.peaks = MethodPeaks(method, made);
        notes.insert(notes.end(), made.notes.begin(), made.notes.end());
    }
    made.report.reset();
    FreePointTable(table, rows);
    if (!reported)
        return false;
    FileIdentity identity;
    std::string error;
    if (!ReadFileIdentity(path, &identity, &error)) {
        problem = {path, error};
        return false;
    }
    r.size = identity.size;
    r.sha256 = identity.sha256;
    results.push_back(r);
    return true;
}
