// FrequencyEstimator.h: the pitch of one channel's block of samples, in Hz, by the pruned
// generalized autocorrelation with a cubic peak fit. GUI thread only.
#pragma once

// Writes *frequency (Hz) whenever a positive lag was found; returns true only for
// 1.0 < *frequency < 20000.0. Needs at least 1024 samples.
bool EstimateFrequency(const float* samples, int count, double sampleRate, float* frequency);
// The averaged, pruned autocorrelation of half-overlapping windows: a new array of windowSize
// floats (the caller delete[]s it) whose first windowSize / 2 entries hold lags 0 .. half - 1.
bool PrunedAutocorrelation(const float* samples, int count, int windowSize, float** result,
                           int* resultLength);
// Fractional lag of the highest interpolated local maximum, or 0; may read values[count].
float FindPeakLag(const float* values, int count);
// Position of the local maximum of the cubic through (0,y0) .. (3,y3), value in *peakValue;
// -1 (peakValue untouched) when the cubic has no real critical point.
float CubicMaximum(float y0, float y1, float y2, float y3, float* peakValue);
