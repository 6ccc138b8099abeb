// PeakReport.cpp: processing of a selection, the two-state peak scan, trapezoidal areas and the
// report text.
#include "PeakReport.h"

#include "DataFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <new>

namespace
{

// Reports and data files always use "." as separator, whatever the locale.
void AppendFixed(std::string& out, double value, int precision)
{
    out += FormatFixed(value, precision);
}

void AppendInt(std::string& out, int value)
{
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

} // namespace

PeakShare ShareOfTotal(float area, float total)
{
    PeakShare share;
    if (total == 0.0f) // every area of the channel is 0 as well: none holds a share of anything
        share.percent = 0.0f;
    else if (!std::isfinite(total)) // the sum overflowed (or the data held infinities)
        share.known = false;
    else
        share.percent = area / total * 100;
    return share;
}

PeakReport::PeakReport(const DataPoint* const* table, int channels, int startX, int graphWidth,
                       float baseline, int threshold, float channel2Offset)
    : rowCount(graphWidth > 0 ? graphWidth : 0), channels(channels > 0 ? channels : 0),
      baseline(baseline), threshold(threshold)
{
    // A long selection may not fit in what memory is left; the caller is told. One block of
    // the values alone: a row's x plays no part in a report, and a block per row would cost
    // several times the values themselves.
    values = new (std::nothrow) float[static_cast<size_t>(rowCount) * this->channels];
    if (!values) {
        rowCount = 0;
        complete = false;
        return;
    }
    for (int i = 0; i < rowCount; ++i) {
        for (int c = 0; c < this->channels; ++c) {
            const float y = table[startX + i][c].y;
            // Only the second channel is shifted; a value that does not compare (NaN) fails
            // the test and becomes the baseline like any value at or below it.
            const float v = c == 0 ? y : y + channel2Offset;
            values[static_cast<size_t>(i) * this->channels + c] = v > baseline ? v : baseline;
        }
    }
}

PeakReport::~PeakReport()
{
    FreePeaks();
    delete[] values;
}

void PeakReport::FreePeaks()
{
    delete[] totalAreas;
    totalAreas = nullptr;
    if (peakLists) {
        for (int c = 0; c < channels; ++c) {
            PeakRecord* p = peakLists[c];
            while (p) {
                PeakRecord* next = p->next;
                delete p;
                p = next;
            }
        }
    }
    delete[] peakLists;
    peakLists = nullptr;
    delete[] peakTails;
    peakTails = nullptr;
}

float PeakReport::IntegrateArea(int start, int end, int channel) const
{
    if (start == end)
        return 0.0f;
    float s = 0.0f;
    for (int i = start; i <= end; ++i) {
        const float height = Value(i, channel) - baseline;
        if (i == start || i == end)
            s = s + height;
        else
            s = s + 2.0f * height;
    }
    return s / 2.0f;
}

void PeakReport::AddPeak(int start, int end, int channel)
{
    // The region's own maximum: its values are never below the baseline, so this only differs
    // from a maximum started at 0 when the baseline (or an offset channel) lies below 0, where a
    // start at 0 would report regions that never reach the threshold.
    double m = Value(start, channel);
    for (int i = start + 1; i <= end; ++i)
        if (Value(i, channel) > m)
            m = Value(i, channel);
    if (!(m - baseline >= threshold)) // NaN drops the region too
        return;

    PeakRecord* peak = new (std::nothrow) PeakRecord;
    if (!peak) {
        complete = false;
        return;
    }
    peak->start = start;
    peak->end = end;
    peak->area = IntegrateArea(start, end, channel);
    PeakRecord*& last = peakTails[channel];
    (last ? last->next : peakLists[channel]) = peak;
    last = peak;
    totalAreas[channel] += peak->area;
}

void PeakReport::DetectPeaks(int c)
{
    peakLists[c] = nullptr;
    peakTails[c] = nullptr;
    totalAreas[c] = 0.0f;
    if (rowCount < 1)
        return;
    bool descending = false;
    int start = Value(0, c) != baseline ? 0 : -1;
    for (int i = 1; i < rowCount; ++i) {
        const float value = Value(i, c);
        const float previous = Value(i - 1, c);
        if (value == baseline) {
            if (start != -1)
                AddPeak(start, i, c);
            start = -1;
            descending = false;
        } else if (start == -1) {
            start = i - 1; // the last baseline row before the rise
        } else if (value > previous && descending) {
            AddPeak(start, i - 1, c); // split at the valley, which belongs to both regions
            descending = false;
            start = i - 1;
        } else if (previous > value) {
            descending = true;
        }
    }
    // A region still open here never came back to the baseline and is not reported.
}

std::string PeakReport::BuildPeakReport()
{
    FreePeaks();
    peakLists = new (std::nothrow) PeakRecord*[channels];
    peakTails = new (std::nothrow) PeakRecord*[channels];
    totalAreas = new (std::nothrow) float[channels];
    if (!peakLists || !peakTails || !totalAreas) {
        FreePeaks();
        complete = false;
        return "";
    }

    std::string out = "--------------- BEGIN PEAK REPORT ---------------";
    for (int c = 0; c < channels; ++c) {
        DetectPeaks(c);
        out += "\nPEAKS FOR CHANNEL ";
        AppendInt(out, c);
        out += " ---------------------------\n";
        const float total = totalAreas[c];
        int count = 0;
        for (const PeakRecord* p = peakLists[c]; p; p = p->next) {
            ++count;
            AppendInt(out, count);
            out += " - Peak found between ";
            AppendInt(out, p->start);
            out += " ";
            AppendInt(out, p->end);
            out += "\nArea of integration: ";
            AppendFixed(out, p->area, 2);
            out += "\nPercentage of total area: ";
            const PeakShare share = ShareOfTotal(p->area, total);
            if (share.known) {
                AppendFixed(out, share.percent, 2);
                out += "%";
            } else {
                out += "n/a";
            }
            out += "\n\n";
        }
        AppendInt(out, count);
        out += " peaks found\n";
    }
    out += "---------------- END PEAK REPORT ----------------";
    return out;
}

std::string PeakReport::ProcessedDataText(int first, int count) const
{
    std::string out;
    const int end = first + std::min(count, rowCount - first);
    for (int i = first; i < end; ++i) {
        AppendInt(out, i);
        for (int c = 0; c < channels; ++c) {
            out += '\t';
            AppendFixed(out, Value(i, c), 6);
        }
        out += '\n';
    }
    return out;
}

GraphView PeakReport::FitView() const
{
    double lo = 0.0;
    double hi = 0.0;
    for (int i = 0; i < rowCount; ++i) {
        for (int c = 0; c < channels; ++c) {
            const double v = Value(i, c);
            if ((i == 0 && c == 0) || v < lo)
                lo = v;
            if (v > hi)
                hi = v;
        }
    }
    const double margin = (hi - lo) * 0.05;
    const double bottom = lo - margin;
    const double top = hi + margin;
    GraphView view;
    view.y0 = TruncateToInt(bottom);
    view.height = TruncateToInt(top - bottom);
    return view;
}
