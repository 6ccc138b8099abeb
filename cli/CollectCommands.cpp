// CollectCommands.cpp: measure and log, the two collections of the tool, each a driver of the
// same collection run as the collection window: measure on a simulated clock over a recording,
// log on the real clock over the default input, with its signals and its --times sidecar.
#include "CollectCommands.h"
#include "AudioBlocks.h"
#include "AudioSession.h"
#include "CollectionRun.h"
#include "Configuration.h"
#include "DataFormat.h"
#include "Diagnostics.h"
#include "InputDevices.h"
#include "InputFile.h"
#include "LevelMeter.h"
#include "LineSink.h"
#include "LiveCollection.h"
#include "RecordingReplay.h"
#include "RunRecord.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <memory>
#include <portaudio.h>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{

using Clock = CollectionRun::Clock;

std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void OnStopSignal(int) { stopRequested.store(true); }

// The signals that end a log: Ctrl-C, SIGTERM, and the terminal going away.
sigset_t StopSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    return signals;
}

// Keeps the stop signals away from the calling thread, and so from every thread it starts,
// until Release(): the audio library's threads must never take them, or an interrupted wait
// there can end the input stream.
class StopSignalsBlocked
{
public:
    StopSignalsBlocked()
    {
        const sigset_t signals = StopSignals();
        blocked = pthread_sigmask(SIG_BLOCK, &signals, &previous) == 0;
    }
    ~StopSignalsBlocked() { Release(); }
    StopSignalsBlocked(const StopSignalsBlocked&) = delete;
    StopSignalsBlocked& operator=(const StopSignalsBlocked&) = delete;
    void Release()
    {
        if (blocked)
            pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        blocked = false;
    }

private:
    sigset_t previous;
    bool blocked = false;
};

// The raw data file and its --times sidecar: each line of the run goes to both or to neither,
// straight to the files, so that both grow line by line and survive kill -9 whole.
class LogFiles : public LiveSink
{
public:
    explicit LogFiles(const LogOptions& logOptions) : options(logOptions) {}
    // Opens (and locks) both files; leaves nothing new behind when it cannot.
    bool Open(LiveProblem* problem) override;
    // An existing file is replaced only as the first line is written.
    bool Begin(LiveProblem*) override { return true; }
    bool Write(const std::string& line) override;
    std::string GetError() const override { return error; }
    std::string GetFailingPath() const override { return failingPath; }
    void SetStart(Clock::time_point when) { started = when; }
    // The run whose lines these are: the sidecar gives each line's level and reads from it.
    void SetRun(const CollectionRun* lineRun, int lineChannels)
    {
        run = lineRun;
        channels = lineChannels;
    }

    // Closes both; false (told) when a write was lost on the way.
    bool Close(const LiveReport& report) override;
    // A start that failed: the files this log created go again.
    void RemoveCreated() override;

private:
    bool OpenOne(DataFileSink& file, const std::string& path, LiveProblem* problem);

    const LogOptions& options;
    DataFileSink raw;
    DataFileSink times;
    Clock::time_point started;
    const CollectionRun* run = nullptr;
    int channels = 1;
    std::string error;
    std::string failingPath;
};

// A level in dB with two decimals; "-inf" for digital silence, nothing where there is no value.
std::string Decibels(double db)
{
    if (std::isnan(db))
        return "";
    if (std::isinf(db))
        return db < 0 ? "-inf" : "inf";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", db);
    return text;
}

// The sidecar's columns after the time, per channel c: rms_dbfs_c, peak_dbfs_c, clipped_c,
// snr_db_c, valid_c.
std::string LevelHeader(int channels)
{
    std::string header;
    for (int c = 0; c < channels; c++) {
        const std::string n = std::to_string(c);
        header +=
            ",rms_dbfs_" + n + ",peak_dbfs_" + n + ",clipped_" + n + ",snr_db_" + n + ",valid_" + n;
    }
    return header;
}

std::string LevelFields(const CollectionRun& run, int channels)
{
    std::string fields;
    for (int c = 0; c < channels; c++) {
        const ChannelLevel& level = run.GetLineLevel(c);
        fields += "," + Decibels(level.rmsDbfs) + "," + Decibels(level.peakDbfs) + "," +
                  std::to_string(level.clipped) + "," + Decibels(level.snrDb) + "," +
                  (run.GetLineRead(c) ? "1" : "0");
    }
    return fields;
}

bool LogFiles::OpenOne(DataFileSink& file, const std::string& path, LiveProblem* problem)
{
    // Standard output ("-", /dev/stdout, ...) is the shell's to open: reopened by name it would
    // be a file named "-", or the shell's file emptied where it appends; its descriptor is
    // written instead, and locked like a file, so a second log cannot share it.
    const int own = path == "-" ? STDOUT_FILENO : DescriptorNamedBy(path);
    if (own < 0)
        return OpenLinesFile(file, path, options.overwrite, true, problem);
    if (file.OpenDescriptor(own, true))
        return true;
    *problem = LiveProblem{LiveProblem::Kind::DataFile, path,
                           file.GetErrno() == EWOULDBLOCK ? KeptFile::lockedText : file.GetError()};
    return false;
}

bool LogFiles::Open(LiveProblem* problem)
{
    if (!OpenOne(raw, options.rawPath, problem))
        return false;
    if (!options.timesPath.empty() && !OpenOne(times, options.timesPath, problem)) {
        RemoveCreated();
        return false;
    }
    return true;
}

bool LogFiles::Write(const std::string& line)
{
    const off_t rawBefore = raw.GetBytesWritten();
    if (!raw.Write(line)) {
        failingPath = options.rawPath;
        error = raw.GetError();
        return false;
    }
    if (!times.IsOpen())
        return true;
    const long index = raw.GetLinesWritten() - 1;
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    // The header comes with the first line, so that an old sidecar that --overwrite replaces
    // stays whole until the raw data file has a line of its own.
    const std::string header =
        times.GetLinesWritten() == 0
            ? "index,utc,elapsed_ms" + (run ? LevelHeader(channels) : std::string()) + "\n"
            : "";
    if (times.Write(header + std::to_string(index) + "," + CurrentUtcText() + "," +
                    std::to_string(elapsed.count()) +
                    (run ? LevelFields(*run, channels) : std::string()) + "\n"))
        return true;
    // Both files keep exactly the lines completed before this one.
    failingPath = options.timesPath;
    error = times.GetError();
    if (!raw.TruncateTo(rawBefore))
        PrintError(options.rawPath, "its last line has no time in " + options.timesPath);
    return false;
}

bool LogFiles::Close(const LiveReport& report)
{
    bool ok = true;
    if (!raw.Close()) {
        report(LiveProblem{LiveProblem::Kind::DataFile, options.rawPath, raw.GetError()});
        ok = false;
    }
    if (!times.Close()) {
        report(LiveProblem{LiveProblem::Kind::DataFile, options.timesPath, times.GetError()});
        ok = false;
    }
    return ok;
}

void LogFiles::RemoveCreated()
{
    raw.RemoveIfCreated();
    times.RemoveIfCreated();
}

// Sleeps until due in short steps, so that a stop request or the time limit is seen at once
// whichever thread the signal interrupted. False when the log is to end instead.
bool WaitUntil(Clock::time_point due, const std::atomic<bool>& stop, bool timed,
               Clock::time_point end)
{
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (stop.load() || (timed && now >= end))
            return false;
        if (now >= due)
            return true;
        Clock::time_point wake = std::min(due, now + std::chrono::milliseconds(20));
        if (timed)
            wake = std::min(wake, end);
        std::this_thread::sleep_until(wake);
    }
}

// Tells on stderr, once each time, when a channel starts and stops clipping, and when its
// signal goes (the line then repeats the channel's last value, as the data file format wants)
// and comes back; the log goes on either way.
class SignalWatch
{
public:
    SignalWatch(const std::string& rawPath, int channels) : path(rawPath), count(channels) {}
    void Line(long index, const CollectionRun::Step& step)
    {
        for (int c = 0; c < count; c++) {
            const std::string channel = "channel " + std::to_string(c + 1); // as the windows say
            const long long clips = step.levels[c].clipped;
            if (clips > 0 && !clipping[c])
                PrintError(path, channel + " clips from line " + std::to_string(index) + " (" +
                                     Plural(static_cast<long>(clips), "sample") +
                                     " at full scale); the log goes on");
            else if (clips == 0 && clipping[c])
                PrintError(path, channel + " no longer clips from line " + std::to_string(index));
            clipping[c] = clips > 0;
            if (!step.read[c] && !silent[c]) {
                PrintError(path, channel + ": no signal from line " + std::to_string(index) +
                                     "; its last value is repeated until the signal returns");
                gapStart[c] = index;
            } else if (step.read[c] && silent[c]) {
                PrintError(path, channel + ": signal back at line " + std::to_string(index) +
                                     " after " + Plural(index - gapStart[c], "line") + " without");
            }
            silent[c] = !step.read[c];
        }
    }

private:
    std::string path;
    int count;
    bool clipping[2] = {false, false};
    bool silent[2] = {false, false};
    long gapStart[2] = {0, 0};
};

// Runs the collection until it stops.
void Collect(const LogOptions& options, LiveCollection& live, const std::atomic<bool>& stop)
{
    const bool timed = options.durationS > 0.0;
    const Clock::time_point end =
        live.GetStartTime() + std::chrono::duration_cast<Clock::duration>(
                                  std::chrono::duration<double>(timed ? options.durationS : 0.0));
    SignalWatch watch(options.rawPath, options.channels);
    while (live.IsRunning()) {
        if (!WaitUntil(live.NextDue(), stop, timed, end)) {
            live.Stop(stop.load() ? StopReason::StopRequested : StopReason::LimitReached);
            break;
        }
        const CollectionRun::Step step = live.Tick(Clock::now());
        const long lines = live.GetRun()->GetLineCount();
        if (step.wroteLine)
            watch.Line(lines - 1, step);
        if (step.gapMs > 0) {
            char length[64];
            std::snprintf(length, sizeof length, "%.1f s", step.gapMs / 1000.0);
            PrintError(options.rawPath,
                       std::string("fell ") + length + " behind the sound input after " +
                           Plural(lines, "line") + "; the backlog was dropped and the log goes on");
        }
    }
}

// Says why a log ended early; true when the reason is a failure.
bool ReportStop(const LogOptions& options, const LiveCollection& live)
{
    const CollectionRun& run = *live.GetRun();
    const std::string lines = Plural(run.GetLineCount(), "line");
    switch (run.GetStopReason()) {
    case StopReason::InputLost:
    case StopReason::FellBehind:
        PrintError(options.rawPath, std::string("recording stopped after ") + lines + ": " +
                                        StopReasonText(run.GetStopReason()) + "; those are kept");
        return true;
    case StopReason::WriteFailed:
        PrintError(live.GetFailingPath(), live.GetWriteError() + "; stopped after " + lines);
        return true;
    default:
        return false;
    }
}

// The channels, period, points and estimator of a measurement: the options where given, else
// default.cfg's; false (printed) when the recording has not the channels wanted.
bool ChooseMeasureSettings(const MeasureOptions& options, const FrameSource& source,
                           CollectionSettings* settings)
{
    int channels = options.channels;
    if (channels == 0) {
        if (source.GetChannels() > 2) {
            PrintError(options.audioPath, "has " + Plural(source.GetChannels(), "channel") +
                                              "; choose the first one or two with --channels");
            return false;
        }
        channels = source.GetChannels();
    } else if (channels > source.GetChannels()) {
        PrintError(options.audioPath, "has " + Plural(source.GetChannels(), "channel") +
                                          ", --channels asks for " + std::to_string(channels));
        return false;
    }
    // The settings file is read (and its complaints printed) only when it is needed.
    if (!options.hasPeriod || !options.hasPointsAvg || !options.hasEstimator)
        *settings = CollectionSettings::From(*ReadToolSettings(), channels);
    settings->channels = channels;
    if (options.hasPeriod)
        settings->periodMs = options.periodMs;
    if (options.hasPointsAvg)
        settings->pointsAvg = options.pointsAvg;
    if (options.hasEstimator)
        settings->estimator = options.estimator;
    return true;
}

} // namespace

namespace
{

// "first; second", or whichever of them is not empty.
std::string Joined(const std::string& first, const std::string& second)
{
    if (first.empty() || second.empty())
        return first + second;
    return first + "; " + second;
}

// The last part of a path.
std::string BaseName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether audio is the audio a run's record names (recorded, as the run was given it): the
// same file, found from here or from the record's folder; or, where no file is found by that
// name, one of the same last name (a run's folder moved or copied whole). False (printed)
// otherwise: the blocks beside the audio would be measured with another run's settings.
bool IsTheRecordedAudio(const std::string& audio, const std::string& recorded,
                        const std::string& likePath)
{
    const std::string record = RunRecordPath(likePath);
    if (recorded.empty()) {
        PrintError(record, "its run kept no audio; --like measures the audio its run kept");
        return false;
    }
    struct stat given {
    };
    if (::stat(audio.c_str(), &given) != 0)
        return true; // it opened as audio: a stream, which has no name to compare
    std::vector<std::string> places{recorded};
    const size_t slash = likePath.rfind('/');
    if (recorded[0] != '/' && slash != std::string::npos)
        places.push_back(likePath.substr(0, slash + 1) + recorded);
    bool found = false;
    for (const std::string& place : places) {
        struct stat info {
        };
        if (::stat(place.c_str(), &info) != 0)
            continue;
        found = true;
        if (info.st_dev == given.st_dev && info.st_ino == given.st_ino)
            return true;
    }
    if (!found && BaseName(recorded) == BaseName(audio))
        return true;
    PrintError(audio, "is not the audio of that run: " + record + " names " + recorded +
                          "; --like measures the audio its run kept");
    return false;
}

// measure AUDIO --like RAW: the blocks RAW's run noted, measured again with its settings (the
// estimator may be another); the lines on stdout or in -o's file with a record beside it.
int MeasureLike(const MeasureOptions& options, FrameSource& source)
{
    RunRecord run;
    std::string why;
    if (ReadRunRecord(options.likePath, &run, &why) != RunRecordStatus::Read) {
        PrintError(RunRecordPath(options.likePath),
                   why + "; --like needs the run record of the run that kept the audio");
        return 1;
    }
    if (!IsTheRecordedAudio(options.audioPath, run.audioFile, options.likePath))
        return 1;
    if (static_cast<double>(source.GetSampleRate()) != run.sampleRate) {
        PrintError(options.audioPath, "is at " + std::to_string(source.GetSampleRate()) +
                                          " Hz, the run recorded at " +
                                          FormatFixed(run.sampleRate, 0) + " Hz");
        return 1;
    }
    EstimatorKind estimator = EstimatorKind::Autocorrelation;
    if (options.hasEstimator)
        estimator = options.estimator;
    else if (!ParseEstimatorName(run.estimator.c_str(), &estimator)) {
        PrintError(RunRecordPath(options.likePath),
                   "names an estimator this program does not know (" + run.estimator +
                       "); choose one with --estimator");
        return 1;
    }
    const std::string blocksPath = AudioBlocksPath(options.audioPath);
    const bool toFile = !options.outputPath.empty() && options.outputPath != "-";
    if (toFile && !RefuseClashes({options.audioPath, options.likePath, RecordRead(options.likePath),
                                  blocksPath},
                                 {options.outputPath, RecordBeside(options.outputPath)}))
        return 1;
    std::vector<AudioBlock> blocks;
    std::string error;
    if (!ReadAudioBlocks(blocksPath, &blocks, &error)) {
        PrintError(blocksPath, error + "; the run that kept the audio writes it beside it");
        return 1;
    }
    std::string lines, note;
    if (!MeasureLikeRun(source, blocks, run.channels, run.pointsAvg, estimator, &lines, &note,
                        &error)) {
        PrintError(options.audioPath, Joined(error, source.GetEndNote()));
        return 1;
    }
    // A kept audio cut short (a full disk, a crash) is measured up to its last whole frame.
    const std::string told = Joined(source.GetEndNote(), note);
    if (!told.empty())
        PrintError(options.audioPath, told);
    // Audio and a record of two different runs still measure; the user hears of it.
    const long measuredLines = static_cast<long>(std::count(lines.begin(), lines.end(), '\n'));
    if (note.empty() && run.finished && run.lineCount != measuredLines)
        PrintError(RunRecordPath(options.likePath),
                   "counts " + Plural(static_cast<long>(run.lineCount), "line") +
                       ", the blocks of " + options.audioPath + " give " +
                       std::to_string(measuredLines) + ": are they of the same run?");
    if (!toFile)
        return PrintOut(lines) ? 0 : 1;
    // The record of the measurement again: the run's own, with this estimator, no wall clock
    // of its own and the kept audio as its source.
    RunRecord record = run;
    record.programVersion = ProgramVersionText();
    record.startUtc.clear();
    record.endUtc.clear();
    record.estimator = EstimatorName(estimator);
    record.audioFile = options.audioPath;
    record.finished = true;
    record.lineCount = static_cast<long long>(std::count(lines.begin(), lines.end(), '\n'));
    record.stopReason = "the recording ended";
    std::vector<std::pair<std::string, std::string>> outputs{{options.outputPath, lines}};
    if (KeepsRecordBeside(options.outputPath))
        outputs.emplace_back(RunRecordPath(options.outputPath), RunRecordJson(record));
    return WriteOutputs(outputs) ? 0 : 1;
}

} // namespace

int RunMeasure(const MeasureOptions& options)
{
    const ScopedCNumericLocale numbers;
    if (!RefuseFolder(options.audioPath))
        return 1;
    if (!options.outputPath.empty() &&
        !RefuseClashes({options.audioPath}, {options.outputPath, RecordBeside(options.outputPath)}))
        return 1;
    std::string error;
    std::unique_ptr<FrameSource> source = OpenAudioFile(options.audioPath, &error);
    if (!source) {
        PrintError(options.audioPath, error);
        return 1;
    }
    if (!options.likePath.empty())
        return MeasureLike(options, *source);
    CollectionSettings settings;
    if (!ChooseMeasureSettings(options, *source, &settings))
        return 1;

    RecordingReplay replay(*source, settings);
    std::string lines;
    if (!replay.Run(&lines, &error)) {
        PrintError(options.audioPath, Joined(error, source->GetEndNote()));
        return 1;
    }
    if (!source->GetEndNote().empty())
        PrintError(options.audioPath, source->GetEndNote());
    if (options.outputPath.empty() || options.outputPath == "-") // no file to keep a record by
        return PrintOut(lines) ? 0 : 1;
    // A raw data file with its run record beside it, both or neither.
    std::vector<std::pair<std::string, std::string>> outputs{{options.outputPath, lines}};
    if (KeepsRecordBeside(options.outputPath))
        outputs.emplace_back(RunRecordPath(options.outputPath), RunRecordJson(replay.GetRecord()));
    return WriteOutputs(outputs) ? 0 : 1;
}

namespace
{

// A problem of the log's collection, in the tool's words.
void TellProblem(const LiveProblem& problem)
{
    if (problem.kind == LiveProblem::Kind::Stream) { // as the collection window says it
        std::fprintf(stderr, "Error opening recording stream: %s\n", problem.text.c_str());
        std::fflush(stderr);
    } else if (problem.kind == LiveProblem::Kind::Record) {
        PrintError(problem.subject, problem.text + "; the log goes on without it");
    } else {
        PrintError(problem.subject, problem.text);
    }
}

} // namespace

int RunLog(const LogOptions& options, const std::atomic<bool>& stop)
{
    const ScopedCNumericLocale numbers;
    const std::unique_ptr<Configuration> config = ReadToolSettings();
    LiveRequest request;
    request.driver = LiveDriver::Logger;
    request.dataPath = options.rawPath;
    request.channels = options.channels;
    request.lineLimit = options.points;
    request.overwrite = options.overwrite;
    if (options.hasDevice)
        request.device = options.device;
    if (options.hasInputChannel)
        request.inputChannel = options.inputChannel;
    if (options.hasAudio)
        request.audioPath = options.audioPath;
    if (options.hasEstimator)
        request.estimator = options.estimator;
    const LiveSettings settings = MakeLiveSettings(*config, request);
    // Settings whose lines would hold no real reading, and options that cannot be met, are
    // refused before anything is made.
    if (const std::optional<LiveProblem> problem = settings.Problem()) {
        TellProblem(*problem);
        return 1;
    }
    // The record's name comes from RAW's, so the sidecar must not be it, nor RAW itself; the
    // kept audio and its blocks file are outputs as well.
    const std::string& audio = settings.audioPath;
    const NamedFile audioFile =
        options.hasAudio || audio.empty()
            ? NamedFile(audio)
            : NamedFile(audio, "the audio keep_audio keeps of " + options.rawPath);
    const NamedFile blocksFile =
        audio.empty() ? NamedFile(std::string())
                      : NamedFile(AudioBlocksPath(audio), "the blocks file of the audio");
    if (!RefuseClashes({}, {options.rawPath, RecordBeside(options.rawPath), options.timesPath,
                            audioFile, blocksFile}))
        return 1;
    if (settings.note)
        TellProblem(*settings.note);

    auto ownedFiles = std::make_unique<LogFiles>(options);
    LogFiles& files = *ownedFiles;
    LiveCollection live(settings, std::move(ownedFiles), TellProblem);
    // PortAudio starts its threads inside the start; they must never take the stop signals.
    StopSignalsBlocked signalsBlocked;
    if (const std::optional<LiveProblem> problem = live.Start()) {
        TellProblem(*problem);
        return 1;
    }
    signalsBlocked.Release();
    files.SetStart(live.GetStartTime());
    files.SetRun(live.GetRun(), options.channels);
    Collect(options, live, stop);
    const bool failed = ReportStop(options, live);
    const bool kept = live.Finish();
    return kept && !failed ? 0 : 1;
}

int RunDevices()
{
    AudioSession session;
    if (session.GetInitResult() != 0) {
        PrintError("devices", std::string("the sound system did not start: ") +
                                  Pa_GetErrorText(session.GetInitResult()));
        return 1;
    }
    std::string out = "index\tname\thost_api\tinput_channels\tdefault_rate_hz\tdefault\n";
    for (const InputDevice& device : ListInputDevices(session)) {
        char rate[32];
        std::snprintf(rate, sizeof rate, "%g", device.defaultRate);
        out += std::to_string(device.index) + "\t" + device.name + "\t" + device.hostApi + "\t" +
               std::to_string(device.inputChannels) + "\t" + rate + "\t" +
               (device.isDefault ? "yes" : "no") + "\n";
    }
    return PrintOut(out) ? 0 : 1;
}

const std::atomic<bool>& InstallStopHandlers()
{
    struct sigaction action {
    };
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND; // a second signal ends the process the usual way
    const sigset_t signals = StopSignals();
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        if (sigismember(&signals, signal))
            sigaction(signal, &action, nullptr);
    // A reader that goes away (a pipe into head) is a failed write the log tells and records,
    // not a signal that ends it without a word.
    std::signal(SIGPIPE, SIG_IGN);
    return stopRequested;
}
