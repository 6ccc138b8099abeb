// PeakMetrics.h: the numbers a lab checks of each peak before it trusts a run: plates, tailing,
// asymmetry, resolution and signal to noise, measured on the trace (or, where a fit parted a
// cluster, on the peak's own component). No toolkit; any thread.
#pragma once

#include "PeakReport.h"
#include "TimeAxis.h"

#include <functional>
#include <limits>
#include <vector>

struct PeakRow;

// Each is NaN where it cannot be measured: a level the peak's rows do not come down to (a peak
// fused with its neighbour above a twentieth of its height has no tailing), no previous peak,
// no rows of baseline to take the noise from.
struct PeakMetrics {
    // Theoretical plates from the width at half height: 5.54 (tR / w0.5)^2, tR the apex's time
    // since the start of the run. For a Gaussian (tR / sigma)^2. Where a neighbour fused to the
    // peak above half its height leaves one side to measure, w0.5 is twice that side (so too
    // for the resolution).
    double plates = std::numeric_limits<double>::quiet_NaN();
    // USP tailing factor at 5 % of the height: W0.05 / (2 f), W0.05 the width there and f the
    // part of it before the apex. 1 for a symmetric peak, above 1 for one that tails.
    double tailing = std::numeric_limits<double>::quiet_NaN();
    // Asymmetry at 10 % of the height: the part of the width there after the apex over the part
    // before it.
    double asymmetry = std::numeric_limits<double>::quiet_NaN();
    // USP resolution to the previous peak of the channel, from the widths at half height:
    // 1.18 (t2 - t1) / (w0.5,1 + w0.5,2).
    double resolution = std::numeric_limits<double>::quiet_NaN();
    // 2 H / h, H the height and h the peak-to-peak noise of the baseline: of the trace less its
    // baseline over the rows of no listed peak (nor within a half-height width of one) within
    // SignalToNoiseWindow half-height widths centred on the apex, or over all such rows of the
    // selection where that window holds fewer than SignalToNoiseRows of them.
    double signalToNoise = std::numeric_limits<double>::quiet_NaN();
};

constexpr double SignalToNoiseWindow = 20.0;
constexpr int SignalToNoiseRows = 10;

// The trace less its baseline (Hz, before any clipping) at selection row i of channel c.
using BaselineResidual = std::function<double(int row, int channel)>;

// The metrics of every row, in order (resolution to the previous row of the same channel).
// Times are the axis's where it is known (tR in seconds since the run's start), else rows
// counted from the file's start, its first row 1. A row whose cluster a fit parted is measured
// on its component; another on the trace, linearly between rows, its top placed between rows
// by the parabola through the highest and its two neighbours.
std::vector<PeakMetrics> MeasurePeaks(const std::vector<PeakRow>& rows, const PeakReport& report,
                                      const TimeAxis& times, int selectionStart,
                                      const BaselineResidual& residual);
