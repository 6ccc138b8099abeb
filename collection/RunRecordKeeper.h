// RunRecordKeeper.h: when a live collection writes the record beside its raw data file (the
// collection window and quorvex-cli log alike): the start record once the data file is the
// run's, kept if the program dies mid-run, and the end record (line count and why) when the
// run stops. Each is tried once; a failure is told and the run goes on, since the lines matter
// more than their record. A data file written straight (a FIFO, a device) keeps none.
#pragma once

#include "CollectionRun.h"

#include <functional>
#include <string>

class RunRecordKeeper
{
public:
    // When the data file becomes the run's.
    enum class Start {
        AtBegin,       // at once: the file was emptied when it was opened
        WithFirstLine, // with the first line: an existing file (and its record) is replaced
                       // only then, and stays as it was if the run ends before
    };
    // Told of a record that could not be written: the record's path and why.
    using FailureReport =
        std::function<void(const std::string& recordPath, const std::string& error)>;

    RunRecordKeeper(std::string dataPath, Start start, FailureReport report);

    // After the run's Begin.
    void Begun(const CollectionRun& run);
    // After each of the run's ticks.
    void Ticked(const CollectionRun& run, const CollectionRun::Step& step);
    // Once the run has stopped: the end record, unless the data file never became the run's
    // or the disk refused the lines themselves (that failure is the one to tell, and the
    // record would only fail after it). dataFileWhole: a write that failed went to another
    // file than the data file (a sidecar of the lines), which is whole.
    void Ended(const CollectionRun& run, bool dataFileWhole = false);

private:
    void Write(const CollectionRun& run);

    std::string dataPath;
    Start start;
    FailureReport report;
    bool started = false; // the start record has been tried
};
