// DriftBaseline.h: a baseline that follows a slow drift under the peaks of a trace, so that the
// peaks of a long run are measured from the level they stand on rather than from one
// horizontal line. No toolkit; any thread.
#pragma once

#include "DataPoint.h"

#include <atomic>
#include <string>
#include <vector>

// Asymmetric least squares smoothing (P. H. C. Eilers and H. F. M. Boelens, "Baseline
// correction with asymmetric least squares smoothing", 2005): the baseline z minimises
//   sum_i w_i (y_i - z_i)^2 + lambda * sum_i (z_i - 2 z_{i+1} + z_{i+2})^2
// where w_i is asymmetry for a value above the current baseline and 1 - asymmetry for one at or
// below it, re-weighted until the weights stop changing or after maxIterations solves. The
// baseline is then held within the lowest and highest of the values.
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
    // The fit runs on the means of binRows consecutive rows (the rows left after the last whole
    // group join no group), and the baseline of each row lies on the straight line between the
    // groups' centres.
    int binRows = 1;
    // The shortest period of drift (s) that lambda was chosen to follow; 0 when lambda was
    // given in rows^4.
    double periodS = 0.0;
};

// The stiffness that lets the baseline follow drift of periodS seconds and longer at half its
// amplitude or more and flattens anything faster (a peak), on rows secondsPerRow apart, so that
// one physical baseline gives the same curve at any row rate. The smoother's response to a
// period of P rows is 1 / (1 + lambda (2 sin(pi / P))^4), one half where lambda = (P / 2 pi)^4;
// where a period would span more than 100 rows, the fit runs on means of enough rows that it
// spans about 100 groups, which keeps the solve well conditioned and its cost low on long runs.
// Other fields are taken from base.
DriftParameters DriftForPeriod(double periodS, double secondsPerRow, DriftParameters base = {});
// The period a drift baseline follows when the rows' times are known and no stiffness is given.
constexpr double DefaultDriftPeriodS = 20.0;

// The baseline under values[0 .. count - 1] (Hz), one value per row. Values that are not finite
// take no part in the fit. Fewer than two finite values give a flat line at the lowest of them
// (0 when there is none). With stop, the estimate gives up once *stop is true (checked before
// each solve, another thread may set it) and returns an empty vector.
std::vector<double> EstimateDriftBaseline(const std::vector<double>& values,
                                          const DriftParameters& parameters,
                                          const std::atomic<bool>* stop = nullptr);

// What a drift baseline is fitted to: channel `channel` of rows start .. start + width - 1 of
// table as a report measures them (channel 2 with channel2Offset added, ReportedValue).
std::vector<double> DriftValues(const DataPoint* const* table, int start, int width, int channel,
                                float channel2Offset);

// The rows of a selection measured from each channel's drifting baseline: for row i and channel
// c, y is the value (channel 2 with offset added first) less the baseline there, in Hz, and x is
// the table's. A peak report made on these rows with baseline 0 and the same threshold finds and
// integrates the peaks above the drifting baseline.
class DriftCorrection
{
public:
    // Reads rows start .. start + width - 1 of table (borrowed, read only here); channels 1 or 2.
    // solved, when given, holds each channel's baseline for these rows and parameters as
    // EstimateDriftBaseline gives it (solved beforehand, on a worker): it is taken as it is.
    DriftCorrection(const DataPoint* const* table, int channels, int start, int width,
                    float channel2Offset, const DriftParameters& parameters,
                    const std::vector<double>* solved = nullptr);

    // width rows of channels points, owned by this object and valid for its life.
    DataPoint** Rows() { return rows.data(); }
    int GetRowCount() const { return static_cast<int>(rows.size()); }
    // The baseline (Hz, on the scale of the offset-shifted values) at selection row i.
    double Baseline(int row, int channel) const { return baselines[channel][row]; }
    const std::vector<double>& Baselines(int channel) const { return baselines[channel]; }

private:
    std::vector<DataPoint> block;
    std::vector<DataPoint*> rows;
    std::vector<double> baselines[2];
};
