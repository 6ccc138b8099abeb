// CalibrationCurve.h: a compound's calibration from its standards: the weighted least-squares
// curve of response over amount, its quality (r2, residual standard deviation, detection and
// quantitation limits), the test that tells when a line does not describe the detector, and
// the amount of an unknown from its response with the 95 % interval of that amount. No toolkit,
// no files; any thread.
#pragma once

#include <string>
#include <vector>

enum class CurveModel { Linear, Quadratic };
// How the standards count in the fit: all alike, or by 1/amount or 1/amount^2, for detectors
// whose scatter grows with the amount.
enum class Weighting { None, InverseAmount, InverseAmountSquared };

// "linear" / "quadratic"; "none" / "1/x" / "1/x2": the method file's words.
const char* CurveModelName(CurveModel model);
const char* WeightingName(Weighting weighting);

struct CurveSettings {
    CurveModel model = CurveModel::Linear;
    Weighting weighting = Weighting::None;
    bool throughOrigin = false; // no intercept: a blank gives no response
};

// The test of Mandel (ISO 8466-1, DIN 38402-51): the same standards fitted with the quadratic
// term and without; the drop of the residual sum of squares per degree of freedom is compared
// with the quadratic fit's residual variance by the F test at 99 %.
struct LinearityTest {
    bool tested = false;          // needs a degree of freedom left by the quadratic fit
    double statistic = 0.0;       // PG = (SS_linear - SS_quadratic) / s_quadratic^2
    double critical = 0.0;        // F(0.99; 1, n - parameters of the quadratic)
    bool quadraticNeeded = false; // statistic > critical
};

// response = a + b x + c x^2 for amount x; c = 0 for a line, a = 0 through the origin.
struct CalibrationCurve {
    CurveSettings settings;
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
    std::vector<double> amounts;   // the standards', in the order given
    std::vector<double> responses; // the same standards' responses
    std::vector<double> weights;   // scaled to sum to the number of standards
    double r2 = 0.0;               // 1 - weighted residual / weighted total sum of squares
    double residualSd = 0.0;       // s_y = sqrt(weighted residual sum of squares / dof)
    int dof = 0;                   // standards less parameters
    double low = 0.0;              // the calibrated range: lowest and highest standard
    double high = 0.0;
    bool hasLimits = false; // false when the slope at amount 0 is not above 0
    double lod = 0.0;       // 3.3 s_y / slope (amount units)
    double loq = 0.0;       // 10 s_y / slope
    LinearityTest linearity;
    double inverse[3][3] = {}; // (X' W X)^-1 over the parameters in the order a, b, c used
    double t95 = 0.0;          // Student's t, two-sided 95 %, dof degrees of freedom

    // The fitted response at amount x.
    double ResponseAt(double x) const { return a + (b + c * x) * x; }
    double SlopeAt(double x) const { return b + 2.0 * c * x; }
    // Residual of standard i in percent of its fitted response (0 when that is 0).
    double ResidualPercent(size_t i) const;
};

// The parameters a fit of these settings has: 2 for a line, 3 for a quadratic, one less
// through the origin.
int CurveParameters(const CurveSettings& settings);

// Fits the curve through the standards (amount, response pairs). False with *error (a short
// reason naming no compound) when they cannot give one: too few standards or distinct amounts
// for the model with a degree of freedom left, an amount that is negative, not finite, or 0
// under a 1/x weighting, a response that is not finite, a slope that does not rise with the
// amount over the range, or a quadratic that turns back inside the range.
bool FitCalibration(const std::vector<double>& amounts, const std::vector<double>& responses,
                    const CurveSettings& settings, CalibrationCurve* curve, std::string* error);

// What an unknown's response says about its amount.
struct AmountEstimate {
    bool known = false;     // false when the curve never reaches the response (a quadratic's top)
    bool beyondTop = false; // when not known: past the curve's end above the range (else below)
    double amount = 0.0;
    double low = 0.0; // amount +- t95 x s_x0: the 95 % interval
    double high = 0.0;
    double sd = 0.0; // s_x0
};

// The amount whose fitted response is `response`, one measurement of it, and its standard
// deviation from the calibration:
//   s_x0 = sqrt(s_y^2 / w0 + s_y^2 g' (X'WX)^-1 g) / |dy/dx at x0|,  g = (1, x0, x0^2)
// which for an unweighted line is ISO 8466-1's
//   s_x0 = (s_y / b) sqrt(1 + 1/n + (y0 - mean y)^2 / (b^2 sum (x - mean x)^2))
// and for a weighted one the weighted form of the Eurachem guide and of Miller and Miller; w0
// is the weight of an amount x0 (that of the lowest standard when x0 lies below it).
AmountEstimate EstimateAmount(const CalibrationCurve& curve, double response);

// ok, below_lod, below_loq, below_range, above_range: the first that holds, in that order.
const char* AmountFlag(const CalibrationCurve& curve, const AmountEstimate& estimate);

// Student's t quantile with dof degrees of freedom: the value that a t variable exceeds with
// probability upper (0.025 for the two-sided 95 % bound).
double StudentT(double upper, int dof);
