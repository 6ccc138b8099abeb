// PeakFit.cpp: the model, its residuals for GSL's solver, and the judgement of a fit.
#include "PeakFit.h"

#include "DataFormat.h" // FormatFixed

#include <gsl/gsl_errno.h>
#include <gsl/gsl_multifit_nlinear.h>
#include <gsl/gsl_sf_erf.h>
#include <gsl/gsl_vector.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace
{

const double pi = 3.14159265358979323846;
// Four parameters a component, each free over the reals: log area, mu, log sigma and the log of
// tau / sigma, held within these bounds so that no step of the solver reaches a value the
// formula cannot hold (a tail a thousandth of the width is a Gaussian to every digit shown).
const int perComponent = 4;
const double tailLowest = std::log(1e-3);
const double tailHighest = std::log(50.0);

EmgComponent ComponentOf(const gsl_vector* x, size_t k)
{
    EmgComponent c;
    c.area = std::exp(std::min(gsl_vector_get(x, perComponent * k), 700.0));
    c.mu = gsl_vector_get(x, perComponent * k + 1);
    c.sigma = std::exp(std::clamp(gsl_vector_get(x, perComponent * k + 2), -20.0, 20.0));
    c.tau = c.sigma *
            std::exp(std::clamp(gsl_vector_get(x, perComponent * k + 3), tailLowest, tailHighest));
    return c;
}

struct Problem {
    const float* y;
    size_t n;
    size_t components;
};

int Residuals(const gsl_vector* x, void* data, gsl_vector* f)
{
    const Problem& p = *static_cast<const Problem*>(data);
    std::vector<EmgComponent> c(p.components);
    for (size_t k = 0; k < p.components; ++k)
        c[k] = ComponentOf(x, k);
    for (size_t i = 0; i < p.n; ++i) {
        double model = 0.0;
        for (const EmgComponent& component : c)
            model += EmgValue(component, static_cast<double>(i));
        gsl_vector_set(f, i, model - p.y[i]);
    }
    return GSL_SUCCESS;
}

// GSL's default handler aborts the process on any error it meets; the fits take its codes as
// results instead.
void SilenceGsl()
{
    static std::once_flag once;
    std::call_once(once, [] { gsl_set_error_handler_off(); });
}

} // namespace

double EmgValue(const EmgComponent& c, double x)
{
    // area / (2 tau) exp(sigma^2 / (2 tau^2) - u / tau) erfc((sigma / tau - u / sigma) / sqrt 2)
    // with u = x - mu, through log erfc: the two large exponents of a narrow tail cancel there
    // instead of overflowing apart, and the value tends to the Gaussian's.
    const double u = x - c.mu;
    const double r = c.sigma / c.tau;
    const double z = (r - u / c.sigma) / std::sqrt(2.0);
    const double exponent = 0.5 * r * r - u / c.tau + gsl_sf_log_erfc(z);
    return c.area / (2.0 * c.tau) * std::exp(std::min(exponent, 700.0));
}

double FitResidualLimit(double noise, double tallestHeight)
{
    return std::max(3.0 * noise, 0.01 * tallestHeight);
}

ClusterFit FitCluster(const float* y, int n, const std::vector<PeakGuess>& guesses, double limit)
{
    SilenceGsl();
    ClusterFit result;
    const size_t k = guesses.size();
    const size_t p = perComponent * k;
    if (k == 0 || n <= 0 || static_cast<size_t>(n) <= p) {
        result.why = "too few rows for the model";
        return result;
    }
    Problem problem{y, static_cast<size_t>(n), k};
    gsl_multifit_nlinear_fdf fdf;
    fdf.f = Residuals;
    fdf.df = nullptr; // the Jacobian by finite differences
    fdf.fvv = nullptr;
    fdf.n = static_cast<size_t>(n);
    fdf.p = p;
    fdf.params = &problem;
    gsl_vector* x = gsl_vector_alloc(p);
    for (size_t j = 0; j < k; ++j) {
        const PeakGuess& g = guesses[j];
        const double sigma = std::max(0.5, 0.85 * g.halfWidth / 2.3548);
        const double height = std::max(g.height, 1e-9);
        gsl_vector_set(x, perComponent * j, std::log(height * sigma * std::sqrt(2.0 * pi)));
        gsl_vector_set(x, perComponent * j + 1, g.apex);
        gsl_vector_set(x, perComponent * j + 2, std::log(sigma));
        gsl_vector_set(x, perComponent * j + 3, std::log(0.3));
    }
    gsl_multifit_nlinear_parameters parameters = gsl_multifit_nlinear_default_parameters();
    gsl_multifit_nlinear_workspace* w =
        gsl_multifit_nlinear_alloc(gsl_multifit_nlinear_trust, &parameters, fdf.n, fdf.p);
    int info = 0;
    int status = gsl_multifit_nlinear_init(x, &fdf, w);
    if (status == GSL_SUCCESS)
        status = gsl_multifit_nlinear_driver(200, 1e-10, 1e-10, 0.0, nullptr, nullptr, &info, w);
    const gsl_vector* best = gsl_multifit_nlinear_position(w);
    for (size_t j = 0; j < k; ++j)
        result.components.push_back(ComponentOf(best, j));
    const gsl_vector* f = gsl_multifit_nlinear_residual(w);
    double squares = 0.0;
    for (int i = 0; i < n; ++i)
        squares +=
            gsl_vector_get(f, static_cast<size_t>(i)) * gsl_vector_get(f, static_cast<size_t>(i));
    result.rmse = std::sqrt(squares / n);
    gsl_multifit_nlinear_free(w);
    gsl_vector_free(x);

    if (status != GSL_SUCCESS && status != GSL_EMAXITER) {
        result.why = std::string("the solver failed (") + gsl_strerror(status) + ")";
        return result;
    }
    if (status == GSL_EMAXITER) {
        result.why = "the solver did not converge";
        return result;
    }
    for (const EmgComponent& c : result.components) {
        if (!(c.area > 0.0) || !std::isfinite(c.area) || !(c.mu >= 0.0 && c.mu <= n - 1)) {
            result.why = "a component left the peaks' rows";
            return result;
        }
    }
    if (!(result.rmse <= limit)) {
        result.why = "the fit left a residual of " + FormatFixed(result.rmse, 3) +
                     " Hz rms, above " + FormatFixed(limit, 3) + " Hz";
        return result;
    }
    result.fitted = true;
    return result;
}
