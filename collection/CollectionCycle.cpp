// CollectionCycle.cpp: tick decisions and averaging.
#include "CollectionCycle.h"

#include "Recorder.h"

#include <algorithm>

CollectionCycle::CollectionCycle(int periodMs, int points, int channelCount)
    : period(std::max(1, periodMs)), pointsAvg(std::max(1, points)),
      channels(std::max(1, channelCount))
{
    sums = new double[channels];
    for (int c = 0; c < channels; c++)
        sums[c] = 0.0;
}

CollectionCycle::~CollectionCycle() { delete[] sums; }

int CollectionCycle::Begin()
{
    remainingMs = period;
    measurementIndex = 0;
    for (int c = 0; c < channels; c++)
        sums[c] = 0.0;
    return NextIntervalMs();
}

CollectionCycle::Action CollectionCycle::Tick()
{
    if (remainingMs > maxStepMs) {
        remainingMs -= maxStepMs;
        // Another full step still to wait: what was recorded so far would make the final
        // measurement cover more than two steps of audio.
        return remainingMs > maxStepMs ? Action::Discard : Action::Wait;
    }
    remainingMs = period;
    return Action::Measure;
}

int CollectionCycle::NextIntervalMs() const { return std::min(remainingMs, maxStepMs); }

int CollectionCycle::MeasuredSpanMs() const
{
    // The ticks of one period, as Tick() takes them, counting the audio since the last discard.
    int remaining = period;
    int span = 0;
    while (remaining > maxStepMs) {
        remaining -= maxStepMs;
        span = remaining > maxStepMs ? 0 : span + maxStepMs;
    }
    return span + remaining;
}

bool CollectionCycle::AddMeasurement(const float* frequencies, double* average)
{
    for (int c = 0; c < channels; c++)
        sums[c] += frequencies[c];
    measurementIndex++;
    if (measurementIndex < pointsAvg)
        return false;
    for (int c = 0; c < channels; c++) {
        average[c] = sums[c] / pointsAvg;
        sums[c] = 0.0;
    }
    measurementIndex = 0;
    return true;
}

bool RunCollectionTick(CollectionCycle& cycle, Recorder& recorder, float* lastFrequencies,
                       double* average)
{
    switch (cycle.Tick()) {
    case CollectionCycle::Action::Wait:
        return false;
    case CollectionCycle::Action::Discard:
        recorder.Discard();
        return false;
    case CollectionCycle::Action::Measure:
        break;
    }
    float elapsedMs = 0.0f;
    recorder.Measure(&elapsedMs, lastFrequencies);
    return cycle.AddMeasurement(lastFrequencies, average);
}
