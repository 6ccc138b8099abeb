// CollectionSettings.cpp: a collection's settings from the settings file.
#include "CollectionSettings.h"

#include "CollectionCycle.h"
#include "Configuration.h"

#include <cmath>

CollectionSettings CollectionSettings::From(const Configuration& config, int channels)
{
    CollectionSettings settings;
    settings.sampleRate = config.sample_rate;
    settings.periodMs = config.period;
    settings.pointsAvg = config.points_avg;
    settings.channels = channels;
    settings.estimator = config.estimator;
    return settings;
}

namespace
{

std::string Number(long long n) { return std::to_string(n); }

} // namespace

std::string CollectionSettings::Problem() const
{
    const long long estimatorFrames = EstimatorMinimumSamples;
    if (periodMs < 1 || pointsAvg < 1 || !(sampleRate >= 1.0) || !std::isfinite(sampleRate))
        return "the period, the points to average and the sample rate must be above 0";
    const long long rate = static_cast<long long>(sampleRate);
    // A measurement covers the whole period up to two steps, and never more: the shortest
    // period that gives enough frames must lie within that.
    const long long longestSpanMs = 2 * CollectionCycle::maxStepMs;
    const long long shortestMs = (estimatorFrames * 1000 + rate - 1) / rate;
    if (shortestMs > longestSpanMs)
        return "a sample rate of " + Number(rate) +
               " Hz is outside what the estimator can measure: it needs " +
               Number(estimatorFrames) + " frames within the " + Number(longestSpanMs) +
               " ms a measurement covers at most, so " +
               Number((estimatorFrames * 1000 + longestSpanMs - 1) / longestSpanMs) + " Hz or more";
    const CollectionCycle cycle(periodMs, pointsAvg, channels < 1 ? 1 : channels);
    const long long frames = cycle.MeasuredSpanMs() * rate / 1000;
    if (frames < estimatorFrames)
        return "at " + Number(rate) + " Hz a period of " + Number(periodMs) +
               " ms gives measurements of " + Number(frames) + " frames, fewer than the " +
               Number(estimatorFrames) + " the estimator needs; the shortest period that works " +
               "at this rate is " + Number(shortestMs) + " ms";
    // Beyond its lags the autocorrelation reads a low tone high (440 Hz as 483 Hz at 192 kHz)
    // or not at all (0 Hz at 384 kHz); it is not given rates where common tones fall there.
    if (estimator == EstimatorKind::Autocorrelation && sampleRate > maxAutocorrelationRate)
        return "at " + Number(rate) + " Hz the autocorrelation estimator reads only " +
               Number(static_cast<long long>(std::ceil(sampleRate / autocorrelationLags))) + "-" +
               ReadingBoundText(HighestReading) + " Hz (a tone's period must fit in " +
               Number(autocorrelationLags) + " samples); use a rate of " +
               Number(static_cast<long long>(maxAutocorrelationRate)) +
               " Hz or less, or the spectral estimator";
    return "";
}
