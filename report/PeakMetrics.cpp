// PeakMetrics.cpp: a peak's crossings of a fraction of its height, walked down from its apex
// on the trace (rows, linearly between them) or on its fitted component (finely), and the
// baseline's noise around it.
#include "PeakMetrics.h"

#include "ReportSession.h" // PeakRow

#include <algorithm>
#include <cmath>

namespace
{

const double none = std::numeric_limits<double>::quiet_NaN();

// A peak's height above the baseline as a function of the (fractional) selection row, known
// from lo to hi; walked step rows at a time from its apex.
struct Curve {
    std::function<double(double)> at;
    double lo = 0.0, hi = 0.0, step = 1.0;
    double apex = 0.0, height = 0.0;
};

Curve TraceCurve(const PeakReport& report, const PeakRow& row)
{
    Curve curve;
    const int c = row.channel;
    curve.at = [&report, c](double x) {
        const int i = static_cast<int>(std::floor(x));
        const double t = x - i;
        const double a = report.Value(i, c) - report.baseline;
        if (t == 0.0)
            return a;
        return a + t * ((report.Value(i + 1, c) - report.baseline) - a);
    };
    curve.lo = row.start;
    curve.hi = row.end;
    curve.apex = row.apex;
    curve.height = row.height;
    // The top lies between rows: the parabola through the highest row and its neighbours
    // places it, since a tailing factor measures from it to a foot a few rows away, where half
    // a row would be some percent.
    if (row.apex > row.start && row.apex < row.end) {
        const double left = curve.at(row.apex - 1), top = curve.at(row.apex),
                     right = curve.at(row.apex + 1);
        const double bend = left - 2.0 * top + right;
        if (bend < 0.0) {
            const double shift = std::clamp(0.5 * (left - right) / bend, -0.5, 0.5);
            curve.apex = row.apex + shift;
            curve.height = top - 0.25 * (left - right) * shift;
        }
    }
    return curve;
}

Curve ComponentCurve(const EmgComponent& component)
{
    Curve curve;
    curve.at = [component](double x) { return EmgValue(component, x); };
    curve.lo = component.mu - 12.0 * component.sigma;
    curve.hi = component.mu + 12.0 * component.sigma + 40.0 * component.tau;
    // Fine enough that the straight line between two steps is the curve to some parts in a
    // million, and some ten thousand steps at the most.
    curve.step =
        std::max(std::min(component.sigma, component.tau) / 50.0, (curve.hi - curve.lo) / 1e4);
    // The mode lies between mu and mu + tau; the finest step there, then a parabola.
    double best = component.mu, bestValue = EmgValue(component, best);
    for (double x = component.mu; x <= component.mu + component.tau + curve.step; x += curve.step) {
        const double v = EmgValue(component, x);
        if (v > bestValue) {
            best = x;
            bestValue = v;
        }
    }
    const double h = curve.step;
    const double left = EmgValue(component, best - h), right = EmgValue(component, best + h);
    const double bend = left - 2.0 * bestValue + right;
    if (bend < 0.0)
        best += 0.5 * h * (left - right) / bend;
    curve.apex = best;
    curve.height = EmgValue(component, best);
    return curve;
}

// Where the curve crosses level on its way down from the apex, to the left (direction -1) or
// the right (+1), linearly between two steps; NaN when it stays above it to its end.
double Crossing(const Curve& curve, double level, int direction)
{
    double x = curve.apex;
    double v = curve.at(x);
    for (;;) {
        // The steps lie on the curve's grid from lo, whatever the apex between two of them:
        // on a trace they are its rows, where the straight lines between them bend.
        const double k = (x - curve.lo) / curve.step;
        double next = curve.lo + curve.step * (direction < 0 ? std::ceil(k - 1e-9) - 1.0
                                                             : std::floor(k + 1e-9) + 1.0);
        if (direction < 0 ? next < curve.lo - 1e-9 : next > curve.hi + 1e-9)
            return none;
        next = std::clamp(next, curve.lo, curve.hi);
        const double w = curve.at(next);
        if (w <= level)
            return x + (next - x) * (v - level) / (v - w);
        x = next;
        v = w;
    }
}

} // namespace

std::vector<PeakMetrics> MeasurePeaks(const std::vector<PeakRow>& rows, const PeakReport& report,
                                      const TimeAxis& times, int selectionStart,
                                      const BaselineResidual& residual)
{
    std::vector<PeakMetrics> metrics(rows.size());
    const auto seconds = [&](double row) {
        return times.Known() ? times.SecondsAt(selectionStart + row) : selectionStart + row + 1.0;
    };
    // The rows of each channel that no listed peak holds, and the noise over all of them.
    // A peak's foot reaches past its rows (its region ends where the noise first takes the trace
    // under the baseline): the noise is taken a half-height width clear of each.
    std::vector<std::vector<unsigned char>> inPeak(std::max(report.channels, 0));
    for (auto& rowsOf : inPeak)
        rowsOf.assign(static_cast<size_t>(report.rowCount), 0);
    for (const PeakRow& r : rows) {
        const int clear = static_cast<int>(std::ceil(std::max(r.halfWidth, 0.0)));
        const int from = std::max(0, r.start - clear);
        const int to = std::min(report.rowCount - 1, r.end + clear);
        std::fill(inPeak[r.channel].begin() + from, inPeak[r.channel].begin() + to + 1, 1);
    }
    struct Spread {
        double low = std::numeric_limits<double>::infinity();
        double high = -std::numeric_limits<double>::infinity();
        int count = 0;
        void Take(double v)
        {
            if (!std::isfinite(v))
                return;
            low = std::min(low, v);
            high = std::max(high, v);
            ++count;
        }
    };
    std::vector<Spread> whole(inPeak.size());
    for (size_t c = 0; c < inPeak.size(); ++c)
        for (int i = 0; i < report.rowCount; ++i)
            if (!inPeak[c][i])
                whole[c].Take(residual(i, static_cast<int>(c)));

    struct Timing {
        double apex = none, halfWidth = none; // s (or rows)
    };
    std::vector<Timing> timing(rows.size());
    for (size_t k = 0; k < rows.size(); ++k) {
        const PeakRow& r = rows[k];
        const Curve curve = r.fitted ? ComponentCurve(r.component) : TraceCurve(report, r);
        if (!(curve.height > 0.0))
            continue;
        const auto width = [&](double fraction, double* before, double* after) {
            const double level = fraction * curve.height;
            const double left = Crossing(curve, level, -1), right = Crossing(curve, level, 1);
            *before = seconds(curve.apex) - seconds(left);
            *after = seconds(right) - seconds(curve.apex);
        };
        double a = none, b = none;
        width(0.5, &a, &b);
        Timing& t = timing[k];
        t.apex = seconds(curve.apex);
        // A peak fused with its neighbour above half its height has only one side to measure
        // there: its width is taken as twice that side.
        t.halfWidth = std::isnan(a) ? 2.0 * b : std::isnan(b) ? 2.0 * a : a + b;
        PeakMetrics& m = metrics[k];
        m.plates = 5.54 * (t.apex / t.halfWidth) * (t.apex / t.halfWidth);
        width(0.05, &a, &b);
        m.tailing = (a + b) / (2.0 * a);
        width(0.1, &a, &b);
        m.asymmetry = b / a;

        // The baseline's noise around the peak, over the rows no peak holds.
        const double reach = 0.5 * SignalToNoiseWindow * std::max(r.halfWidth, 1.0);
        const int from = std::max(0, static_cast<int>(std::floor(r.apex - reach)));
        const int to = std::min(report.rowCount - 1, static_cast<int>(std::ceil(r.apex + reach)));
        Spread near;
        for (int i = from; i <= to; ++i)
            if (!inPeak[r.channel][i])
                near.Take(residual(i, r.channel));
        const Spread& noise = near.count >= SignalToNoiseRows ? near : whole[r.channel];
        if (noise.count >= 2 && noise.high > noise.low)
            m.signalToNoise = 2.0 * r.height / (noise.high - noise.low);
    }
    for (size_t k = 1; k < rows.size(); ++k) {
        if (rows[k].channel != rows[k - 1].channel)
            continue;
        const Timing& one = timing[k - 1];
        const Timing& two = timing[k];
        metrics[k].resolution = 1.18 * (two.apex - one.apex) / (one.halfWidth + two.halfWidth);
    }
    return metrics;
}
