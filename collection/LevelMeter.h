// LevelMeter.h: how loud, how clean and how clipped one channel's input is over the blocks a
// line measured: RMS and peak in dBFS, the samples at full scale, and the tone's
// signal-to-noise ratio. No toolkit; one thread at a time (the one that measures, which makes
// its transform plans: FFTW's planner serves one thread at a time, as for the estimator).
#pragma once

#include "RealTransforms.h"

#include <vector>

// One channel's level over the blocks of one line.
struct ChannelLevel {
    long long frames = 0;  // samples looked at
    double rmsDbfs = 0.0;  // 20 log10 of the RMS (a full-scale sine reads -3.01); -inf in
                           // silence, NaN when no frame was measured
    double peakDbfs = 0.0; // 20 log10 of the largest magnitude; -inf in silence, NaN without
                           // frames
    long long clipped = 0; // samples at full scale or beyond (or not finite)
    double snrDb = 0.0;    // the tone's power over everything else's, dB; NaN without a signal
};

class LevelMeter
{
public:
    // A sample whose magnitude reaches this is at full scale: the largest value a 16-bit card
    // delivers (32767 / 32768) and anything above it, which the card cannot tell from clipping.
    static constexpr float fullScale = 32767.0f / 32768.0f;
    // Half-width of the tone's band in transform bins of the block's own length: the
    // Blackman-Harris window's main lobe (4 bins) and one more for an off-bin tone.
    static constexpr int toneBins = 5;
    // Longest transform; a longer block is measured on its last samples.
    static constexpr int maxTransform = 1 << 16;

    // Takes one measurement block of count samples into the level under way.
    void Add(const float* samples, int count);
    // The level of the blocks added since the last Take (zero frames when none), and starts
    // the next one.
    ChannelLevel Take();

    // The tone's share of a block's power without its mean: its energy in *tone and the rest's
    // in *noise, in the block's own units (mean-square times samples), so that blocks add up.
    // Both 0 for a constant block or fewer than 2 * toneBins + 4 samples.
    void SplitTone(const float* samples, int count, double* tone, double* noise);

    LevelMeter();
    ~LevelMeter();
    LevelMeter(const LevelMeter&) = delete;
    LevelMeter& operator=(const LevelMeter&) = delete;

    // Windows and transforms kept for the block lengths met last (a collection's blocks vary
    // by a frame or two around the period's length).
    static constexpr int keptLengths = 4;

private:
    struct Window {
        int count = 0;
        std::vector<double> factors; // Blackman-Harris over count samples
    };

    // SplitTone of a block of at most maxTransform finite samples whose mean is known.
    void Split(const float* samples, int count, double mean, double* tone, double* noise);
    const Window& WindowFor(int count);

    long long frames = 0;
    double sumSquares = 0.0;
    float peak = 0.0f;
    long long clipped = 0;
    double tone = 0.0;
    double noise = 0.0;
    std::vector<Window> windows; // the most recent last
    RealTransforms transforms{keptLengths};
};
