// PeakReport.h: the analysis behind a report, free of any toolkit so that the report window and
// command-line tools share it: the selected rows clipped to the baseline, the peaks of each
// channel, their trapezoidal areas and the report text.
#pragma once

#include "DataPoint.h"
#include "PeakFit.h"
#include "ViewMargin.h" // GraphView

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// One detected peak of one channel; the list of a channel runs in ascending start.
struct PeakRecord {
    int start = 0;  // first row (index into the processed rows)
    int end = 0;    // last row, always greater than start
    float area = 0; // Hz x rows above the baseline
    PeakRecord* next = nullptr;
};

// The region a channel's trace is still in when the selection ends: it never came back to the
// baseline, so the report text leaves it out (it may hold a peak cut short), but the tables list
// it as open so that it is never lost without a word.
struct OpenRegion {
    bool open = false; // false: the channel ends at the baseline, or its last region is too low
    int start = 0;     // its first row: the last baseline row before it, or the valley it follows
    int end = 0;       // the selection's last row
    float area = 0;    // Hz x rows above the baseline, by the rule of IntegrateArea
};

// The report text's first line (without its line end); lines that say how a report was made
// follow it.
inline constexpr char ReportFirstLine[] = "--------------- BEGIN PEAK REPORT ---------------";

// One peak's share of its channel's total area, as the report states it: in single precision,
// and where the total lies beyond the float range (many areas near its top), in double.
struct PeakShare {
    bool known = true;    // false when the channel's total is not finite
    float percent = 0.0f; // area / total * 100; 0 when the total is 0 (every area is 0 then)
};
PeakShare ShareOfTotal(float area, double total);

// What stops a report that memory would allow: a processed value (a channel 2 value with its
// offset added, or a value above a drift baseline) or a peak's area beyond the float range,
// which no report, table or file of ours can hold as a number.
struct ReportRefusal {
    bool refused = false;
    int channel = 0;
    int row = 0;  // the processed row of the value, or the peak's first row
    int peak = 0; // the peak's number within its channel; 0 for a value
    int end = 0;  // the peak's last row
};

// How the area is shared between peaks that touch (split at a valley above the baseline).
enum class IntegrationRule {
    Drop, // at the valley row, each peak's own rows by the trapezoidal rule
    // Each cluster of touching peaks fitted by a sum of exponentially modified Gaussians, one a
    // peak (PeakFit), each peak's area its component's; a cluster that does not fit keeps the
    // drop line's areas, and is noted.
    Fit,
};

// Where a peak's highest value lies and how wide it is at half its height.
struct PeakShape {
    int apex = 0;           // first row of the highest value
    double height = 0.0;    // Hz, the highest value less the baseline
    double halfWidth = 0.0; // rows between the crossings of half the height
};

// What the fit made of one peak.
struct PeakFitResult {
    bool fitted = false;    // false: not in a cluster, or its cluster kept the drop line
    double rmse = 0.0;      // Hz, of its cluster's fit
    EmgComponent component; // in rows of the selection
};

// A cluster whose fit did not stand, so that its peaks keep the drop line's areas.
struct FitFallback {
    int channel = 0;
    int firstPeak = 0; // numbers within the channel, as in the report
    int lastPeak = 0;
    int start = 0; // rows of the selection
    int end = 0;
    std::string why;
};

// Where the scan splits a region that dips and rises again before it returns to the baseline.
enum class ValleyRule {
    All,         // at every such valley, however shallow
    Significant, // only where the valley lies deeper than the trace's noise allows
};

// Under ValleyRule::Significant a valley splits its region only when the peaks on both sides of
// it rise more than this many times the noise above it; the valleys are merged away shallowest
// first, and a merge only joins pieces, so that every peak the rule of every valley records lies
// inside one this rule records. Noise alone makes dips of six to eight
// standard deviations between the highest points of a flat stretch of some thousand rows, so a
// smaller factor would still split a peak's rounded top.
constexpr double SignificantValleyFactor = 10.0;

// The value a report measures of channel `channel` (0 or 1) where the file holds y: the second
// channel has the channel 2 offset added, in single precision, so that it starts on the first;
// the first channel is as recorded. Every report, table, plot and export adds it this way.
inline float ReportedValue(float y, int channel, float channel2Offset)
{
    return channel == 1 ? y + channel2Offset : y;
}

// The noise of count values of one channel from table row first on (the second channel with
// offset added, as a report adds it): a robust standard deviation, 1.4826 x the median absolute
// deviation of the first differences, divided by sqrt(2) since each difference holds the noise
// of two rows. Peaks and a slow drift move only a few differences, so the median sees the noise.
// Differences next to a value that is not finite are left out; 0 when fewer than two remain.
double TraceNoise(const DataPoint* const* table, int channel, int first, int count, float offset);
// The same estimate from a trace's first differences (reordered here): 0 for fewer than two.
double NoiseOfDifferences(std::vector<float>& differences);

class PeakReport
{
public:
    // Copies rows startX .. startX + graphWidth - 1 of table (borrowed, read only here), each
    // value raised to at least baseline (Hz); channel2Offset (Hz) is added to the second channel
    // first. channels is 1 or 2. A selection of no rows is allowed and has no peaks. When memory
    // for the copy runs out the report holds no rows and IsComplete() is false.
    PeakReport(const DataPoint* const* table, int channels, int startX, int graphWidth,
               float baseline, int threshold, float channel2Offset);
    // A report of rows processed elsewhere (rowCount rows of channels values, each at least
    // baseline, row by row), which it takes over.
    PeakReport(std::unique_ptr<float[]> processed, int rowCount, int channels, float baseline,
               int threshold);
    ~PeakReport();
    PeakReport(const PeakReport&) = delete;
    PeakReport& operator=(const PeakReport&) = delete;

    // Finds the peaks of every channel (replacing any earlier result) and returns the report
    // text; it ends without a line end. A peak that finds no memory for its record is left
    // out, and IsComplete() turns false.
    std::string BuildPeakReport();
    // The peaks alone, as BuildPeakReport finds them, for a caller that wants no text: false
    // (and IsComplete() false) when memory ran out for the lists themselves.
    bool FindPeaks();
    // The report text of the peaks FindPeaks found.
    std::string ReportText() const;

    // Once BuildPeakReport has run: the region channel c is still in at the selection's end,
    // when it reaches the threshold (as a peak must); not part of the text, nor of the totals.
    const OpenRegion& OpenEnd(int c) const { return openEnds[c]; }
    // Under IntegrationRule::Fit, once BuildPeakReport has run: what the fit made of peak k (1,
    // 2, ...) of channel c, and the clusters that kept the drop line, in order.
    const PeakFitResult& FitOf(int c, int k) const { return fits[c][k - 1]; }
    const std::vector<FitFallback>& GetFitFallbacks() const { return fallbacks; }

    // The apex, height and half-height width of rows start .. end of channel c. The
    // half-height crossings are interpolated linearly between rows, searched outward from the
    // apex; where the trace stays above half the height up to the first (last) row, that row
    // is the crossing.
    PeakShape Shape(int start, int end, int c) const;

    // False when memory ran out for the copy or a peak record: the report is not the whole one.
    bool IsComplete() const { return complete; }
    // Set when a processed value (by the constructor) or an area (by BuildPeakReport) lies
    // beyond the float range: the first found. The report's text and numbers are then not to
    // be used.
    const ReportRefusal& GetRefusal() const { return refusal; }

    // The processed value of row i (0 .. rowCount - 1) and channel c, Hz.
    float Value(int i, int c) const { return values[static_cast<size_t>(i) * channels + c]; }

    // Checks a closed region (rows start .. end) against the threshold and records it.
    void AddPeak(int start, int end, int channel);
    // Area above the baseline over rows start .. end by the trapezoidal rule, one row per step,
    // in single precision: each row's height (its value less the baseline) is added in row
    // order, the first and the last row's once and every other row's twice, and the sum is
    // halved; 0 for a single row. Where that sum leaves the float range on the way (heights near
    // its top), the same sum is made in double precision; an area beyond the float range even
    // so is +infinity, and the report refuses it.
    float IntegrateArea(int start, int end, int channel) const;

    // The processed rows in the raw data file's layout: index within the selection, then one
    // "%f" value per channel, tab-separated, each line ended by "\n". Always uses ".".
    std::string ProcessedDataText() const { return ProcessedDataText(0, rowCount); }
    // The lines of at most count rows from row first on.
    std::string ProcessedDataText(int first, int count) const;

    // The view that shows every processed value with 5 % of their range above and below.
    GraphView FitView() const;

    int rowCount = 0;
    int channels = 0;
    float baseline = 0.0f;            // Hz
    int threshold = 0;                // Hz above the baseline
    PeakRecord** peakLists = nullptr; // head per channel, null when none; owned
    // Per channel, owned: the sum of its areas in single precision, in list order; where that
    // leaves the float range, the sum in double precision, so that the total is always finite.
    double* totalAreas = nullptr;
    std::string text; // the report text, once a session has built it
    // Set before BuildPeakReport: the valley rule, and for ValleyRule::Significant the noise of
    // each of the first two channels in Hz (TraceNoise of the selection).
    ValleyRule valleys = ValleyRule::All;
    double noise[2] = {0.0, 0.0};
    // Set before BuildPeakReport; under Fit, noise holds each channel's noise as well, which
    // the fits are judged against (FitResidualLimit).
    IntegrationRule integration = IntegrationRule::Drop;

private:
    float* values = nullptr; // the processed values, row by row, channels a row; owned
    bool complete = true;
    ReportRefusal refusal;
    // The channel's total while its peaks are recorded, in both precisions.
    float totalFloat = 0.0f;
    double totalDouble = 0.0;
    int peaksInChannel = 0;
    // The last record of each channel's list, so that a long selection with many peaks is
    // not walked again for every peak appended.
    PeakRecord** peakTails = nullptr;
    // The records live in blocks of 16, 32, 64 ... records rather than one allocation each: a
    // long selection finds thousands of peaks, and each allocation costs more than the record.
    // Block k holds 16 << k records; MaxBlocks of them hold more peaks than an int counts.
    static const int MaxBlocks = 28;
    PeakRecord* recordBlocks[MaxBlocks] = {};
    int blocksUsed = 0;       // blocks allocated
    size_t recordsInLast = 0; // records taken from the last of them

    OpenRegion* openEnds = nullptr;               // one per channel; owned
    std::vector<std::vector<PeakFitResult>> fits; // per channel, per peak; under Fit
    std::vector<FitFallback> fallbacks;
    // What the significant rule works in, kept from region to region: a long selection of
    // noise has hundreds of thousands of short regions.
    std::vector<int> scratchCuts;
    std::vector<double> scratchHighest;
    std::vector<double> scratchLeft;
    std::vector<std::pair<double, double>> scratchStack;
    std::vector<unsigned char> scratchKeep;

    PeakRecord* NewRecord();
    void DetectPeaks(int channel);
    void ScanChannel(int channel); // DetectPeaks' scan of the rows
    // Records the pieces of rows first .. last, split at the valleys cuts[0 .. count - 1]
    // (ascending rows), that remain once every valley no deeper than the channel's limit has
    // been merged away, shallowest first.
    void AddSignificantPeaks(int first, const int* cuts, size_t count, int last, int channel);
    // Notes rows start .. rowCount - 1, a region the selection ends in, when it reaches the
    // threshold.
    void NoteOpenEnd(int start, int channel);
    // Fits each cluster of touching peaks of the channel and takes the components' areas.
    void FitClusters(int channel);
    void FreePeaks();
};
