// FileReport.cpp: a data file's report from a selection, or from the options over its starting
// values, with its times, drift and baselines.
#include "FileReport.h"

#include "DataFormat.h"
#include "Plural.h"
#include "RowTimes.h"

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

// The times of the file's rows, or none with a note saying why. False only for a failure the
// user must fix: a times file that was named but cannot be used, or no times where they are
// needed.
bool TimeRows(const std::string& file, const TimeOptions& options, TimesNeed need, FileReport* f,
              Problem* problem)
{
    ResolvedTimes r;
    if (!ResolveRowTimes(file, f->rows.rowCount, options, &r, problem))
        return false;
    if (!r.times.Known() && need != TimesNeed::Optional) {
        *problem = NoTimesProblem(file, r.whyNone, need);
        return false;
    }
    f->times = std::move(r.times);
    f->timesPath = r.timesPath;
    f->record = r.record;
    f->hasRecord = r.hasRecord;
    if (!r.besideNotUsed.empty())
        f->notes.push_back(r.besideNotUsed + "; not used");
    if (!f->times.Known())
        f->notes.push_back(r.whyNone.subject + ": " + r.whyNone.text + "; no times in seconds");
    return true;
}

// The selection of options over the file's starting values.
ReportSelection SelectionOf(const ReportSession& session, const SelectionOptions& options,
                            int channels, int rowCount)
{
    ReportSelection s = session.GetStart().selection;
    if (options.hasBaseline)
        s.baseline = static_cast<float>(options.baseline);
    if (options.hasThreshold)
        s.threshold = options.threshold;
    if (options.hasOffset && channels == 2)
        s.offset = static_cast<float>(options.offset);
    s.start = options.start;
    s.width = options.hasWidth ? options.width : rowCount - options.start;
    s.valleys = options.valleys;
    s.integration = options.integration;
    return s;
}

} // namespace

ExportSource FileReport::Source() const
{
    ExportSource source;
    source.file = file;
    source.table = rows.table;
    source.channels = rows.channels;
    source.selection = selection;
    source.mode = mode;
    source.drift = drift;
    source.report = report.get();
    source.baselines = baselines;
    source.times = &times;
    source.timesPath = timesPath;
    return source;
}

PeakReport* MakeSelectionReport(const LoadedRows& rows, const ReportSelection& s, BaselineMode mode,
                                const DriftParameters& drift, TextWanted text,
                                std::vector<double> baselines[2], std::string* refusal,
                                DriftParameters* used, const std::vector<double>* solved)
{
    if (mode == BaselineMode::Drift)
        return MakeDriftReport(rows.table, rows.channels, s, drift, baselines, refusal, text, used,
                               solved);
    PeakReport* report = MakeReport(rows.table, rows.channels, s, refusal, text);
    for (int c = 0; c < rows.channels && report; ++c)
        baselines[c].assign(static_cast<size_t>(s.width), s.baseline);
    return report;
}

bool MakeFileReport(const std::string& file, const LoadedRows& rows,
                    const SelectionOptions& options, int defaultThreshold, const ReportNeeds& needs,
                    FileReport* f, Problem* problem)
{
    f->file = file;
    f->rows = rows;
    f->mode = options.baselineMode;
    if (rows.rowCount < 2) {
        *problem = {file, "a report needs at least 2 rows, the file has " +
                              std::to_string(rows.rowCount)};
        return false;
    }
    const ReportSession session(rows.table, rows.rowCount, rows.channels, defaultThreshold);
    const ReportSelection s = SelectionOf(session, options, rows.channels, rows.rowCount);
    if (!session.Fits(s)) {
        const long long last = static_cast<long long>(s.start) + s.width - 1;
        *problem = {file, "the selection of rows " + std::to_string(s.start) + "-" +
                              std::to_string(last) + " does not fit rows 0-" +
                              std::to_string(rows.rowCount - 1) +
                              " (a report needs at least 2 rows)"};
        return false;
    }
    f->selection = s;
    // A drift baseline without a stiffness given follows the run's own time base, so the times
    // come first.
    const bool driftByTime = options.baselineMode == BaselineMode::Drift && !options.hasDriftLambda;
    if ((needs.times || driftByTime) && !TimeRows(file, options.times, needs.timesNeed, f, problem))
        return false;
    f->drift = options.drift;
    if (driftByTime)
        f->drift = DriftForRun(f->times, options.driftPeriodS, options.drift);
    if (driftByTime && !DriftFollowsTimes(f->times)) {
        const std::string rows = options.driftPeriodS > 0.0
                                     ? "--drift-period needs them; the drift baseline's period "
                                       "is chosen in rows"
                                     : "the drift baseline's period is chosen in rows";
        if (f->times.Known()) // but all at one time
            f->notes.push_back(file + ": no times in seconds; " + rows);
        else // after why there are none
            f->notes.back() += "; " + rows;
    }
    std::string refusal;
    f->report.reset(MakeSelectionReport(rows, s, f->mode, f->drift, needs.text, f->baselines,
                                        &refusal, &f->drift));
    if (!f->report) {
        *problem = {file, refusal.empty() ? "too large to report (" + Plural(s.width, "row") + ")"
                                          : refusal};
        return false;
    }
    const bool drifting = f->mode == BaselineMode::Drift;
    for (const std::string& note :
         ReportNotes(*f->report, drifting ? f->baselines : nullptr, drifting ? &f->drift : nullptr,
                     s.start, NoteVoice::Tool))
        f->notes.push_back(file + ": " + note);
    return true;
}
