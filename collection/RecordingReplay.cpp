// RecordingReplay.cpp: the recording fed to the recorder tick by tick.
#include "RecordingReplay.h"

#include "CollectionRun.h"
#include "LineSink.h"
#include "Plural.h"
#include "Recorder.h"

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <climits>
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
        if (!endNote.empty())
            return 0;
        const sf_count_t got = sf_readf_float(file, interleaved, frames);
        read += got;
        // libsndfile hands over every whole frame before the one it could not decode.
        if (got < frames && sf_error(file) != SF_ERR_NO_ERROR)
            endNote = "cannot be decoded beyond frame " + std::to_string(read) + " (" +
                      sf_strerror(file) + ", as in a file cut short): the frames before are " +
                      "measured";
        return static_cast<long>(got);
    }
    std::string GetError() const override { return ""; }
    std::string GetEndNote() const override { return endNote; }

private:
    SNDFILE* file;
    SF_INFO info;
    long long read = 0; // frames read so far
    std::string endNote;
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
    // Nothing owns the handle until SndfileSource takes it below, so this early return has to
    // close it.
    if (info.channels < 1 || info.samplerate < 1) {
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
    FrameFeeder(FrameSource& frames, int channelCount, Recorder& target)
        : source(frames), channels(channelCount), sourceChannels(frames.GetChannels()),
          recorder(target), block(static_cast<size_t>(readFrames * sourceChannels)),
          picked(chunk * channelCount)
    {
    }
    enum class Result { Fed, Ended, Failed };
    // Feeds frames until `total` have been fed since the start.
    Result FeedUpTo(long long total)
    {
        while (fed < total) {
            const long wanted = static_cast<long>(std::min<long long>(chunk, total - fed));
            if (held - taken < wanted && !drained && !Refill())
                return Result::Failed;
            const long got = std::min(wanted, held - taken);
            const float* frames = block.data() + static_cast<size_t>(taken) * sourceChannels;
            for (long i = 0; i < got; ++i)
                for (int c = 0; c < channels; ++c)
                    picked[static_cast<size_t>(i) * channels + c] =
                        frames[static_cast<size_t>(i) * sourceChannels + c];
            Recorder::RecordCallback(picked.data(), nullptr, static_cast<unsigned long>(got),
                                     nullptr, 0, &recorder);
            taken += got;
            fed += got;
            if (got < wanted)
                return Result::Ended;
        }
        return Result::Fed;
    }

private:
    // Reads on from the source behind the frames not yet fed: the source gives many chunks a
    // read, and the recorder still gets them one chunk at a time. False when the source fails.
    bool Refill()
    {
        const long left = held - taken;
        std::copy(block.begin() + taken * sourceChannels, block.begin() + held * sourceChannels,
                  block.begin());
        taken = 0;
        held = left;
        const long got = source.Read(block.data() + held * sourceChannels, readFrames - held);
        if (got < 0)
            return false;
        held += got;
        drained = got < readFrames - left;
        return true;
    }

    static constexpr long chunk = static_cast<long>(Recorder::framesPerBuffer);
    static constexpr long readFrames = 64 * chunk;
    FrameSource& source;
    int channels;
    int sourceChannels;
    Recorder& recorder;
    std::vector<float> block;
    std::vector<float> picked;
    long long fed = 0;    // frames handed to the recorder so far
    long held = 0;        // frames of block read from the source
    long taken = 0;       // of those, frames fed
    bool drained = false; // the source has given its last frame
};

std::string Number(long long n) { return std::to_string(n); }

} // namespace

RecordingReplay::RecordingReplay(FrameSource& frames, const CollectionSettings& runSettings)
    : source(frames), settings(runSettings)
{
    // The overrides go into the replay's own copy of the settings. The rate must be the source's,
    // since Run converts tick times to frame counts with it.
    settings.sampleRate = static_cast<double>(source.GetSampleRate());
    settings.lineLimit = 0; // the recording's end ends the run
    settings.stallPolicy = StallPolicy::Stop;
}

std::string RecordingReplay::SettingsProblem() const
{
    const int channels = settings.channels;
    const int sourceChannels = source.GetChannels();
    if (channels < 1 || channels > 2 || channels > sourceChannels)
        return "has " + Plural(sourceChannels, "channel") + ", " + Number(channels) + " wanted";
    return settings.Problem();
}

bool RecordingReplay::Run(std::string* out, std::string* error)
{
    *error = SettingsProblem();
    if (!error->empty())
        return false;
    const int channels = settings.channels;
    const long long rate = source.GetSampleRate();
    Recorder recorder(channels);
    if (!recorder.Prepare(settings.sampleRate)) {
        *error = recorder.GetErrorText() ? recorder.GetErrorText() : "cannot record";
        return false;
    }
    TextSink lines;
    CollectionRun run(settings, recorder, lines);
    run.MeasureLevels(false); // the lines hold no level

    // The simulated clock: each tick sees the frames recorded up to its time, no more.
    const CollectionRun::Clock::time_point start{};
    run.Begin(start);
    FrameFeeder feeder(source, channels, recorder);
    FrameFeeder::Result fed = FrameFeeder::Result::Fed;
    while (run.IsRunning()) {
        const long long dueMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(run.NextDue() - start).count();
        fed = feeder.FeedUpTo(dueMs * rate / 1000);
        if (fed != FrameFeeder::Result::Fed)
            break; // the recording ends before this tick
        run.Tick(run.NextDue());
    }
    recorder.Close(); // frees the transform tables; there is no stream
    if (fed == FrameFeeder::Result::Failed) {
        *error = source.GetError();
        return false;
    }
    if (run.GetLineCount() == 0) {
        // A point under way has measured at least one period; otherwise the file held none.
        *error = run.GetCycle().GetMeasurementIndex() > 0
                     ? "no complete point in the file (a point averages " +
                           Plural(settings.pointsAvg, "period") + ")"
                     : "no complete period in the file";
        return false;
    }
    lineCount = run.GetLineCount();
    *out += lines.GetText();
    return true;
}

RunRecord RecordingReplay::GetRecord() const
{
    RunRecord record;
    record.programVersion = ProgramVersionText();
    record.sampleRate = settings.sampleRate;
    record.channels = settings.channels;
    record.periodMs = settings.periodMs;
    record.pointsAvg = settings.pointsAvg;
    record.estimator = EstimatorName(settings.estimator);
    record.secondsPerLine = NominalSecondsPerLine(settings.periodMs, settings.pointsAvg);
    record.finished = true;
    record.lineCount = lineCount;
    record.stopReason = "the recording ended";
    return record;
}

// Walks forward through the source, dropping the frames between blocks and measuring each block
// whole. The blocks must therefore be in ascending order without overlap, with positions counted
// from the source's first frame.
bool MeasureLikeRun(FrameSource& source, const std::vector<AudioBlock>& blocks, int channels,
                    int pointsAvg, EstimatorKind estimator, std::string* out, std::string* note,
                    std::string* error)
{
    if (channels < 1 || channels > 2 || source.GetChannels() != channels) {
        *error = "has " + Plural(source.GetChannels(), "channel") + ", the run recorded " +
                 std::to_string(channels);
        return false;
    }
    const double rate = source.GetSampleRate();
    Recorder recorder(channels);
    if (!recorder.Prepare(rate)) {
        *error = recorder.GetErrorText() ? recorder.GetErrorText() : "cannot measure";
        return false;
    }
    recorder.SetEstimator(estimator);
    // Only the averaging: the blocks stand for the run's whole schedule.
    CollectionCycle cycle(1, pointsAvg, channels);
    cycle.Begin();
    FrameFeeder feeder(source, channels, recorder);
    // The recorder holds ten seconds; frames between blocks go in parts well within that.
    const long long skipStep = recorder.GetCapacityFrames() / 2;
    float last[2] = {0.0f, 0.0f}; // as a run starts
    std::string lines;
    long lineCount = 0;
    long long fed = 0;
    FrameFeeder::Result result = FrameFeeder::Result::Fed;
    size_t measured = 0;
    for (const AudioBlock& block : blocks) {
        // Drops a half-finished average, but leaves the values in last, so a channel without a
        // reading still repeats the one from before the restart.
        if (block.IsRestart()) {
            cycle.Begin();
            continue;
        }
        // The run measured none of it: the measurements of that time took no frames, and
        // their blocks say so themselves.
        if (block.silence)
            continue;
        // Measure takes all held frames at once, and the callback drops what does not fit, so a
        // longer block could not be measured whole.
        if (block.frames > recorder.GetCapacityFrames()) {
            *error = "a block of " + std::to_string(block.frames) +
                     " frames is longer than a run can measure";
            recorder.Close();
            return false;
        }
        // At 44100 Hz the step is 220500 frames, so a gap of 500000 goes in three parts.
        // Discarding after each leaves the recorder empty, and the next Measure then takes the
        // block's frames alone.
        while (result == FrameFeeder::Result::Fed && fed < block.first) {
            fed = std::min(block.first, fed + skipStep);
            result = feeder.FeedUpTo(fed);
            recorder.Discard();
        }
        if (result == FrameFeeder::Result::Fed)
            result = feeder.FeedUpTo(block.first + block.frames);
        if (result != FrameFeeder::Result::Fed)
            break; // the audio ends inside this block
        fed = block.first + block.frames;
        float elapsedMs = 0.0f;
        recorder.Measure(&elapsedMs, last);
        measured++;
        double average[2] = {0.0, 0.0};
        if (cycle.AddMeasurement(last, average)) {
            // The line number is passed as an int, so the loop ends before the cast could
            // overflow.
            if (lineCount == INT_MAX)
                break;
            lines += FormatPointLine(static_cast<int>(lineCount), average, channels);
            lineCount++;
        }
    }
    recorder.Close(); // frees the transform tables; there is no stream
    if (result == FrameFeeder::Result::Failed) {
        *error = source.GetError();
        return false;
    }
    // Counts by the same rule as the loop above: ten entries with one restart and one silence want
    // eight measurements.
    size_t wanted = 0;
    for (const AudioBlock& block : blocks)
        wanted += block.IsRestart() || block.silence ? 0 : 1;
    // The note is written only when the audio falls short, and can accompany the failure below.
    if (measured < wanted)
        *note = "the audio ends after " + Plural(static_cast<long>(measured), "measurement") +
                " of the run's " + std::to_string(wanted) + "; the " + Plural(lineCount, "line") +
                " before that are measured";
    if (lineCount == 0) {
        *error = "no complete line in the audio";
        return false;
    }
    *out += lines;
    return true;
}
