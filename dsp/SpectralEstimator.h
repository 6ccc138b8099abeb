// SpectralEstimator.h: the pitch of one channel's block of samples, in Hz, read from its
// spectrum: the fundamental is chosen among the spectral peaks by harmonic evidence, then refined
// by a weighted least-squares fit of one sinusoid to the samples.
//
// Threads: one estimator serves one thread at a time (the GUI thread, or the command-line tool's
// main thread); never the audio callback, since a new block length may make a transform plan.
#pragma once

#include "EstimatorKind.h"
#include "RealTransforms.h"

#include <complex>
#include <vector>

class SpectralEstimator
{
public:
    // Shorter blocks are not measured, as with the autocorrelation estimator.
    static constexpr int minimumSamples = EstimatorMinimumSamples;
    // Exclusive bounds of a valid reading, Hz; a reading must also lie below the Nyquist
    // frequency.
    static constexpr double lowestFrequency = LowestReading;
    static constexpr double highestFrequency = HighestReading;

    SpectralEstimator() = default;
    ~SpectralEstimator();
    SpectralEstimator(const SpectralEstimator&) = delete;
    SpectralEstimator& operator=(const SpectralEstimator&) = delete;

    // Estimates the frequency (Hz) of the tone in count samples taken at sampleRate Hz. True,
    // with *frequency written, when a tone was found and its frequency lies strictly between
    // 1 and 20000 Hz and below sampleRate / 2; false, with *frequency untouched, for silence,
    // noise without a tone, non-finite samples or fewer than minimumSamples samples. Any count
    // is accepted; the first block of a new transform size plans that transform (kept for the
    // estimator's lifetime), later blocks of that size reuse it.
    bool Estimate(const float* samples, int count, double sampleRate, float* frequency);
    // The same, with the reading in double precision (for tests and tools).
    bool Estimate(const float* samples, int count, double sampleRate, double* frequency);

    // The transform size for a block of count samples: the smallest 2^a 3^b 5^c >= count, which
    // the transform library computes fast; few sizes serve every block length of a collection.
    static int TransformSize(int count);
    // Transform plans held so far (one per transform size met, at most maxPlans, the least
    // recently used going first).
    int GetPlanCount() const { return transforms.Count(); }
    static constexpr int maxPlans = 8;

private:
    // The two windows of one block length.
    struct Window {
        std::vector<float> blackmanHarris; // for the spectrum
        std::vector<double> hann;          // for the fit
    };
    struct Peak {
        double frequency; // Hz, interpolated
        float power;
        int bin;       // its transform bin
        double offset; // the interpolation, transform bins from bin
    };

    const Window* WindowFor(int count);
    // The position of a peak (Hz) from the exact shape of the window's main lobe.
    double PeakPosition(const Peak& peak, int count, double sampleRate) const;
    // The peaks of the low-sidelobe spectrum above the noise threshold, by frequency; false when
    // the block holds no tone.
    bool FindPeaks(const float* samples, int count, double sampleRate);
    // The fundamental among the peaks: the lowest subharmonic of the strongest peak that is a
    // peak itself and whose harmonics are there. Returns its index in peaks.
    int ChooseFundamental(double sampleRate, double resolution) const;
    // Takes the lines near a fundamental of few cycles out of the weighted samples.
    void RemoveNeighbours(int fundamental, int count, double sampleRate);
    // Hann-weighted least squares of one real sinusoid near omega (rad/sample), by Newton steps.
    double Refine(double omega) const;
    // Over the weighted samples at omega: x[k] = sum y m^k e^(-i omega m) and, when withImage,
    // v[k] = sum w m^k e^(-2 i omega m) (else 0), for k = 0, 1, 2, m from the block's centre.
    void Sums(double omega, bool withImage, std::complex<double>* x, std::complex<double>* v) const;
    // Weighted fit criterion at omega and its first two derivatives.
    void Criterion(double omega, double* value, double* first, double* second) const;

    RealTransforms transforms{maxPlans};
    std::vector<Window*> windows; // owned; the oldest goes when maxWindows are held
    static constexpr int maxWindows = 4;
    const Window* window = nullptr; // the current block's
    int transformSize = 0;          // the current block's
    std::vector<double> weighted;   // Hann-weighted samples of the current block
    std::vector<float> power;       // power spectrum of the current block
    std::vector<float> scratch;     // for the noise floor's median
    std::vector<Peak> peaks;
};
