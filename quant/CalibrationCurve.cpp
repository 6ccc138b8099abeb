// CalibrationCurve.cpp: weighted least squares on amounts scaled to the highest standard, the
// limits, Mandel's test and the inverse prediction.
#include "CalibrationCurve.h"

#include <boost/math/distributions/students_t.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

namespace
{

// The fit in the basis the settings use, on u = x / scale so that the normal equations of a
// quadratic over amounts of thousands stay well conditioned.
struct Fit {
    int k = 0;                 // parameters
    // Doubles as the index of the parameter in the finished curve, 0 for a, 1 for b, 2 for c. A
    // quadratic through the origin has k = 2 and powers 1 and 2.
    int power[3] = {};         // the power of x each parameter multiplies
    double coef[3] = {};       // in x, not u
    // Built from the weights alone, without the residual variance; EstimateAmount multiplies that
    // in.
    double inverse[3][3] = {}; // (X'WX)^-1 in x
    double residualSs = 0.0;   // weighted
};

// The weight before scaling. Under the two inverse weightings x must be above 0: FitCalibration
// refuses a standard at 0 first, and EstimateAmount raises x to at least the lowest standard.
double RawWeight(Weighting weighting, double x)
{
    switch (weighting) {
    case Weighting::InverseAmount:
        return 1.0 / x;
    case Weighting::InverseAmountSquared:
        return 1.0 / (x * x);
    case Weighting::None:
        break;
    }
    return 1.0;
}

// Inverts the k x k matrix m in place by Gauss-Jordan elimination with partial pivoting; false
// when a pivot vanishes against the matrix's size (the amounts do not determine the curve).
bool Invert(double m[3][3], int k)
{
    // The largest entry is taken before elimination changes m, so the pivot test is relative and
    // does not depend on the units of the weights.
    double scale = 0.0;
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j)
            scale = std::max(scale, std::fabs(m[i][j]));
    double inv[3][3] = {};
    for (int i = 0; i < k; ++i)
        inv[i][i] = 1.0;
    for (int col = 0; col < k; ++col) {
        int pivot = col;
        for (int r = col + 1; r < k; ++r)
            if (std::fabs(m[r][col]) > std::fabs(m[pivot][col]))
                pivot = r;
        // Written as a negated comparison so that a NaN pivot and an all-zero matrix fail too. On
        // failure m is left half reduced and must not be used.
        if (!(std::fabs(m[pivot][col]) > 1e-12 * scale))
            return false;
        std::swap(m[pivot], m[col]);
        std::swap(inv[pivot], inv[col]);
        // Copied because the loop overwrites m[col][col] with 1 while later columns still need the
        // old value; f below is copied for the same reason.
        const double p = m[col][col];
        for (int j = 0; j < k; ++j) {
            m[col][j] /= p;
            inv[col][j] /= p;
        }
        for (int r = 0; r < k; ++r) {
            if (r == col)
                continue;
            const double f = m[r][col];
            for (int j = 0; j < k; ++j) {
                m[r][j] -= f * m[col][j];
                inv[r][j] -= f * inv[col][j];
            }
        }
    }
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j)
            m[i][j] = inv[i][j];
    return true;
}

// Sums X'WX and X'Wy over the standards, inverts the first and multiplies. The three vectors must
// be equally long, and *fit is written only on success.
bool FitWeighted(const std::vector<double>& x, const std::vector<double>& y,
                 const std::vector<double>& w, const CurveSettings& settings, Fit* fit)
{
    Fit f;
    if (!settings.throughOrigin)
        f.power[f.k++] = 0;
    f.power[f.k++] = 1;
    if (settings.model == CurveModel::Quadratic)
        f.power[f.k++] = 2;
    double scale = 0.0;
    for (double v : x)
        scale = std::max(scale, std::fabs(v));
    // With every amount 0 there is nothing to scale by, and the division below would give NaN.
    if (!(scale > 0.0))
        return false;
    double m[3][3] = {};
    double rhs[3] = {};
    for (size_t i = 0; i < x.size(); ++i) {
        const double u = x[i] / scale;
        double g[3];
        // pow(0, 0) is 1, so a standard at amount 0 still counts towards the intercept.
        for (int p = 0; p < f.k; ++p)
            g[p] = std::pow(u, f.power[p]);
        for (int p = 0; p < f.k; ++p) {
            rhs[p] += w[i] * g[p] * y[i];
            for (int q = 0; q < f.k; ++q)
                m[p][q] += w[i] * g[p] * g[q];
        }
    }
    if (!Invert(m, f.k))
        return false;
    for (int p = 0; p < f.k; ++p) {
        double s = 0.0;
        for (int q = 0; q < f.k; ++q)
            s += m[p][q] * rhs[q];
        // Back from u to x: a coefficient of u^n is that of x^n times scale^n.
        f.coef[p] = s / std::pow(scale, f.power[p]);
        // An entry carries the scale of both its parameters: with scale 1000, the one for powers 1
        // and 2 is divided by 1e3 x 1e6 = 1e9.
        for (int q = 0; q < f.k; ++q)
            f.inverse[p][q] = m[p][q] / (std::pow(scale, f.power[p]) * std::pow(scale, f.power[q]));
    }
    for (size_t i = 0; i < x.size(); ++i) {
        double fitted = 0.0;
        for (int p = 0; p < f.k; ++p)
            fitted += f.coef[p] * std::pow(x[i], f.power[p]);
        f.residualSs += w[i] * (y[i] - fitted) * (y[i] - fitted);
    }
    *fit = f;
    return true;
}

// Six significant digits with "." whatever the locale.
std::string Number(double v)
{
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 6);
    return std::string(text, r.ptr);
}

} // namespace

const char* CurveModelName(CurveModel model)
{
    return model == CurveModel::Quadratic ? "quadratic" : "linear";
}

const char* WeightingName(Weighting weighting)
{
    switch (weighting) {
    case Weighting::InverseAmount:
        return "1/x";
    case Weighting::InverseAmountSquared:
        return "1/x2";
    case Weighting::None:
        break;
    }
    return "none";
}

int CurveParameters(const CurveSettings& s)
{
    // Must agree with the powers FitWeighted collects, since the degrees of freedom are counted
    // from here. A line through the origin gives 0 + 1 + 0 = 1.
    return (s.throughOrigin ? 0 : 1) + 1 + (s.model == CurveModel::Quadratic ? 1 : 0);
}

double StudentT(double upper, int dof)
{
    // dof must be above 0; FitCalibration checks its counts before each call.
    const boost::math::students_t t(dof);
    // The complement works from the upper tail itself, so no digits are lost in forming 1 - upper.
    // For 0.025 and 10 degrees of freedom the result is about 2.228.
    return boost::math::quantile(boost::math::complement(t, upper));
}

double CalibrationCurve::ResidualPercent(size_t i) const
{
    const double fitted = ResponseAt(amounts[i]);
    // Positive when the standard lies above the curve: a response of 210 against a fitted 200
    // gives 5.
    return fitted == 0.0 ? 0.0 : (responses[i] - fitted) / fitted * 100.0;
}

// Checks the input, fits, checks the slope, then derives the quality figures and the linearity
// test. Everything is built in a local curve, so *curve stays untouched on failure. responses must
// hold an entry for each amount.
bool FitCalibration(const std::vector<double>& amounts, const std::vector<double>& responses,
                    const CurveSettings& settings, CalibrationCurve* curve, std::string* error)
{
    const size_t n = amounts.size();
    const int k = CurveParameters(settings);
    for (size_t i = 0; i < n; ++i) {
        if (!std::isfinite(amounts[i]) || amounts[i] < 0.0) {
            *error = "amount " + Number(amounts[i]) + " is not a number of 0 or more";
            return false;
        }
        if (amounts[i] == 0.0 && settings.weighting != Weighting::None) {
            *error =
                std::string("amount 0 cannot be weighted ") + WeightingName(settings.weighting);
            return false;
        }
        if (!std::isfinite(responses[i])) {
            *error = "the response of the standard of amount " + Number(amounts[i]) +
                     " is not a finite number";
            return false;
        }
    }
    const std::set<double> distinct(amounts.begin(), amounts.end());
    // Through the origin the curve is fixed at amount 0, so a standard there says nothing new.
    const size_t informative = distinct.size() - (settings.throughOrigin && distinct.count(0.0));
    // Replicates count as standards but not as amounts. A quadratic with an intercept has k = 3
    // and needs 4 standards at 3 amounts; the extra standard keeps dof at 1 or more, which the
    // divisions below rely on.
    if (static_cast<int>(n) < k + 1 || static_cast<int>(informative) < k) {
        *error = std::string("a ") + CurveModelName(settings.model) + " curve" +
                 (settings.throughOrigin ? " through the origin" : "") + " needs at least " +
                 std::to_string(k + 1) + " standards at " + std::to_string(k) +
                 " or more amounts, with a degree of freedom left; " + std::to_string(n) +
                 " standards at " + std::to_string(informative) + " amounts were given";
        return false;
    }

    CalibrationCurve c;
    c.settings = settings;
    c.amounts = amounts;
    c.responses = responses;
    double sumRaw = 0.0;
    for (double x : amounts)
        sumRaw += RawWeight(settings.weighting, x);
    // Amounts 1, 2 and 4 under 1/x have raw weights 1, 0.5 and 0.25, sum 1.75; times 3 / 1.75 they
    // become about 1.71, 0.86 and 0.43, which sum to 3.
    for (double x : amounts)
        c.weights.push_back(RawWeight(settings.weighting, x) * static_cast<double>(n) / sumRaw);

    Fit fit;
    if (!FitWeighted(amounts, responses, c.weights, settings, &fit)) {
        *error = "the standards' amounts do not determine the curve";
        return false;
    }
    // Indexed by power, so a parameter the settings leave out keeps its 0.
    double* slot[3] = {&c.a, &c.b, &c.c};
    for (int p = 0; p < fit.k; ++p) {
        *slot[fit.power[p]] = fit.coef[p];
        // Rows and columns of parameters not fitted stay 0, which lets EstimateAmount use all
        // three terms whatever the model.
        for (int q = 0; q < fit.k; ++q)
            c.inverse[fit.power[p]][fit.power[q]] = fit.inverse[p][q];
    }
    c.low = *distinct.begin();
    c.high = *distinct.rbegin();
    // The slope is linear in the amount, so being positive at both ends makes it positive between
    // them. EstimateAmount relies on this to pick its root. With b = 2, c = -0.1 and a range of 1
    // to 20 the slopes are 1.8 and -2, and the curve is refused.
    if (!(c.SlopeAt(c.low) > 0.0) || !(c.SlopeAt(c.high) > 0.0)) {
        *error = settings.model == CurveModel::Quadratic &&
                         (c.SlopeAt(c.low) > 0.0 || c.SlopeAt(c.high) > 0.0)
                     ? "the fitted curve turns back inside the calibrated range"
                     : "the response does not rise with the amount (slope " +
                           Number(c.SlopeAt(c.low)) + ")";
        return false;
    }

    c.dof = static_cast<int>(n) - k;
    c.residualSd = std::sqrt(fit.residualSs / c.dof);
    double mean = 0.0;
    for (size_t i = 0; i < n; ++i)
        mean += c.weights[i] * responses[i];
    // The weights sum to n, so this is the weighted mean.
    mean /= static_cast<double>(n);
    double total = 0.0;
    for (size_t i = 0; i < n; ++i)
        total += c.weights[i] * (responses[i] - mean) * (responses[i] - mean);
    // The total is taken about the mean even through the origin, so r2 can fall below 0 there.
    c.r2 = total > 0.0 ? 1.0 - fit.residualSs / total : 0.0;
    c.t95 = StudentT(0.025, c.dof);
    // Taken at 0, not at the lowest standard: with b = -1 and c = 1 the curve rises from amount 1
    // on, yet its slope at 0 is -1 and it gets no limits.
    const double slope = c.SlopeAt(0.0);
    c.hasLimits = slope > 0.0;
    if (c.hasLimits) {
        c.lod = 3.3 * c.residualSd / slope;
        c.loq = 10.0 * c.residualSd / slope;
    }

    // Mandel: the line against the quadratic of the same weighting and origin.
    CurveSettings lineSettings = settings;
    lineSettings.model = CurveModel::Linear;
    CurveSettings quadSettings = settings;
    quadSettings.model = CurveModel::Quadratic;
    const int kq = CurveParameters(quadSettings);
    Fit line, quad;
    // Stricter than the check above when the model is a line: three standards can carry a line but
    // not this test. An exact quadratic fit is left out as well, as its variance would be a zero
    // divisor. Either way the calibration still succeeds, untested.
    if (static_cast<int>(n) > kq && static_cast<int>(informative) >= kq &&
        FitWeighted(amounts, responses, c.weights, lineSettings, &line) &&
        FitWeighted(amounts, responses, c.weights, quadSettings, &quad) && quad.residualSs > 0.0) {
        const int dofQuad = static_cast<int>(n) - kq;
        const double variance = quad.residualSs / dofQuad;
        LinearityTest& t = c.linearity;
        t.tested = true;
        // Rounding can put the line's residual sum slightly under the quadratic's; the drop is
        // then taken as 0.
        t.statistic = std::max(0.0, line.residualSs - quad.residualSs) / variance;
        const double tq = StudentT(0.005, dofQuad);
        t.critical = tq * tq; // F(0.99; 1, nu) is the square of the two-sided 99 % t
        t.quadraticNeeded = t.statistic > t.critical;
    }
    *curve = c;
    return true;
}

// Expects a curve that FitCalibration filled, whose slope is positive over the range.
AmountEstimate EstimateAmount(const CalibrationCurve& curve, double y)
{
    AmountEstimate e;
    double x0 = 0.0;
    if (curve.c == 0.0) {
        x0 = (y - curve.a) / curve.b;
    } else {
        // Discriminant of c x^2 + b x + (a - y) = 0.
        const double d = curve.b * curve.b - 4.0 * curve.c * (curve.a - y);
        if (d < 0.0) {
            // Past the top of a curve that flattens out, or under the bottom of one that steepens.
            e.beyondTop = curve.c < 0.0;
            return e;
        }
        // The root on the branch that rises through the calibrated range (its slope there is
        // sqrt(d)); the second form keeps its digits when c is small against b.
        const double root = std::sqrt(d);
        // With a = 0, b = 2, c = -0.1 and y = 7.5, d is 1 and x0 = 15 / 3 = 5. The other form
        // serves when b + root is 0, where the first would divide by zero.
        x0 = curve.b + root != 0.0 ? 2.0 * (y - curve.a) / (curve.b + root)
                                   : (-curve.b + root) / (2.0 * curve.c);
    }
    if (!std::isfinite(x0))
        return e;
    const size_t n = curve.amounts.size();
    // Repeats the scaling of FitCalibration so that w0 is on the same footing as residualSd;
    // unweighted, w0 is 1.
    double sumRaw = 0.0;
    for (double x : curve.amounts)
        sumRaw += RawWeight(curve.settings.weighting, x);
    const double w0 = RawWeight(curve.settings.weighting, std::max(x0, curve.low)) *
                      static_cast<double>(n) / sumRaw;
    const double g[3] = {1.0, x0, x0 * x0};
    double fitted = 0.0;
    for (int p = 0; p < 3; ++p)
        for (int q = 0; q < 3; ++q)
            fitted += g[p] * curve.inverse[p][q] * g[q];
    const double s2 = curve.residualSd * curve.residualSd;
    const double slope = std::fabs(curve.SlopeAt(x0));
    e.known = true;
    e.amount = x0;
    // The first term is the scatter of the single measurement, the second the uncertainty of the
    // curve; dividing by the slope turns response units into amount units.
    e.sd = slope > 0.0 ? std::sqrt(s2 / w0 + s2 * std::max(0.0, fitted)) / slope : 0.0;
    // Not clipped at 0, so the interval of a small amount can reach below it.
    e.low = x0 - curve.t95 * e.sd;
    e.high = x0 + curve.t95 * e.sd;
    return e;
}

const char* AmountFlag(const CalibrationCurve& curve, const AmountEstimate& e)
{
    if (!e.known)
        return e.beyondTop ? "above_range" : "below_range";
    // The limits come before the range: with loq 3 and a lowest standard of 2, an amount of 2.5 is
    // below_loq although it lies inside the range.
    if (curve.hasLimits && e.amount < curve.lod)
        return "below_lod";
    if (curve.hasLimits && e.amount < curve.loq)
        return "below_loq";
    if (e.amount < curve.low)
        return "below_range";
    if (e.amount > curve.high)
        return "above_range";
    return "ok";
}
