// CollectCommands.cpp: measure and log, the two collections of the tool, each a driver of the
// same collection run as the collection window: measure on a simulated clock over a recording,
// log on the real clock over the default input, with its signals and its --times sidecar.
#include "AudioSession.h"
#include "CollectionRun.h"
#include "Commands.h"
#include "Configuration.h"
#include "DataFormat.h"
#include "Diagnostics.h"
#include "InputFile.h"
#include "LineSink.h"
#include "Recorder.h"
#include "RecordingReplay.h"
#include "RunRecord.h"
#include "RunRecordKeeper.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <pthread.h>
#include <thread>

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
class LogFiles : public LineSink
{
public:
    explicit LogFiles(const LogOptions& logOptions) : options(logOptions) {}
    // Opens (and locks) both files; prints why not and leaves nothing new behind.
    bool Open();
    bool Write(const std::string& line) override;
    std::string GetError() const override { return error; }
    const std::string& GetFailingPath() const { return failingPath; }
    void SetStart(Clock::time_point when) { started = when; }
    // Closes both; false (printed) when a write was lost on the way.
    bool Close();
    // A start that failed: the files this log created go again.
    void RemoveCreated();

private:
    bool OpenOne(DataFileSink& file, const std::string& path);

    const LogOptions& options;
    DataFileSink raw;
    DataFileSink times;
    Clock::time_point started;
    std::string error;
    std::string failingPath;
};

bool LogFiles::OpenOne(DataFileSink& file, const std::string& path)
{
    const DataFileSink::Mode mode =
        options.overwrite ? DataFileSink::Mode::ReplaceOnFirstLine : DataFileSink::Mode::CreateNew;
    if (file.Open(path, mode, true))
        return true;
    if (file.GetErrno() == EEXIST)
        PrintError(path, "already exists; --overwrite replaces it");
    else if (file.GetErrno() == EWOULDBLOCK)
        PrintError(path, "in use by another log (it holds the file's lock)");
    else
        PrintError(path, file.GetError());
    return false;
}

bool LogFiles::Open()
{
    if (!OpenOne(raw, options.rawPath))
        return false;
    if (!options.timesPath.empty() && !OpenOne(times, options.timesPath)) {
        RemoveCreated();
        return false;
    }
    return true;
}

bool LogFiles::Write(const std::string& line)
{
    // An old run's record goes before its lines do: new lines under it would be taken for
    // that run's (a crash in between leaves the old lines without a record, or no lines).
    if (options.overwrite && raw.GetLinesWritten() == 0 && KeepsRecordBeside(options.rawPath)) {
        std::string why;
        if (!RemoveRunRecord(options.rawPath, &why)) {
            failingPath = RunRecordPath(options.rawPath);
            error = why;
            return false;
        }
    }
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
    const std::string header = times.GetLinesWritten() == 0 ? "index,utc,elapsed_ms\n" : "";
    if (times.Write(header + std::to_string(index) + "," + CurrentUtcText() + "," +
                    std::to_string(elapsed.count()) + "\n"))
        return true;
    // Both files keep exactly the lines completed before this one.
    failingPath = options.timesPath;
    error = times.GetError();
    if (!raw.TruncateTo(rawBefore))
        PrintError(options.rawPath, "its last line has no time in " + options.timesPath);
    return false;
}

bool LogFiles::Close()
{
    bool ok = true;
    if (!raw.Close()) {
        PrintError(options.rawPath, raw.GetError());
        ok = false;
    }
    if (!times.Close()) {
        PrintError(options.timesPath, times.GetError());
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

// Runs the collection until it stops; returns why.
StopReason Collect(const LogOptions& options, CollectionRun& run, LogFiles& files,
                   const std::atomic<bool>& stop)
{
    const Clock::time_point started = Clock::now();
    const bool timed = options.durationS > 0.0;
    const Clock::time_point end =
        started + std::chrono::duration_cast<Clock::duration>(
                      std::chrono::duration<double>(timed ? options.durationS : 0.0));
    files.SetStart(started);
    // With --overwrite the old file and its record stay until the first line.
    RunRecordKeeper record(options.rawPath, RunRecordKeeper::Start::WithFirstLine,
                           [](const std::string& recordPath, const std::string& error) {
                               PrintError(recordPath, error + "; the log goes on without it");
                           });
    run.Begin(started);
    record.Begun(run);
    while (run.IsRunning()) {
        if (!WaitUntil(run.NextDue(), stop, timed, end)) {
            run.Stop(stop.load() ? StopReason::StopRequested : StopReason::LimitReached);
            break;
        }
        const CollectionRun::Step step = run.Tick(Clock::now());
        record.Ticked(run, step);
        if (step.gapMs > 0) {
            char length[64];
            std::snprintf(length, sizeof length, "%.1f s", step.gapMs / 1000.0);
            PrintError(options.rawPath, std::string("fell ") + length +
                                            " behind the sound input after " +
                                            Plural(run.GetLineCount(), "line") +
                                            "; the backlog was dropped and the log goes on");
        }
    }
    // A sidecar that failed (a closed pipe) leaves the data file whole, and its record says how
    // it ended.
    record.Ended(run, files.GetFailingPath() != options.rawPath);
    return run.GetStopReason();
}

// Says why a log ended early; true when the reason is a failure.
bool ReportStop(const LogOptions& options, const CollectionRun& run, const LogFiles& files)
{
    const std::string lines = Plural(run.GetLineCount(), "line");
    switch (run.GetStopReason()) {
    case StopReason::InputLost:
    case StopReason::FellBehind:
        PrintError(options.rawPath, std::string("recording stopped after ") + lines + ": " +
                                        StopReasonText(run.GetStopReason()) + "; those are kept");
        return true;
    case StopReason::WriteFailed:
        PrintError(files.GetFailingPath(), files.GetError() + "; stopped after " + lines);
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
    CollectionSettings settings;
    if (!ChooseMeasureSettings(options, *source, &settings))
        return 1;

    RecordingReplay replay(*source, settings);
    std::string lines;
    if (!replay.Run(&lines, &error)) {
        PrintError(options.audioPath, error);
        return 1;
    }
    if (options.outputPath.empty() || options.outputPath == "-") // no file to keep a record by
        return PrintOut(lines) ? 0 : 1;
    // A raw data file with its run record beside it, both or neither.
    std::vector<std::pair<std::string, std::string>> outputs{{options.outputPath, lines}};
    if (KeepsRecordBeside(options.outputPath))
        outputs.emplace_back(RunRecordPath(options.outputPath), RunRecordJson(replay.GetRecord()));
    return WriteOutputs(outputs) ? 0 : 1;
}

int RunLog(const LogOptions& options, const std::atomic<bool>& stop)
{
    const ScopedCNumericLocale numbers;
    // The record's name comes from RAW's, so the sidecar must not be it, nor RAW itself.
    if (!RefuseClashes({}, {options.rawPath, RecordBeside(options.rawPath), options.timesPath}))
        return 1;
    CollectionSettings settings = CollectionSettings::From(*ReadToolSettings(), options.channels);
    settings.lineLimit = options.points;
    settings.stallPolicy = StallPolicy::Resume; // nobody is there to start it again
    if (options.hasEstimator)
        settings.estimator = options.estimator;
    // The files are checked, created and locked before any audio runs; a refused or failed
    // start leaves every file as it was.
    LogFiles files(options);
    if (!files.Open())
        return 1;

    StopSignalsBlocked signalsBlocked; // while PortAudio starts its threads
    AudioSession session;
    Recorder recorder(options.channels);
    if (!StartRecording(session, recorder, settings.sampleRate)) {
        recorder.Close(); // before the session ends PortAudio
        files.RemoveCreated();
        return 1;
    }
    signalsBlocked.Release();

    CollectionRun run(settings, recorder, files);
    Collect(options, run, files, stop);
    recorder.Close(); // the stream ends before PortAudio does, with the session
    const bool failed = ReportStop(options, run, files);
    return files.Close() && !failed ? 0 : 1;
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
