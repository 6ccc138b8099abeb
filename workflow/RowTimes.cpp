// RowTimes.cpp: the rows' times of a data file, by the precedence its header states.
#include "RowTimes.h"

#include <sys/stat.h>
#include <utility>

namespace
{

// The times file beside the data, when there is one and it times every row.
bool ReadTimesBeside(const std::string& dataPath, int rows, ResolvedTimes* r)
{
    const std::string path = TimesFilePath(dataPath);
    struct stat info {
    };
    if (stat(path.c_str(), &info) != 0)
        return false;
    std::string error;
    if (!ReadTimesFile(path, rows, &r->times, &error)) {
        r->besideNotUsed = path + ": " + error;
        return false;
    }
    r->origin = TimesOrigin::TimesBeside;
    r->timesPath = path;
    return true;
}

} // namespace

bool ResolveRowTimes(const std::string& dataPath, int rows, const TimeOptions& options,
                     ResolvedTimes* resolved, Problem* problem)
{
    ResolvedTimes r;
    if (options.hasSecondsPerLine) {
        r.times = TimeAxis::Nominal(options.secondsPerLine);
        r.origin = TimesOrigin::SecondsPerLine;
    } else if (!options.timesPath.empty()) {
        std::string error;
        if (!ReadTimesFile(options.timesPath, rows, &r.times, &error)) {
            *problem = {options.timesPath, error};
            return false;
        }
        r.origin = TimesOrigin::TimesFile;
        r.timesPath = options.timesPath;
    } else {
        ReadTimesBeside(dataPath, rows, &r);
    }
    // The run record is read whatever gave the times: it says when the run started.
    std::string why;
    const RunRecordStatus status = ReadRunRecord(dataPath, &r.record, &why);
    r.hasRecord = status == RunRecordStatus::Read;
    if (r.origin != TimesOrigin::None) {
        // timed by the options or the file beside the data
    } else if (r.hasRecord) {
        r.times = TimeAxis::Nominal(r.record.secondsPerLine);
        r.origin = TimesOrigin::RunRecord;
    } else if (status == RunRecordStatus::Missing) {
        r.whyNone = {dataPath, "no run record (" + RunRecordPath(dataPath) + ")"};
    } else {
        r.whyNone = {RunRecordPath(dataPath), why};
    }
    if (r.hasRecord)
        r.times.injectionUtc = r.record.startUtc;
    *resolved = std::move(r);
    return true;
}

std::vector<NamedFile> RowTimesInputs(const std::string& dataPath, const TimeOptions& options)
{
    std::vector<NamedFile> read{{RunRecordPath(dataPath), "the run record of " + dataPath}};
    if (!options.hasSecondsPerLine && !options.timesPath.empty())
        read.emplace_back(options.timesPath);
    if (!options.hasSecondsPerLine && options.timesPath.empty())
        read.emplace_back(TimesFilePath(dataPath), "the times file of " + dataPath);
    return read;
}

std::string TimesFilePath(const std::string& dataPath)
{
    const size_t slash = dataPath.rfind('/');
    const size_t dot = dataPath.rfind('.');
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (hasExtension ? dataPath.substr(0, dot) : dataPath) + "-times.csv";
}
