// FrequencyEstimator.cpp: turns a block of samples into a frequency through the lag domain.
// The estimate reads slightly high (about +0.4 % at 1000 Hz); stored measurements were taken
// with exactly this arithmetic, so it is kept as it is.
#include "FrequencyEstimator.h"

#include "EstimatorKind.h"
#include "Fft.h"

#include <cfloat>
#include <cmath>

namespace
{

const int estimatorWindow = EstimatorMinimumSamples;
const double spectrumExponent = 0.3333333333333333; // cube root: the generalized autocorrelation
const double lowestFrequency = LowestReading;       // Hz, exclusive
const double highestFrequency = HighestReading;     // Hz, exclusive

} // namespace

bool EstimateFrequency(const float* samples, int count, double sampleRate, float* frequency)
{
    if (count <= 0)
        return false;
    float* acf = nullptr;
    int lagCount = 0;
    if (!PrunedAutocorrelation(samples, count, estimatorWindow, &acf, &lagCount))
        return false;
    const float lag = FindPeakLag(acf, lagCount);
    bool valid = false;
    if (lag > 0) {
        // A lag just above 0 gives a quotient beyond float range, whose conversion is undefined.
        const double quotient = sampleRate / lag;
        *frequency = std::fabs(quotient) > FLT_MAX ? std::copysign(HUGE_VALF, quotient)
                                                   : static_cast<float>(quotient);
        valid = *frequency > lowestFrequency && *frequency < highestFrequency;
    }
    delete[] acf;
    return valid;
}

bool PrunedAutocorrelation(const float* samples, int count, int windowSize, float** result,
                           int* resultLength)
{
    if (count < windowSize)
        return false;
    RequireFftSize(windowSize);
    const int half = windowSize / 2;

    float* acc = new float[windowSize]();
    float* frame = new float[windowSize];
    float* re = new float[windowSize];
    float* im = new float[windowSize];

    int windows = 0;
    for (int start = 0; start <= count - windowSize; start += half) {
        for (int i = 0; i < windowSize; ++i)
            frame[i] = samples[start + i];
        ApplyWindow(Bartlett, windowSize, frame);
        ComplexFft(windowSize, false, frame, nullptr, re, im);
        for (int i = 0; i < windowSize; ++i) {
            frame[i] = re[i] * re[i] + im[i] * im[i];
            frame[i] =
                static_cast<float>(std::pow(static_cast<double>(frame[i]), spectrumExponent));
        }
        ComplexFft(windowSize, false, frame, nullptr, re, im);
        for (int i = 0; i < half; ++i)
            acc[i] += re[i];
        ++windows;
    }

    for (int i = 0; i < half; ++i)
        acc[i] /= windows;

    float* orig = re;
    for (int i = 0; i < half; ++i) {
        if (acc[i] < 0)
            acc[i] = 0;
        orig[i] = acc[i];
    }
    // Subtracting the curve stretched to twice its lag removes the echoes of the period at its
    // multiples, so a rich tone is not read an octave low.
    for (int i = 0; i < half; ++i) {
        if (i % 2 == 0)
            acc[i] -= orig[i / 2];
        else
            acc[i] -= (orig[(i - 1) / 2] + orig[(i + 1) / 2]) / 2;
    }
    for (int i = 0; i < half; ++i)
        if (acc[i] < 0)
            acc[i] = 0;

    delete[] frame;
    delete[] re;
    delete[] im;
    *resultLength = half;
    *result = acc;
    return true;
}

float FindPeakLag(const float* values, int count)
{
    if (count < 2)
        return 0;
    float best = 0;
    float bestLag = 0;
    bool rising = values[1] > values[0];
    for (int i = 2; i < count; ++i) {
        const bool risingNow = values[i] > values[i - 1];
        if (rising && !risingNow) {
            // The fit spans one value before the maximum and two after; lag 0 never starts it.
            const int left = i - 2 == 0 ? 1 : i - 2;
            // Only a three-value curve would make the fit read past values[count].
            if (left + 3 <= count) {
                float peak = NAN; // stays NaN when the cubic has no maximum
                const float position = CubicMaximum(values[left], values[left + 1],
                                                    values[left + 2], values[left + 3], &peak);
                if (peak > best) {
                    best = peak;
                    bestLag = left + position;
                }
            }
        }
        rising = risingNow;
    }
    return bestLag;
}

float CubicMaximum(float y0, float y1, float y2, float y3, float* peakValue)
{
    const float a = -y0 / 6 + y1 / 2 - y2 / 2 + y3 / 6;
    const float b = y0 - 5 * y1 / 2 + 2 * y2 - y3 / 2;
    const float c = -11 * y0 / 6 + 3 * y1 - 3 * y2 / 2 + y3 / 3;
    const float d = y0;

    const float da = 3 * a;
    const float db = 2 * b;
    const float dc = c;
    const float disc = db * db - 4 * da * dc;
    if (disc < 0)
        return -1;

    // With a == 0 these divide by zero; the NaN peak value that follows is how the caller
    // recognises that the four values gave no cubic maximum.
    const float root = std::sqrt(disc);
    const float x1 = (-db + root) / (2 * da);
    const float x2 = (-db - root) / (2 * da);
    const float x = 2 * da * x1 + db < 0 ? x1 : x2;
    *peakValue = a * x * x * x + b * x * x + c * x + d;
    return x;
}
