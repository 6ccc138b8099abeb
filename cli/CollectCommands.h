// CollectCommands.h: the subcommands that collect: measure (a recording replayed through a
// collection), log (a collection from the sound input, without a window) and devices (the
// inputs there are). Each returns the process's exit status (0 success, 1 failure); messages
// go to stderr, the lines to stdout or to the files named in the options. Main thread only.
#pragma once

#include "EstimatorKind.h"

#include <atomic>
#include <string>

struct MeasureOptions {
    std::string audioPath;
    bool hasPeriod = false;
    int periodMs = 0;
    bool hasPointsAvg = false;
    int pointsAvg = 0;
    int channels = 0;          // 0: the file's own count (1 or 2)
    bool hasEstimator = false; // else default.cfg's
    EstimatorKind estimator = EstimatorKind::Autocorrelation;
    std::string outputPath; // empty: the lines go to stdout; else this file and its run record
    std::string likePath;   // a raw data file whose run kept this audio: measure as it did
};
// The raw data lines of a collection replayed from the audio file, on stdout or into a raw
// data file with its run record beside it, all at once.
int RunMeasure(const MeasureOptions& options);

struct LogOptions {
    std::string rawPath;
    int channels = 1;
    double durationS = 0.0;    // 0: no time limit
    long points = 0;           // 0: no point limit
    std::string timesPath;     // empty: no sidecar
    bool overwrite = false;    // an existing RAW (and sidecar) may be replaced
    bool hasEstimator = false; // else default.cfg's
    EstimatorKind estimator = EstimatorKind::Autocorrelation;
    bool hasDevice = false;       // else default.cfg's input_device
    std::string device;           // empty: the system's default input
    bool hasInputChannel = false; // else default.cfg's input_channel
    int inputChannel = 1;         // a one-channel log's input channel, 1 (left) or 2 (right)
    bool hasAudio = false;        // else default.cfg's keep_audio: "RAW.flac" beside RAW
    std::string audioPath;
};
// A collection from the default input until a limit is reached or *stop becomes true. RAW and
// the sidecar are written line by line under their own names, locked against a second log.
int RunLog(const LogOptions& options, const std::atomic<bool>& stop);

// The input devices PortAudio sees, one line each on stdout after a header: index, name, host
// API, input channels, default rate, and "yes" for the system's default input. 1 when
// PortAudio cannot start.
int RunDevices();

// SIGINT, SIGTERM and SIGHUP set the returned flag (a second signal ends the process at once);
// SIGPIPE is ignored, so that a closed pipe is a write that fails.
const std::atomic<bool>& InstallStopHandlers();
