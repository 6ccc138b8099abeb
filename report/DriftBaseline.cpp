// DriftBaseline.cpp: asymmetric least squares with a banded solve, the period chosen from the
// trace's widest peak, and the rows measured from the baseline. Every step is linear in the rows
// and reads them where they lie: the fit runs on the means of groups of rows (a period spans
// some hundred of them), its solve factors the five-banded system in the same pass that
// solves it, keeping only the two sub-diagonals it needs on the way back (three numbers a
// fitted point, and a byte of weight), and a row's baseline is read off the line between two
// group centres when it is needed, so that a file of ten million rows without times is
// measured in a few passes over its table and some twenty bytes a row beyond it.
#include "DriftBaseline.h"

#include "DataFormat.h"
#include "PeakReport.h" // ReportedValue, NoiseOfDifferences

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

const double pi = 3.14159265358979323846;
const double nan = std::numeric_limits<double>::quiet_NaN();

// The values of a run of rows as a fit reads them: a vector's, or one channel of a table's as a
// report measures it (NaN where a row holds no measurement).
struct VectorValues {
    const std::vector<double>& values;
    size_t Size() const { return values.size(); }
    double operator()(size_t i) const { return values[i]; }
};

struct TableValues {
    const DataPoint* const* table;
    int start;
    size_t count;
    int channel;
    float offset;
    size_t Size() const { return count; }
    double operator()(size_t i) const
    {
        const float y = table[start + static_cast<long>(i)][channel].y;
        if (!(std::isfinite(y) && y > 0.0f))
            return nan;
        return ReportedValue(y, channel, offset);
    }
};

// Solves (diag(w) + lambda D'D) z = w .* y for the second-difference matrix D, with w from
// each row's state (0: no part, 1: at or below the baseline, 1 - asymmetry; 2: above it,
// asymmetry; 3: a row that carries no peak, 1). The system is symmetric, positive definite (at
// least two rows carry weight) and five-banded: its LDL' factors come row by row in the pass down
// that also solves L u = w y, so that only the two sub-diagonals of L (e, f) are kept for the pass
// back up. The weights (1 or less) are added to terms of some lambda, so a stiff solve (lambda 1e10
// and up) carries an error of a part in 1e16 / lambda of what it solves for. That is why it solves
// for the baseline's distance from the straight line through the weighted data: a straight line has
// no second differences, so that distance solves the same system with y less the line, and it
// is small exactly where the solve is stiff (the stiffest baseline is that line itself). In
// double precision this holds a million rows to well under 0.01 Hz of the exact solution up to
// the largest lambda the options accept.
void SolvePenalised(const double* y, const std::vector<unsigned char>& state, double lambda,
                    double asymmetry, std::vector<double>& e, std::vector<double>& f,
                    std::vector<double>& z)
{
    const size_t n = state.size();
    const double weights[4] = {0.0, 1.0 - asymmetry, asymmetry, 1.0};
    const auto w = [&](size_t i) { return weights[state[i]]; };
    // The weighted least-squares line a + b (i - centre), about the weighted centre so that its
    // sums do not cancel.
    double sw = 0.0, si = 0.0, sy = 0.0;
    for (size_t i = 0; i < n; ++i) {
        if (state[i] == 0)
            continue;
        sw += w(i);
        si += w(i) * static_cast<double>(i);
        sy += w(i) * y[i];
    }
    const double centre = si / sw, a = sy / sw;
    double sii = 0.0, siy = 0.0;
    for (size_t i = 0; i < n; ++i) {
        if (state[i] == 0)
            continue;
        const double di = static_cast<double>(i) - centre;
        sii += w(i) * di * di;
        siy += w(i) * di * (y[i] - a);
    }
    const double b = sii > 0.0 ? siy / sii : 0.0;
    const auto line = [&](size_t i) { return a + b * (static_cast<double>(i) - centre); };

    // D'D is the sum over each second difference (rows k, k+1, k+2 with 1, -2, 1, for k from 0
    // to n - 3) of its outer product: row i's diagonal gains lambda for k = i and k = i - 2 and
    // 4 lambda for k = i - 1, its first sub-diagonal -2 lambda for k = i - 1 and k = i - 2, its
    // second lambda for k = i - 2. Row i of L then holds f_i = lambda / D_{i-2} and e_i = (its
    // sub-diagonal entry - lambda e_{i-1}) / D_{i-1}, and D_i is the diagonal entry less e_i^2
    // D_{i-1} and f_i^2 D_{i-2}: one division a row, by D_i, whose reciprocal serves the next
    // two rows as well.
    e.resize(n);
    f.resize(n);
    z.resize(n);
    double inverse1 = 0.0, inverse2 = 0.0; // 1 / D of the two rows before
    double u1 = 0.0, u2 = 0.0;             // L u = w (y - line) of the two rows before
    for (size_t i = 0; i < n; ++i) {
        const bool k0 = i + 2 < n, k1 = i >= 1 && i + 1 < n, k2 = i >= 2;
        const double below =
            -2.0 * lambda * ((k1 ? 1.0 : 0.0) + (k2 ? 1.0 : 0.0)) - (k2 ? lambda * e[i - 1] : 0.0);
        const double fi = k2 ? lambda * inverse2 : 0.0;
        const double ei = i >= 1 ? below * inverse1 : 0.0;
        const double d = w(i) + lambda * ((k0 ? 1.0 : 0.0) + (k1 ? 4.0 : 0.0) + (k2 ? 1.0 : 0.0)) -
                         ei * below - fi * lambda;
        e[i] = ei;
        f[i] = fi;
        const double u =
            (state[i] ? w(i) * (y[i] - line(i)) : 0.0) - ei * u1 - (k2 ? fi * u2 : 0.0);
        const double inverse = 1.0 / d;
        z[i] = u * inverse;
        u2 = u1;
        u1 = u;
        inverse2 = inverse1;
        inverse1 = inverse;
    }
    for (size_t i = n; i-- > 0;) {
        if (i + 1 < n)
            z[i] -= e[i + 1] * z[i + 1];
        if (i + 2 < n)
            z[i] -= f[i + 2] * z[i + 2];
    }
    for (size_t i = 0; i < n; ++i)
        z[i] += line(i);
}

// The fit on n points y (rows or means of rows), NaN ones taking no part: the baseline at each,
// held within the lowest and highest of them; empty when stopped.
std::vector<double> FitPoints(const double* y, size_t n, const DriftParameters& parameters,
                              const std::atomic<bool>* stop)
{
    std::vector<unsigned char> state(n, 0);
    size_t finite = 0;
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < n; ++i) {
        if (std::isfinite(y[i])) {
            state[i] = 1;
            lowest = std::min(lowest, y[i]);
            highest = std::max(highest, y[i]);
            ++finite;
        }
    }
    if (finite < 2)
        return std::vector<double>(n, finite ? lowest : 0.0);

    // Where every weight stays 1 - p the first solve is a plain smoothing of the whole trace;
    // the peaks then lie above it and lose their weight, and the fit sinks to the floor.
    std::vector<double> e, f, z;
    for (int iteration = 0; iteration < std::max(1, parameters.maxIterations); ++iteration) {
        if (stop && *stop)
            return {};
        SolvePenalised(y, state, parameters.lambda, parameters.asymmetry, e, f, z);
        bool changed = false;
        for (size_t i = 0; i < n; ++i) {
            if (state[i] == 0)
                continue;
            const unsigned char s = y[i] > z[i] ? 2 : 1;
            if (s != state[i]) {
                state[i] = s;
                changed = true;
            }
        }
        if (!changed)
            break;
    }
    // The penalty's solution may swing past the data where they step or end (a smoothing
    // spline's overshoot); a baseline is never below the lowest value nor above the highest.
    for (double& b : z)
        b = std::clamp(b, lowest, highest);
    return z;
}

// A fitted baseline over rows: the fit at the groups' centres (or at every row), read off the
// straight lines between the centres (continued past the first and last), plus the offset that
// brings it into the middle of the noise.
struct Fitted {
    std::vector<double> points;
    size_t bin = 1;
    double offset = 0.0;
    size_t groups = 0;

    double At(size_t i) const
    {
        if (bin == 1)
            return points[i] + offset;
        const double x = (static_cast<double>(i) - 0.5 * static_cast<double>(bin - 1)) /
                         static_cast<double>(bin);
        const size_t g = std::min(static_cast<size_t>(std::max(x, 0.0)), groups - 2);
        const double t = x - static_cast<double>(g);
        return points[g] + t * (points[g + 1] - points[g]) + offset;
    }
};

// The means of whole groups of bin rows (of their finite values; NaN for a group without one).
template <class Values> std::vector<double> GroupMeans(const Values& v, size_t bin)
{
    const size_t groups = v.Size() / bin;
    std::vector<double> means(groups);
    for (size_t g = 0; g < groups; ++g) {
        double sum = 0.0;
        size_t finite = 0;
        for (size_t i = g * bin; i < (g + 1) * bin; ++i) {
            const double x = v(i);
            if (std::isfinite(x)) {
                sum += x;
                ++finite;
            }
        }
        means[g] = finite ? sum / static_cast<double>(finite) : nan;
    }
    return means;
}

// The noise of a trace's points (NaN ones left out), as TraceNoise measures it from their
// first differences; with curvature, from their second differences instead (their spread is
// sqrt(6) times the noise's): those of a smooth drift are next to nothing, where its slope
// (which varies along the run) would pass for noise in the first ones. The curvature's noise
// is a robust estimate that a million evenly spread second differences give as well as all of
// them, so a longer trace gives it from that many.
template <class Values> double NoiseOf(const Values& v, bool curvature = false)
{
    const size_t n = v.Size();
    const size_t enough = size_t(1) << 20;
    const size_t step = curvature && n > 2 * enough ? n / enough : 1;
    std::vector<float> differences;
    differences.reserve(n / step + 1);
    if (step > 1) {
        for (size_t i = 2; i < n; i += step) {
            const double d = v(i) - 2.0 * v(i - 1) + v(i - 2);
            if (std::isfinite(d) && std::fabs(d) <= std::numeric_limits<float>::max())
                differences.push_back(static_cast<float>(d));
        }
        return NoiseOfDifferences(differences) / std::sqrt(3.0);
    }
    double previous = nan, before = nan;
    for (size_t i = 0; i < n; ++i) {
        const double x = v(i);
        if (!std::isfinite(x)) {
            previous = before = nan;
            continue;
        }
        const double d = curvature ? x - 2.0 * previous + before : x - previous;
        if (std::isfinite(d) && std::fabs(d) <= std::numeric_limits<float>::max())
            differences.push_back(static_cast<float>(d));
        before = previous;
        previous = x;
    }
    return NoiseOfDifferences(differences) / (curvature ? std::sqrt(3.0) : 1.0);
}

// The asymmetry holds the fit under its points' noise (some 2.4 standard deviations under it
// at the usual 0.001); the median distance of the points that carry no peak (within six of
// their standard deviations of it) lifts it back into the middle of that noise.
double NoiseOffset(const double* y, const std::vector<double>& z, double pointNoise)
{
    if (!(pointNoise > 0.0))
        return 0.0;
    std::vector<float> residuals;
    for (size_t i = 0; i < z.size(); ++i) {
        const double r = y[i] - z[i];
        if (std::isfinite(r) && r < 6.0 * pointNoise)
            residuals.push_back(static_cast<float>(r));
    }
    if (residuals.empty())
        return 0.0;
    const auto middle = residuals.begin() + residuals.size() / 2;
    std::nth_element(residuals.begin(), middle, residuals.end());
    return std::max(0.0, static_cast<double>(*middle));
}

// The fit again, through the points that carry no peak alike, above and below it. A peak is a
// top more than minRise above the fit (from the middle of the noise) and half that above a
// smoothing of the trace with equal weights, and it covers, of the
// stretch around it that lies more than one noise above the fit, three times its distance to
// its half height on either side: the asymmetric fit stays under its points wherever the
// trace bends down (over a slow hump it runs along the chord), and that stretch may run on
// along the drift far beyond the peak, where the fit is to follow the drift. With the peaks
// left out, the fit follows the drift either way, and under a peak runs as smoothly as it
// must. z (the asymmetric fit, offset below the middle of the noise) is replaced; it stays
// when fewer than two points would be left, or when stopped.
void FitOutsidePeaks(const double* y, size_t n, double noise, double minRise,
                     const DriftParameters& parameters, std::vector<double>& z, double offset,
                     const std::atomic<bool>* stop)
{
    std::vector<unsigned char> state(n, 0), previous;
    std::vector<double> e, f, refit, current(n), r(n);
    for (size_t i = 0; i < n; ++i)
        current[i] = z[i] + offset;
    // A slow bend of the drift lifts the trace above the asymmetric fit, which runs along its
    // chord, but not above a smoothing of the trace with equal weights: a first peak rises
    // above both.
    for (size_t i = 0; i < n; ++i)
        state[i] = std::isfinite(y[i]) ? 3 : 0;
    std::vector<double> smooth;
    SolvePenalised(y, state, parameters.lambda, parameters.asymmetry, e, f, smooth);
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < n; ++i)
        if (std::isfinite(y[i])) {
            lowest = std::min(lowest, y[i]);
            highest = std::max(highest, y[i]);
        }
    for (int round = 0; round < 4; ++round) {
        if (stop && *stop)
            return;
        for (size_t i = 0; i < n; ++i) {
            state[i] = std::isfinite(y[i]) ? 3 : 0;
            r[i] = state[i] ? y[i] - current[i] : -std::numeric_limits<double>::infinity();
        }
        // Once the fit follows the drift, what still stands out of the noise by a tenth of what
        // a peak rises is a peak too, though too low to be reported.
        const double rise = round == 0 ? minRise : std::max(10.0 * noise, minRise / 10.0);
        bool masked = false;
        for (size_t k = 1; k + 1 < n;) {
            if (!(r[k] >= rise && r[k] > r[k - 1] && r[k] >= r[k + 1]) ||
                (round == 0 && !(y[k] - smooth[k] >= rise / 2.0))) {
                ++k;
                continue;
            }
            // The half-height crossings, and the stretch above the noise, on either side.
            const double half = r[k] / 2.0;
            size_t left = k, right = k;
            while (left > 0 && r[left - 1] > half)
                --left;
            while (right + 1 < n && r[right + 1] > half)
                ++right;
            size_t first = left, last = right;
            while (first > 0 && r[first - 1] > noise)
                --first;
            while (last + 1 < n && r[last + 1] > noise)
                ++last;
            const size_t before = 3 * (k - left + 1), after = 3 * (right - k + 1);
            const size_t from = std::max(first, k >= before ? k - before : 0);
            const size_t to = std::min(last, k + after);
            for (size_t i = from; i <= to; ++i) {
                masked = masked || state[i] != 0;
                state[i] = 0;
            }
            k = std::max(k + 1, right + 1); // the tops up to its half height are its own
        }
        // Nothing (more) to leave out: the fit stands as it is.
        if (state == previous || !masked)
            break;
        if (std::count(state.begin(), state.end(), 3) < 2)
            break;
        SolvePenalised(y, state, parameters.lambda, parameters.asymmetry, e, f, refit);
        for (size_t i = 0; i < n; ++i)
            current[i] = std::clamp(refit[i], lowest, highest);
        previous = state;
        z = current;
    }
}

// The fit of one trace, of rows with the given noise (Hz; 0 when not known: no offset), whose
// peaks rise threshold (Hz) above it. Empty points when stopped.
template <class Values>
Fitted FitTrace(const Values& v, DriftParameters parameters, double rowNoise, int threshold,
                const std::atomic<bool>* stop)
{
    Fitted fit;
    const size_t n = v.Size();
    size_t bin = static_cast<size_t>(std::max(1, parameters.binRows));
    if (bin > 1 && n < 2 * bin) { // too few groups to draw lines between: the same on rows
        // As stiff as the groups would be, within what the solve holds exactly.
        parameters.lambda =
            std::min(parameters.lambda * std::pow(static_cast<double>(bin), 4), MaxDriftLambda);
        bin = 1;
    }
    fit.bin = bin;
    std::vector<double> points;
    if (bin == 1) {
        points.resize(n);
        for (size_t i = 0; i < n; ++i)
            points[i] = v(i);
    } else {
        // Only whole groups: the penalty takes its points as evenly spaced, and a short last
        // group would bend a straight drift at the end; the rows after the last whole group
        // lie on the line through the last two centres.
        points = GroupMeans(v, bin);
    }
    fit.groups = points.size();
    fit.points = FitPoints(points.data(), points.size(), parameters, stop);
    if (fit.points.size() != points.size())
        return Fitted(); // stopped
    const double pointNoise = rowNoise / std::sqrt(static_cast<double>(bin));
    fit.offset = NoiseOffset(points.data(), fit.points, pointNoise);
    // Without a threshold nothing says what a peak is, and every bump would be one.
    if (parameters.outsidePeaks && pointNoise > 0.0 && threshold > 0) {
        std::vector<double> asymmetric = fit.points;
        FitOutsidePeaks(points.data(), points.size(), pointNoise,
                        std::max(static_cast<double>(threshold), 10.0 * pointNoise), parameters,
                        fit.points, fit.offset, stop);
        if (fit.points != asymmetric)
            fit.offset = 0.0; // the fit runs through the middle of the noise itself
    }
    return fit;
}

// The widest base width (in points) among the peaks of points (NaN ones take no part): a top
// whose prominence (its rise above the higher of the lowest points between it and a higher
// point, or the trace's end, on either side) reaches minRise, its base width taken where the
// trace crosses a tenth of that rise above the higher base on either side (or 1.82 times where
// it crosses half of it, where that is wider). A rise that spans more than a quarter of the
// points is the shape of the drift itself, not a peak on it. 0 when no peak qualifies.
double WidestPeak(const std::vector<double>& points, double minRise)
{
    std::vector<double> m;
    std::vector<double> at; // each finite point's own position
    for (size_t g = 0; g < points.size(); ++g) {
        if (std::isfinite(points[g])) {
            m.push_back(points[g]);
            at.push_back(static_cast<double>(g));
        }
    }
    const size_t n = m.size();
    if (n < 3)
        return 0.0;
    // A point's base on either side, from a stack of ever higher points, each with the lowest
    // point between it and the next one on the stack: one pass a side.
    struct Entry {
        double value;
        double lowestAfter;
    };
    const double none = std::numeric_limits<double>::infinity();
    std::vector<Entry> stack;
    const auto sweep = [&](auto index, auto higher, std::vector<double>& base) {
        base.resize(n);
        stack.clear();
        double lowestBefore = none; // the points before the bottom entry
        for (size_t step = 0; step < n; ++step) {
            const size_t k = index(step);
            double passed = none;
            while (!stack.empty() && !higher(stack.back().value, m[k])) {
                passed = std::min({passed, stack.back().value, stack.back().lowestAfter});
                stack.pop_back();
            }
            if (stack.empty()) {
                base[k] = std::min({lowestBefore, passed, m[k]});
                lowestBefore = std::min(lowestBefore, passed);
            } else {
                const double gap = std::min(stack.back().lowestAfter, passed);
                base[k] = std::min(gap, m[k]);
                stack.back().lowestAfter = gap;
            }
            stack.push_back({m[k], none});
        }
    };
    // Of two equal points the one further right is the higher, so that a flat top counts once.
    std::vector<double> leftBase, rightBase;
    sweep([](size_t s) { return s; }, [](double a, double b) { return a > b; }, leftBase);
    sweep([n](size_t s) { return n - 1 - s; }, [](double a, double b) { return a >= b; },
          rightBase);
    const double widestPeak = static_cast<double>(points.size()) / 4.0;
    double widest = 0.0;
    for (size_t k = 1; k + 1 < n; ++k) {
        if (!(m[k] > m[k - 1] && m[k] >= m[k + 1]))
            continue;
        const double rise = m[k] - std::max(leftBase[k], rightBase[k]);
        if (!(rise >= minRise) || !(rise > 0.0))
            continue;
        // Where the trace crosses a level on its way down from the top, either side.
        const auto width = [&](double level) {
            double left = at[0];
            for (size_t j = k; j-- > 0;) {
                if (m[j] <= level) {
                    left = at[j] + (level - m[j]) / (m[j + 1] - m[j]) * (at[j + 1] - at[j]);
                    break;
                }
            }
            double right = at[n - 1];
            for (size_t j = k + 1; j < n; ++j) {
                if (m[j] <= level) {
                    right = at[j] - (level - m[j]) / (m[j - 1] - m[j]) * (at[j] - at[j - 1]);
                    break;
                }
            }
            return right - left;
        };
        // A peak standing on a hump of the drift rises above the hump's own bases, and its foot
        // lies out on the hump: its base is then taken from where it crosses half its rise,
        // as a Gaussian's is 1.82 times that.
        double base = width(m[k] - 0.9 * rise);
        if (base > widestPeak)
            base = 1.8226 * width(m[k] - 0.5 * rise);
        if (base <= widestPeak)
            widest = std::max(widest, base);
    }
    return widest;
}

// The widest peak of the traces, in rows, each searched on its means over the groups of the
// shortest period's fit.
template <class Values>
double WidestPeakRows(const std::vector<Values>& traces, const DriftParameters& shortest,
                      int threshold)
{
    const size_t bin = static_cast<size_t>(std::max(1, shortest.binRows));
    double widest = 0.0;
    for (const Values& v : traces) {
        std::vector<double> points;
        size_t per = bin;
        if (bin == 1 || v.Size() < 2 * bin) {
            per = 1;
            points.resize(v.Size());
            for (size_t i = 0; i < v.Size(); ++i)
                points[i] = v(i);
        } else {
            points = GroupMeans(v, bin);
        }
        const double minRise =
            std::max(static_cast<double>(threshold), 10.0 * NoiseOf(VectorValues{points}, true));
        widest = std::max(widest, WidestPeak(points, minRise) * static_cast<double>(per));
    }
    return widest;
}

// The shortest period of an automatic request, in rows.
double ShortestPeriodRows(const DriftParameters& p)
{
    if (p.secondsPerRow > 0.0)
        return (p.periodS > 0.0 ? p.periodS : DefaultDriftPeriodS) / p.secondsPerRow;
    return p.periodRows > 0.0 ? p.periodRows : DefaultDriftPeriodRows;
}

// The parameters of a period of rows rows (and seconds when the spacing is known).
DriftParameters WithPeriodRows(const DriftParameters& p, double rows)
{
    DriftParameters chosen = p.secondsPerRow > 0.0
                                 ? DriftForPeriod(rows * p.secondsPerRow, p.secondsPerRow, p)
                                 : DriftForPeriodRows(rows, p);
    chosen.automatic = false;
    return chosen;
}

template <class Values>
DriftParameters ChoosePeriod(const DriftParameters& p, const std::vector<Values>& traces,
                             int threshold)
{
    if (!p.automatic)
        return p;
    const double shortest = ShortestPeriodRows(p);
    const DriftParameters first = WithPeriodRows(p, shortest);
    const double widest = WidestPeakRows(traces, first, threshold);
    DriftParameters chosen = first;
    if (DriftPeriodPerPeakWidth * widest > shortest) {
        // In three digits of its unit, so that the same period can be typed in to be given.
        const double perRow = p.secondsPerRow > 0.0 ? p.secondsPerRow : 1.0;
        const double period = DriftPeriodPerPeakWidth * widest * perRow;
        const double unit = std::pow(10.0, std::floor(std::log10(period)) - 2.0);
        chosen = WithPeriodRows(p, std::round(period / unit) * unit / perRow);
        if (p.secondsPerRow > 0.0)
            chosen.periodS = std::round(period / unit) * unit;
    }
    chosen.widestPeakRows = widest;
    chosen.secondsPerRow = p.secondsPerRow;
    return chosen;
}

// A number without the zeros after its point (and without printf's %g, whose decimal point
// follows the locale).
std::string Trimmed(double value)
{
    std::string text = FormatFixed(value, 9);
    text.erase(text.find_last_not_of('0') + 1);
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

// A period or a width to a tenth.
std::string Rounded(double value) { return Trimmed(std::round(value * 10.0) / 10.0); }

} // namespace

std::string DriftMethodText(const DriftParameters& p)
{
    std::string stiffness = "lambda " + FormatFixed(p.lambda, 0);
    if (p.binRows > 1)
        stiffness += " on means of " + std::to_string(p.binRows) + " rows";
    if (p.periodS > 0.0 || p.periodRows > 0.0) {
        const bool seconds = p.periodS > 0.0;
        const auto span = [&](double rows) {
            return seconds ? Rounded(rows * p.periodS / p.periodRows) + " s"
                           : Rounded(rows) + " rows";
        };
        std::string period = seconds ? Trimmed(p.periodS) + " s" : Rounded(p.periodRows) + " rows";
        std::string why;
        if (p.widestPeakRows > 0.0 &&
            std::fabs(p.periodRows - DriftPeriodPerPeakWidth * p.widestPeakRows) <=
                0.01 * p.periodRows)
            why = FormatFixed(DriftPeriodPerPeakWidth, 0) + " x the widest peak's " +
                  span(p.widestPeakRows) + " at its base; ";
        stiffness = "following drift of " + period + " and longer (" + why + stiffness + ")";
    }
    return "asymmetric least squares (Eilers and Boelens), " + stiffness + ", asymmetry " +
           Trimmed(p.asymmetry);
}

DriftParameters DriftForPeriod(double periodS, double secondsPerRow, DriftParameters base)
{
    DriftParameters p = DriftForPeriodRows(periodS / secondsPerRow, base);
    p.periodS = periodS;
    p.secondsPerRow = secondsPerRow;
    return p;
}

DriftParameters DriftForPeriodRows(double rows, DriftParameters base)
{
    DriftParameters p = base;
    p.periodS = 0.0;
    p.periodRows = rows;
    p.binRows = 1;
    if (rows > 100.0)
        p.binRows = static_cast<int>(std::min(std::ceil(rows / 100.0), 1e9));
    p.lambda = std::pow(rows / p.binRows / (2.0 * pi), 4);
    return p;
}

DriftParameters AutomaticDrift(double secondsPerRow, DriftParameters base)
{
    DriftParameters p = base;
    p.automatic = true;
    p.secondsPerRow = secondsPerRow > 0.0 && std::isfinite(secondsPerRow) ? secondsPerRow : 0.0;
    p.periodS = p.secondsPerRow > 0.0 ? DefaultDriftPeriodS : 0.0;
    p.periodRows = p.secondsPerRow > 0.0 ? 0.0 : DefaultDriftPeriodRows;
    p.widestPeakRows = 0.0;
    return p;
}

DriftParameters ChooseDriftPeriod(const DriftParameters& parameters,
                                  const std::vector<std::vector<double>>& traces, int threshold)
{
    std::vector<VectorValues> values;
    for (const std::vector<double>& t : traces)
        values.push_back(VectorValues{t});
    return ChoosePeriod(parameters, values, threshold);
}

std::vector<double> EstimateDriftBaseline(const std::vector<double>& values,
                                          const DriftParameters& parameters,
                                          const std::atomic<bool>* stop, int threshold)
{
    const VectorValues v{values};
    const DriftParameters p = parameters.automatic
                                  ? WithPeriodRows(parameters, ShortestPeriodRows(parameters))
                                  : parameters;
    const Fitted fit = FitTrace(v, p, NoiseOf(v, true), threshold, stop);
    if (fit.points.empty() && !values.empty())
        return {};
    std::vector<double> z(values.size());
    for (size_t i = 0; i < z.size(); ++i)
        z[i] = fit.At(i);
    return z;
}

std::vector<double> DriftValues(const DataPoint* const* table, int start, int width, int channel,
                                float channel2Offset)
{
    const TableValues v{table, start, static_cast<size_t>(std::max(0, width)), channel,
                        channel2Offset};
    std::vector<double> values(v.Size());
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = v(i);
    return values;
}

DriftCorrection::DriftCorrection(const DataPoint* const* table, int channels, int start, int width,
                                 float channel2Offset, const DriftParameters& parameters,
                                 int threshold, bool wantTraceNoise,
                                 const std::vector<double>* solved)
    : rowCount(std::max(0, width)), channels(std::clamp(channels, 0, 2))
{
    std::vector<TableValues> traces;
    for (int c = 0; c < this->channels; ++c)
        traces.push_back(
            TableValues{table, start, static_cast<size_t>(rowCount), c, channel2Offset});
    used = ChoosePeriod(parameters, traces, threshold);
    above.reset(new float[static_cast<size_t>(rowCount) * this->channels]);
    for (int c = 0; c < this->channels; ++c) {
        const TableValues& v = traces[c];
        const double noise = NoiseOf(v, true);
        // Where the trace has less noise than its readings resolve, the band is held to a
        // hundredth of what a peak rises and a millionth of the level, or a smooth drift that
        // the fit follows to its last digits would keep a region open along it.
        const double band = std::max(DriftNoiseBand * noise, std::max(threshold, 0) / 100.0);
        std::vector<double>& baseline = baselines[c];
        if (solved && solved[c].size() == static_cast<size_t>(rowCount)) {
            baseline = solved[c];
        } else {
            const Fitted fit = FitTrace(v, used, noise, threshold, nullptr);
            baseline.resize(rowCount);
            for (int i = 0; i < rowCount; ++i)
                baseline[i] = fit.At(static_cast<size_t>(i));
        }
        for (int i = 0; i < rowCount; ++i) {
            const double value = v(static_cast<size_t>(i)) - baseline[i];
            above[static_cast<size_t>(i) * this->channels + c] =
                value > std::max(band, 1e-6 * std::fabs(baseline[i])) ? ToFloat(value) : 0.0f;
        }
        if (wantTraceNoise) {
            struct Corrected {
                const TableValues& v;
                const std::vector<double>& baseline;
                size_t Size() const { return v.Size(); }
                double operator()(size_t i) const { return v(i) - baseline[i]; }
            };
            traceNoise[c] = NoiseOf(Corrected{v, baseline});
        }
    }
}
