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

// The sample standard deviation (n - 1); 0 for fewer than two values.
double SampleSd(const std::vector<double>& v)
{
    if (v.size() < 2)
        return 0.0;
    double mean = 0.0;
    for (double x : v)
        mean += x;
    mean /= static_cast<double>(v.size());
    double ss = 0.0;
    for (double x : v)
        ss += (x - mean) * (x - mean);
    return std::sqrt(ss / static_cast<double>(v.size() - 1));
}

// DIN 32645's calibration-curve method for an unweighted line with an intercept, m = 1:
//   x_NG = (s_y / b) t(1 - alpha; n - 2) sqrt(1 + 1/n + mean(x)^2 / Q_x)
//   x_EG = 2 x_NG (alpha = beta)
//   x_BG = k (s_y / b) t(1 - alpha/2; n - 2) sqrt(1 + 1/n + (x_BG - mean(x))^2 / Q_x)
// the last solved exactly: it is a quadratic equation in x_BG.
void DinLimits(CalibrationCurve& c)
{
    const double n = static_cast<double>(c.amounts.size());
    double mean = 0.0;
    for (double x : c.amounts)
        mean += x;
    mean /= n;
    double qx = 0.0;
    for (double x : c.amounts)
        qx += (x - mean) * (x - mean);
    const double sx0 = c.residualSd / c.b;
    const double base = 1.0 + 1.0 / n;
    c.decisionLimit = sx0 * StudentT(DinAlpha, c.dof) * std::sqrt(base + mean * mean / qx);
    c.lod = 2.0 * c.decisionLimit;
    // x^2 = K^2 (base + (x - mean)^2 / Q_x), K = k s_x0 t(1 - alpha/2):
    //   (1 - K^2/Q_x) x^2 + (2 K^2 mean / Q_x) x - K^2 (base + mean^2 / Q_x) = 0
    const double big = DinK * sx0 * StudentT(DinAlpha / 2.0, c.dof);
    const double k2 = big * big;
    const double qa = 1.0 - k2 / qx;
    const double qb = 2.0 * k2 * mean / qx;
    const double qc = -k2 * (base + mean * mean / qx);
    const double d = qb * qb - 4.0 * qa * qc;
    if (qa > 0.0 && d >= 0.0) {
        c.loq = (-qb + std::sqrt(d)) / (2.0 * qa);
    } else {
        // The curve's own uncertainty grows faster than the amount: no amount is quantified
        // to a third of itself.
        c.hasLimits = false;
        c.decisionLimit = c.lod = 0.0;
    }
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

const char* LimitsRuleName(LimitsRule rule)
{
    return rule == LimitsRule::Din32645 ? "din32645" : "ich";
}

const char* LimitsSourceName(LimitsSource source)
{
    return source == LimitsSource::Blanks ? "blanks" : "fit";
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

double CalibrationCurve::WeightAt(double x) const
{
    double sumRaw = 0.0;
    for (double amount : amounts)
        sumRaw += RawWeight(settings.weighting, amount);
    return RawWeight(settings.weighting, std::max(x, low)) * static_cast<double>(amounts.size()) /
           sumRaw;
}

bool FitCalibration(const std::vector<double>& amounts, const std::vector<double>& responses,
                    const CurveSettings& settings, CalibrationCurve* curve, std::string* error,
                    const std::vector<double>& blanks)
{
    const size_t n = amounts.size();
    const int k = CurveParameters(settings);
    if (settings.limits == LimitsRule::Din32645 &&
        (settings.model != CurveModel::Linear || settings.weighting != Weighting::None ||
         settings.throughOrigin)) {
        *error = "DIN 32645's limits need an unweighted line with an intercept";
        return false;
    }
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
    for (double r : blanks) {
        if (!std::isfinite(r)) {
            *error = "the response of a blank is not a finite number";
            return false;
        }
    }
    const std::set<double> distinct(amounts.begin(), amounts.end());
    // Through the origin the curve is fixed at amount 0, so a standard there says nothing new.
    const size_t informative = distinct.size() - (settings.throughOrigin && distinct.count(0.0));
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
    c.blanks = blanks;
    double sumRaw = 0.0;
    for (double x : amounts)
        sumRaw += RawWeight(settings.weighting, x);
    for (double x : amounts)
        c.weights.push_back(RawWeight(settings.weighting, x) * static_cast<double>(n) / sumRaw);

    Fit fit;
    if (!FitWeighted(amounts, responses, c.weights, settings, &fit)) {
        *error = "the standards' amounts do not determine the curve";
        return false;
    }
    double* slot[3] = {&c.a, &c.b, &c.c};
    for (int p = 0; p < fit.k; ++p) {
        *slot[fit.power[p]] = fit.coef[p];
        for (int q = 0; q < fit.k; ++q)
            c.inverse[fit.power[p]][fit.power[q]] = fit.inverse[p][q];
    }
    c.low = *distinct.begin();
    c.high = *distinct.rbegin();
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
    c.t95 = StudentT(0.025, c.dof);

    // A slope that the standards' scatter could give by chance says nothing about amounts:
    // one-sided at 95 %, where the curve is flattest (both ends of the range for a quadratic).
    c.slopeCritical = StudentT(0.05, c.dof);
    c.slopeT = INFINITY;
    double weakest = c.low;
    for (double x : {c.low, c.high}) {
        const double g[3] = {0.0, 1.0, 2.0 * x};
        double variance = 0.0;
        for (int p = 0; p < 3; ++p)
            for (int q = 0; q < 3; ++q)
                variance += g[p] * c.inverse[p][q] * g[q];
        const double se = c.residualSd * std::sqrt(std::max(0.0, variance));
        const double t = se > 0.0 ? c.SlopeAt(x) / se : INFINITY;
        if (t < c.slopeT) {
            c.slopeT = t;
            weakest = x;
        }
    }
    if (!(c.slopeT > c.slopeCritical)) {
        *error = "the slope " + Number(c.SlopeAt(weakest)) +
                 (settings.model == CurveModel::Quadratic ? " at amount " + Number(weakest)
                                                          : std::string()) +
                 " is not significantly above 0 (t " + Number(c.slopeT) + " <= t(0.95; " +
                 std::to_string(c.dof) + ") " + Number(c.slopeCritical) + ")";
        return false;
    }

    if (settings.throughOrigin) {
        double total = 0.0;
        for (size_t i = 0; i < n; ++i)
            total += c.weights[i] * responses[i] * responses[i];
        c.r2 = total > 0.0 ? 1.0 - fit.residualSs / total : 0.0;
    } else {
        double mean = 0.0;
        for (size_t i = 0; i < n; ++i)
            mean += c.weights[i] * responses[i];
        mean /= static_cast<double>(n);
        double total = 0.0;
        for (size_t i = 0; i < n; ++i)
            total += c.weights[i] * (responses[i] - mean) * (responses[i] - mean);
        c.r2 = total > 0.0 ? 1.0 - fit.residualSs / total : 0.0;
    }

    const double slope = c.SlopeAt(0.0);
    c.hasLimits = slope > 0.0;
    if (c.hasLimits && settings.limits == LimitsRule::Din32645) {
        DinLimits(c);
    } else if (c.hasLimits) {
        const double blankSd = SampleSd(blanks);
        if (blanks.size() >= 2 && blankSd > 0.0) {
            c.limitsFrom = LimitsSource::Blanks;
            c.noiseSd = blankSd;
        } else {
            // The weighted residual SD is that of a response of weight 1; the response of the
            // lowest standard scatters by s_y / sqrt(its weight), the noise nearest amount 0.
            c.noiseSd = c.residualSd / std::sqrt(c.WeightAt(c.low));
        }
        c.lod = 3.3 * c.noiseSd / slope;
        c.loq = 10.0 * c.noiseSd / slope;
    }

    // Mandel: the line against the quadratic of the same weighting and origin.
    CurveSettings lineSettings = settings;
    lineSettings.model = CurveModel::Linear;
    CurveSettings quadSettings = settings;
    quadSettings.model = CurveModel::Quadratic;
    const int kq = CurveParameters(quadSettings);
    Fit line, quad;
    if (static_cast<int>(n) > kq && static_cast<int>(informative) >= kq &&
        FitWeighted(amounts, responses, c.weights, lineSettings, &line) &&
        FitWeighted(amounts, responses, c.weights, quadSettings, &quad) && quad.residualSs > 0.0) {
        const int dofQuad = static_cast<int>(n) - kq;
        const double variance = quad.residualSs / dofQuad;
        LinearityTest& t = c.linearity;
        t.tested = true;
        t.statistic = std::max(0.0, line.residualSs - quad.residualSs) / variance;
        const double tq = StudentT(0.005, dofQuad);
        t.critical = tq * tq; // F(0.99; 1, nu) is the square of the two-sided 99 % t
        t.quadraticNeeded = t.statistic > t.critical;
    }
    *curve = c;
    return true;
}

AmountEstimate EstimateAmount(const CalibrationCurve& curve, double y, int replicates)
{
    AmountEstimate e;
    double x0 = 0.0;
    if (curve.c == 0.0) {
        x0 = (y - curve.a) / curve.b;
    } else {
        const double d = curve.b * curve.b - 4.0 * curve.c * (curve.a - y);
        if (d < 0.0) {
            // Past the top of a curve that flattens out, or under the bottom of one that steepens.
            e.beyondTop = curve.c < 0.0;
            return e;
        }
        // The root on the branch that rises through the calibrated range (its slope there is
        // sqrt(d)); the second form keeps its digits when c is small against b.
        const double root = std::sqrt(d);
        x0 = curve.b + root != 0.0 ? 2.0 * (y - curve.a) / (curve.b + root)
                                   : (-curve.b + root) / (2.0 * curve.c);
    }
    if (!std::isfinite(x0))
        return e;
    const double w0 = curve.WeightAt(x0) * std::max(1, replicates);
    const double g[3] = {1.0, x0, x0 * x0};
    double fitted = 0.0;
    for (int p = 0; p < 3; ++p)
        for (int q = 0; q < 3; ++q)
            fitted += g[p] * curve.inverse[p][q] * g[q];
    const double s2 = curve.residualSd * curve.residualSd;
    const double slope = std::fabs(curve.SlopeAt(x0));
    e.known = true;
    e.amount = x0;
    e.sd = slope > 0.0 ? std::sqrt(s2 / w0 + s2 * std::max(0.0, fitted)) / slope : 0.0;
    e.low = x0 - curve.t95 * e.sd;
    e.high = x0 + curve.t95 * e.sd;
    return e;
}

const char* AmountFlag(const CalibrationCurve& curve, const AmountEstimate& e)
{
    if (!e.known)
        return e.beyondTop ? "above_range" : "below_range";
    const double detection =
        curve.settings.limits == LimitsRule::Din32645 ? curve.decisionLimit : curve.lod;
    if (curve.hasLimits && e.amount < detection)
        return "below_lod";
    if (curve.hasLimits && e.amount < curve.loq)
        return "below_loq";
    if (e.amount < curve.low)
        return "below_range";
    if (e.amount > curve.high)
        return "above_range";
    return "ok";
}
