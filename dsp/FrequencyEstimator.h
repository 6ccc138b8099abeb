// FrequencyEstimator.h: the pitch of one channel's block of samples, in Hz, by the pruned
// generalized autocorrelation with a cubic peak fit. GUI thread only.
#pragma once

// Estimates the frequency (Hz) of count samples taken at sampleRate Hz. Writes *frequency
// whenever a positive lag was found, even out of range, and leaves it untouched otherwise;
// returns true only for 1.0 < *frequency < 20000.0. Needs at least 1024 samples; uses
// (count - 1024) / 512 + 1 half-overlapping windows.
bool EstimateFrequency(const float* samples, int count, double sampleRate, float* frequency);
// The averaged, pruned autocorrelation of half-overlapping windows of windowSize samples (a
// power of two, else exit status 1): a new array of windowSize floats (the caller delete[]s it)
// whose first windowSize / 2 entries hold lags 0 .. half - 1 and whose rest is 0. Returns false
// and touches nothing when count < windowSize.
bool PrunedAutocorrelation(const float* samples, int count, int windowSize, float** result,
                           int* resultLength);
// Fractional lag of the highest interpolated local maximum of values[0 .. count - 1], or 0 when
// there is none. May read values[count], which must exist.
float FindPeakLag(const float* values, int count);
// Position of the local maximum of the cubic through (0,y0) .. (3,y3), value in *peakValue;
// -1 (peakValue untouched) when the cubic has no real critical point. When the points lie on a
// parabola or a line the position and value are not numbers.
float CubicMaximum(float y0, float y1, float y2, float y3, float* peakValue);
