// EstimatorKind.h: which frequency estimator turns a channel's block of samples into Hz. Header
// only and free of the transforms, so the settings can name an estimator without linking them.
#pragma once

#include <cstring>
#include <string>

enum class EstimatorKind {
    Autocorrelation, // the pruned generalized autocorrelation: the readings of every older file
    Spectral,        // the windowed spectrum's fundamental, refined by a least-squares fit
};

// The samples either estimator needs in one block (the autocorrelation's window); a shorter
// block never gives a reading.
constexpr int EstimatorMinimumSamples = 1024;

// Every reading either estimator gives lies strictly between these (Hz): a value outside, in a
// data file, was never measured.
constexpr double LowestReading = 1.0;
constexpr double HighestReading = 20000.0;
static_assert(LowestReading == static_cast<long long>(LowestReading) &&
                  HighestReading == static_cast<long long>(HighestReading),
              "the bounds are whole Hz, as ReadingBoundText writes them");

// A bound in whole Hz as messages and help write it ("1", "20000").
inline std::string ReadingBoundText(double hz)
{
    return std::to_string(static_cast<long long>(hz));
}
// The readings' range as messages and help write it: "1-20000 Hz".
inline std::string ReadingRangeText()
{
    return ReadingBoundText(LowestReading) + "-" + ReadingBoundText(HighestReading) + " Hz";
}

// The name used in the settings file, on the command line and in run records.
inline const char* EstimatorName(EstimatorKind kind)
{
    return kind == EstimatorKind::Spectral ? "spectral" : "autocorrelation";
}

// Reads a name as EstimatorName writes it (exact, case-sensitive); false for anything else,
// leaving *kind unchanged.
inline bool ParseEstimatorName(const char* name, EstimatorKind* kind)
{
    if (std::strcmp(name, "autocorrelation") == 0) {
        *kind = EstimatorKind::Autocorrelation;
        return true;
    }
    if (std::strcmp(name, "spectral") == 0) {
        *kind = EstimatorKind::Spectral;
        return true;
    }
    return false;
}
