// AudioMeasure.h: a collection replayed from a recording: the recorder, the estimator, the
// timer cycle and the averaging of a live collection, with the timer taken as exact and the
// frames arriving at the file's own sample rate.
#pragma once

#include "EstimatorKind.h"

#include <memory>
#include <string>

// Interleaved float frames (nominally -1 .. 1) from some recording.
class FrameSource
{
public:
    virtual ~FrameSource() = default;
    virtual int GetChannels() const = 0;
    virtual int GetSampleRate() const = 0; // Hz
    // Reads up to `frames` frames into `interleaved` (frames x GetChannels() floats). Returns
    // the frames read (fewer only at the end), or -1 on a read error (GetError() says why).
    virtual long Read(float* interleaved, long frames) = 0;
    virtual std::string GetError() const = 0;
};

// An audio file opened with libsndfile (WAV, FLAC, Ogg and the other formats it reads). Null
// with *error set when the file cannot be opened.
std::unique_ptr<FrameSource> OpenAudioFile(const std::string& path, std::string* error);

struct MeasureSettings {
    int periodMs = 100; // ms between measurements, > 0
    int pointsAvg = 1;  // measurements per point, > 0
    int channels = 1;   // channels measured: the source's first one or two
    EstimatorKind estimator = EstimatorKind::Autocorrelation;
};

// Replays the source through the collection cycle: ticks at the times the collection window's
// one-shot timer would fire if it were exact, each tick seeing the frames recorded up to it
// (floor(t x rate / 1000) in all); stops at the first tick that lies past the end of the
// recording. Appends the raw data lines to *out. False with *error set when the source fails,
// when the settings cannot give a reading at the source's rate (every measurement must get the
// estimator's 1024 frames), or when the recording holds no complete point; *out then holds
// nothing new.
bool MeasureRecording(FrameSource& source, const MeasureSettings& settings, std::string* out,
                      std::string* error);
