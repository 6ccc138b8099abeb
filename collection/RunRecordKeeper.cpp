// RunRecordKeeper.cpp: the moments a collection's record is written.
#include "RunRecordKeeper.h"

#include "RunRecord.h"

#include <utility>

// Writes a run's record at its start, from Begun or from the first tick that wrote a line, and
// again from Ended. The started flag rises before the attempt, so a failed start record is not
// retried, yet Ended still writes.
RunRecordKeeper::RunRecordKeeper(std::string path, Start when, FailureReport failureReport)
    : dataPath(std::move(path)), start(when), report(std::move(failureReport))
{
}

void RunRecordKeeper::Begun(const CollectionRun& run)
{
    if (start == Start::AtBegin && !started) {
        started = true;
        Write(run);
    }
}

void RunRecordKeeper::Ticked(const CollectionRun& run, const CollectionRun::Step& step)
{
    if (step.wroteLine && !started) {
        started = true;
        Write(run);
    }
}

void RunRecordKeeper::Ended(const CollectionRun& run, bool dataFileWhole)
{
    if (started && (run.GetStopReason() != StopReason::WriteFailed || dataFileWhole))
        Write(run);
}

void RunRecordKeeper::Write(const CollectionRun& run)
{
    if (!KeepsRecordBeside(dataPath)) // a device or FIFO: its lines went elsewhere
        return;
    std::string error;
    // Without a report function a failure passes silently; either way the caller carries on.
    if (!WriteRunRecord(dataPath, run.GetRecord(), &error) && report)
        report(RunRecordPath(dataPath), error);
}
