// CalibrationCurve.h: a compound's calibration from its standards: the weighted least-squares
// curve of response over amount, its quality (r2, residual standard deviation, detection and
// quantitation limits), the tests that tell when a line does not describe the detector or the
// response does not rise with the amount, and the amount of an unknown from its response (one
// measurement or the mean of replicates) with the 95 % interval of that amount. No toolkit, no
// files; any thread.
#pragma once

#include <string>
#include <vector>

enum class CurveModel { Linear, Quadratic };
// How the standards count in the fit: all alike, or by 1/amount or 1/amount^2, for detectors
// whose scatter grows with the amount.
enum class Weighting { None, InverseAmount, InverseAmountSquared };
// How the detection and quantitation limits are made: ICH Q2 (3.3 and 10 times the noise near
// amount 0 over the slope), or DIN 32645 / ISO 11843-2's decision, detection and quantitation
// limits by the calibration-curve method.
enum class LimitsRule { Ich, Din32645 };

// "linear" / "quadratic"; "none" / "1/x" / "1/x2"; "ich" / "din32645": the method file's words.
const char* CurveModelName(CurveModel model);
const char* WeightingName(Weighting weighting);
const char* LimitsRuleName(LimitsRule rule);

struct CurveSettings {
    CurveModel model = CurveModel::Linear;
    Weighting weighting = Weighting::None;
    bool throughOrigin = false; // no intercept: a blank gives no response
    LimitsRule limits = LimitsRule::Ich;
};

// The error level and the factor of DIN 32645's limits as this program takes them: alpha =
// beta = 1 % (so the detection limit is twice the decision limit) and k = 3 (a relative
// uncertainty of 33 % at the quantitation limit), one measurement of the sample.
constexpr double DinAlpha = 0.01;
constexpr double DinK = 3.0;

// The test of Mandel (ISO 8466-1, DIN 38402-51): the same standards fitted with the quadratic
// term and without; the drop of the residual sum of squares per degree of freedom is compared
// with the quadratic fit's residual variance by the F test at 99 %.
struct LinearityTest {
    bool tested = false;          // needs a degree of freedom left by the quadratic fit
    double statistic = 0.0;       // PG = (SS_linear - SS_quadratic) / s_quadratic^2
    double critical = 0.0;        // F(0.99; 1, n - parameters of the quadratic)
    bool quadraticNeeded = false; // statistic > critical
};

// Where the limits' noise came from.
enum class LimitsSource {
    Fit,    // the fit's residual standard deviation at the lowest standard (ICH) or the
            // calibration-curve method (DIN 32645)
    Blanks, // the standard deviation of the blanks' responses (ICH)
};
// "fit" / "blanks"
const char* LimitsSourceName(LimitsSource source);

// response = a + b x + c x^2 for amount x; c = 0 for a line, a = 0 through the origin.
struct CalibrationCurve {
    CurveSettings settings;
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
    std::vector<double> amounts;   // the standards', in the order given
    std::vector<double> responses; // the same standards' responses
    std::vector<double> weights;   // scaled to sum to the number of standards
    std::vector<double> blanks;    // the blanks' responses the fit was given, in their order
    // With an intercept: 1 - SS_res / SS_tot, both weighted, SS_tot about the weighted mean.
    // Through the origin: the uncentred 1 - SS_res / sum w y^2, since the model has no mean to
    // explain the data about (the centred form can fall below 0 for a good fit).
    double r2 = 0.0;
    double residualSd = 0.0; // s_y = sqrt(weighted residual sum of squares / dof)
    int dof = 0;             // standards less parameters
    double low = 0.0;        // the calibrated range: lowest and highest standard
    double high = 0.0;
    bool hasLimits = false; // false when the slope at amount 0 is not above 0
    LimitsSource limitsFrom = LimitsSource::Fit;
    // The response's standard deviation near amount 0 that ICH's limits stand on: s_y at the
    // lowest standard's weight (s_y / sqrt(w_lowest)), or the blanks' standard deviation. 0
    // under DIN 32645.
    double noiseSd = 0.0;
    double decisionLimit = 0.0; // DIN 32645's x_NG (critical value); 0 under ICH
    double lod = 0.0;           // ICH: 3.3 noiseSd / slope; DIN 32645: the detection limit x_EG
    double loq = 0.0;           // ICH: 10 noiseSd / slope; DIN 32645: x_BG
    LinearityTest linearity;
    double inverse[3][3] = {}; // (X' W X)^-1 over the parameters in the order a, b, c used
    double t95 = 0.0;          // Student's t, two-sided 95 %, dof degrees of freedom
    // The one-sided t test that the slope is above 0, at the range's end where it is least
    // significant: slope / its standard error, against t(0.95; dof).
    double slopeT = 0.0;
    double slopeCritical = 0.0;

    // The fitted response at amount x.
    double ResponseAt(double x) const { return a + (b + c * x) * x; }
    double SlopeAt(double x) const { return b + 2.0 * c * x; }
    // Residual of standard i in percent of its fitted response (0 when that is 0).
    double ResidualPercent(size_t i) const;
    // The weight (scaled as the standards') of a measurement at amount x, that of the lowest
    // standard below it.
    double WeightAt(double x) const;
};

// The parameters a fit of these settings has: 2 for a line, 3 for a quadratic, one less
// through the origin.
int CurveParameters(const CurveSettings& settings);

// Fits the curve through the standards (amount, response pairs). blanks: the responses of
// blank runs (no analyte), which give ICH's limits when there are two or more that scatter;
// otherwise the fit gives them. False with *error (a short reason naming no compound) when they
// cannot give one: too few standards or distinct amounts for the model with a degree of freedom
// left, an amount that is negative, not finite, or 0 under a 1/x weighting, a response that is
// not finite, a slope that does not rise with the amount over the range or is not
// significantly above 0, a quadratic that turns back inside the range, or DIN 32645's limits
// asked of another curve than an unweighted line with an intercept.
bool FitCalibration(const std::vector<double>& amounts, const std::vector<double>& responses,
                    const CurveSettings& settings, CalibrationCurve* curve, std::string* error,
                    const std::vector<double>& blanks = {});

// What an unknown's response says about its amount.
struct AmountEstimate {
    bool known = false;     // false when the curve never reaches the response (a quadratic's top)
    bool beyondTop = false; // when not known: past the curve's end above the range (else below)
    double amount = 0.0;
    double low = 0.0; // amount +- t95 x s_x0: the 95 % interval
    double high = 0.0;
    double sd = 0.0; // s_x0
};

// The amount whose fitted response is `response`, the mean of `replicates` measurements of
// it, and its standard deviation from the calibration:
//   s_x0 = sqrt(s_y^2 / (k w0) + s_y^2 g' (X'WX)^-1 g) / |dy/dx at x0|,  g = (1, x0, x0^2)
// which for an unweighted line is ISO 8466-1's
//   s_x0 = (s_y / b) sqrt(1/k + 1/n + (y0 - mean y)^2 / (b^2 sum (x - mean x)^2))
// (k = 1 for one measurement) and for a weighted one the weighted form of the Eurachem guide
// and of Miller and Miller; w0 is the weight of an amount x0 (that of the lowest standard when
// x0 lies below it).
AmountEstimate EstimateAmount(const CalibrationCurve& curve, double response, int replicates = 1);

// ok, below_lod, below_loq, below_range, above_range: the first that holds, in that order.
// Under DIN 32645 below_lod means below the decision limit, the content not detected.
const char* AmountFlag(const CalibrationCurve& curve, const AmountEstimate& estimate);

// Student's t quantile with dof degrees of freedom: the value that a t variable exceeds with
// probability upper (0.025 for the two-sided 95 % bound).
double StudentT(double upper, int dof);
