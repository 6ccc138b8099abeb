// CollectionSettings.h: how a collection runs, whoever drives it: made once from the settings
// file, then given what the driver itself decides (the channels, a line limit, how a stall
// ends, a sample rate the input or a recording imposes).
#pragma once

#include "EstimatorKind.h"

#include <string>

class Configuration;

// What to do after a stall (a tick far behind its time, or a full recorder buffer).
enum class StallPolicy {
    Stop,   // end the run once the frames still held are measured (the collection window)
    Resume, // drop the backlog, record the gap and go on (an unattended logger)
};

struct CollectionSettings {
    double sampleRate = 22050.0; // Hz
    int periodMs = 250;          // ms between measurements, > 0
    int pointsAvg = 1;           // measurements per point, > 0
    int channels = 1;            // 1 or 2
    long lineLimit = 0;          // lines after which the run ends; 0: no limit
    StallPolicy stallPolicy = StallPolicy::Stop;
    EstimatorKind estimator = EstimatorKind::Autocorrelation; // how a block becomes Hz
    std::string inputDevice; // the device's name, for the record; empty: the default input
    int inputChannel = 0;    // a one-channel run's input channel: 0 left, 1 right
    std::string audioFile;   // where the run keeps its audio, for the record; empty: nowhere

    // The settings file's sample rate, period, points averaged and estimator, for `channels`
    // channels; no line limit, and a stall stops the run.
    static CollectionSettings From(const Configuration& config, int channels);

    // Why a run with these settings would write readings it cannot make, in one line after the
    // name of what set them (the settings file, a recording); empty when it can make them.
    // Every measurement needs the estimator's 1024 frames within the span a period's
    // measurement covers (so a rate below 512 Hz never works, and a period too short for the
    // rate is refused with the shortest that works); and the autocorrelation estimator finds a
    // tone's period among the first 256 lags of its window, which above 48000 Hz leaves out
    // the low tones (the message states the frequencies the rate allows).
    std::string Problem() const;

    // The highest rate at which the autocorrelation estimator is used, Hz, and the longest
    // period (in samples) it reads: rates above read only from rate / that lag up.
    static constexpr double maxAutocorrelationRate = 48000.0;
    static constexpr int autocorrelationLags = 256;
};
