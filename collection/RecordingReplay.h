// RecordingReplay.h: a collection replayed from a recording: the recorder, the estimator, the
// timer cycle and the averaging of a live collection, with the timer taken as exact and the
// frames arriving at the recording's own sample rate. No toolkit, no sound card.
#pragma once

#include "AudioBlocks.h"
#include "CollectionSettings.h"
#include "EstimatorKind.h"
#include "RunRecord.h"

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
    // Why the frames ended before the recording did (its rest could not be decoded), for a
    // note after the source's name; empty when they did not.
    virtual std::string GetEndNote() const { return ""; }
};

// An audio file opened with libsndfile (WAV, FLAC, Ogg and the other formats it reads). Null
// with *error set when the file cannot be opened. Where the rest of the file cannot be
// decoded (a FLAC file cut in the middle of a frame by a full disk or a crash), the frames
// decoded up to there are read, and the source ends there with a note (GetEndNote): the frame
// under way when a kept audio was cut is all that is lost.
std::unique_ptr<FrameSource> OpenAudioFile(const std::string& path, std::string* error);

class RecordingReplay
{
public:
    // Borrows the source, which outlives the replay. Of the settings, the period, the points
    // averaged, the channels (the source's first one or two) and the estimator count; the
    // sample rate is the source's, and the run ends with the recording.
    RecordingReplay(FrameSource& source, const CollectionSettings& settings);

    // Why the source cannot be measured with these settings, or empty when it can: every
    // measurement must get the estimator's 1024 frames, and the source must have the channels.
    std::string SettingsProblem() const;
    // Ticks at the times the collection window's one-shot timer would fire if it were exact,
    // each tick seeing the frames recorded up to it (floor(t x rate / 1000) in all); stops at
    // the first tick that lies past the end of the recording. Appends the raw data lines to
    // *lines. False with *error set when the settings do not fit (SettingsProblem), when the
    // source fails, or when the recording holds no complete point; *lines then holds nothing
    // new. Runs once.
    bool Run(std::string* lines, std::string* error);
    // How the lines of a finished Run were made, for the record beside them. A replay has no
    // wall clock of its own, so the record gives no start or end time.
    RunRecord GetRecord() const;

private:
    FrameSource& source;
    CollectionSettings settings;
    long lineCount = 0;
};

// Measures the source again exactly as the run that kept it did: the very frames of each of
// its measurements (blocks, from the run's blocks file), averaged `pointsAvg` at a time, with
// `channels` channels and the given estimator, a channel without a reading repeating its last
// value as in the run. Appends the raw data lines to *out. When the source ends before the
// blocks do (a run that was killed), the lines before that are kept and *note says so. False
// with *error set when the source fails or does not fit the blocks; *out then holds nothing new.
bool MeasureLikeRun(FrameSource& source, const std::vector<AudioBlock>& blocks, int channels,
                    int pointsAvg, EstimatorKind estimator, std::string* out, std::string* note,
                    std::string* error);
