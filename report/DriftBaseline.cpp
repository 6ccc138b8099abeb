// DriftBaseline.cpp: asymmetric least squares with a banded solve, O(rows) per iteration.
#include "DriftBaseline.h"

#include "DataFormat.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

// Solves (diag(w) + lambda D'D) z = w .* y for the second-difference matrix D. The system is
// symmetric, positive definite (at least two rows carry weight) and five-banded, so an LDL'
// factorisation with two sub-diagonals does it in one pass down and one back. The weights (1 or
// less) are added to terms of some lambda: in double precision a stiff baseline (lambda 1e13 and
// up) loses them to rounding and drifts off the data, so the factors are kept in extended
// precision, which holds them up to the largest lambda the options accept.
void SolvePenalised(const std::vector<double>& y, const std::vector<double>& w, double lambda,
                    std::vector<double>& out)
{
    using Real = long double;
    const size_t n = y.size();
    std::vector<Real> d(n, 0.0), e(n, 0.0), f(n, 0.0); // diagonal, first and second below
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
    std::vector<Real> z(n, 0.0);
    for (size_t i = 0; i < n; ++i) {
        Real v = static_cast<Real>(w[i]) * y[i];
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
    out.assign(z.begin(), z.end());
}

} // namespace

std::string DriftMethodText(const DriftParameters& p)
{
    // Without printf's %g, whose decimal point follows the locale.
    std::string asymmetry = FormatFixed(p.asymmetry, 9);
    asymmetry.erase(asymmetry.find_last_not_of('0') + 1);
    if (!asymmetry.empty() && asymmetry.back() == '.')
        asymmetry.pop_back();
    return "asymmetric least squares (Eilers and Boelens), lambda " + FormatFixed(p.lambda, 0) +
           ", asymmetry " + asymmetry;
}

std::vector<double> EstimateDriftBaseline(const std::vector<double>& values,
                                          const DriftParameters& parameters)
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

DriftCorrection::DriftCorrection(const DataPoint* const* table, int channels, int start, int width,
                                 float channel2Offset, const DriftParameters& parameters)
{
    const int n = std::max(0, width);
    block.resize(static_cast<size_t>(n) * channels);
    rows.resize(n);
    for (int i = 0; i < n; ++i)
        rows[i] = block.data() + static_cast<size_t>(i) * channels;
    std::vector<double> values(n);
    for (int c = 0; c < channels; ++c) {
        for (int i = 0; i < n; ++i) {
            // The offset in single precision, as the report adds it.
            const float v = c == 1 ? table[start + i][c].y + channel2Offset : table[start + i][c].y;
            values[i] = v;
        }
        baselines[c] = EstimateDriftBaseline(values, parameters);
        for (int i = 0; i < n; ++i) {
            rows[i][c].x = table[start + i][c].x;
            const double above = values[i] - baselines[c][i];
            rows[i][c].y = std::isnan(above) ? 0.0f : ToFloat(above);
        }
    }
}
