// ReportSession.cpp: the starting values of a loaded table, the drawn value range for an offset,
// the making of a report, and the per-peak measures of a finished one.
#include "ReportSession.h"

#include "DataFormat.h" // TruncateToInt, BeyondFloatText
#include "ViewMargin.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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

// MakeReport with the rows of its refusal counted from firstRow.
PeakReport* BuildReport(const DataPoint* const* table, int channels,
                        const ReportSelection& selection, int firstRow, std::string* refusal,
                        TextWanted text)
{
    PeakReport* report =
        new (std::nothrow) PeakReport(table, channels, selection.start, selection.width,
                                      selection.baseline, selection.threshold, selection.offset);
    if (!report)
        return nullptr;
    // The text grows with the number of peaks; running out of memory there is the same
    // failure as running out for the copy.
    try {
        report->valleys = selection.valleys;
        if (selection.valleys == ValleyRule::Significant)
            for (int c = 0; c < std::min(channels, 2); ++c)
                report->noise[c] = TraceNoise(table, c, selection.start, selection.width,
                                              c == 1 ? selection.offset : 0.0f);
        if (report->IsComplete() && text == TextWanted::No)
            report->FindPeaks();
        else if (report->IsComplete())
            report->text = report->BuildPeakReport();
        if (report->IsComplete() && text == TextWanted::Yes &&
            selection.valleys == ValleyRule::Significant)
            report->text.insert(std::strlen(ReportFirstLine), "\n" + ValleyRuleText(*report));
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
    return BuildReport(table, channels, selection, selection.start, refusal, text);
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
        return base;
    return DriftForPeriod(periodS > 0.0 ? periodS : DefaultDriftPeriodS, times.Interval(), base);
}

PeakReport* MakeDriftReport(const DataPoint* const* table, int channels,
                            const ReportSelection& selection, const DriftParameters& parameters,
                            std::vector<double>* baselines, std::string* refusal, TextWanted text,
                            const std::vector<double>* solved)
{
    PeakReport* report = nullptr;
    try {
        DriftCorrection corrected(table, channels, selection.start, selection.width,
                                  selection.offset, parameters, solved);
        ReportSelection above = selection;
        above.start = 0;
        above.baseline = 0.0f;
        above.offset = 0.0f; // already in the corrected second channel
        report = BuildReport(corrected.Rows(), channels, above, selection.start, refusal, text);
        if (!report)
            return nullptr;
        if (text == TextWanted::Yes)
            report->text.insert(std::strlen(ReportFirstLine),
                                "\nBaseline: drift, " + DriftMethodText(parameters) +
                                    "; heights and areas are above it");
        for (int c = 0; baselines && c < channels; ++c)
            baselines[c] = corrected.Baselines(c);
    } catch (const std::bad_alloc&) {
        delete report;
        return nullptr;
    }
    return report;
}

std::vector<PeakRow> PeakRows(const PeakReport& report)
{
    std::vector<PeakRow> rows;
    if (!report.peakLists)
        return rows;
    const double baseline = report.baseline;
    for (int c = 0; c < report.channels; ++c) {
        const auto value = [&](int i) { return static_cast<double>(report.Value(i, c)); };
        const double total = report.totalAreas[c];
        int number = 0;
        for (const PeakRecord* p = report.peakLists[c]; p; p = p->next) {
            PeakRow row;
            row.channel = c;
            row.peak = ++number;
            row.start = p->start;
            row.end = p->end;
            row.apex = p->start;
            for (int i = p->start + 1; i <= p->end; ++i)
                if (value(i) > value(row.apex))
                    row.apex = i;
            row.height = value(row.apex) - baseline;
            const double half = baseline + row.height / 2.0;
            double left = p->start;
            for (int i = row.apex - 1; i >= p->start; --i) {
                if (value(i) <= half) { // value(i + 1) lies above half
                    left = i + (half - value(i)) / (value(i + 1) - value(i));
                    break;
                }
            }
            double right = p->end;
            for (int i = row.apex + 1; i <= p->end; ++i) {
                if (value(i) <= half) {
                    right = i - (half - value(i)) / (value(i - 1) - value(i));
                    break;
                }
            }
            row.halfWidth = right - left;
            row.area = p->area;
            row.share = ShareOfTotal(p->area, total);
            rows.push_back(row);
        }
    }
    return rows;
}
