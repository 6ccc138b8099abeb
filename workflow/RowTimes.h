// RowTimes.h: where the times of a data file's rows come from, decided here once for the
// windows and every subcommand of quorvex-cli. The first of these that the user gave or that
// lies beside the data gives them:
//   1. seconds per line given by the user (--seconds-per-line): row r at (r + 1) x that;
//   2. a times file named by the user (--times); one that cannot be used is an error, since the
//      user asked for it;
//   3. NAME-times.csv beside NAME.dat, as log --times writes one; one that does not fit the
//      data is passed over (the reason is kept, for a note), as it was not asked for;
//   4. the nominal line interval of the run record NAME.dat.json beside the data.
// Otherwise the rows have no times. The run record, when there is one, also gives the run's
// start (the axis' injectionUtc) whichever step gave the times. No toolkit; any thread.
#pragma once

#include "OutputFile.h"
#include "Problem.h"
#include "RunRecord.h"
#include "TimeAxis.h"

#include <string>
#include <vector>

// What the user said of the rows' times.
struct TimeOptions {
    bool hasSecondsPerLine = false;
    double secondsPerLine = 0.0; // s; overrides everything else
    std::string timesPath;       // a log --times file; empty: none
};

// Which of the steps above gave the times.
enum class TimesOrigin { None, SecondsPerLine, TimesFile, TimesBeside, RunRecord };

struct ResolvedTimes {
    TimeAxis times; // for every row of the file; unknown when nothing gave them
    TimesOrigin origin = TimesOrigin::None;
    std::string timesPath; // the times file they were read from (named or beside); else empty
    RunRecord record;      // the run record beside the data, when hasRecord
    bool hasRecord = false;
    // "<path>: <reason>" for a times file beside the data that was passed over; else empty.
    std::string besideNotUsed;
    // With no times: why the run record gave none, the record missing (the data file: "no run
    // record (NAME.dat.json)") or unusable (the record: its reason).
    Problem whyNone;
};

// The times of the `rows` rows of the data file at dataPath. False only when options name a
// times file that cannot be used, with *problem saying why; otherwise *resolved says what gave
// the times, if anything did.
bool ResolveRowTimes(const std::string& dataPath, int rows, const TimeOptions& options,
                     ResolvedTimes* resolved, Problem* problem);

// Every file ResolveRowTimes reads for dataPath with these options, named for the refusal of an
// output that would land on one of them.
std::vector<NamedFile> RowTimesInputs(const std::string& dataPath, const TimeOptions& options);

// NAME-times.csv beside NAME.dat (or NAME-times.csv beside NAME for a name without extension).
std::string TimesFilePath(const std::string& dataPath);
