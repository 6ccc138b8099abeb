// CollectionCycle.h: the collection window's timer cycle without the window: when a tick
// measures, when it throws recorded frames away, how long the next wait is, and the averaging
// of measurements into points. GUI thread only.
#pragma once

#include "DataFormat.h" // FormatPointLine, for the callers that write the lines

class Recorder;

class CollectionCycle
{
public:
    // Long periods are waited out in steps of at most this many milliseconds.
    static constexpr int maxStepMs = 1000;

    enum class Action {
        Wait,    // nothing to do at this tick
        Discard, // measure and forget, so the period's measurement covers at most 2 steps
        Measure, // the period is complete: measure and AddMeasurement()
    };

    // periodMs: ms between measurements (> 0); pointsAvg: measurements per point (> 0);
    // channels: 1 or 2.
    CollectionCycle(int periodMs, int pointsAvg, int channels);
    ~CollectionCycle();
    CollectionCycle(const CollectionCycle&) = delete;
    CollectionCycle& operator=(const CollectionCycle&) = delete;

    // Starts the first period; returns the first timer interval (ms).
    int Begin();
    // One timer tick: what to do now. The next interval is NextIntervalMs() afterwards.
    Action Tick();
    // The one-shot interval (ms) to wait before the next tick.
    int NextIntervalMs() const;
    // Stores one measurement (channels Hz values). When it completes a point, writes the
    // point's per-channel means into average (computed in double) and returns true.
    bool AddMeasurement(const float* frequencies, double* average);

    // The span of audio (ms) that each period's measurement covers: the whole period up to two
    // steps, else what follows the last discard (1001 .. 2000 ms).
    int MeasuredSpanMs() const;
    int GetPeriodMs() const { return period; }
    int GetPointsAvg() const { return pointsAvg; }
    int GetChannels() const { return channels; }

    int GetMeasurementIndex() const { return measurementIndex; }

private:
    int period;
    int pointsAvg;
    int channels;
    // Per channel, the sum of the point's measurements so far. Adding each as it comes, in
    // double, gives the same sum as storing them and adding them up in order at the end.
    double* sums = nullptr;
    int measurementIndex = 0; // measurements taken for the point under way
    int remainingMs = 0;      // ms still to wait before the period's measurement
};

// One timer tick of a collection on recorder: waits, discards the recorded frames or measures
// them into lastFrequencies (one Hz slot per channel, kept where a measurement fails), as the
// cycle says. Returns true when the tick completed a point; its means are then in average.
bool RunCollectionTick(CollectionCycle& cycle, Recorder& recorder, float* lastFrequencies,
                       double* average);
