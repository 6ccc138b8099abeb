// ExportSource.cpp: the inputs of the peak table, the plot and the interchange file.
#include "ExportSource.h"

#include "DataFormat.h" // FormatFixed
#include "PeakTable.h"

#include <cmath>
#include <limits>

// Turns a finished report and the table behind it into the inputs of the CSV peak table, the plot
// and the interchange file. They share two readings: the value as a report measures it, and the
// baseline under it. Table rows count from the start of the table, while baselines and peak
// positions count from the first row of the selection, so the selection's start is added for a
// table read and left out for a baseline read.
double ExportSource::ReportedValue(int row, int channel) const
{
    return ::ReportedValue(table[row][channel].y, channel, selection.offset);
}

double ExportSource::BaselineAt(int i, int channel) const
{
    // A channel without a fitted baseline of its own falls back to the selection's horizontal one,
    // so callers need not look at the mode.
    if (baselines && !baselines[channel].empty())
        return baselines[channel][i];
    return selection.baseline;
}

std::string ParametersText(const ExportSource& source)
{
    const ReportSelection& s = source.selection;
    std::string text = source.mode == BaselineMode::Drift
                           ? "drifting baseline"
                           : "baseline " + FormatFixed(s.baseline, 2) + " Hz";
    text += ", threshold " + std::to_string(s.threshold) + " Hz";
    if (source.channels == 2)
        text += ", offset " + FormatFixed(s.offset, 2) + " Hz";
    // The last row is inclusive: start 100 and width 50 give "rows 100-149".
    text += ", rows " + std::to_string(s.start) + "-" + std::to_string(s.start + s.width - 1);
    if (s.valleys == ValleyRule::Significant)
        text += ", significant valleys only";
    // One interval describes only evenly spaced rows; for others the text names where the times
    // came from.
    if (source.TimesKnown())
        text += source.times->Uniform()
                    ? ", " + FormatFixed(source.times->Interval(), 3) + " s per row"
                    : ", times from " + source.timesPath;
    return text;
}

std::vector<PeakRow> PeakTableRows(const ExportSource& source)
{
    std::vector<PeakRow> rows = PeakRows(*source.report, OpenEnds::Listed);
    // Stands in when the source has no times, so that MeasurePeaks still gets an axis to refer to.
    const TimeAxis none;
    const int first = source.selection.start;
    // A row without a reading (0 Hz, as a collection writes until its first) is no noise of
    // the baseline: as the drift fit, the noise leaves it out, where it would count as a swing
    // of the whole baseline's height and bring a clean peak's signal to noise under 1.
    const std::vector<PeakMetrics> metrics = MeasurePeaks(
        rows, *source.report, source.times ? *source.times : none, first, [&](int i, int c) {
            // The raw reading is tested, before any offset: with an offset of 5 Hz an empty row of
            // channel 2 would read 5 and pass for a measurement.
            const float y = source.table[first + i][c].y;
            if (!(std::isfinite(y) && y > 0.0f))
                return std::numeric_limits<double>::quiet_NaN();
            return source.ReportedValue(first + i, c) - source.BaselineAt(i, c);
        });
    // Relies on MeasurePeaks giving its results in the order of rows, one for each.
    for (size_t k = 0; k < rows.size(); ++k)
        rows[k].metrics = metrics[k];
    return rows;
}

std::string PeakCsvText(const ExportSource& source)
{
    const TimeAxis none;
    return PeakCsvHeader() + PeakCsvLines(source.file, PeakTableRows(source), source.selection,
                                          source.times ? *source.times : none, source.mode);
}

PlotInput MakePlotInput(const ExportSource& source)
{
    const ReportSelection& s = source.selection;
    PlotInput in;
    in.title = source.file;
    in.subtitle = ParametersText(source);
    in.firstRow = s.start;
    in.threshold = s.threshold;
    const int n = s.width;
    // Covers the same n rows as the channel values below, so one index serves both.
    if (source.TimesKnown())
        in.seconds = source.times->Span(s.start, n);
    const std::vector<PeakRow> rows = PeakRows(*source.report);
    for (int c = 0; c < source.channels; ++c) {
        PlotChannel ch;
        ch.index = c;
        ch.values.resize(n);
        ch.baseline.resize(n);
        for (int i = 0; i < n; ++i) {
            ch.values[i] = source.ReportedValue(s.start + i, c);
            ch.baseline[i] = source.BaselineAt(i, c);
        }
        // The report's rows cover every channel, so each plot channel picks out its own. Peak
        // positions stay relative to the selection, as the indices of ch.values are.
        for (const PeakRow& r : rows)
            if (r.channel == c)
                ch.peaks.push_back({r.start, r.end, r.apex, r.peak});
        in.channels.push_back(std::move(ch));
    }
    return in;
}

AndiInput MakeAndiInput(const ExportSource& source, int channel, const std::string& datasetUtc,
                        const std::string& programVersion)
{
    const int c = channel;
    const ReportSelection& s = source.selection;
    // The caller must supply times: unlike the peak table, this has no substitute axis.
    const TimeAxis& times = *source.times;
    AndiInput in;
    in.ordinate.reserve(s.width);
    for (int i = 0; i < s.width; ++i)
        in.ordinate.push_back(static_cast<float>(source.ReportedValue(s.start + i, c)));
    in.samplingInterval = times.Interval();
    in.delay = times.At(s.start);
    // Evenly spaced rows follow from delay and interval alone: with a delay of 10 s and 0.5 s per
    // row, the value at index 4 lies at 12 s. Uneven rows need a time each.
    if (!times.Uniform())
        in.retention = times.Span(s.start, s.width);
    in.injectionUtc = times.injectionUtc;
    in.datasetUtc = datasetUtc;
    in.programVersion = programVersion;
    in.sourceFile = source.file;
    in.title = source.file + ", channel " + std::to_string(c + 1); // named from 1, as on screen
    in.processing = ParametersText(source);
    if (source.mode == BaselineMode::Drift)
        in.processing += "; " + DriftMethodText(source.drift);
    in.channel = c;

    // Filtered to one channel first, so that the neighbours compared below at k - 1 and k + 1
    // belong to the same trace.
    std::vector<PeakRow> rows;
    for (const PeakRow& r : PeakRows(*source.report))
        if (r.channel == c)
            rows.push_back(r);
    for (size_t k = 0; k < rows.size(); ++k) {
        const PeakRow& r = rows[k];
        const PeakTimes t = TimesOfPeak(times, s.start, r.start, r.apex, r.end, r.halfWidth);
        AndiPeak peak;
        peak.retention = t.apex;
        peak.start = t.start;
        peak.end = t.end;
        peak.width = t.width;
        peak.height = r.height;
        // The report integrates per row; the interchange file's areas are per second.
        peak.area = AreaInHzS(r, t);
        // Not 0 where the channel's total overflowed: that would be a peak of no weight.
        peak.areaPercent =
            r.share.known ? r.share.percent : std::numeric_limits<double>::quiet_NaN();
        peak.baselineStart = source.BaselineAt(r.start, c);
        peak.baselineStop = source.BaselineAt(r.end, c);
        // Two peaks meet at a valley when they share a boundary row: if one ends at row 40 and the
        // next starts at 40, the first is marked at its end and the second at its start. A next
        // peak starting at 41 marks neither. The bounds on k keep the first and last peaks from
        // looking past the list.
        peak.startsAtValley = k > 0 && rows[k - 1].end == r.start;
        peak.endsAtValley = k + 1 < rows.size() && rows[k + 1].start == r.end;
        in.peaks.push_back(peak);
    }
    return in;
}
