// EmgFormula.h: the exponentially modified Gaussian as the books write it, straight from
// std::erfc, for the fit's and the metrics' tests to hold the program's own model against: good
// where its two exponents stay small.
#pragma once

#include <cmath>

inline double Emg(double x, double area, double mu, double sigma, double tau)
{
    const double u = x - mu;
    return area / (2.0 * tau) * std::exp(sigma * sigma / (2.0 * tau * tau) - u / tau) *
           std::erfc((sigma / tau - u / sigma) / std::sqrt(2.0));
}
