// Recorder.h: records one or two channels of the default sound input through PortAudio into
// per-channel float buffers, and turns the frames recorded since the previous measurement into
// one frequency per channel.
//
// Threads: the stream callback runs on PortAudio's audio thread; everything else runs on the
// GUI thread. They share only the frame counter and the sample buffers, without a lock: the
// callback writes only frames that no measurement holds, and publishes them through the counter
// (release) after their samples are stored; a measurement reads the counter (acquire), reads
// exactly that many frames and then gives exactly those back (release), so frames recorded
// while it ran stay for the next measurement and no frame is ever measured twice. The keeper
// the callback hands frames to is handed over atomically too (SetKeeper, DetachKeeper), so that
// a run can finish its kept audio while the stream still runs.
#pragma once

#include "EstimatorKind.h"

#include <portaudio.h>

#include <atomic>
#include <chrono>

class AudioKeeper;
class AudioSession;
class LevelMeter;
class SpectralEstimator;

class Recorder
{
public:
    static constexpr unsigned long framesPerBuffer = 1024;
    // The texts of GetStopReason().
    static const char* const fellBehindText;
    static const char* const inputLostText;

    // channels: 1 or 2. Allocates nothing and leaves PortAudio alone.
    explicit Recorder(int channels);
    // Frees the buffers. Close() comes first; a stream still open is closed here all the same,
    // so that its callback can never write into freed buffers.
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Allocates the buffers (ten seconds of frames at sampleRate Hz), then opens and starts an
    // input stream on the PortAudio device `device` (-1: the default input). One channel is
    // the device's input channel inputChannel (0 left, 1 right) alone, never a mix of both;
    // two channels are its first two. Called once. On false, GetErrorText() says why;
    // whatever was allocated or opened is released by Close() and the destructor.
    bool Start(AudioSession& audio, double sampleRate, int device = -1, int inputChannel = 0);
    // Allocates and clears the buffers for sampleRate Hz without opening a stream (Start does
    // this first; tests use it to feed the callback by hand). False with an error text when the
    // rate is unusable or memory is short.
    bool Prepare(double sampleRate);
    // The text of the last failure of Start or Prepare (not owned), or null.
    const char* GetErrorText() const { return errorText; }

    // Estimates one frequency (Hz) per channel from the frames recorded since the previous
    // call and consumes them. frequencies points to the caller's `channels` slots; a slot is
    // written only where the estimator found a lag, so a silent channel keeps its last value.
    // *elapsedMs receives the duration of the frames taken (ms). True when at least one channel
    // gave a frequency between 1 and 20000 Hz.
    bool Measure(float* elapsedMs, float* frequencies);
    // Which estimator Measure uses (the autocorrelation until told otherwise). GUI thread,
    // between measurements; the spectral estimator keeps its transform plans from one
    // measurement to the next, and writes a slot only with a valid reading.
    void SetEstimator(EstimatorKind kind);
    EstimatorKind GetEstimator() const { return estimator; }
    // Where Measure also takes each channel's block: meters[c] for channel c (an array of
    // GetChannels() meters that outlives the measuring), or null for none.
    void SetMeters(LevelMeter* meters) { this->meters = meters; }
    // Where the callback also hands every frame it stores (before Start), or null. With a
    // keeper every sample is stored as the keeper's file holds it (AudioKeeper::Quantize), a
    // change far below any card's noise. A stream that Start started and that delivers its
    // first frames late gives the keeper silence for the time before them (GetLeadFrames), so
    // that the kept audio spans the whole run.
    void SetKeeper(AudioKeeper* keeper) { this->keeper.store(keeper, std::memory_order_seq_cst); }
    // For a recorder fed by hand: when its input counts as started, so that the first frames
    // coming later give the keeper a lead of silence, as a late stream's do (Start notes its
    // own stream's start). Before the first frames.
    void SetInputStart(std::chrono::steady_clock::time_point when) { streamStart = when; }
    // Stops handing frames to the keeper while the stream may go on. Every frame stored before
    // the call has been handed over; on return the callback no longer touches the keeper, which
    // may then be closed and freed. Waits at most for one callback to finish.
    void DetachKeeper();
    // The frames of silence the kept audio begins with (0 until the first frames come, and
    // without a keeper): the time between the stream's start and its first frames, less its
    // latency. As the last Measure saw it; the blocks count from the audio's first frame.
    long long GetLeadFrames() const { return leadSeen; }
    // The last Measure's block: its first frame counted from the kept audio's first frame (its
    // lead of silence, then every frame ever stored in the same order), and its length.
    long long GetLastBlockStart() const { return lastBlockStart; }
    int GetLastBlockFrames() const { return lastBlockFrames; }
    // Whether the last Measure read channel c afresh (false: its slot kept the value before).
    bool WasRead(int c) const { return c >= 0 && c < 2 && lastRead[c]; }
    // Frames stored so far, measured, discarded or held, with the lead of silence (the kept
    // audio's length so far).
    long long GetTotalFrames() const
    {
        return consumed + GetFramesRecorded() + leadFrames.load(std::memory_order_acquire);
    }
    // Measurements taken so far.
    long long GetMeasureCount() const { return measureCount; }

    // Consumes the frames recorded so far without measuring them, so that recording starts
    // afresh; touches no frequency slot.
    void Discard();
    // Frees the FFT tables, then closes the stream (stopping it if needed). False when there
    // was no stream or PortAudio reported an error.
    bool Close();
    // The input latency PortAudio reports for the open stream, seconds (0 without one): how
    // long a frame may take from the input to the callback.
    double GetInputLatency() const;
    // True while the stream runs (it stops by itself when ten seconds pile up unmeasured).
    bool IsActive() const;
    // Why recording has ended by itself, or null while it goes on: the buffer filled up because
    // ten seconds went unmeasured, or a stream that Start started is no longer running (the
    // device or the audio server went away). A recorder fed by hand (Prepare without Start)
    // stops only on a full buffer or EndInput(). Frames still held can be measured all the
    // same.
    const char* GetStopReason() const;
    // True when the stop was the full buffer (the program fell behind the input), which
    // Resume() can mend; false while recording goes on or when the input itself was lost.
    bool HasOverflowed() const { return overflowed.load(std::memory_order_acquire); }
    // Drops every frame held, and what the audio host still buffers, and records afresh: the
    // stream is stopped and started again (also one that stopped on a full buffer). After a
    // stall the sound from before it is of no use to any measurement. False with an error text
    // when the stream would not start again.
    bool Resume();
    // For a recorder fed by hand: no more frames will come (the source has ended), which
    // GetStopReason() then reports as a lost input.
    void EndInput() { inputEnded.store(true, std::memory_order_release); }

    int GetChannels() const { return channels; }
    int GetCapacityFrames() const { return capacityFrames; }
    double GetSampleRate() const { return sampleRate; }
    // Frames recorded and not yet measured.
    int GetFramesRecorded() const { return framesRecorded.load(std::memory_order_acquire); }
    // The GetFramesRecorded() frames of one channel that the next Measure will take, contiguous
    // in memory; null before the buffers exist.
    const float* PendingFrames(int channel) const;

    // PortAudio's stream callback (userData is the Recorder). Copies frameCount interleaved
    // float frames (zeros for a null input) behind the frames held; what does not fit is
    // dropped and paComplete stops the stream for good. Never blocks, allocates or prints.
    static int RecordCallback(const void* input, void* output, unsigned long frameCount,
                              const PaStreamCallbackTimeInfo* timeInfo,
                              PaStreamCallbackFlags statusFlags, void* userData);

private:
    // The callback's work, with the keeper it read (or null).
    int Store(const float* samples, unsigned long frameCount, AudioKeeper* keeper);
    // The lead of silence that the first frameCount frames, arriving now, call for.
    long long LeadFor(unsigned long frameCount) const;

    std::atomic<int> framesRecorded{0};  // frames held, 0 .. capacityFrames
    std::atomic<bool> overflowed{false}; // the callback found no room and stopped the stream
    std::atomic<bool> inputEnded{false}; // EndInput() was called
    int capacityFrames = 0;              // frames each channel can hold
    int channels = 1;
    int streamChannels = 1; // channels of each frame the stream delivers
    int firstChannel = 0;   // the stream's channel that becomes channel 0
    // Per channel a ring of capacityFrames frames stored twice in a row (each frame at p and at
    // p + capacityFrames), so that the held frames are contiguous wherever the ring wraps.
    float** buffers = nullptr;
    PaStream* stream = nullptr;
    bool started = false; // Start got the stream running
    double sampleRate = 0.0;
    const char* errorText = nullptr;
    int writePos = 0; // ring position of the next frame; the callback's alone
    int readPos = 0;  // ring position of the oldest held frame; the GUI thread's alone
    EstimatorKind estimator = EstimatorKind::Autocorrelation;
    SpectralEstimator* spectral = nullptr; // owned; made when first chosen
    LevelMeter* meters = nullptr;          // not owned
    // Not owned. The callback reads it once per call, between raising and lowering
    // inCallback, so that DetachKeeper can tell when it is no longer in use.
    std::atomic<AudioKeeper*> keeper{nullptr};
    std::atomic<bool> inCallback{false};
    // The lead of silence: set once by the callback before it publishes its first frames.
    std::atomic<long long> leadFrames{0};
    bool leadDecided = false; // the callback's alone
    // When Start started the stream, and its latency in frames, for the lead.
    std::chrono::steady_clock::time_point streamStart{};
    long long latencyFrames = 0;
    long long leadSeen = 0; // leadFrames as the last Measure read it; the GUI thread's
    long long consumed = 0; // frames measured or discarded; the GUI thread's
    long long lastBlockStart = 0;
    int lastBlockFrames = 0;
    bool lastRead[2] = {false, false};
    long long measureCount = 0;
};
