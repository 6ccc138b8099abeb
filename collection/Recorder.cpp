// Recorder.cpp: the input stream, its callback and the measurement over the recorded frames.
#include "Recorder.h"

#include "AudioKeeper.h"
#include "AudioSession.h"
#include "Fft.h"
#include "FrequencyEstimator.h"
#include "LevelMeter.h"
#include "SpectralEstimator.h"

#include <algorithm>
#include <climits>
#include <new>
#include <thread>

namespace
{
const char* const allocationFailed = "Couldn't allocate recording buffer";
const char* const noInputDevice = "No default input device available";
const char* const alreadyStarted = "Recording was already started";
const char* const noSuchDevice = "No such input device";
const char* const noRightChannel = "The input device has no second channel";
} // namespace

const char* const Recorder::fellBehindText =
    "the program fell more than ten seconds behind the sound input";
const char* const Recorder::inputLostText = "the sound input was lost";

Recorder::Recorder(int channelCount) : channels(channelCount) {}

Recorder::~Recorder()
{
    if (stream)
        Pa_CloseStream(stream);
    if (buffers) {
        for (int ch = 0; ch < channels; ch++)
            delete[] buffers[ch];
        delete[] buffers;
    }
    delete spectral;
}

bool Recorder::Prepare(double rate)
{
    if (buffers || stream) {
        errorText = alreadyStarted;
        return false;
    }
    // Twice the capacity is stored, so it must fit an int; the check also keeps NaN out of the
    // conversion below.
    if (!(rate >= 1.0 && rate * 10.0 < INT_MAX / 2)) {
        errorText = Pa_GetErrorText(paInvalidSampleRate);
        return false;
    }
    sampleRate = rate;
    capacityFrames = static_cast<int>(rate * 10.0);
    streamChannels = channels; // a recorder fed by hand gets exactly its own channels
    firstChannel = 0;
    buffers = new (std::nothrow) float*[channels];
    if (!buffers) {
        errorText = allocationFailed;
        return false;
    }
    for (int ch = 0; ch < channels; ch++)
        buffers[ch] = nullptr;
    const int stored = 2 * capacityFrames;
    for (int ch = 0; ch < channels; ch++) {
        buffers[ch] = new (std::nothrow) float[stored];
        if (!buffers[ch]) {
            errorText = allocationFailed;
            return false;
        }
        for (int i = 0; i < stored; i++)
            buffers[ch][i] = 0.0f;
    }
    writePos = 0;
    readPos = 0;
    framesRecorded.store(0, std::memory_order_release);
    return true;
}

bool Recorder::Start(AudioSession& audio, double rate, int chosenDevice, int inputChannel)
{
    if (audio.GetInitResult() != paNoError) {
        errorText = Pa_GetErrorText(audio.GetInitResult());
        return false;
    }
    if (!Prepare(rate))
        return false;

    const AudioProbe quiet; // opening the default device probes again
    const PaDeviceIndex device = chosenDevice < 0 ? Pa_GetDefaultInputDevice() : chosenDevice;
    if (device == paNoDevice) {
        errorText = noInputDevice;
        return false;
    }
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    if (chosenDevice >= 0 && (!info || info->maxInputChannels < 1)) {
        errorText = noSuchDevice;
        return false;
    }
    // One channel is one input: asked for one channel, a sound server would hand over the mix
    // of both (440 Hz left and 660 Hz right read as neither), so both are taken and one kept.
    const int deviceChannels = info ? info->maxInputChannels : channels;
    streamChannels = channels;
    firstChannel = 0;
    if (channels == 1 && (deviceChannels >= 2 || inputChannel == 1)) {
        if (deviceChannels < 2) {
            errorText = noRightChannel;
            return false;
        }
        streamChannels = 2;
        firstChannel = inputChannel == 1 ? 1 : 0;
    }
    // The high latency gives the host API a buffer of several of our 1024-frame chunks, so a
    // busy machine does not overrun the input; nothing here depends on how soon a frame
    // arrives, since every measurement only counts the frames that did.
    PaStreamParameters input{};
    input.device = device;
    input.channelCount = streamChannels;
    input.sampleFormat = paFloat32;
    input.suggestedLatency = info ? info->defaultHighInputLatency : 0.0;
    input.hostApiSpecificStreamInfo = nullptr;

    PaStream* opened = nullptr;
    PaError result = Pa_OpenStream(&opened, &input, nullptr, rate, framesPerBuffer, paClipOff,
                                   RecordCallback, this);
    if (result == paNoError) {
        stream = opened;
        // A latency of ten seconds or more is no stream's; the bound keeps the conversion defined.
        const double latency = GetInputLatency();
        latencyFrames = latency < 10.0 ? static_cast<long long>(latency * rate) : 0;
        // Before the callback can run: it reads both.
        streamStart = std::chrono::steady_clock::now();
        result = Pa_StartStream(stream);
    }
    if (result != paNoError) {
        errorText = Pa_GetErrorText(result);
        return false;
    }
    started = true;
    return true;
}

int Recorder::RecordCallback(const void* input, void*, unsigned long frameCount,
                             const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* userData)
{
    Recorder* self = static_cast<Recorder*>(userData);
    // Raised before the keeper is read (both sequentially consistent, as in DetachKeeper): a
    // detach either comes first, and this call sees no keeper, or waits until it is lowered.
    self->inCallback.store(true, std::memory_order_seq_cst);
    AudioKeeper* const keeper = self->keeper.load(std::memory_order_seq_cst);
    const int result = self->Store(static_cast<const float*>(input), frameCount, keeper);
    self->inCallback.store(false, std::memory_order_seq_cst);
    return result;
}

long long Recorder::LeadFor(unsigned long frameCount) const
{
    if (streamStart == std::chrono::steady_clock::time_point{})
        return 0;
    // The frames the input would have delivered since its start, had it delivered at once,
    // less those it still holds and those that come now: what never came.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - streamStart).count();
    const double missing =
        seconds * sampleRate - static_cast<double>(latencyFrames) - static_cast<double>(frameCount);
    // Less than a chunk is the delivery's own jitter, not a late start. Ten minutes is beyond
    // any server's start; the bound keeps the conversion defined.
    if (!(missing >= static_cast<double>(framesPerBuffer)))
        return 0;
    return static_cast<long long>(std::min(missing, 600.0 * sampleRate));
}

int Recorder::Store(const float* samples, unsigned long frameCount, AudioKeeper* keeper)
{
    if (!leadDecided) {
        leadDecided = true;
        if (keeper) {
            const long long lead = LeadFor(frameCount);
            if (lead > 0) {
                keeper->Lead(lead);
                // Published with the first frames (the release below).
                leadFrames.store(lead, std::memory_order_relaxed);
            }
        }
    }
    // Acquire: a measurement's reads of the frames it gave back are over before they are
    // overwritten here.
    const int held = framesRecorded.load(std::memory_order_acquire);
    const unsigned long room = static_cast<unsigned long>(capacityFrames - held);
    unsigned long taken = frameCount;
    int result = paContinue;
    if (room < frameCount) {
        taken = room;
        result = paComplete;
        overflowed.store(true, std::memory_order_release);
    }
    if (taken == 0)
        return result;

    const int capacity = capacityFrames;
    const int count = channels;
    const int stride = streamChannels;
    const int first = firstChannel;
    const int start = writePos;
    // Channel by channel, each in the runs between the ring's wraps: plain copies the compiler
    // can keep tight, the callback's time being the audio thread's.
    for (int ch = 0; ch < count; ch++) {
        float* const ring = buffers[ch];
        const float* const from = samples ? samples + first + ch : nullptr;
        int pos = start;
        for (unsigned long i = 0; i < taken;) {
            const unsigned long run =
                std::min<unsigned long>(taken - i, static_cast<unsigned long>(capacity - pos));
            float* const at = ring + pos;
            float* const mirror = ring + pos + capacity;
            const float* const in = from ? from + i * stride : nullptr;
            if (in && !keeper) {
                for (unsigned long k = 0; k < run; k++)
                    at[k] = mirror[k] = in[k * stride];
            } else {
                for (unsigned long k = 0; k < run; k++) {
                    const float sample = in ? in[k * stride] : 0.0f;
                    // Kept audio is measured as the file keeps it, so that it measures the
                    // same again.
                    const float value = keeper ? AudioKeeper::Quantize(sample) : sample;
                    at[k] = mirror[k] = value;
                }
            }
            i += run;
            pos = static_cast<int>((pos + run) % static_cast<unsigned long>(capacity));
        }
    }
    int pos = static_cast<int>((start + taken) % static_cast<unsigned long>(capacity));
    if (keeper) {
        // The frames just stored lie contiguous from start, wherever the ring wrapped.
        const float* stored[2] = {buffers[0] + start, count > 1 ? buffers[1] + start : nullptr};
        keeper->Push(stored, static_cast<int>(taken));
    }
    writePos = pos;
    // Release: the samples above (and the lead) are stored before any measurement can count
    // them.
    framesRecorded.fetch_add(static_cast<int>(taken), std::memory_order_release);
    return result;
}

void Recorder::DetachKeeper()
{
    keeper.store(nullptr, std::memory_order_seq_cst);
    // A callback that read the keeper before the store above is still running: it is short
    // (it never blocks), so a yield or two sees it out.
    while (inCallback.load(std::memory_order_seq_cst))
        std::this_thread::yield();
}

bool Recorder::Measure(float* elapsedMs, float* frequencies)
{
    const int n = framesRecorded.load(std::memory_order_acquire);
    *elapsedMs = n > 0 ? n / static_cast<float>(sampleRate) * 1000.0f : 0.0f;
    measureCount++;
    // Set before the first frames are published, so final once any have been counted.
    leadSeen = leadFrames.load(std::memory_order_acquire);
    lastBlockStart = leadSeen + consumed;
    lastBlockFrames = n > 0 ? n : 0;
    lastRead[0] = lastRead[1] = false;
    if (n <= 0)
        return false;

    bool valid = false;
    for (int ch = 0; ch < channels; ch++) {
        const float* frames = buffers[ch] + readPos;
        const bool measured = spectral && estimator == EstimatorKind::Spectral
                                  ? spectral->Estimate(frames, n, sampleRate, &frequencies[ch])
                                  : EstimateFrequency(frames, n, sampleRate, &frequencies[ch]);
        if (ch < 2)
            lastRead[ch] = measured;
        if (meters)
            meters[ch].Add(frames, n);
        valid = measured || valid;
    }
    consumed += n;

    // Only the frames measured are given back; those the callback added meanwhile stay held.
    readPos = (readPos + n) % capacityFrames;
    framesRecorded.fetch_sub(n, std::memory_order_release);
    return valid;
}

void Recorder::SetEstimator(EstimatorKind kind)
{
    estimator = kind;
    if (kind == EstimatorKind::Spectral && !spectral)
        spectral = new SpectralEstimator;
}

void Recorder::Discard()
{
    const int n = framesRecorded.load(std::memory_order_acquire);
    if (n <= 0)
        return;
    consumed += n;
    readPos = (readPos + n) % capacityFrames;
    framesRecorded.fetch_sub(n, std::memory_order_release);
}

bool Recorder::Resume()
{
    if (stream && started) {
        // Stopped first, so that the callback no longer runs while the ring is reset; an
        // aborted input stream also forgets what its host still buffered, which would
        // otherwise arrive in one burst and fill the ring again.
        Pa_AbortStream(stream);
        Discard();
        writePos = readPos;
        overflowed.store(false, std::memory_order_release);
        const PaError result = Pa_StartStream(stream);
        if (result != paNoError) {
            errorText = Pa_GetErrorText(result);
            return false;
        }
        return true;
    }
    // Fed by hand: the feeder's next call stores frames again.
    Discard();
    overflowed.store(false, std::memory_order_release);
    return true;
}

bool Recorder::Close()
{
    FreeBitReverseTables();
    if (!stream)
        return false;
    const PaError result = Pa_CloseStream(stream);
    stream = nullptr;
    return result == paNoError;
}

double Recorder::GetInputLatency() const
{
    const PaStreamInfo* info = stream ? Pa_GetStreamInfo(stream) : nullptr;
    return info && info->inputLatency > 0.0 ? info->inputLatency : 0.0;
}

bool Recorder::IsActive() const { return stream && Pa_IsStreamActive(stream) == 1; }

const char* Recorder::GetStopReason() const
{
    if (overflowed.load(std::memory_order_acquire))
        return fellBehindText;
    // Close() forgets the stream on purpose; that is no fault of the input.
    if (inputEnded.load(std::memory_order_acquire) || (started && stream && !IsActive()))
        return inputLostText;
    return nullptr;
}

const float* Recorder::PendingFrames(int channel) const
{
    if (!buffers || channel < 0 || channel >= channels)
        return nullptr;
    return buffers[channel] + readPos;
}
