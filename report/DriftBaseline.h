// DriftBaseline.h: a baseline that follows a slow drift under the peaks of a trace, so that the
// peaks of a long run are measured from the level they stand on rather than from one
// horizontal line. No toolkit; any thread.
#pragma once

#include "DataPoint.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

// Asymmetric least squares smoothing (P. H. C. Eilers and H. F. M. Boelens, "Baseline
// correction with asymmetric least squares smoothing", 2005): the baseline z minimises
//   sum_i w_i (y_i - z_i)^2 + lambda * sum_i (z_i - 2 z_{i+1} + z_{i+2})^2
// where w_i is asymmetry for a value above the current baseline and 1 - asymmetry for one at or
// below it, re-weighted until the weights stop changing or after maxIterations solves. The
// baseline is then held within the lowest and highest of the values, and raised by the
// baseline rows' own offset from it (the asymmetry keeps it under their noise), so that it runs
// through the middle of the noise where the trace carries no peak.
// Rows that hold no measurement (not finite, or 0 Hz and below, as a collection writes until
// its first reading) take no part in the fit.
// The method and its parameters in words, for the report and --help.
struct DriftParameters;
std::string DriftMethodText(const DriftParameters& parameters);

// The stiffness a caller may ask for, rows^4: the solve stays exact to well under 0.01 Hz on
// traces of a million rows up to the largest; beyond it rounding moves the baseline.
inline constexpr double MinDriftLambda = 1e-6;
inline constexpr double MaxDriftLambda = 1e12;

struct DriftParameters {
    // Stiffness against curvature, in rows^4 (of binRows rows each): larger is stiffer. This
    // default keeps the baseline straight across peaks some hundred rows wide; DriftForPeriod
    // gives one that follows the run's own time base instead.
    double lambda = 1e7;
    // Weight of the values above the baseline (the peaks), 0 < asymmetry < 0.5.
    double asymmetry = 0.001;
    int maxIterations = 10;
    // Fitted again through the rows outside the peaks that the asymmetric fit finds (rising
    // the report's threshold above it), with equal weights above and below: see
    // EstimateDriftBaseline.
    bool outsidePeaks = true;
    // The fit runs on the means of binRows consecutive rows (the rows left after the last whole
    // group join no group), and the baseline of each row lies on the straight line between the
    // groups' centres.
    int binRows = 1;
    // The shortest period of drift (s) that lambda was chosen to follow; 0 when lambda was
    // given in rows^4 or the period in rows.
    double periodS = 0.0;
    // The same period in rows, whenever a period gave lambda; 0 when lambda was given.
    double periodRows = 0.0;
    // A period still to be chosen from the trace itself (ChooseDriftPeriod) before the fit:
    // secondsPerRow is the rows' spacing the period is counted in (0: the times are not known,
    // and the period is counted in rows), periodS (or periodRows) the shortest it may be.
    bool automatic = false;
    double secondsPerRow = 0.0;
    // Once the period was chosen: the base width (rows) of the widest peak it was chosen from;
    // 0 when there was no peak.
    double widestPeakRows = 0.0;
};

// The stiffness that lets the baseline follow drift of periodS seconds and longer at half its
// amplitude or more and flattens anything faster (a peak), on rows secondsPerRow apart, so that
// one physical baseline gives the same curve at any row rate. The smoother's response to a
// period of P rows is 1 / (1 + lambda (2 sin(pi / P))^4), one half where lambda = (P / 2 pi)^4;
// where a period would span more than 100 rows, the fit runs on means of enough rows that it
// spans about 100 groups, which keeps the solve well conditioned and its cost low on long runs.
// Other fields are taken from base.
DriftParameters DriftForPeriod(double periodS, double secondsPerRow, DriftParameters base = {});
// The same for a period counted in rows (periodS stays 0).
DriftParameters DriftForPeriodRows(double periodRows, DriftParameters base = {});

// The shortest period a chosen one may be: where the rows' times are known, and where they are
// not (the period of the stiffness the baseline took there before it chose its own, lambda 1e7
// rows^4).
constexpr double DefaultDriftPeriodS = 20.0;
constexpr double DefaultDriftPeriodRows = 350.0;
// A chosen period is this many times the widest peak's base width (where it crosses a tenth of
// its height), some five times its width at half height: enough that the baseline passes under
// a peak and its tail losing well under 1 % of its area.
constexpr double DriftPeriodPerPeakWidth = 3.0;
// In drift mode a region of the trace ends where it comes back within this many times the
// channel's noise (of its measured rows, from their curvature, which a drift hardly has) above
// the baseline, so that a stretch the baseline follows only nearly does not join the peak that
// stands on it. Twice the noise leaves out of a
// peak no more than its feet within it, some 2 % of a peak forty times as high as the noise.
// Where the trace is quieter than its readings resolve, the band is a hundredth of the
// threshold, and at least a millionth of the baseline's level.
constexpr double DriftNoiseBand = 2.0;

// A period to be chosen from the trace, no shorter than DefaultDriftPeriodS (or, without
// times, DefaultDriftPeriodRows rows).
DriftParameters AutomaticDrift(double secondsPerRow, DriftParameters base = {});

// The period an automatic request takes for these traces (one per channel, one value per row,
// the rows that hold no measurement not finite): DriftPeriodPerPeakWidth times the widest base
// width among their peaks, and never less than the shortest period asked for. A peak here is a
// top of the traces' means (over the groups of rows the shortest period is fitted on) whose
// prominence, its rise above the higher of the lowest points between it and a higher point
// (or the trace's end) on either side, reaches the threshold (Hz) and ten times the means'
// noise; its base width is where the trace crosses a tenth of that rise (1.82 times where it
// crosses half of it, for a peak whose rise includes a hump of the drift it stands on), and a
// rise wider than a quarter of the selection is the drift's own shape rather than a peak on
// it. Parameters that are not automatic are returned as they are.
DriftParameters ChooseDriftPeriod(const DriftParameters& parameters,
                                  const std::vector<std::vector<double>>& traces, int threshold);

// The baseline under values[0 .. count - 1] (Hz), one value per row. Values that are not finite
// take no part in the fit. Fewer than two finite values give a flat line at the lowest of them
// (0 when there is none). With stop, the estimate gives up once *stop is true (checked before
// each solve, another thread may set it) and returns an empty vector. Parameters still
// automatic are taken at their shortest period.
// With a threshold (Hz, above 0) and outsidePeaks, the asymmetric fit is only the first step:
// every top that rises the threshold above it (from the middle of the noise) is a peak, which
// with three times its half-height width on either side (as far as the trace stays above the
// noise) is left out, and the baseline is fitted again through the rest with equal weights;
// then tops a tenth as high (and ten times the noise) are left out too, until nothing more is,
// at most four times. The asymmetric fit runs along the chord of a slow hump of the drift as
// if it were a peak; the fit through the rows outside the peaks follows the drift either way.
std::vector<double> EstimateDriftBaseline(const std::vector<double>& values,
                                          const DriftParameters& parameters,
                                          const std::atomic<bool>* stop = nullptr,
                                          int threshold = 0);

// What a drift baseline is fitted to: channel `channel` of rows start .. start + width - 1 of
// table as a report measures them (channel 2 with channel2Offset added, ReportedValue), NaN
// where a row holds no measurement (not finite, or 0 Hz and below).
std::vector<double> DriftValues(const DataPoint* const* table, int start, int width, int channel,
                                float channel2Offset);

// The rows of a selection measured from each channel's drifting baseline: for row i and channel
// c, the value (channel 2 with offset added first) less the baseline there, in Hz, where it
// lies more than DriftNoiseBand times the channel's noise above it, and 0 otherwise
// (and where the row holds no measurement). A peak report made on these values with baseline 0 and
// the same threshold finds and integrates the peaks above the drifting baseline.
class DriftCorrection
{
public:
    // Reads rows start .. start + width - 1 of table (borrowed, read only here); channels 1 or 2.
    // An automatic period is chosen here, with threshold (Hz) saying what a peak rises to.
    // wantTraceNoise: TraceNoise of the rows less their baseline is wanted too (the
    // significant valley rule's noise). solved, when given, holds each channel's baseline for
    // these rows as EstimateDriftBaseline gives it with parameters and threshold (solved
    // beforehand, on a worker; parameters then the ones it fitted, DriftCurveWork::Used): it
    // is taken as it is.
    DriftCorrection(const DataPoint* const* table, int channels, int start, int width,
                    float channel2Offset, const DriftParameters& parameters, int threshold = 0,
                    bool wantTraceNoise = false, const std::vector<double>* solved = nullptr);

    // The parameters the baselines were fitted with (an automatic period chosen).
    const DriftParameters& Used() const { return used; }
    int GetRowCount() const { return rowCount; }
    // The values above the baseline, as described above, row by row, channels a row; handed
    // over (a second call gets null).
    std::unique_ptr<float[]> TakeAbove() { return std::move(above); }
    // The baseline (Hz, on the scale of the offset-shifted values) at selection row i.
    double Baseline(int row, int channel) const { return baselines[channel][row]; }
    std::vector<double> TakeBaselines(int channel) { return std::move(baselines[channel]); }
    // When asked for, TraceNoise of the channel's rows less their baseline, Hz.
    double TraceNoiseAbove(int channel) const { return traceNoise[channel]; }

private:
    int rowCount = 0;
    int channels = 0;
    DriftParameters used;
    std::unique_ptr<float[]> above;
    std::vector<double> baselines[2];
    double traceNoise[2] = {0.0, 0.0};
};
