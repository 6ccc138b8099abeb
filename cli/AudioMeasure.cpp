// AudioMeasure.cpp: the recording fed to the recorder tick by tick.
#include "AudioMeasure.h"

#include "CollectionRun.h"
#include "LineSink.h"
#include "Recorder.h"

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace
{

// Replays a recorded source through the live collection code on a simulated clock.
// MeasureRecording checks the settings, prepares a Recorder, begins a CollectionRun and then
// alternates two steps: a FrameFeeder pushes source frames into the recorder's callback up to the
// time of the next tick, and the run ticks at that time. The feed must come first, or the tick
// would miss the frames that belong to it. The data lines gather in a local sink and reach the
// caller only after the loop.
class SndfileSource : public FrameSource
{
public:
    SndfileSource(SNDFILE* file, const SF_INFO& info) : file(file), info(info) {}
    ~SndfileSource() override { sf_close(file); }
    // The destructor closes the handle, so a copy would close it a second time.
    SndfileSource(const SndfileSource&) = delete;
    SndfileSource& operator=(const SndfileSource&) = delete;

    int GetChannels() const override { return info.channels; }
    int GetSampleRate() const override { return info.samplerate; }
    long Read(float* interleaved, long frames) override
    {
        const sf_count_t got = sf_readf_float(file, interleaved, frames);
        // A short count by itself is the normal end of the file; it is a failure only when
        // libsndfile also reports an error on the handle.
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
    // libsndfile expects a zeroed format field when it opens a file for reading.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        *error = std::string("cannot read it as audio (") + sf_strerror(nullptr) + ")";
        return nullptr;
    }
    if (info.channels < 1 || info.samplerate < 1) {
        // No SndfileSource owns the handle yet, so it is closed by hand on this path.
        sf_close(file);
        *error = "no audio channels or no sample rate";
        return nullptr;
    }
    return std::make_unique<SndfileSource>(file, info);
}

namespace
{

// Hands the source's frames to the recorder's callback as the audio thread would, in its
// chunks, keeping only the channels measured.
class FrameFeeder
{
public:
    // block is sized from sourceChannels, which works because members are initialised in
    // declaration order and sourceChannels is declared before it.
    FrameFeeder(FrameSource& frames, int channelCount, Recorder& target)
        : source(frames), channels(channelCount), sourceChannels(frames.GetChannels()),
          recorder(target), block(chunk * sourceChannels), picked(chunk * channelCount)
    {
    }
    enum class Result { Fed, Ended, Failed };
    // Feeds frames until `total` have been fed since the start.
    Result FeedUpTo(long long total)
    {
        // total counts from the start of the recording, not from the last call, so a total already
        // reached feeds nothing.
        while (fed < total) {
            const long wanted = static_cast<long>(std::min<long long>(chunk, total - fed));
            const long got = source.Read(block.data(), wanted);
            if (got < 0)
                return Result::Failed;
            for (long i = 0; i < got; ++i)
                for (int c = 0; c < channels; ++c)
                    picked[static_cast<size_t>(i) * channels + c] =
                        block[static_cast<size_t>(i) * sourceChannels + c];
            Recorder::RecordCallback(picked.data(), nullptr, static_cast<unsigned long>(got),
                                     nullptr, 0, &recorder);
            fed += got;
            // A recording that ends exactly at total still returns Fed, so the tick at that moment
            // runs; the next call that wants more frames reports Ended.
            if (got < wanted)
                return Result::Ended;
        }
        return Result::Fed;
    }

private:
    static constexpr long chunk = static_cast<long>(Recorder::framesPerBuffer);
    FrameSource& source;
    int channels;
    int sourceChannels;
    Recorder& recorder;
    std::vector<float> block;
    std::vector<float> picked;
    long long fed = 0; // frames handed to the recorder so far
};

} // namespace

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
    CollectionSettings runSettings;
    runSettings.sampleRate = static_cast<double>(rate);
    runSettings.periodMs = settings.periodMs;
    runSettings.pointsAvg = settings.pointsAvg;
    runSettings.channels = channels;
    runSettings.estimator = settings.estimator;
    TextSink lines;
    CollectionRun run(runSettings, recorder, lines);

    // The simulated clock: each tick sees the frames recorded up to its time, no more.
    const CollectionRun::Clock::time_point start{};
    run.Begin(start);
    FrameFeeder feeder(source, channels, recorder);
    FrameFeeder::Result fed = FrameFeeder::Result::Fed;
    while (run.IsRunning()) {
        // The frame target is worked out from the start each time, so rounding does not add up
        // over the ticks. At 11025 Hz a tick due at 30 ms gives 330.75, cut to 330 frames.
        const long long dueMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(run.NextDue() - start).count();
        fed = feeder.FeedUpTo(dueMs * rate / 1000);
        if (fed != FrameFeeder::Result::Fed)
            break; // the recording ends before this tick
        run.Tick(run.NextDue());
    }
    recorder.Close(); // frees the transform tables; there is no stream
    // Only a read failure drops the lines; a recording that simply ended keeps those gathered so
    // far.
    if (fed == FrameFeeder::Result::Failed) {
        *error = source.GetError();
        return false;
    }
    *out += lines.GetText();
    return true;
}
