// LevelMeter.cpp: the sums behind a line's level, and the tone's share of a block's spectrum.
#include "LevelMeter.h"

#include "SpectralEstimator.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

double Decibels(double ratio)
{
    return ratio > 0.0 ? 10.0 * std::log10(ratio) : -std::numeric_limits<double>::infinity();
}

} // namespace

LevelMeter::LevelMeter() = default;
LevelMeter::~LevelMeter() = default;

const LevelMeter::Window& LevelMeter::WindowFor(int count)
{
    for (size_t i = 0; i < windows.size(); ++i)
        if (windows[i].count == count) {
            std::rotate(windows.begin() + static_cast<long>(i),
                        windows.begin() + static_cast<long>(i) + 1, windows.end());
            return windows.back();
        }
    if (static_cast<int>(windows.size()) == keptLengths)
        windows.erase(windows.begin());
    // Four-term Blackman-Harris: its sidelobes lie 92 dB down, so a clean tone's leakage does
    // not pass for noise.
    Window window;
    window.count = count;
    window.factors.resize(static_cast<size_t>(count));
    const double a0 = 0.35875, a1 = 0.48829, a2 = 0.14128, a3 = 0.01168;
    const double step = 2.0 * M_PI / (count - 1);
    for (int i = 0; i < count; i++)
        window.factors[static_cast<size_t>(i)] = a0 - a1 * std::cos(step * i) +
                                                 a2 * std::cos(2 * step * i) -
                                                 a3 * std::cos(3 * step * i);
    windows.push_back(std::move(window));
    return windows.back();
}

void LevelMeter::Add(const float* samples, int count)
{
    if (count <= 0)
        return;
    // The block's sum comes with its squares, so that the spectrum needs no pass of its own
    // for the mean; four partial sums of each let the additions overlap.
    double sum[4] = {}, squares[4] = {};
    float largest[4] = {};
    int finite = 0;
    for (int i = 0; i < count; i++) {
        const float x = samples[i];
        const float magnitude = std::fabs(x);
        if (!std::isfinite(x) || magnitude >= fullScale)
            clipped++;
        if (!std::isfinite(x))
            continue; // a sample the card could not have meant: clipped, not summed
        const int lane = i & 3;
        sum[lane] += x;
        squares[lane] += static_cast<double>(x) * x;
        largest[lane] = std::max(largest[lane], magnitude);
        ++finite;
    }
    sumSquares += (squares[0] + squares[1]) + (squares[2] + squares[3]);
    peak = std::max({peak, largest[0], largest[1], largest[2], largest[3]});
    const double blockSum = (sum[0] + sum[1]) + (sum[2] + sum[3]);
    frames += count;
    double blockTone = 0.0, blockNoise = 0.0;
    if (count > maxTransform)
        SplitTone(samples, count, &blockTone, &blockNoise); // measured on its last samples
    else if (finite == count && count >= 2 * toneBins + 4)
        Split(samples, count, blockSum / count, &blockTone, &blockNoise);
    tone += blockTone;
    noise += blockNoise;
}

ChannelLevel LevelMeter::Take()
{
    ChannelLevel level;
    level.frames = frames;
    level.clipped = clipped;
    if (frames > 0) {
        level.rmsDbfs = Decibels(sumSquares / static_cast<double>(frames));
        level.peakDbfs = Decibels(static_cast<double>(peak) * peak);
    } else { // nothing was measured: no level at all, which silence is not
        level.rmsDbfs = level.peakDbfs = std::numeric_limits<double>::quiet_NaN();
    }
    if (tone > 0.0 && noise > 0.0)
        level.snrDb = 10.0 * std::log10(tone / noise);
    else if (tone > 0.0)
        level.snrDb = std::numeric_limits<double>::infinity();
    else
        level.snrDb = std::numeric_limits<double>::quiet_NaN();
    frames = 0;
    sumSquares = 0.0;
    peak = 0.0f;
    clipped = 0;
    tone = 0.0;
    noise = 0.0;
    return level;
}

void LevelMeter::SplitTone(const float* samples, int count, double* toneEnergy, double* noiseEnergy)
{
    *toneEnergy = 0.0;
    *noiseEnergy = 0.0;
    if (count > maxTransform) {
        samples += count - maxTransform;
        count = maxTransform;
    }
    if (count < 2 * toneBins + 4)
        return;
    // The mean (a card's offset) is no part of either; what is left is the block's AC energy.
    double mean = 0.0;
    int finite = 0;
    for (int i = 0; i < count; i++)
        if (std::isfinite(samples[i])) {
            mean += samples[i];
            finite++;
        }
    if (finite < count)
        return; // no spectrum of a block with a sample that is not a number
    Split(samples, count, mean / count, toneEnergy, noiseEnergy);
}

void LevelMeter::Split(const float* samples, int count, double mean, double* toneEnergy,
                       double* noiseEnergy)
{
    // The transform size the estimator takes too (2^a 3^b 5^c), which FFTW computes fast and
    // which pads a block by far less than the next power of two.
    const int size = SpectralEstimator::TransformSize(count);
    RealTransforms::Transform* transform = transforms.For(size);
    if (!transform)
        return; // no memory for a plan: no spectrum, as for a block too short to have one
    // The block, windowed, zero-padded to the transform's length.
    const std::vector<double>& w = WindowFor(count).factors;
    float* const in = transform->In();
    double energy = 0.0;
    for (int i = 0; i < count; i++) {
        const double x = samples[i] - mean;
        energy += x * x;
        in[i] = static_cast<float>(x * w[static_cast<size_t>(i)]);
    }
    std::fill(in + count, in + size, 0.0f);
    if (!(energy > 0.0))
        return;
    transform->Execute();
    // Bins of the spectrum from DC to Nyquist; the padding spreads each of the block's own
    // bins over size / count of them.
    const int half = size / 2;
    const int band = static_cast<int>(std::ceil(toneBins * static_cast<double>(size) / count));
    const float* const out = transform->Bins();
    const auto power = [out](int k) {
        const double r = out[2 * k], i = out[2 * k + 1];
        return r * r + i * i;
    };
    // The tone: the strongest bin clear of the mean's main lobe.
    int apex = -1;
    double apexPower = 0.0;
    double total = 0.0;
    for (int k = band; k <= half; k++) {
        const double p = power(k);
        total += p;
        if (p > apexPower) {
            apexPower = p;
            apex = k;
        }
    }
    if (apex < 0 || !(total > 0.0))
        return;
    const int first = std::max(band, apex - band);
    const int last = std::min(half, apex + band);
    double inBand = 0.0;
    for (int k = first; k <= last; k++)
        inBand += power(k);
    const int bandBins = last - first + 1;
    const int otherBins = half - band + 1 - bandBins;
    // The noise under the tone is taken to be as dense as beside it.
    const double density = otherBins > 0 ? (total - inBand) / otherBins : 0.0;
    const double toneShare = std::max(0.0, inBand - density * bandBins) / total;
    *toneEnergy = energy * toneShare;
    *noiseEnergy = energy * (1.0 - toneShare);
}
