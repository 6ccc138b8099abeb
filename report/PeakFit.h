// PeakFit.h: fused peaks parted by a model rather than at the valley between them: a cluster of
// touching peaks fitted by a sum of exponentially modified Gaussians, one a peak, through the
// nonlinear least squares of the GNU Scientific Library (a trust-region Levenberg-Marquardt).
// No toolkit; any thread.
#pragma once

#include <string>
#include <vector>

// An exponentially modified Gaussian, the usual model of a chromatographic peak: a Gaussian of
// sd sigma about mu convolved with a decay of tau (its tail), of integral area. x, mu, sigma
// and tau in rows, area in Hz x rows.
struct EmgComponent {
    double area = 0.0;
    double mu = 0.0;
    double sigma = 1.0;
    double tau = 1.0;
};
// Its height (Hz) at x.
double EmgValue(const EmgComponent& c, double x);

// Where a fit starts for one peak of the cluster: its apex (row, as the rows given), its height
// above the baseline (Hz) and its width at half height (rows, as measured on the trace).
struct PeakGuess {
    double apex = 0.0;
    double height = 0.0;
    double halfWidth = 0.0;
};

struct ClusterFit {
    bool fitted = false;                  // false: see why; the components are then not to be used
    std::vector<EmgComponent> components; // one per peak, in the guesses' order
    double rmse = 0.0;                    // Hz: the residual's root mean square over the rows
    std::string why;                      // why it did not fit: "the solver did not converge" ...
};

// The most peaks a cluster is fitted with: the solver's work grows with the cube of the
// parameters, four a peak (some 2 ms for two peaks, 140 ms for eight), and a longer run of
// touching peaks is mostly noise split at every valley, which no sum of peaks describes.
constexpr int MaxFitPeaks = 8;

// Fits y[0 .. n - 1] (Hz above the baseline at rows 0 .. n - 1) by one component per guess. It
// does not fit when the solver fails, a component leaves the rows or takes no area, or the
// residual's root mean square exceeds limit (Hz).
ClusterFit FitCluster(const float* y, int n, const std::vector<PeakGuess>& guesses, double limit);

// Where the fit of a cluster is to be judged: three times the trace's noise (Hz), or where the
// trace is quieter than the model is exact, 1 % of the tallest peak's height.
double FitResidualLimit(double noise, double tallestHeight);
