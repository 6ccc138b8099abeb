// ReportInputs.cpp: loading, selecting, reporting and timing one data file.
#include "ReportInputs.h"

#include "Configuration.h"
#include "Diagnostics.h"
#include "InputFile.h"
#include "PointTableLoader.h"
#include "RowTimes.h"

#include <cstdio>
#include <utility>

namespace
{

// What a failure to time the rows says when they must be timed: why the run record gave none
// (missing: about the file; unusable: about the record), and what they are needed for.
Problem NoTimesProblem(const std::string& file, const Problem& whyNone, TimesNeed need)
{
    if (need == TimesNeed::Required)
        return {whyNone.subject,
                whyNone.text + " to give the rows' times; give --seconds-per-line or --times"};
    if (whyNone.subject == file)
        return {file, whyNone.text + " to give the rows' times, which the retention windows need"};
    return {whyNone.subject,
            whyNone.text + "; the retention windows of " + file + " need the rows' times"};
}

// The times of the file's rows, or none with a note saying why. false only for a failure the
// user must fix (a times file that was named but cannot be used, or no times where they are
// required), printed.
bool TimeRows(const std::string& file, const TimeOptions& options, TimesNeed need, PreparedFile* p)
{
    ResolvedTimes r;
    Problem problem;
    if (!ResolveRowTimes(file, p->rowCount, options, &r, &problem)) {
        PrintError(problem.subject, problem.text);
        return false;
    }
    if (!r.times.Known() && need != TimesNeed::Optional) {
        problem = NoTimesProblem(file, r.whyNone, need);
        PrintError(problem.subject, problem.text);
        return false;
    }
    p->times = std::move(r.times);
    p->timesPath = r.timesPath;
    p->record = r.record;
    p->hasRecord = r.hasRecord;
    if (!r.besideNotUsed.empty())
        p->notes.push_back(r.besideNotUsed + "; not used");
    if (!p->times.Known())
        p->notes.push_back(r.whyNone.subject + ": " + r.whyNone.text + "; no times in seconds");
    return true;
}

} // namespace

NamedFile RecordBeside(const std::string& dataPath)
{
    // Unlike RecordRead, this gives an empty name for standard output and other targets that keep
    // no record.
    if (dataPath.empty() || !KeepsRecordBeside(dataPath))
        return NamedFile(std::string());
    return {RunRecordPath(dataPath), "the run record of " + dataPath};
}

NamedFile RecordRead(const std::string& dataPath)
{
    return {RunRecordPath(dataPath), "the run record of " + dataPath};
}

void PrintNotes(const std::vector<std::string>& notes)
{
    for (const std::string& note : notes) {
        std::fprintf(stderr, "quorvex-cli: %s\n", note.c_str());
        std::fflush(stderr);
    }
}

int DefaultThreshold(const SelectionOptions& options)
{
    // The settings are consulted only when no threshold was given.
    return options.hasThreshold ? options.threshold : ReadToolSettings()->peak_threshold;
}

bool PrepareFile(const std::string& file, const SelectionOptions& options, int defaultThreshold,
                 bool wantTimes, TimesNeed need, PreparedFile* p)
{
    DataFileInput input(file);
    if (!input.Check()) // it has printed why
        return false;
    PointTableLoader loader;
    if (!input.Load(loader))
        return false;
    p->rowCount = loader.GetPointCount();
    p->channels = loader.GetChannels();
    if (p->rowCount < 2) {
        PrintError(file,
                   "a report needs at least 2 rows, the file has " + std::to_string(p->rowCount));
        return false;
    }
    p->table = decltype(p->table)(loader.ReleaseTable(), TableRelease{p->rowCount});
    const ReportSession session(p->table.get(), p->rowCount, p->channels, defaultThreshold);
    ReportSelection s = session.GetStart().selection;
    if (options.hasBaseline)
        s.baseline = static_cast<float>(options.baseline);
    if (options.hasThreshold)
        s.threshold = options.threshold;
    if (options.hasOffset && p->channels == 2)
        s.offset = static_cast<float>(options.offset);
    s.start = options.start;
    s.width = options.hasWidth ? options.width : p->rowCount - options.start;
    s.valleys = options.valleys;
    if (!session.Fits(s)) {
        const long long last = static_cast<long long>(s.start) + s.width - 1;
        PrintError(file, "the selection of rows " + std::to_string(s.start) + "-" +
                             std::to_string(last) + " does not fit rows 0-" +
                             std::to_string(p->rowCount - 1) + " (a report needs at least 2 rows)");
        return false;
    }
    p->selection = s;
    // A drift baseline without a stiffness given follows the run's own time base, so the times
    // come first.
    const bool driftByTime = options.baselineMode == BaselineMode::Drift && !options.hasDriftLambda;
    if ((wantTimes || driftByTime) && !TimeRows(file, options.times, need, p))
        return false;
    p->drift = options.drift;
    if (driftByTime && DriftFollowsTimes(p->times)) {
        p->drift = DriftForRun(p->times, options.driftPeriodS, options.drift);
    } else if (driftByTime) {
        const std::string lambda =
            "the drift baseline takes lambda " + FormatFixed(options.drift.lambda, 0) + " rows^4";
        if (p->times.Known()) // but all at one time
            p->notes.push_back(file + ": no times in seconds; " + lambda);
        else // after why there are none
            p->notes.back() += "; " + lambda;
    }
    std::string refusal;
    if (options.baselineMode == BaselineMode::Drift) {
        p->report.reset(
            MakeDriftReport(p->table.get(), p->channels, s, p->drift, p->baselines, &refusal));
    } else {
        p->report.reset(session.MakeReport(s, &refusal));
        for (int c = 0; c < p->channels && p->report; ++c)
            p->baselines[c].assign(s.width, s.baseline);
    }
    if (!p->report) {
        PrintError(file, refusal.empty() ? "too large to report (" + Plural(s.width, "row") + ")"
                                         : refusal);
        return false;
    }
    return true;
}

ExportSource SourceOf(const PreparedFile& p, const SelectionOptions& options,
                      const std::string& file)
{
    ExportSource source;
    source.file = file;
    source.table = p.table.get();
    source.channels = p.channels;
    source.selection = p.selection;
    source.mode = options.baselineMode;
    source.drift = p.drift;
    source.report = p.report.get();
    source.baselines = p.baselines;
    source.times = &p.times;
    source.timesPath = p.timesPath;
    return source;
}
