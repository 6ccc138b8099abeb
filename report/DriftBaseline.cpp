// DriftBaseline.cpp: asymmetric least squares with a banded solve, O(rows) per iteration.
#include "DriftBaseline.h"

#include "DataFormat.h"
#include "PeakReport.h" // ReportedValue

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

// Solves (diag(w) + lambda D'D) z = w .* y for the second-difference matrix D. The system is
// symmetric, positive definite (at least two rows carry weight) and five-banded, so an LDL'
// factorisation with two sub-diagonals does it in one pass down and one back. The weights (1 or
// less) are added to terms of some lambda, so a stiff solve (lambda 1e10 and up) carries an
// error of a part in 1e16 / lambda of what it solves for. That is why it solves for the
// baseline's distance from the straight line through the weighted data: a straight line has no
// second differences, so that distance solves the same system with y less the line, and it is
// small exactly where the solve is stiff (the stiffest baseline is that line itself). In double
// precision this holds a million rows to well under 0.01 Hz of the exact solution up to the
// largest lambda the options accept, as extended precision on the values themselves did, in
// less than half its time.
void SolvePenalised(const std::vector<double>& y, const std::vector<double>& w, double lambda,
                    std::vector<double>& out)
{
    const size_t n = y.size();
    // The weighted least-squares line a + b (i - centre), about the weighted centre so that its
    // sums do not cancel.
    double sw = 0.0, si = 0.0, sy = 0.0;
    for (size_t i = 0; i < n; ++i) {
        sw += w[i];
        si += w[i] * static_cast<double>(i);
        sy += w[i] * y[i];
    }
    const double centre = si / sw, a = sy / sw;
    double sii = 0.0, siy = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double di = static_cast<double>(i) - centre;
        sii += w[i] * di * di;
        siy += w[i] * di * (y[i] - a);
    }
    const double b = sii > 0.0 ? siy / sii : 0.0;
    const auto line = [&](size_t i) { return a + b * (static_cast<double>(i) - centre); };

    std::vector<double> d(n, 0.0), e(n, 0.0), f(n, 0.0); // diagonal, first and second below
    for (size_t i = 0; i < n; ++i)
        d[i] = w[i];
    // D'D is the sum over each second difference (rows k, k+1, k+2 with 1, -2, 1) of its outer
    // product; adding them up keeps the short ends right without special cases.
    for (size_t k = 0; k + 2 < n; ++k) {
        d[k] += lambda;
        d[k + 1] += 4.0 * lambda;
        d[k + 2] += lambda;
        e[k + 1] += -2.0 * lambda;
        e[k + 2] += -2.0 * lambda;
        f[k + 2] += lambda;
    }
    // Factor in place: d becomes D, e and f the two sub-diagonals of the unit lower L.
    for (size_t i = 0; i < n; ++i) {
        if (i >= 2) {
            f[i] /= d[i - 2];
            e[i] -= f[i] * d[i - 2] * e[i - 1];
        }
        if (i >= 1) {
            e[i] /= d[i - 1];
            d[i] -= e[i] * e[i] * d[i - 1];
        }
        if (i >= 2)
            d[i] -= f[i] * f[i] * d[i - 2];
    }
    std::vector<double>& z = out;
    z.assign(n, 0.0);
    for (size_t i = 0; i < n; ++i) {
        double v = w[i] * (y[i] - line(i));
        if (i >= 1)
            v -= e[i] * z[i - 1];
        if (i >= 2)
            v -= f[i] * z[i - 2];
        z[i] = v;
    }
    for (size_t i = 0; i < n; ++i)
        z[i] /= d[i];
    for (size_t i = n; i-- > 0;) {
        if (i + 1 < n)
            z[i] -= e[i + 1] * z[i + 1];
        if (i + 2 < n)
            z[i] -= f[i + 2] * z[i + 2];
    }
    for (size_t i = 0; i < n; ++i)
        z[i] += line(i);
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

// The fit on the rows themselves.
std::vector<double> FitRows(const std::vector<double>& values, const DriftParameters& parameters,
                            const std::atomic<bool>* stop);

} // namespace

std::string DriftMethodText(const DriftParameters& p)
{
    std::string stiffness = "lambda " + FormatFixed(p.lambda, 0);
    if (p.periodS > 0.0)
        stiffness = "following drift of " + Trimmed(p.periodS) + " s and longer (" + stiffness +
                    (p.binRows > 1 ? " on means of " + std::to_string(p.binRows) + " rows)" : ")");
    return "asymmetric least squares (Eilers and Boelens), " + stiffness + ", asymmetry " +
           Trimmed(p.asymmetry);
}

DriftParameters DriftForPeriod(double periodS, double secondsPerRow, DriftParameters base)
{
    const double rows = periodS / secondsPerRow; // rows in one period
    const double pi = 3.14159265358979323846;
    DriftParameters p = base;
    p.periodS = periodS;
    p.binRows = 1;
    if (rows > 100.0)
        p.binRows = static_cast<int>(std::min(std::ceil(rows / 100.0), 1e9));
    p.lambda = std::pow(rows / p.binRows / (2.0 * pi), 4);
    return p;
}

std::vector<double> EstimateDriftBaseline(const std::vector<double>& values,
                                          const DriftParameters& parameters,
                                          const std::atomic<bool>* stop)
{
    const size_t bin = static_cast<size_t>(std::max(1, parameters.binRows));
    if (bin == 1)
        return FitRows(values, parameters, stop);
    if (values.size() < 2 * bin) { // too few groups to draw lines between: the same on rows
        DriftParameters rows = parameters;
        // As stiff as the groups would be, within what the solve holds exactly.
        rows.lambda = std::min(rows.lambda * std::pow(static_cast<double>(bin), 4), MaxDriftLambda);
        rows.binRows = 1;
        return FitRows(values, rows, stop);
    }
    // The means of the groups (of their finite values; a group without one takes no part),
    // fitted as rows of their own. Only whole groups: the penalty takes its points as evenly
    // spaced, and a short last group would bend a straight drift at the end; the rows after the
    // last whole group lie on the line through the last two centres.
    const size_t n = values.size();
    const size_t groups = n / bin;
    std::vector<double> means(groups), centres(groups);
    for (size_t g = 0; g < groups; ++g) {
        const size_t first = g * bin;
        const size_t end = first + bin;
        double sum = 0.0;
        size_t finite = 0;
        for (size_t i = first; i < end; ++i) {
            if (std::isfinite(values[i])) {
                sum += values[i];
                ++finite;
            }
        }
        means[g] = finite ? sum / finite : std::numeric_limits<double>::quiet_NaN();
        centres[g] = 0.5 * static_cast<double>(first + end - 1);
    }
    const std::vector<double> fitted = FitRows(means, parameters, stop);
    if (fitted.empty()) // stopped
        return {};
    // Straight lines between the centres, continued past the first and last.
    std::vector<double> z(n);
    size_t g = 0;
    for (size_t i = 0; i < n; ++i) {
        while (g + 2 < groups && static_cast<double>(i) > centres[g + 1])
            ++g;
        const double f = (static_cast<double>(i) - centres[g]) / (centres[g + 1] - centres[g]);
        z[i] = fitted[g] + f * (fitted[g + 1] - fitted[g]);
    }
    return z;
}

namespace
{

std::vector<double> FitRows(const std::vector<double>& values, const DriftParameters& parameters,
                            const std::atomic<bool>* stop)
{
    const size_t n = values.size();
    std::vector<double> y(n, 0.0), w(n, 0.0);
    size_t finite = 0;
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < n; ++i) {
        if (std::isfinite(values[i])) {
            y[i] = values[i];
            w[i] = 1.0 - parameters.asymmetry;
            lowest = std::min(lowest, values[i]);
            highest = std::max(highest, values[i]);
            ++finite;
        }
    }
    if (finite < 2)
        return std::vector<double>(n, finite ? lowest : 0.0);

    // Where every weight stays 1 - p the first solve is a plain smoothing of the whole trace;
    // the peaks then lie above it and lose their weight, and the fit sinks to the floor.
    std::vector<double> z;
    for (int iteration = 0; iteration < std::max(1, parameters.maxIterations); ++iteration) {
        if (stop && *stop)
            return {};
        SolvePenalised(y, w, parameters.lambda, z);
        bool changed = false;
        for (size_t i = 0; i < n; ++i) {
            if (!std::isfinite(values[i]))
                continue;
            const double weight = y[i] > z[i] ? parameters.asymmetry : 1.0 - parameters.asymmetry;
            if (weight != w[i]) {
                w[i] = weight;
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

} // namespace

std::vector<double> DriftValues(const DataPoint* const* table, int start, int width, int channel,
                                float channel2Offset)
{
    std::vector<double> values(static_cast<size_t>(std::max(0, width)));
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = ReportedValue(table[start + i][channel].y, channel, channel2Offset);
    return values;
}

DriftCorrection::DriftCorrection(const DataPoint* const* table, int channels, int start, int width,
                                 float channel2Offset, const DriftParameters& parameters,
                                 const std::vector<double>* solved)
{
    const int n = std::max(0, width);
    block.resize(static_cast<size_t>(n) * channels);
    rows.resize(n);
    for (int i = 0; i < n; ++i)
        rows[i] = block.data() + static_cast<size_t>(i) * channels;
    for (int c = 0; c < channels; ++c) {
        const std::vector<double> values = DriftValues(table, start, n, c, channel2Offset);
        baselines[c] = solved && solved[c].size() == static_cast<size_t>(n)
                           ? solved[c]
                           : EstimateDriftBaseline(values, parameters);
        for (int i = 0; i < n; ++i) {
            rows[i][c].x = table[start + i][c].x;
            const double above = values[i] - baselines[c][i];
            rows[i][c].y = std::isnan(above) ? 0.0f : ToFloat(above);
        }
    }
}
