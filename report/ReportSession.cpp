// ReportSession.cpp: the starting values of a loaded table, the drawn value range for an offset,
// the making of a report, and the per-peak measures of a finished one.
#include "ReportSession.h"

#include "DataFormat.h" // TruncateToInt, BeyondFloatText
#include "ViewMargin.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

int FirstMeasuredRow(const DataPoint* const* table, int rowCount, int channels)
{
    for (int r = 0; r < rowCount; ++r) {
        bool measured = true;
        for (int c = 0; c < channels; ++c)
            measured = measured && std::isfinite(table[r][c].y) && table[r][c].y > 0.0f;
        if (measured)
            return r;
    }
    return 0;
}

ReportSession::ReportSession(const DataPoint* const* table, int rowCount, int channels,
                             int peakThreshold)
    : table(table), rowCount(std::max(rowCount, 0)), channels(rowCount > 0 ? channels : 0)
{
    const int m = FirstMeasuredRow(table, this->rowCount, this->channels);
    start.measuredRow = m;
    // Low values count from the first measured row on, high values from 0: an empty table has
    // 0 .. 0.
    for (int r = m; r < this->rowCount; ++r) {
        Range* ranges[] = {&first, &second};
        for (int c = 0; c < this->channels; ++c) {
            const double v = table[r][c].y;
            Range& range = *ranges[c];
            if (r == m || v < range.low)
                range.low = v;
            if (v > range.high)
                range.high = v;
        }
    }

    // The default offset brings channel 2's first measured point onto channel 1's, so that the
    // two traces start together and one baseline serves both. A line holding an infinity has
    // no such offset; channel 2 then starts where it is.
    float offset = 0.0f;
    if (this->channels == 2) {
        offset = table[m][0].y - table[m][1].y;
        if (!std::isfinite(offset))
            offset = 0.0f;
    }
    // The baseline starts at that line's lowest value as drawn, so that the entry, the slider
    // and the graph all show one baseline inside the drawn span.
    double baseline = 0.0;
    if (this->rowCount > 0) {
        baseline = table[m][0].y;
        if (this->channels == 2)
            baseline =
                std::min(baseline, static_cast<double>(ReportedValue(table[m][1].y, 1, offset)));
    }

    start.baselineEntry = baseline;
    start.baselineSlider = BaselineSliderFor(offset);
    start.view = ViewFor(offset);
    ReportSelection& s = start.selection;
    // The slider holds whole Hz, truncated, and the graph takes the slider's value.
    s.baseline = static_cast<float>(std::clamp(
        TruncateToInt(baseline), start.baselineSlider.minimum, start.baselineSlider.maximum));
    s.threshold = peakThreshold;
    s.offset = offset;
    s.start = 0;
    s.width = this->rowCount;
    start.widestView = std::max(this->rowCount, NarrowestView);
    // Positions run from 0 to rowCount - 2, so that at least two points stay in view; with
    // fewer than three points there is nowhere to scroll, and the bar gets the smallest range
    // the toolkit accepts.
    start.startXRange = std::max(this->rowCount - 1, 1);
}

ReportSession::Range ReportSession::DrawnRange(float offset) const
{
    Range drawn = first;
    if (channels == 2) {
        // Adding the offset is monotonic, so channel 2's shifted extremes are its extremes
        // shifted, in the float arithmetic of ReportedValue that the graph draws with.
        const double low = ReportedValue(static_cast<float>(second.low), 1, offset);
        const double high = ReportedValue(static_cast<float>(second.high), 1, offset);
        if (low < drawn.low)
            drawn.low = low;
        if (high > drawn.high)
            drawn.high = high;
    }
    return drawn;
}

GraphView ReportSession::ViewFor(float offset) const
{
    const Range drawn = DrawnRange(offset);
    return WholeView(WithViewMargin(drawn.low, drawn.high));
}

SliderRange ReportSession::BaselineSliderFor(float offset) const
{
    const Range drawn = DrawnRange(offset);
    const ViewSpan span = WithViewMargin(drawn.low, drawn.high);
    SliderRange range;
    range.minimum =
        std::clamp(TruncateToInt(span.bottom), -BaselineSliderLimit, BaselineSliderLimit);
    range.maximum = std::clamp(TruncateToInt(span.top), range.minimum, BaselineSliderLimit);
    return range;
}

bool ReportSession::Fits(const ReportSelection& s) const
{
    return s.start >= 0 && s.width >= NarrowestView && s.width <= rowCount - s.start;
}

PeakReport* ReportSession::MakeReport(const ReportSelection& selection, std::string* refusal,
                                      TextWanted text) const
{
    if (!Fits(selection))
        return nullptr;
    return ::MakeReport(table, channels, selection, refusal, text);
}

std::string RefusalText(const ReportRefusal& r, int firstRow)
{
    const char* const beyond = BeyondFloatText;
    const long long row = static_cast<long long>(firstRow) + r.row;
    // Channels named from 1, as the windows name them; peaks numbered as the report does.
    const std::string channel = std::to_string(r.channel + 1);
    if (r.peak == 0)
        return "row " + std::to_string(row) + ", channel " + channel + ": the processed value is " +
               beyond;
    return "peak " + std::to_string(r.peak) + " of channel " + channel + " (rows " +
           std::to_string(row) + "-" + std::to_string(static_cast<long long>(firstRow) + r.end) +
           "): its area is " + beyond;
}

namespace
{

// Finishes a report made of a selection (null: none, for want of memory): its valley rule, with
// each channel's noise from noiseOf(c) under the significant one, its peaks and, when wanted,
// its text, and the refusal, rows counted from firstRow. Null as MakeReport.
template <class Noise>
PeakReport* FinishReport(PeakReport* report, const ReportSelection& selection, int firstRow,
                         std::string* refusal, TextWanted text, const Noise& noiseOf)
{
    if (!report)
        return nullptr;
    // The text grows with the number of peaks; running out of memory there is the same
    // failure as running out for the copy.
    try {
        report->valleys = selection.valleys;
        report->integration = selection.integration;
        if (selection.valleys == ValleyRule::Significant ||
            selection.integration == IntegrationRule::Fit)
            for (int c = 0; c < std::min(report->channels, 2); ++c)
                report->noise[c] = noiseOf(c);
        if (report->IsComplete() && text == TextWanted::No)
            report->FindPeaks();
        else if (report->IsComplete())
            report->text = report->BuildPeakReport();
        // The lines that say how the report was made, after its first.
        std::string made;
        if (selection.valleys == ValleyRule::Significant)
            made += "\n" + ValleyRuleText(*report);
        if (selection.integration == IntegrationRule::Fit)
            made += "\n" + IntegrationText(*report);
        if (report->IsComplete() && text == TextWanted::Yes)
            report->text.insert(std::strlen(ReportFirstLine), made);
    } catch (const std::bad_alloc&) {
        delete report;
        return nullptr;
    }
    if (!report->IsComplete()) {
        delete report;
        return nullptr;
    }
    if (report->GetRefusal().refused) {
        if (refusal)
            *refusal = RefusalText(report->GetRefusal(), firstRow);
        delete report;
        return nullptr;
    }
    return report;
}

} // namespace

PeakReport* MakeReport(const DataPoint* const* table, int channels,
                       const ReportSelection& selection, std::string* refusal, TextWanted text)
{
    PeakReport* report =
        new (std::nothrow) PeakReport(table, channels, selection.start, selection.width,
                                      selection.baseline, selection.threshold, selection.offset);
    return FinishReport(report, selection, selection.start, refusal, text, [&](int c) {
        return TraceNoise(table, c, selection.start, selection.width,
                          c == 1 ? selection.offset : 0.0f);
    });
}

std::string IntegrationText(const PeakReport& report)
{
    if (report.integration != IntegrationRule::Fit)
        return "Integration: drop";
    std::string text = "Integration: fit, each cluster of touching peaks by a sum of "
                       "exponentially modified Gaussians, one a peak, whose areas are the peaks' "
                       "(judged against 3 x the noise: ";
    for (int c = 0; c < std::min(report.channels, 2); ++c)
        text += (c ? ", channel " : "channel ") + std::to_string(c) + ": " +
                FormatFixed(report.noise[c], 3) + " Hz";
    text += ")";
    for (const FitFallback& f : report.GetFitFallbacks())
        text += "; channel " + std::to_string(f.channel) + ", peaks " +
                std::to_string(f.firstPeak) + "-" + std::to_string(f.lastPeak) +
                ": by the drop line, " + f.why;
    return text;
}

std::string FitFallbackText(const FitFallback& f, int firstRow)
{
    const long long first = static_cast<long long>(firstRow);
    // Channels named from 1, as the windows name them; peaks numbered as the report does.
    return "channel " + std::to_string(f.channel + 1) + ", peaks " + std::to_string(f.firstPeak) +
           "-" + std::to_string(f.lastPeak) + " (rows " + std::to_string(first + f.start) + "-" +
           std::to_string(first + f.end) + "): by the drop line, " + f.why;
}

std::string ValleyRuleText(const PeakReport& report, int firstChannel)
{
    if (report.valleys != ValleyRule::Significant)
        return "Valleys: all";
    std::string text = "Valleys: significant, split only where deeper than " +
                       FormatFixed(SignificantValleyFactor, 0) + " x the noise (";
    for (int c = 0; c < std::min(report.channels, 2); ++c)
        text += (c ? ", channel " : "channel ") + std::to_string(firstChannel + c) + ": " +
                FormatFixed(report.noise[c], 3) + " Hz";
    return text + ")";
}

const char* BaselineModeName(BaselineMode mode)
{
    return mode == BaselineMode::Drift ? "drift" : "constant";
}

bool DriftFollowsTimes(const TimeAxis& times)
{
    return times.Known() && times.Interval() > 0.0 && std::isfinite(times.Interval());
}

DriftParameters DriftForRun(const TimeAxis& times, double periodS, const DriftParameters& base)
{
    if (!DriftFollowsTimes(times))
        return AutomaticDrift(0.0, base);
    if (periodS > 0.0)
        return DriftForPeriod(periodS, times.Interval(), base);
    return AutomaticDrift(times.Interval(), base);
}

PeakReport* MakeDriftReport(const DataPoint* const* table, int channels,
                            const ReportSelection& selection, const DriftParameters& parameters,
                            std::vector<double>* baselines, std::string* refusal, TextWanted text,
                            DriftParameters* used, const std::vector<double>* solved)
{
    PeakReport* report = nullptr;
    try {
        DriftCorrection corrected(table, channels, selection.start, selection.width,
                                  selection.offset, parameters, selection.threshold,
                                  selection.valleys == ValleyRule::Significant ||
                                      selection.integration == IntegrationRule::Fit,
                                  solved);
        // The values above the baseline are the report's own, so its baseline is 0.
        report = new PeakReport(corrected.TakeAbove(), corrected.GetRowCount(), channels, 0.0f,
                                selection.threshold);
        report = FinishReport(report, selection, selection.start, refusal, text,
                              [&](int c) { return corrected.TraceNoiseAbove(c); });
        if (!report)
            return nullptr;
        if (text == TextWanted::Yes)
            report->text.insert(std::strlen(ReportFirstLine),
                                "\nBaseline: drift, " + DriftMethodText(corrected.Used()) +
                                    "; heights and areas are above it");
        for (int c = 0; baselines && c < channels; ++c)
            baselines[c] = corrected.TakeBaselines(c);
        if (used)
            *used = corrected.Used();
    } catch (const std::bad_alloc&) {
        delete report;
        return nullptr;
    }
    return report;
}

std::vector<PeakRow> PeakRows(const PeakReport& report, OpenEnds open)
{
    std::vector<PeakRow> rows;
    if (!report.peakLists)
        return rows;
    size_t count = 0;
    for (int c = 0; c < report.channels; ++c) {
        for (const PeakRecord* p = report.peakLists[c]; p; p = p->next)
            ++count;
        count += open == OpenEnds::Listed && report.OpenEnd(c).open;
    }
    rows.reserve(count);
    for (int c = 0; c < report.channels; ++c) {
        const double total = report.totalAreas[c];
        int number = 0;
        const auto add = [&](int start, int end, float area) {
            PeakRow row;
            row.channel = c;
            row.peak = ++number;
            row.start = start;
            row.end = end;
            const PeakShape shape = report.Shape(start, end, c);
            row.apex = shape.apex;
            row.height = shape.height;
            row.halfWidth = shape.halfWidth;
            row.area = area;
            rows.push_back(row);
            return &rows.back();
        };
        for (const PeakRecord* p = report.peakLists[c]; p; p = p->next) {
            PeakRow* row = add(p->start, p->end, p->area);
            row->share = ShareOfTotal(p->area, total);
            if (report.integration == IntegrationRule::Fit) {
                const PeakFitResult& fit = report.FitOf(c, row->peak);
                row->fitted = fit.fitted;
                row->fitRmse = fit.rmse;
                row->component = fit.component;
            }
        }
        const OpenRegion& rest = report.OpenEnd(c);
        if (open == OpenEnds::Listed && rest.open) {
            PeakRow* row = add(rest.start, rest.end, rest.area);
            row->closed = false;
            row->share.known = false; // outside the channel's total
        }
    }
    return rows;
}

std::string OpenEndText(const PeakRow& row, int firstRow)
{
    const long long first = static_cast<long long>(firstRow);
    return "channel " + std::to_string(row.channel + 1) + ", rows " +
           std::to_string(first + row.start) + "-" + std::to_string(first + row.end) +
           ": still above the baseline where the selection ends (height " +
           FormatFixed(row.height, 2) + " Hz), not reported as a peak";
}

std::vector<DriftRise> DriftRisesUnderPeaks(const std::vector<PeakRow>& rows,
                                            const std::vector<double>* baselines)
{
    std::vector<DriftRise> rises;
    for (const PeakRow& row : rows) {
        const std::vector<double>& z = baselines[row.channel];
        if (static_cast<int>(z.size()) <= row.end || row.end <= row.start)
            continue;
        // A baseline that rode up under a peak ends the peak where it meets the trace again,
        // on its way up or down: what it is held against is the quadratic through it as far
        // again outside the peak on either side (within the selection), which a drift's own
        // bend follows and a bump under the peak does not.
        const int width = row.end - row.start;
        const int first = std::max(0, row.start - width);
        const int last = std::min(static_cast<int>(z.size()) - 1, row.end + width);
        double sums[5] = {0, 0, 0, 0, 0}, moments[3] = {0, 0, 0};
        const double middle = 0.5 * (row.start + row.end);
        for (int i = first; i <= last; ++i) {
            if (i > row.start && i < row.end)
                continue;
            const double x = (i - middle) / (width + 1.0);
            double power = 1.0;
            for (int k = 0; k < 5; ++k) {
                sums[k] += power;
                if (k < 3)
                    moments[k] += power * z[i];
                power *= x;
            }
        }
        // The normal equations of a + b x + c x^2, by Cramer's rule.
        const auto det = [](double a, double b, double c, double d, double e, double f, double g,
                            double h, double k) {
            return a * (e * k - f * h) - b * (d * k - f * g) + c * (d * h - e * g);
        };
        const double* m = sums;
        const double d = det(m[0], m[1], m[2], m[1], m[2], m[3], m[2], m[3], m[4]);
        double a = z[row.start], b = 0.0, c = 0.0;
        if (std::fabs(d) > 1e-12) {
            a = det(moments[0], m[1], m[2], moments[1], m[2], m[3], moments[2], m[3], m[4]) / d;
            b = det(m[0], moments[0], m[2], m[1], moments[1], m[3], m[2], moments[2], m[4]) / d;
            c = det(m[0], m[1], moments[0], m[1], m[2], moments[1], m[2], m[3], moments[2]) / d;
        }
        double rise = 0.0;
        for (int i = row.start; i <= row.end; ++i) {
            const double x = (i - middle) / (width + 1.0);
            rise = std::max(rise, z[i] - (a + b * x + c * x * x));
        }
        if (rise > DriftRiseLimit * row.height)
            rises.push_back({row.channel, row.peak, row.start, row.end, rise, row.height});
    }
    return rises;
}

double DriftPeriodToTry(const std::vector<DriftRise>& rises, const DriftParameters& used)
{
    const bool seconds = used.periodS > 0.0 && used.periodRows > 0.0;
    const double perRow = seconds ? used.periodS / used.periodRows : 1.0;
    double rows = 2.0 * used.periodRows;
    for (const DriftRise& r : rises)
        rows = std::max(rows, 3.0 * (r.end - r.start));
    const double period = rows * perRow;
    if (!(period > 0.0) || !std::isfinite(period))
        return period;
    // Up to two significant digits, so that the period reads as one a person would type.
    const double unit = std::pow(10.0, std::floor(std::log10(period)) - 1.0);
    return std::ceil(period / unit) * unit;
}

std::string DriftRiseText(const DriftRise& r, int firstRow)
{
    const long long first = static_cast<long long>(firstRow);
    const double share = r.height > 0.0 ? 100.0 * r.rise / r.height : 100.0;
    return "channel " + std::to_string(r.channel + 1) + ", peak " + std::to_string(r.peak) +
           " (rows " + std::to_string(first + r.start) + "-" + std::to_string(first + r.end) +
           "): the drift baseline rises " + FormatFixed(r.rise, 1) + " Hz under it (" +
           FormatFixed(share, 0) + " % of its height)";
}

double AreaInHzS(const PeakRow& row, const TimeAxis& times, int selectionStart)
{
    if (!times.Known())
        return std::numeric_limits<double>::quiet_NaN();
    return AreaInHzS(
        row, TimesOfPeak(times, selectionStart, row.start, row.apex, row.end, row.halfWidth));
}

double AreaInHzS(const PeakRow& row, const PeakTimes& times)
{
    return static_cast<double>(row.area) * (times.end - times.start) / (row.end - row.start);
}

std::vector<std::string> ReportNotes(const PeakReport& report, const std::vector<double>* baselines,
                                     const DriftParameters* used, int firstRow, NoteVoice voice)
{
    std::vector<std::string> notes;
    // The open regions straight from the report rather than from PeakRows: a long run of noise
    // has hundreds of thousands of peaks, and shaping each of them only to find at most two
    // open ends would take a good part of a report's time. Drift mode needs the peaks' rows.
    for (int c = 0; report.peakLists && c < report.channels; ++c) {
        const OpenRegion& rest = report.OpenEnd(c);
        if (!rest.open)
            continue;
        PeakRow row;
        row.channel = c;
        row.start = rest.start;
        row.end = rest.end;
        row.height = report.Shape(rest.start, rest.end, c).height;
        notes.push_back(OpenEndText(row, firstRow));
    }
    for (const FitFallback& fallback : report.GetFitFallbacks())
        notes.push_back(FitFallbackText(fallback, firstRow));
    if (!used || !baselines)
        return notes;
    const std::vector<DriftRise> rises = DriftRisesUnderPeaks(PeakRows(report), baselines);
    if (rises.empty())
        return notes;
    const double period = DriftPeriodToTry(rises, *used);
    const bool seconds = used->periodS > 0.0;
    std::string advice;
    if (voice == NoteVoice::Window)
        advice = seconds ? "; try a drift period of " + FormatFixed(period, 0) + " s"
                         : "; the rows have no times to give a period in seconds";
    else if (seconds)
        advice = "; try --drift-period " + FormatFixed(period, 0);
    else // the same stiffness on every row
        advice = "; try --drift-lambda " +
                 FormatFixed(std::pow(period / (2.0 * 3.14159265358979323846), 4), 0);
    for (const DriftRise& rise : rises)
        notes.push_back(DriftRiseText(rise, firstRow) + advice);
    return notes;
}
