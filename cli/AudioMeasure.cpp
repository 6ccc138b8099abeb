// AudioMeasure.cpp: the recording fed to the recorder tick by tick.
#include "AudioMeasure.h"

#include "CollectionCycle.h"
#include "Recorder.h"

#include <sndfile.h>

#include <algorithm>
#include <vector>

namespace
{

class SndfileSource : public FrameSource
{
public:
    SndfileSource(SNDFILE* file, const SF_INFO& info) : file(file), info(info) {}
    ~SndfileSource() override { sf_close(file); }
    SndfileSource(const SndfileSource&) = delete;
    SndfileSource& operator=(const SndfileSource&) = delete;

    int GetChannels() const override { return info.channels; }
    int GetSampleRate() const override { return info.samplerate; }
    long Read(float* interleaved, long frames) override
    {
        const sf_count_t got = sf_readf_float(file, interleaved, frames);
        if (got < frames && sf_error(file) != SF_ERR_NO_ERROR) {
            error = sf_strerror(file);
            return -1;
        }
        return static_cast<long>(got);
    }
    std::string GetError() const override { return error; }

private:
    SNDFILE* file;
    SF_INFO info;
    std::string error;
};

} // namespace

std::unique_ptr<FrameSource> OpenAudioFile(const std::string& path, std::string* error)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        *error = std::string("cannot read it as audio (") + sf_strerror(nullptr) + ")";
        return nullptr;
    }
    if (info.channels < 1 || info.samplerate < 1) {
        sf_close(file);
        *error = "no audio channels or no sample rate";
        return nullptr;
    }
    return std::make_unique<SndfileSource>(file, info);
}

bool MeasureRecording(FrameSource& source, const MeasureSettings& settings, std::string* out,
                      std::string* error)
{
    const int channels = settings.channels;
    const int sourceChannels = source.GetChannels();
    const long long rate = source.GetSampleRate();
    if (channels < 1 || channels > 2 || channels > sourceChannels) {
        *error = "has " + std::to_string(sourceChannels) + " channel" +
                 (sourceChannels == 1 ? "" : "s") + ", " + std::to_string(channels) + " wanted";
        return false;
    }
    if (settings.periodMs < 1 || settings.pointsAvg < 1 || rate < 1) {
        *error = "the period, the points to average and the sample rate must be above 0";
        return false;
    }

    Recorder recorder(channels);
    if (!recorder.Prepare(static_cast<double>(rate))) {
        *error = recorder.GetErrorText() ? recorder.GetErrorText() : "cannot record";
        return false;
    }
    CollectionCycle cycle(settings.periodMs, settings.pointsAvg, channels);

    const long chunk = static_cast<long>(Recorder::framesPerBuffer);
    std::vector<float> block(static_cast<size_t>(chunk) * sourceChannels);
    std::vector<float> picked(static_cast<size_t>(chunk) * channels);
    float lastFrequencies[2] = {0.0f, 0.0f}; // a channel that never measured writes 0
    std::string lines;
    int pointIndex = 0;
    long long fed = 0;                // frames handed to the recorder so far
    long long timeMs = cycle.Begin(); // the tick's time since the start
    bool ok = true;
    for (;;) {
        const long long due = timeMs * rate / 1000; // frames recorded when the tick fires
        bool ended = false;
        while (fed < due) {
            const long wanted = static_cast<long>(std::min<long long>(chunk, due - fed));
            const long got = source.Read(block.data(), wanted);
            if (got < 0) {
                *error = source.GetError();
                ok = false;
                break;
            }
            for (long i = 0; i < got; ++i)
                for (int c = 0; c < channels; ++c)
                    picked[static_cast<size_t>(i) * channels + c] =
                        block[static_cast<size_t>(i) * sourceChannels + c];
            Recorder::RecordCallback(picked.data(), nullptr, static_cast<unsigned long>(got),
                                     nullptr, 0, &recorder);
            fed += got;
            if (got < wanted) {
                ended = true; // the recording stops before this tick
                break;
            }
        }
        if (!ok || ended)
            break;
        double average[2] = {0.0, 0.0};
        if (RunCollectionTick(cycle, recorder, lastFrequencies, average))
            lines += FormatPointLine(pointIndex++, average, channels);
        timeMs += cycle.NextIntervalMs();
    }
    recorder.Close(); // frees the transform tables; there is no stream
    if (ok)
        *out += lines;
    return ok;
}
