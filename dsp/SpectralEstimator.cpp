// SpectralEstimator.cpp: a tone's frequency near the limit that noise allows.
//
// Detection and the choice of the fundamental use the power spectrum under a 4-term
// Blackman-Harris window (sidelobes below -92 dB; Harris, Proc. IEEE 66, 1978), so that a weak
// fundamental is not hidden under the leakage of its strong harmonics. A tone is present when its
// peak stands well above the median of the spectrum, the noise floor. The fundamental is the
// lowest subharmonic of the strongest peak that is a peak itself and whose harmonics are mostly
// there (the harmonic-sieve idea of Duifhuis et al., JASA 71, 1982, in its simplest form), so
// a rich tone or one with a strong second harmonic is read at its fundamental.
//
// The refinement maximises, over the frequency, the energy that a weighted least-squares fit of
// one real sinusoid explains (the maximum-likelihood estimate of Rife & Boorstyn, IEEE Trans.
// IT-20, 1974, with weights). The fit models the tone's negative-frequency image exactly, so a
// clean tone is read without bias at any block length. The weights are a Hann window: without
// them a harmonic's leakage falls off only as 1/distance and moves the reading, while the Hann
// taper costs only a factor 1.53 in standard deviation over the Cramer-Rao bound (the Blackman-
// Harris window would cost 2.16). Newton steps on the criterion, with its derivatives summed in
// double precision directly over the samples, start from the log-parabolic interpolation of the
// spectral peak.
#include "SpectralEstimator.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <complex>

namespace
{

const double pi = 3.141592653589793;
const double twoPi = 6.283185307179586;

// Blackman-Harris 4-term coefficients, for the window centred on the block.
const double bh0 = 0.35875, bh1 = 0.48829, bh2 = 0.14128, bh3 = 0.01168;
// Its main lobe is 4 resolution bins wide on either side: a tone closer than that to 0 Hz or to
// the Nyquist frequency cannot be told from its image.
const double edgeBins = 4.0;
// A tone's peak must exceed the noise floor (the spectrum's median) this many times. For noise
// alone the median is ln 2 of the mean power, so a peak this high has a probability of about
// e^-34.7 per bin; a tone at 0 dB SNR in 1024 samples still stands 8 dB above it.
const double toneOverMedian = 50.0;
// Peaks this far below the strongest (-60 dB) count as leakage or noise, not as harmonics.
const double peakOverStrongest = 1e-6;
// Subharmonics of the strongest peak that may be the fundamental. The fundamental of the
// instruments we tried lay at most 22 dB below their strongest harmonic, the 7th at most;
// a subharmonic must be within 30 dB of the strongest to be taken, and a harmonic within 40 dB
// to count as present, so that the small lines of a hammer's thump or of breath noise make no
// fundamental.
const int maxHarmonic = 16;
const double candidateOverStrongest = 1e-3;
const double harmonicOverStrongest = 1e-4;
// A harmonic is found within this share of its frequency (a piano's partials lie sharp of the
// exact multiples) plus this many resolution bins (the peaks' interpolation).
const double harmonicTolerance = 0.02;
const double harmonicToleranceBins = 1.0;
// The image's influence on the fit falls as the cube of its distance; past this many
// resolution bins it is below 1e-8 of the tone and its sums are skipped.
const double imageBins = 300.0;
// A tone of fewer cycles than this in the block has its harmonics within reach of the Hann
// window's sidelobes (which fall as the cube of the distance, 5e-6 of a line 40 bins away):
// the lines that near are fitted and taken out of the samples before the fundamental's fit.
const double neighbourBins = 40.0;
// Newton steps stop once a step is this small (resolution bins); the error left is of the order
// of its square (1e-6 bins), and on a clean tone of its cube.
const double convergedBins = 1e-3;
const int maxNewtonSteps = 8;
// The refinement may move the reading by at most this much from the spectral peak.
const double maxRefinementBins = 1.5;
// The phasor recurrences are restarted from exact values this often (samples).
const int resyncSamples = 1024;

using Complex = std::complex<double>;

// re[j] + i im[j] = e^(i (start + step j)) for j < count (at most resyncSamples): four
// interleaved rotations held in registers, so that the products do not wait on each other,
// started from exact values.
void Phasors(double start, double step, int count, double* re, double* im)
{
    double r0 = std::cos(start), i0 = std::sin(start);
    double r1 = std::cos(start + step), i1 = std::sin(start + step);
    double r2 = std::cos(start + 2 * step), i2 = std::sin(start + 2 * step);
    double r3 = std::cos(start + 3 * step), i3 = std::sin(start + 3 * step);
    const double rr = std::cos(4 * step), ri = std::sin(4 * step);
    for (int j = 0; j < count; j += 4) {
        re[j] = r0;
        im[j] = i0;
        re[j + 1] = r1; // the arrays hold resyncSamples + 3 values
        im[j + 1] = i1;
        re[j + 2] = r2;
        im[j + 2] = i2;
        re[j + 3] = r3;
        im[j + 3] = i3;
        double t = r0 * rr - i0 * ri;
        i0 = r0 * ri + i0 * rr;
        r0 = t;
        t = r1 * rr - i1 * ri;
        i1 = r1 * ri + i1 * rr;
        r1 = t;
        t = r2 * rr - i2 * ri;
        i2 = r2 * ri + i2 * rr;
        r2 = t;
        t = r3 * rr - i3 * ri;
        i3 = r3 * ri + i3 * rr;
        r3 = t;
    }
}

} // namespace

SpectralEstimator::~SpectralEstimator()
{
    for (Window* w : windows)
        delete w;
}

int SpectralEstimator::TransformSize(int count)
{
    if (count <= 1)
        return 1;
    int best = 0;
    // Every 2^a 3^b 5^c from count up to twice count (a power of two lies there): keep the least.
    const long long limit = 2LL * count;
    for (long long p5 = 1; p5 <= limit; p5 *= 5)
        for (long long p3 = p5; p3 <= limit; p3 *= 3) {
            long long n = p3;
            while (n < count)
                n *= 2;
            if (n <= limit && (best == 0 || n < best))
                best = static_cast<int>(n);
        }
    return best;
}

bool SpectralEstimator::Estimate(const float* samples, int count, double sampleRate,
                                 float* frequency)
{
    double reading = 0.0;
    if (!Estimate(samples, count, sampleRate, &reading))
        return false;
    *frequency = static_cast<float>(reading); // within 1 .. 20000 Hz, so representable
    return true;
}

bool SpectralEstimator::Estimate(const float* samples, int count, double sampleRate,
                                 double* frequency)
{
    if (count < minimumSamples || !(sampleRate > 0.0) || !std::isfinite(sampleRate))
        return false;
    if (!FindPeaks(samples, count, sampleRate))
        return false;

    const double resolution = sampleRate / count; // Hz per resolution bin
    const int fundamental = ChooseFundamental(sampleRate, resolution);
    RemoveNeighbours(fundamental, count, sampleRate);
    const double coarse = PeakPosition(peaks[fundamental], count, sampleRate);
    const double coarseOmega = twoPi * coarse / sampleRate;
    double omega = Refine(coarseOmega);
    const double bin = twoPi / count;
    if (!std::isfinite(omega) || std::fabs(omega - coarseOmega) > maxRefinementBins * bin)
        omega = coarseOmega; // the fit did not settle near the peak: keep the peak's reading

    const double reading = omega * sampleRate / twoPi;
    if (!(reading > lowestFrequency && reading < highestFrequency && reading < sampleRate / 2))
        return false;
    *frequency = reading;
    return true;
}

const SpectralEstimator::Window* SpectralEstimator::WindowFor(int count)
{
    for (const Window* w : windows)
        if (static_cast<int>(w->hann.size()) == count)
            return w;
    Window* made = new Window;
    made->blackmanHarris.resize(static_cast<size_t>(count));
    made->hann.resize(static_cast<size_t>(count));
    // Both windows are cosine sums in the phase of the sample about the block's centre,
    // 2 pi m / count for m = n - (count - 1) / 2.
    const double centre = (count - 1) / 2.0;
    const double step = twoPi / count;
    double c[resyncSamples + 3], unused[resyncSamples + 3];
    for (int start = 0; start < count; start += resyncSamples) {
        const int length = std::min(resyncSamples, count - start);
        Phasors(step * (start - centre), step, length, c, unused);
        for (int j = 0; j < length; ++j) {
            const double c1 = c[j];
            const double c2 = 2 * c1 * c1 - 1;
            const double c3 = (2 * c2 - 1) * c1; // cos 3t = (2 cos 2t - 1) cos t
            made->blackmanHarris[start + j] =
                static_cast<float>(bh0 + bh1 * c1 + bh2 * c2 + bh3 * c3);
            made->hann[start + j] = 0.5 + 0.5 * c1;
        }
    }
    if (static_cast<int>(windows.size()) == maxWindows) {
        delete windows.front();
        windows.erase(windows.begin());
    }
    windows.push_back(made);
    return made;
}

bool SpectralEstimator::FindPeaks(const float* samples, int count, double sampleRate)
{
    // A sum of floats in double cannot overflow, so any infinity or NaN shows in it. Four
    // partial sums let the additions overlap.
    double sum[4] = {}, magnitude[4] = {};
    int i = 0;
    for (; i + 3 < count; i += 4)
        for (int lane = 0; lane < 4; ++lane) {
            sum[lane] += samples[i + lane];
            magnitude[lane] += std::fabs(samples[i + lane]);
        }
    for (; i < count; ++i) {
        sum[0] += samples[i];
        magnitude[0] += std::fabs(samples[i]);
    }
    const double total = (sum[0] + sum[1]) + (sum[2] + sum[3]);
    const double level = (magnitude[0] + magnitude[1]) + (magnitude[2] + magnitude[3]);
    if (!std::isfinite(total) || !std::isfinite(level) || level == 0.0)
        return false; // not a number, or silence

    const int size = TransformSize(count);
    RealTransforms::Transform* transform = transforms.For(size);
    if (!transform)
        return false;
    transformSize = size;
    window = WindowFor(count);

    // Without its mean the block's offset cannot pass for a low tone in the spectrum. The fit
    // takes the samples as they are: under its Hann weights an offset reaches a tone 4 bins away
    // at 0.5 % of its size and one 10 bins away at 0.03 %, which moves no reading measurably,
    // while the mean of a few cycles would be a (small) offset of its own.
    const float mean = static_cast<float>(total / count);
    weighted.resize(static_cast<size_t>(count));
    const float* bh = window->blackmanHarris.data();
    const double* hann = window->hann.data();
    // Two loops: the transform's input is a float array like the samples, so one loop writing
    // both could not assume they never overlap.
    double* y = weighted.data();
    for (int n = 0; n < count; ++n)
        y[n] = hann[n] * samples[n];
    float* in = transform->In();
    for (int n = 0; n < count; ++n)
        in[n] = bh[n] * (samples[n] - mean);
    std::fill(in + count, in + size, 0.0f);
    transform->Execute();

    const int bins = size / 2 + 1;
    power.resize(static_cast<size_t>(bins));
    const float* out = transform->Bins();
    for (int k = 0; k < bins; ++k)
        power[k] = out[2 * k] * out[2 * k] + out[2 * k + 1] * out[2 * k + 1];

    // Transform bins per resolution bin (the transform may be longer than the block).
    const double spread = static_cast<double>(size) / count;
    const int first = static_cast<int>(std::ceil(edgeBins * spread));
    const int last =
        std::min(bins - 2, static_cast<int>(std::floor(size / 2.0 - edgeBins * spread)));
    if (last - first < 2)
        return false;

    // The median of every fourth bin: neighbouring bins of the window are correlated anyway.
    scratch.clear();
    for (int k = first; k <= last; k += 4)
        scratch.push_back(power[k]);
    const size_t middle = scratch.size() / 2;
    std::nth_element(scratch.begin(), scratch.begin() + middle, scratch.end());
    const double floor = scratch[middle];
    // The strongest line up to the Nyquist frequency, so that the leakage of a tone too high to
    // be measured is not taken for one.
    const double strongest = *std::max_element(power.begin() + first, power.end());
    if (!(strongest > toneOverMedian * floor))
        return false;
    const double threshold = std::max(toneOverMedian * floor, peakOverStrongest * strongest);

    peaks.clear();
    for (int k = first; k <= last; ++k) {
        const float p = power[k];
        if (!(p > threshold && p > power[k - 1] && p >= power[k + 1]))
            continue;
        // The window's main lobe is close to a Gaussian, whose logarithm is a parabola.
        double offset = 0.0;
        if (power[k - 1] > 0 && power[k + 1] > 0) {
            const double a = std::log(power[k - 1]), b = std::log(p), c = std::log(power[k + 1]);
            const double curvature = a - 2 * b + c;
            if (curvature < 0)
                offset = 0.5 * (a - c) / curvature;
        }
        peaks.push_back({(k + offset) * sampleRate / size, p, k, offset});
    }
    return !peaks.empty();
}

// The window's transform, real for a window centred on the block, at u resolution bins from
// the tone: a sum of shifted Dirichlet kernels sin(pi u) / sin(pi u / count).
static double BlackmanHarrisKernel(double u, int count)
{
    auto dirichlet = [count](double v) {
        const double denominator = std::sin(pi * v / count);
        return std::fabs(denominator) < 1e-12 ? static_cast<double>(count)
                                              : std::sin(pi * v) / denominator;
    };
    return bh0 * dirichlet(u) + bh1 / 2 * (dirichlet(u - 1) + dirichlet(u + 1)) +
           bh2 / 2 * (dirichlet(u - 2) + dirichlet(u + 2)) +
           bh3 / 2 * (dirichlet(u - 3) + dirichlet(u + 3));
}

double SpectralEstimator::PeakPosition(const Peak& peak, int count, double sampleRate) const
{
    // The two neighbours of the peak's bin stand in the ratio of the window's transform at their
    // distances from the tone: solve for the position that gives the measured ratio. Its
    // leftover error (the tone's image, harmonics, noise) is of the order of the window's
    // sidelobes, so the fit needs one Newton step to settle.
    const int size = transformSize;
    const double spread = static_cast<double>(size) / count;
    const double measured = std::log(power[peak.bin + 1]) - std::log(power[peak.bin - 1]);
    auto mismatch = [&](double offset) {
        const double above = BlackmanHarrisKernel((1 - offset) / spread, count);
        const double below = BlackmanHarrisKernel((-1 - offset) / spread, count);
        return std::log(above * above) - std::log(below * below) - measured;
    };
    double offset = peak.offset;
    if (!std::isfinite(measured))
        return peak.frequency;
    for (int step = 0; step < 6; ++step) {
        const double h = 1e-4;
        const double f = mismatch(offset);
        const double slope = (mismatch(offset + h) - mismatch(offset - h)) / (2 * h);
        if (!(slope > 0) || !std::isfinite(f))
            return peak.frequency;
        const double delta = -f / slope;
        offset += std::max(-0.25, std::min(0.25, delta));
        if (std::fabs(delta) < 1e-9)
            break;
    }
    if (!(std::fabs(offset) <= 1.0))
        return peak.frequency;
    return (peak.bin + offset) * sampleRate / size;
}

int SpectralEstimator::ChooseFundamental(double sampleRate, double resolution) const
{
    int strongest = 0;
    for (int i = 1; i < static_cast<int>(peaks.size()); ++i)
        if (peaks[i].power > peaks[strongest].power)
            strongest = i;

    // The strongest peak within the tolerance of frequency f and at least minimum strong, or -1.
    auto near = [this, resolution](double f, double minimum) {
        const double tolerance = harmonicTolerance * f + harmonicToleranceBins * resolution;
        int found = -1;
        auto it = std::lower_bound(peaks.begin(), peaks.end(), f - tolerance,
                                   [](const Peak& p, double x) { return p.frequency < x; });
        for (; it != peaks.end() && it->frequency <= f + tolerance; ++it)
            if (it->power >= minimum && (found < 0 || it->power > peaks[found].power))
                found = static_cast<int>(it - peaks.begin());
        return found;
    };

    const double top = peaks[strongest].frequency;
    const double lowest = edgeBins * resolution;
    const double nyquist = sampleRate / 2;
    int chosen = strongest;
    for (int h = 2; h <= maxHarmonic && top / h >= lowest; ++h) {
        const int candidate = near(top / h, candidateOverStrongest * peaks[strongest].power);
        if (candidate < 0)
            continue;
        // Most of the harmonics up to the strongest must be there (a clarinet's even ones may
        // be missing); harmonics past the Nyquist frequency cannot be asked for.
        const double f0 = peaks[candidate].frequency;
        int present = 0, possible = 0;
        for (int k = 1; k <= h; ++k) {
            if (k * f0 >= nyquist)
                break;
            ++possible;
            present += near(k * f0, harmonicOverStrongest * peaks[strongest].power) >= 0 ? 1 : 0;
        }
        if (possible >= 2 && present >= possible / 2 + 1)
            chosen = candidate;
    }
    return chosen;
}

void SpectralEstimator::RemoveNeighbours(int fundamental, int count, double sampleRate)
{
    const double resolution = sampleRate / count;
    const double f0 = peaks[fundamental].frequency;
    if (f0 >= neighbourBins * resolution)
        return;
    const double centre = (count - 1) / 2.0;
    const double S = count / 2.0;
    const double* hann = window->hann.data();
    for (int p = 0; p < static_cast<int>(peaks.size()); ++p) {
        if (p == fundamental || std::fabs(peaks[p].frequency - f0) > neighbourBins * resolution)
            continue;
        // Its amplitude and phase by the same weighted fit, at its own frequency; then it
        // leaves the weighted samples.
        const double omega = twoPi * PeakPosition(peaks[p], count, sampleRate) / sampleRate;
        Complex x[3], v[3];
        Sums(omega, true, x, v);
        const double denominator = S * S - std::norm(v[0]);
        if (!(denominator > 0))
            continue;
        const Complex alpha = (S * x[0] - v[0] * std::conj(x[0])) / denominator;
        double er[resyncSamples + 3], ei[resyncSamples + 3];
        for (int start = 0; start < count; start += resyncSamples) {
            const int length = std::min(resyncSamples, count - start);
            Phasors(omega * (start - centre), omega, length, er, ei);
            for (int j = 0; j < length; ++j)
                weighted[start + j] -=
                    hann[start + j] * 2 * (alpha.real() * er[j] - alpha.imag() * ei[j]);
        }
    }
}

double SpectralEstimator::Refine(double omega) const
{
    const double bin = twoPi / static_cast<double>(weighted.size());
    for (int step = 0; step < maxNewtonSteps; ++step) {
        double value = 0, first = 0, second = 0;
        Criterion(omega, &value, &first, &second);
        double delta = 0;
        if (second < 0 && std::isfinite(first / second))
            delta = -first / second;
        else // not concave here: climb
            delta = first > 0 ? 0.1 * bin : -0.1 * bin;
        delta = std::max(-0.5 * bin, std::min(0.5 * bin, delta));
        omega += delta;
        if (std::fabs(delta) < convergedBins * bin)
            break;
    }
    return omega;
}

// The fit of a cos(omega m) + b sin(omega m) to the samples x with weights w explains the energy
// E = (S |X|^2 - Re(V conj(X)^2)) / (S^2 - |V|^2) (times 2), with X = sum w x e^(-i omega m),
// S = sum w and V = sum w e^(-2 i omega m), m counted from the block's centre. V carries the
// image at -omega; far from 0 and the Nyquist frequency it vanishes and E becomes the weighted
// periodogram.
void SpectralEstimator::Sums(double omega, bool withImage, Complex* x, Complex* v) const
{
    const int count = static_cast<int>(weighted.size());
    const double centre = (count - 1) / 2.0;

    // Each sum is kept in two halves (even and odd samples) so that the additions overlap.
    double a0 = 0, a1 = 0, a2 = 0, a3 = 0, a4 = 0, a5 = 0;
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0;
    double image[6] = {};
    double er[resyncSamples + 3], ei[resyncSamples + 3];
    const double* y = weighted.data();
    for (int start = 0; start < count; start += resyncSamples) {
        const int length = std::min(resyncSamples, count - start);
        Phasors(-omega * (start - centre), -omega, length, er, ei);
        const double m0 = start - centre;
        int j = 0;
#ifdef __SSE2__
        // The same sums two lanes at a time: lane 0 the even samples' (a), lane 1 the odd
        // samples' (b), each operation as the scalar loop below makes it, so the sums come out
        // bit for bit the same, in half the instructions.
        __m128d s0 = _mm_setr_pd(a0, b0), s1 = _mm_setr_pd(a1, b1), s2 = _mm_setr_pd(a2, b2);
        __m128d s3 = _mm_setr_pd(a3, b3), s4 = _mm_setr_pd(a4, b4), s5 = _mm_setr_pd(a5, b5);
        const __m128d next = _mm_setr_pd(0.0, 1.0);
        for (; j + 1 < length; j += 2) {
            const __m128d m = _mm_add_pd(_mm_set1_pd(m0 + j), next);
            const __m128d yv = _mm_loadu_pd(y + start + j);
            const __m128d ym = _mm_mul_pd(yv, m), ymm = _mm_mul_pd(ym, m);
            const __m128d r = _mm_loadu_pd(er + j), i = _mm_loadu_pd(ei + j);
            s0 = _mm_add_pd(s0, _mm_mul_pd(yv, r));
            s1 = _mm_add_pd(s1, _mm_mul_pd(yv, i));
            s2 = _mm_add_pd(s2, _mm_mul_pd(ym, r));
            s3 = _mm_add_pd(s3, _mm_mul_pd(ym, i));
            s4 = _mm_add_pd(s4, _mm_mul_pd(ymm, r));
            s5 = _mm_add_pd(s5, _mm_mul_pd(ymm, i));
        }
        double lanes[2];
        _mm_storeu_pd(lanes, s0);
        a0 = lanes[0], b0 = lanes[1];
        _mm_storeu_pd(lanes, s1);
        a1 = lanes[0], b1 = lanes[1];
        _mm_storeu_pd(lanes, s2);
        a2 = lanes[0], b2 = lanes[1];
        _mm_storeu_pd(lanes, s3);
        a3 = lanes[0], b3 = lanes[1];
        _mm_storeu_pd(lanes, s4);
        a4 = lanes[0], b4 = lanes[1];
        _mm_storeu_pd(lanes, s5);
        a5 = lanes[0], b5 = lanes[1];
#endif
        for (; j + 1 < length; j += 2) {
            const double m = m0 + j;
            const double ya = y[start + j], yma = ya * m, ymma = yma * m;
            a0 += ya * er[j];
            a1 += ya * ei[j];
            a2 += yma * er[j];
            a3 += yma * ei[j];
            a4 += ymma * er[j];
            a5 += ymma * ei[j];
            const double yb = y[start + j + 1], ymb = yb * (m + 1), ymmb = ymb * (m + 1);
            b0 += yb * er[j + 1];
            b1 += yb * ei[j + 1];
            b2 += ymb * er[j + 1];
            b3 += ymb * ei[j + 1];
            b4 += ymmb * er[j + 1];
            b5 += ymmb * ei[j + 1];
        }
        if (j < length) {
            const double m = m0 + j;
            const double ya = y[start + j], yma = ya * m, ymma = yma * m;
            a0 += ya * er[j];
            a1 += ya * ei[j];
            a2 += yma * er[j];
            a3 += yma * ei[j];
            a4 += ymma * er[j];
            a5 += ymma * ei[j];
        }
        if (!withImage)
            continue;
        // Near 0 Hz and the Nyquist frequency only: the window's sums at twice the frequency.
        for (j = 0; j < length; ++j) {
            const double m = m0 + j;
            const double qr = er[j] * er[j] - ei[j] * ei[j], qi = 2 * er[j] * ei[j];
            const double w = window->hann[start + j], wm = w * m, wmm = wm * m;
            image[0] += w * qr;
            image[1] += w * qi;
            image[2] += wm * qr;
            image[3] += wm * qi;
            image[4] += wmm * qr;
            image[5] += wmm * qi;
        }
    }
    x[0] = Complex(a0 + b0, a1 + b1);
    x[1] = Complex(a2 + b2, a3 + b3);
    x[2] = Complex(a4 + b4, a5 + b5);
    v[0] = Complex(image[0], image[1]);
    v[1] = Complex(image[2], image[3]);
    v[2] = Complex(image[4], image[5]);
}

void SpectralEstimator::Criterion(double omega, double* value, double* first, double* second) const
{
    const int count = static_cast<int>(weighted.size());
    const double imageDistance = std::min(omega, pi - omega) * 2 * count / twoPi;
    Complex x[3], v[3];
    Sums(omega, imageDistance < imageBins, x, v);
    const Complex &x0 = x[0], &x1 = x[1], &x2 = x[2], &v0 = v[0], &v1 = v[1], &v2 = v[2];

    const Complex i(0, 1);
    const Complex X = x0, Xd = -i * x1, Xdd = -x2;
    const Complex V = v0, Vd = -2.0 * i * v1, Vdd = -4.0 * v2;
    const double S = count / 2.0; // the Hann weights of a whole period sum to half the count

    const Complex cX = std::conj(X), cXd = std::conj(Xd), cXdd = std::conj(Xdd);
    const double A = std::norm(X);
    const double Ad = 2 * (cX * Xd).real();
    const double Add = 2 * (cX * Xdd).real() + 2 * std::norm(Xd);
    const Complex Z = V * cX * cX;
    const Complex Zd = Vd * cX * cX + 2.0 * V * cX * cXd;
    const Complex Zdd = Vdd * cX * cX + 4.0 * Vd * cX * cXd + 2.0 * V * (cXd * cXd + cX * cXdd);
    const double P = S * A - Z.real();
    const double Pd = S * Ad - Zd.real();
    const double Pdd = S * Add - Zdd.real();
    const double Q = S * S - std::norm(V);
    const double Qd = -2 * (std::conj(V) * Vd).real();
    const double Qdd = -2 * (std::norm(Vd) + (std::conj(V) * Vdd).real());

    *value = P / Q;
    *first = (Pd * Q - P * Qd) / (Q * Q);
    *second = ((Pdd * Q - P * Qdd) * Q - 2 * Qd * (Pd * Q - P * Qd)) / (Q * Q * Q);
}
