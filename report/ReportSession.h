// ReportSession.h: one loaded table on its way to a report, for the post-collection window, the
// report window and quorvex-cli alike: the values the post-collection window's controls start
// from, the selection a report is made of, and what a report produces (processed rows, peaks
// with their shares, report text, processed data). No toolkit, so that both front ends call the
// same rules instead of copies of them.
#pragma once

#include "DriftBaseline.h"
#include "PeakMetrics.h"
#include "PeakReport.h"
#include "TimeAxis.h"

#include <string>
#include <vector>

// The baseline slider stops at +-this many Hz: values a file can hold but no signal reaches (a
// frequency of sixty digits) would otherwise overflow the toolkit's own arithmetic on the range.
constexpr int BaselineSliderLimit = 1000000000;
// The fewest rows a view (and so a report) covers.
constexpr int NarrowestView = 2;

// The values a report is made from, in the post-collection window's names and units, and the
// rule that says where a peak is split.
struct ReportSelection {
    float baseline = 0.0f; // Hz
    int threshold = 0;     // Hz above the baseline
    float offset = 0.0f;   // Hz added to the second channel; 0 for one channel
    int start = 0;         // first row
    int width = 0;         // rows
    // All: at every valley, the report as it has always been. Significant: only at valleys
    // deeper than SignificantValleyFactor x each channel's TraceNoise over the selection; the
    // report text then says so, with the noise, after its first line.
    ValleyRule valleys = ValleyRule::All;
    // Drop: the areas of touching peaks part at the valley, the report as it has always been.
    // Fit: each cluster of them fitted (IntegrationRule::Fit); the report text then says so,
    // and which clusters kept the drop line, after its first line.
    IntegrationRule integration = IntegrationRule::Drop;
};

// Whether a report is made with its text: only the report window and a report output show it,
// and a report of many peaks spends much of its time and memory on it.
enum class TextWanted { Yes, No };

// A whole-Hz slider range, minimum never above maximum.
struct SliderRange {
    int minimum = 0;
    int maximum = 0;
};

// What the post-collection window opens with.
struct StartingValues {
    // What the graph starts with and a report made at once would use: the baseline slider's
    // value, peak_threshold, every row, and as channel 2 offset channel 1 minus channel 2 of
    // the first measured line (added to channel 2, it brings channel 2's point there onto
    // channel 1's).
    ReportSelection selection;
    // Hz shown in the baseline entry: the first measured line's lowest value as drawn,
    // unrounded.
    double baselineEntry = 0.0;
    int measuredRow = 0;            // FirstMeasuredRow of the table
    SliderRange baselineSlider;     // its value is selection.baseline
    GraphView view;                 // the graph's y0 and height
    int widestView = NarrowestView; // the width slider's maximum (its minimum: NarrowestView)
    int startXRange = 1;            // the start x bar's range: positions 0 .. startXRange - 1
};

// The row the starting values are taken from: the first whose values are all measured (finite
// and above 0 Hz), since a collection writes lines of 0 Hz until its first reading; 0 when no
// row is, so that a file of nothing but 0 Hz starts from its first line as ever.
int FirstMeasuredRow(const DataPoint* const* table, int rowCount, int channels);

class ReportSession
{
public:
    // table: rowCount rows of channels points (channels 1 or 2; 0 for an empty file), borrowed
    // and unchanged for the session's life. peakThreshold in Hz (the settings' peak_threshold).
    ReportSession(const DataPoint* const* table, int rowCount, int channels, int peakThreshold);

    const StartingValues& GetStart() const { return start; }
    int GetRowCount() const { return rowCount; }
    int GetChannels() const { return channels; }

    // The graph's view and the baseline slider's range over the values as drawn from the first
    // measured row on (the 0 Hz lines before it would squeeze the traces into a sliver):
    // channel 1, and channel 2 with offset (Hz) added, with 5 % of their range as margin below
    // and above.
    GraphView ViewFor(float offset) const;
    SliderRange BaselineSliderFor(float offset) const;

    // Whether selection's rows lie inside the table, at least NarrowestView of them.
    bool Fits(const ReportSelection& selection) const;

    // The processed rows, peaks and report text of a selection that fits; null, with nothing
    // left allocated, when memory for them ran out, or when a processed value or an area lies
    // beyond the float range (then *refusal, when given, gets RefusalText's line). The caller
    // owns the result, which borrows nothing from the session. Without its text (TextWanted::No)
    // the report's text stays empty.
    PeakReport* MakeReport(const ReportSelection& selection, std::string* refusal = nullptr,
                           TextWanted text = TextWanted::Yes) const;

private:
    // Hz; low from the first measured row on, high from 0, as the window's first pass has
    // always taken them. The ranges of channel 2 are those of its values before any offset.
    struct Range {
        double low = 0.0;
        double high = 0.0;
    };
    Range DrawnRange(float offset) const;

    const DataPoint* const* table = nullptr; // borrowed
    int rowCount = 0;
    int channels = 0;
    Range first;  // channel 1
    Range second; // channel 2
    StartingValues start;
};

// The report for rows selection.start .. + width - 1 of table (channels points a row), built as
// ReportSession::MakeReport builds it; for callers that hold a table but no session.
PeakReport* MakeReport(const DataPoint* const* table, int channels,
                       const ReportSelection& selection, std::string* refusal = nullptr,
                       TextWanted text = TextWanted::Yes);

// Why a report was refused, rows counted from the file's first (firstRow is the selection's
// first row): "row 12, channel 1: the processed value is beyond what a single-precision value
// holds (3.4e38)" or "peak 2 of channel 1 (rows 10-14): its area is beyond what a
// single-precision value holds (3.4e38)".
std::string RefusalText(const ReportRefusal& refusal, int firstRow);

// How a finished report's areas were shared between touching peaks, in words, as its text states
// it under the fit: "Integration: fit, each cluster of touching peaks by a sum of exponentially
// modified Gaussians, one a peak, whose areas are the peaks' (judged against 3 x the noise: channel
// 0: 0.512 Hz)", then for each cluster that kept the drop line "; channel 0, peaks 3-4: by the
// drop line, the fit left a residual of 2.100 Hz rms, above 1.536 Hz". "Integration: drop"
// otherwise.
std::string IntegrationText(const PeakReport& report);
// "channel 1, peaks 3-4 (rows 120-340): by the drop line, <why>", rows counted from firstRow and
// channels named from 1, as told to a person (the report text counts them from 0).
std::string FitFallbackText(const FitFallback& fallback, int firstRow);

// The valley rule of a finished report in words, as its text states it under the significant
// rule: "Valleys: significant, split only where deeper than 10 x the noise (channel 0:
// 0.512 Hz)"; "Valleys: all" otherwise. The report text counts its channels from 0, as its
// "PEAKS FOR CHANNEL 0" does; firstChannel 1 names them as the windows and the PDF do.
std::string ValleyRuleText(const PeakReport& report, int firstChannel = 0);

// What a report's peaks are measured from: the selection's one baseline (as the windows do), or
// a baseline estimated under each channel that follows a slow drift.
enum class BaselineMode { Constant, Drift };
// "constant" or "drift"
const char* BaselineModeName(BaselineMode mode);

// The report of selection measured from each channel's drifting baseline (channel 2's with the
// offset added first): its processed values are Hz above that baseline (DriftCorrection), so the
// report's own baseline is 0 and selection.baseline takes no part; the threshold is the height
// above it. The report text says so after its first line. baselines (optional, one per
// channel) get the estimated baseline in Hz for each selection row, and used (optional) the
// parameters it was fitted with, an automatic period chosen. Null as MakeReport, refusal as
// there too. solved (optional, one per channel): the baselines already estimated for this
// selection and threshold (DriftCurveWork, parameters then its Used()), which the report takes
// instead of solving them again.
PeakReport* MakeDriftReport(const DataPoint* const* table, int channels,
                            const ReportSelection& selection, const DriftParameters& parameters,
                            std::vector<double>* baselines, std::string* refusal = nullptr,
                            TextWanted text = TextWanted::Yes, DriftParameters* used = nullptr,
                            const std::vector<double>* solved = nullptr);

// The drift baseline's parameters for rows with these times: stiffness following drift of
// periodS seconds and longer at the rows' mean spacing, or, when periodS is 0, a period chosen
// from the run's own peaks (AutomaticDrift, ChooseDriftPeriod), so that one run gives one
// baseline at any row rate. Where the times do not give a spacing (DriftFollowsTimes), the
// period is chosen in rows. The post-collection window, quorvex-cli and quant all choose it
// here, from the same times of the same file.
DriftParameters DriftForRun(const TimeAxis& times, double periodS = 0.0,
                            const DriftParameters& base = {});
// Whether times give the rows a spacing that a drift baseline can follow: known, with a mean
// interval above 0.
bool DriftFollowsTimes(const TimeAxis& times);

// A peak under which a drifting baseline still rises, by more than DriftRiseLimit of the
// peak's height above the quadratic through the baseline as far outside the peak as the peak
// is wide on either side: the baseline has taken part of it, and a longer period would not.
constexpr double DriftRiseLimit = 0.05;
struct DriftRise {
    int channel = 0;
    int peak = 0;  // as in the report
    int start = 0; // rows of the selection
    int end = 0;
    double rise = 0.0;   // Hz
    double height = 0.0; // Hz above the baseline
};
// The peaks of a finished drift report (baselines: one per channel, each selection row's) that
// the baseline rises under.
struct PeakRow;
std::vector<DriftRise> DriftRisesUnderPeaks(const std::vector<PeakRow>& rows,
                                            const std::vector<double>* baselines);
// The period to try instead of used's (in its unit: seconds, or rows without times): twice it,
// and three times the widest such peak's rows from first to last at least, in two digits.
double DriftPeriodToTry(const std::vector<DriftRise>& rises, const DriftParameters& used);
// "channel 1, peak 3 (rows 120-340): the drift baseline rises 7.2 Hz under it (12 % of its
// height)", rows counted from firstRow, channels named from 1.
std::string DriftRiseText(const DriftRise& rise, int firstRow);

struct PeakRow {
    int channel = 0; // 0 or 1, as in the report
    int peak = 0;    // 1, 2, ... within the channel, as in the report
    int start = 0;   // rows, counted from the selection's first row
    int end = 0;
    int apex = 0;           // first row of the peak's highest value
    double height = 0.0;    // Hz, highest value less the baseline
    double halfWidth = 0.0; // rows between the crossings of half the height
    float area = 0.0f;      // Hz x rows, as in the report
    PeakShare share;        // as in the report; not known for a region still open
    // false: the region the selection ends in (PeakReport::OpenEnd), which the report text
    // leaves out; listed after its channel's peaks, numbered on from them, outside the total.
    bool closed = true;
    // Under IntegrationRule::Fit: whether its cluster's fit stands (its area is then the
    // component's), that fit's residual (Hz rms) and the component.
    bool fitted = false;
    double fitRmse = 0.0;
    EmgComponent component;
    // Plates, tailing, asymmetry, resolution, signal to noise, once measured (MeasurePeaks).
    PeakMetrics metrics;
};

// Who says what a report noted: the tool names its options, the window its entries.
enum class NoteVoice { Tool, Window };
// The lines a finished report has to say besides its text, in order: each channel's region
// still open at the end (OpenEndText), each cluster a fit left to the drop line
// (FitFallbackText), and in drift mode (used: the parameters the baselines were fitted with,
// baselines: one per channel, each selection row's; null in constant mode) each peak the
// baseline rises under (DriftRiseText) with the period to try. Rows are counted from firstRow.
std::vector<std::string> ReportNotes(const PeakReport& report, const std::vector<double>* baselines,
                                     const DriftParameters* used, int firstRow, NoteVoice voice);

// A peak's area in Hz x s where the rows' times are known: its area (Hz x rows) at its own mean
// row spacing from its first to its last row, so that runs logged at different rates compare;
// every table, file and amount that gives an area in seconds takes it from here. NaN when the
// times are not known.
double AreaInHzS(const PeakRow& row, const TimeAxis& times, int selectionStart);
// The same from the peak's times (TimesOfPeak of the row on known times), for a caller that has
// them already.
double AreaInHzS(const PeakRow& row, const PeakTimes& times);

// Whether PeakRows lists each channel's region still open at the selection's end.
enum class OpenEnds { Left, Listed };

// The peaks of a finished report, channel by channel in list order (PeakReport::Shape gives
// apex, height and width), each channel's open region after them when asked.
std::vector<PeakRow> PeakRows(const PeakReport& report, OpenEnds open = OpenEnds::Left);

// What the tool (on stderr) and the window (in its status bar) say of a region still open:
// "channel 1, rows 950-999: still above the baseline where the selection ends (height
// 412.50 Hz), not reported as a peak", rows counted from firstRow, channels named from 1.
std::string OpenEndText(const PeakRow& row, int firstRow);
