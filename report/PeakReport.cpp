// PeakReport.cpp: processing of a selection, the two-state peak scan, trapezoidal areas and the
// report text. Every step is linear in the selection's rows, so that a day's log reports in
// seconds: one scan a channel, each row's value read a bounded number of times, and under the
// significant valley rule the merging of a region's valleys in two walks over them with a stack
// of ever lower valleys (each valley pushed and popped once: O(valleys)), in place of a queue
// ordered by depth, whose O(valleys log valleys) steps over a region of millions of noise dips
// miss the cache at nearly every one.
#include "PeakReport.h"

#include "DataFormat.h"
#include "ViewMargin.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace
{

// One line of text put together on the stack and appended to its text in one piece: a long
// report or data text has hundreds of thousands of small pieces, and appending each one to
// the string on its own costs several times the formatting.
class Line
{
public:
    void Put(const char* text, size_t n)
    {
        std::memcpy(end, text, n);
        end += n;
    }
    template <size_t N> void Put(const char (&text)[N]) { Put(text, N - 1); }
    void PutInt(int value) { end = std::to_chars(end, limit, value).ptr; }
    // Reports and data files always use "." as separator, whatever the locale: the same
    // conversion as FormatFixed.
    void PutFixed(double value, int precision)
    {
        end = std::to_chars(end, limit, value, std::chars_format::fixed, precision).ptr;
    }
    // Appends what the line holds and empties it.
    void AppendTo(std::string& out)
    {
        out.append(buffer, end);
        end = buffer;
    }

private:
    // Room for the longest line made here: a few ints and labels, and two values of at most
    // 39 digits before the point, as every value is a float.
    char buffer[512];
    char* end = buffer;
    char* const limit = buffer + sizeof buffer;
};

void AppendInt(std::string& out, int value)
{
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

} // namespace

PeakShare ShareOfTotal(float area, double total)
{
    PeakShare share;
    if (total == 0.0) // every area of the channel is 0 as well: none holds a share of anything
        share.percent = 0.0f;
    else if (!std::isfinite(total))
        share.known = false;
    else if (std::fabs(total) <= FLT_MAX)
        share.percent = area / static_cast<float>(total) * 100;
    else // a total of many areas near the top of the float range
        share.percent = static_cast<float>(area / total * 100.0);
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
            const float v = ReportedValue(y, c, channel2Offset);
            values[static_cast<size_t>(i) * this->channels + c] = v > baseline ? v : baseline;
            // An infinity (a value beyond the float range, or an offset that took it there)
            // would carry on into every area and output as inf or nan.
            if (std::isinf(v) && !refusal.refused)
                refusal = {true, c, i, 0, i};
        }
    }
}

PeakReport::PeakReport(std::unique_ptr<float[]> processed, int rowCount, int channels,
                       float baseline, int threshold)
    : rowCount(processed && rowCount > 0 ? rowCount : 0), channels(channels > 0 ? channels : 0),
      baseline(baseline), threshold(threshold), values(processed.release())
{
    for (size_t i = 0; i < static_cast<size_t>(this->rowCount) * this->channels; ++i) {
        if (std::isinf(values[i]) && !refusal.refused) {
            const int row = static_cast<int>(i / this->channels);
            refusal = {true, static_cast<int>(i % this->channels), row, 0, row};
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
    delete[] openEnds;
    openEnds = nullptr;
    for (int k = 0; k < blocksUsed; ++k) {
        delete[] recordBlocks[k];
        recordBlocks[k] = nullptr;
    }
    blocksUsed = 0;
    recordsInLast = 0;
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
    if (std::isfinite(s) || std::isnan(s))
        return s / 2.0f;
    // Heights near the top of the float range: the sum (or a height itself) left it, though the
    // area may not.
    double wide = 0.0;
    for (int i = start; i <= end; ++i) {
        const double height = static_cast<double>(Value(i, channel)) - baseline;
        wide += i == start || i == end ? height : 2.0 * height;
    }
    wide /= 2.0;
    if (std::fabs(wide) > FLT_MAX)
        return wide > 0.0 ? std::numeric_limits<float>::infinity()
                          : -std::numeric_limits<float>::infinity();
    return static_cast<float>(wide);
}

PeakRecord* PeakReport::NewRecord()
{
    if (blocksUsed == 0 || recordsInLast == static_cast<size_t>(16) << (blocksUsed - 1)) {
        if (blocksUsed == MaxBlocks)
            return nullptr;
        PeakRecord* block = new (std::nothrow) PeakRecord[static_cast<size_t>(16) << blocksUsed];
        if (!block)
            return nullptr;
        recordBlocks[blocksUsed++] = block;
        recordsInLast = 0;
    }
    return &recordBlocks[blocksUsed - 1][recordsInLast++];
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

    PeakRecord* peak = NewRecord();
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
    ++peaksInChannel;
    if (std::isinf(peak->area) && !refusal.refused)
        refusal = {true, channel, start, peaksInChannel, end};
    totalFloat += peak->area;
    totalDouble += peak->area;
}

void PeakReport::DetectPeaks(int c)
{
    peakLists[c] = nullptr;
    peakTails[c] = nullptr;
    totalFloat = 0.0f;
    totalDouble = 0.0;
    peaksInChannel = 0;
    ScanChannel(c);
    if (integration == IntegrationRule::Fit)
        FitClusters(c);
    // Single precision as the areas themselves, unless many areas near the top of the float
    // range leave it.
    totalAreas[c] = std::isfinite(totalFloat) || std::isnan(totalFloat) ? totalFloat : totalDouble;
}

PeakShape PeakReport::Shape(int start, int end, int c) const
{
    const auto value = [&](int i) { return static_cast<double>(Value(i, c)); };
    PeakShape shape;
    shape.apex = start;
    for (int i = start + 1; i <= end; ++i)
        if (value(i) > value(shape.apex))
            shape.apex = i;
    shape.height = value(shape.apex) - baseline;
    const double half = baseline + shape.height / 2.0;
    double left = start;
    for (int i = shape.apex - 1; i >= start; --i) {
        if (value(i) <= half) { // value(i + 1) lies above half
            left = i + (half - value(i)) / (value(i + 1) - value(i));
            break;
        }
    }
    double right = end;
    for (int i = shape.apex + 1; i <= end; ++i) {
        if (value(i) <= half) {
            right = i - (half - value(i)) / (value(i - 1) - value(i));
            break;
        }
    }
    shape.halfWidth = right - left;
    return shape;
}

void PeakReport::FitClusters(int c)
{
    std::vector<PeakRecord*> list;
    for (PeakRecord* p = peakLists[c]; p; p = p->next)
        list.push_back(p);
    std::vector<PeakFitResult>& out = fits[c];
    out.assign(list.size(), PeakFitResult());
    const double channelNoise = c < 2 ? noise[c] : 0.0;
    std::vector<float> y;
    for (size_t first = 0; first < list.size();) {
        // A cluster: peaks that meet at a valley above the baseline.
        size_t last = first;
        while (last + 1 < list.size() && list[last + 1]->start == list[last]->end &&
               Value(list[last]->end, c) > baseline)
            ++last;
        if (last == first) {
            ++first;
            continue;
        }
        const int from = list[first]->start, to = list[last]->end;
        const int peaks = static_cast<int>(last - first) + 1;
        if (peaks > MaxFitPeaks) {
            fallbacks.push_back({c, static_cast<int>(first) + 1, static_cast<int>(last) + 1, from,
                                 to,
                                 std::to_string(peaks) + " peaks, more than the fit takes (" +
                                     std::to_string(MaxFitPeaks) + ")"});
            first = last + 1;
            continue;
        }
        y.resize(static_cast<size_t>(to - from) + 1);
        for (int i = from; i <= to; ++i)
            y[i - from] = Value(i, c) - baseline;
        std::vector<PeakGuess> guesses;
        double tallest = 0.0;
        for (size_t k = first; k <= last; ++k) {
            const PeakShape shape = Shape(list[k]->start, list[k]->end, c);
            guesses.push_back(
                {static_cast<double>(shape.apex - from), shape.height, shape.halfWidth});
            tallest = std::max(tallest, shape.height);
        }
        const ClusterFit fit = FitCluster(y.data(), static_cast<int>(y.size()), guesses,
                                          FitResidualLimit(channelNoise, tallest));
        if (!fit.fitted) {
            fallbacks.push_back(
                {c, static_cast<int>(first) + 1, static_cast<int>(last) + 1, from, to, fit.why});
        } else {
            for (size_t k = first; k <= last; ++k) {
                EmgComponent component = fit.components[k - first];
                component.mu += from;
                list[k]->area = ToFloat(component.area);
                if (std::isinf(list[k]->area) && !refusal.refused)
                    refusal = {true, c, list[k]->start, static_cast<int>(k) + 1, list[k]->end};
                out[k] = {true, fit.rmse, component};
            }
        }
        first = last + 1;
    }
    // The channel's total of the areas it now holds, as AddPeak sums them.
    totalFloat = 0.0f;
    totalDouble = 0.0;
    for (const PeakRecord* p : list) {
        totalFloat += p->area;
        totalDouble += p->area;
    }
}

void PeakReport::ScanChannel(int c)
{
    if (rowCount < 1)
        return;
    // Under the significant rule the valleys of a region are only noted, and judged once the
    // region has closed and the peaks on both sides of each are known.
    const bool significant = valleys == ValleyRule::Significant;
    std::vector<int>& cuts = scratchCuts;
    cuts.clear();
    bool descending = false;
    int start = Value(0, c) != baseline ? 0 : -1;
    int regionStart = start;
    for (int i = 1; i < rowCount; ++i) {
        const float value = Value(i, c);
        const float previous = Value(i - 1, c);
        if (value == baseline) {
            if (start != -1 && significant)
                AddSignificantPeaks(regionStart, cuts.data(), cuts.size(), i, c);
            else if (start != -1)
                AddPeak(start, i, c);
            start = -1;
            cuts.clear();
            descending = false;
        } else if (start == -1) {
            start = i - 1; // the last baseline row before the rise
            regionStart = start;
        } else if (value > previous && descending) {
            if (significant)
                cuts.push_back(i - 1);
            else
                AddPeak(start, i - 1, c); // split at the valley, which belongs to both regions
            descending = false;
            start = i - 1;
        } else if (previous > value) {
            descending = true;
        }
    }
    if (start == -1)
        return;
    // A region still open here never came back to the baseline: what was split off it before
    // is reported, as under the rule of every valley, and the open rest (from its last valley
    // on) never takes part in the merging, so that it cannot carry a closed peak away with it.
    if (significant && !cuts.empty())
        AddSignificantPeaks(regionStart, cuts.data(), cuts.size() - 1, cuts.back(), c);
    NoteOpenEnd(start, c);
}

void PeakReport::NoteOpenEnd(int start, int c)
{
    const int end = rowCount - 1;
    if (end <= start)
        return;
    double m = Value(start, c);
    for (int i = start + 1; i <= end; ++i)
        m = std::max(m, static_cast<double>(Value(i, c)));
    if (!(m - baseline >= threshold))
        return;
    OpenRegion& open = openEnds[c];
    open.open = true;
    open.start = start;
    open.end = end;
    open.area = IntegrateArea(start, end, c);
    if (std::isinf(open.area) && !refusal.refused)
        refusal = {true, c, start, peaksInChannel + 1, end};
}

void PeakReport::AddSignificantPeaks(int first, const int* cuts, size_t count, int last, int c)
{
    if (count == 0) {
        AddPeak(first, last, c);
        return;
    }
    // Piece k runs from bound(k) to bound(k + 1); the valley between pieces k - 1 and k is row
    // bound(k), known by k (1 .. pieces - 1).
    const size_t pieces = count + 1;
    const auto bound = [&](size_t k) { return k == 0 ? first : k == pieces ? last : cuts[k - 1]; };
    const auto valley = [&](size_t k) { return static_cast<double>(Value(bound(k), c)); };
    std::vector<double>& highest = scratchHighest;
    highest.resize(pieces);
    for (size_t k = 0; k < pieces; ++k) {
        double m = Value(bound(k), c);
        for (int i = bound(k) + 1; i <= bound(k + 1); ++i)
            m = std::max(m, static_cast<double>(Value(i, c)));
        highest[k] = m;
    }
    // Merging the shallowest valley first, where a valley's depth is the lower of the highest
    // points of the (merged) pieces beside it less the valley, leaves standing exactly the
    // valleys whose depth measured against the highest points up to the nearest lower valley
    // on either side exceeds the limit: the pieces between a valley and a lower one all merge
    // (every valley among them is shallower) before that valley is judged, and no lower valley
    // is merged before it. Those highest points come from one stack of ever lower valleys
    // walked from each end; of two equal valleys the one further left counts as the lower,
    // which is the order in which a queue of (depth, valley) pairs merges them.
    std::vector<double>& leftHighest = scratchLeft;
    leftHighest.resize(pieces);
    std::vector<std::pair<double, double>>& stack = scratchStack; // (valley, highest since it)
    stack.clear();
    const double lowest = -std::numeric_limits<double>::infinity(); // the region's own ends
    stack.push_back({lowest, highest[0]});
    for (size_t k = 1; k < pieces; ++k) {
        const double v = valley(k);
        double m = lowest;
        while (stack.size() > 1 && stack.back().first >= v) {
            m = std::max(m, stack.back().second);
            stack.pop_back();
        }
        m = std::max(m, stack.back().second);
        stack.back().second = m;
        leftHighest[k] = m;
        stack.push_back({v, highest[k]});
    }
    const double limit = SignificantValleyFactor * (c < 2 ? noise[c] : 0.0);
    std::vector<unsigned char>& keep = scratchKeep;
    keep.assign(pieces, 0);
    stack.clear();
    stack.push_back({lowest, highest[pieces - 1]});
    for (size_t k = pieces - 1; k >= 1; --k) {
        const double v = valley(k);
        double m = lowest;
        while (stack.size() > 1 && stack.back().first > v) {
            m = std::max(m, stack.back().second);
            stack.pop_back();
        }
        m = std::max(m, stack.back().second);
        stack.back().second = m;
        keep[k] = std::min(leftHighest[k], m) - v > limit;
        stack.push_back({v, highest[k - 1]});
    }
    int from = first;
    for (size_t k = 1; k < pieces; ++k) {
        if (keep[k]) {
            AddPeak(from, bound(k), c);
            from = bound(k);
        }
    }
    AddPeak(from, last, c);
}

double TraceNoise(const DataPoint* const* table, int channel, int first, int count, float offset)
{
    std::vector<float> differences;
    differences.reserve(count > 1 ? static_cast<size_t>(count) - 1 : 0);
    float previous = 0.0f;
    bool havePrevious = false;
    for (int i = 0; i < count; ++i) {
        const float y = table[first + i][channel].y;
        const float v = ReportedValue(y, channel, offset);
        if (!std::isfinite(v)) {
            havePrevious = false;
            continue;
        }
        if (havePrevious) {
            // Two floats near the top of their range differ by more than a float holds.
            const float d = static_cast<float>(static_cast<double>(v) - previous);
            if (std::isfinite(d))
                differences.push_back(d);
        }
        previous = v;
        havePrevious = true;
    }
    return NoiseOfDifferences(differences);
}

double NoiseOfDifferences(std::vector<float>& differences)
{
    if (differences.size() < 2)
        return 0.0;
    const auto middle = differences.begin() + differences.size() / 2;
    std::nth_element(differences.begin(), middle, differences.end());
    const double median = *middle;
    // A deviation of differences near the top of the float range may not fit a float; it is
    // held at the largest one, so that the noise stays a number.
    for (float& d : differences)
        d = static_cast<float>(std::min(std::fabs(d - median), static_cast<double>(FLT_MAX)));
    std::nth_element(differences.begin(), middle, differences.end());
    // 1.4826 makes the median absolute deviation of normal noise its standard deviation.
    return 1.482602218505602 * *middle / std::sqrt(2.0);
}

std::string PeakReport::BuildPeakReport() { return FindPeaks() ? ReportText() : ""; }

bool PeakReport::FindPeaks()
{
    FreePeaks();
    if (refusal.peak != 0) // an area of the last build; a value's stands
        refusal = ReportRefusal();
    peakLists = new (std::nothrow) PeakRecord*[channels];
    peakTails = new (std::nothrow) PeakRecord*[channels];
    totalAreas = new (std::nothrow) double[channels];
    openEnds = new (std::nothrow) OpenRegion[channels];
    fits.assign(integration == IntegrationRule::Fit ? channels : 0, {});
    fallbacks.clear();
    if (!peakLists || !peakTails || !totalAreas || !openEnds) {
        FreePeaks();
        complete = false;
        return false;
    }
    for (int c = 0; c < channels; ++c)
        DetectPeaks(c);
    return true;
}

std::string PeakReport::ReportText() const
{
    size_t peaks = 0;
    for (int c = 0; c < channels; ++c)
        for (const PeakRecord* p = peakLists[c]; p; p = p->next)
            ++peaks;
    // Room for the usual length of every line, so that a long report is not copied over and
    // over as it grows; a wider number only makes it grow once more.
    std::string out;
    out.reserve(128 + 64 * static_cast<size_t>(channels) + 112 * peaks);
    out += ReportFirstLine;
    for (int c = 0; c < channels; ++c) {
        out += "\nPEAKS FOR CHANNEL ";
        AppendInt(out, c);
        out += " ---------------------------\n";
        const double total = totalAreas[c];
        int count = 0;
        for (const PeakRecord* p = peakLists[c]; p; p = p->next) {
            ++count;
            Line line;
            line.PutInt(count);
            line.Put(" - Peak found between ");
            line.PutInt(p->start);
            line.Put(" ");
            line.PutInt(p->end);
            line.Put("\nArea of integration: ");
            line.PutFixed(p->area, 2);
            line.Put("\nPercentage of total area: ");
            const PeakShare share = ShareOfTotal(p->area, total);
            if (share.known) {
                line.PutFixed(share.percent, 2);
                line.Put("%");
            } else {
                line.Put("n/a");
            }
            line.Put("\n\n");
            line.AppendTo(out);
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
    // Room for an index and values of the usual width, so that the text is not copied over and
    // over as it grows.
    if (end > first)
        out.reserve(static_cast<size_t>(end - first) * (12 + 14 * static_cast<size_t>(channels)));
    for (int i = first; i < end; ++i) {
        Line line;
        line.PutInt(i);
        for (int c = 0; c < channels; ++c) {
            if (c % 8 == 7) // a row of many channels would not fit at once
                line.AppendTo(out);
            line.Put("\t");
            line.PutFixed(Value(i, c), 6);
        }
        line.Put("\n");
        line.AppendTo(out);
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
    return WholeView(WithViewMargin(lo, hi));
}
