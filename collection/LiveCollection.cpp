// LiveCollection.cpp: a live collection's settings, its start and its end, in one order.
#include "LiveCollection.h"

#include "Configuration.h"
#include "InputDevices.h"
#include "RunRecord.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <thread>
#include <utility>

namespace
{

bool EndsWithFlac(const std::string& name)
{
    const std::string extension = ".flac";
    if (name.size() <= extension.size())
        return false;
    std::string end = name.substr(name.size() - extension.size());
    std::transform(end.begin(), end.end(), end.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return end == extension;
}

} // namespace

LiveSettings MakeLiveSettings(const Configuration& config, const LiveRequest& request)
{
    LiveSettings settings;
    settings.driver = request.driver;
    settings.dataPath = request.dataPath;
    settings.run = CollectionSettings::From(config, request.channels);
    settings.run.lineLimit = request.lineLimit;
    // Nobody is there to start a logger again after a stall.
    settings.run.stallPolicy =
        request.driver == LiveDriver::Logger ? StallPolicy::Resume : StallPolicy::Stop;
    if (request.estimator)
        settings.run.estimator = *request.estimator;
    settings.deviceGiven = request.device.has_value();
    settings.device = request.device.value_or(config.input_device);
    settings.deviceNamedBy = settings.deviceGiven ? "--device" : "input_device";
    settings.inputChannelGiven = request.inputChannel.has_value();
    settings.inputChannel = request.inputChannel.value_or(config.input_channel);
    settings.replace = request.driver == LiveDriver::Window || request.overwrite;
    settings.audioGiven = request.audioPath.has_value();
    if (request.audioPath) {
        settings.audioPath = *request.audioPath;
    } else if (config.keep_audio) {
        // Beside a device or a FIFO the audio would be a stray file describing lines that went
        // elsewhere (as root, "/dev/stdout.flac").
        if (KeepsRecordBeside(request.dataPath))
            settings.audioPath = request.dataPath + ".flac";
        else
            settings.note = LiveProblem{
                LiveProblem::Kind::Audio, request.dataPath,
                std::string("not a regular file, so keep_audio keeps no audio beside it") +
                    (request.driver == LiveDriver::Logger ? " (--audio names a file for it)" : "")};
    }
    return settings;
}

std::optional<LiveProblem> LiveSettings::Problem() const
{
    using Kind = LiveProblem::Kind;
    const std::string settingsProblem = run.Problem();
    if (!settingsProblem.empty())
        return LiveProblem{Kind::Settings, SettingsFileName, settingsProblem};
    if (deviceGiven && device.empty())
        return LiveProblem{Kind::Request, "--device \"\"",
                           "an empty name names no input; leave --device out to record from the "
                           "system's default input"};
    if (inputChannelGiven && run.channels == 2)
        return LiveProblem{Kind::Request, "--input-channel " + std::to_string(inputChannel),
                           "chooses the input channel of a one-channel log; --channels 2 "
                           "records input channels 1 and 2"};
    if (audioGiven && audioPath == "-")
        return LiveProblem{Kind::Request, "--audio -",
                           "the kept audio goes into a file (FLAC is finished by writing its "
                           "start again), never to standard output"};
    if (audioGiven && !EndsWithFlac(audioPath))
        return LiveProblem{Kind::Request, audioPath.empty() ? "--audio \"\"" : audioPath,
                           "the kept audio is FLAC: its name must end in .flac"};
    return std::nullopt;
}

bool OpenLinesFile(DataFileSink& file, const std::string& path, bool replace, bool lock,
                   LiveProblem* problem)
{
    const DataFileSink::Mode mode =
        replace ? DataFileSink::Mode::ReplaceOnFirstLine : DataFileSink::Mode::CreateNew;
    if (file.Open(path, mode, lock))
        return true;
    *problem = LiveProblem{LiveProblem::Kind::DataFile, path,
                           file.GetErrno() == EEXIST        ? KeptFile::existsText
                           : file.GetErrno() == EWOULDBLOCK ? KeptFile::lockedText
                                                            : file.GetError()};
    return false;
}

bool DataFileLines::Open(LiveProblem* problem)
{
    // Old lines stay until the run begins, or has its first line, so that a stream that does
    // not start leaves them as they were.
    return OpenLinesFile(file, path, replace, driver == LiveDriver::Logger, problem);
}

bool DataFileLines::Begin(LiveProblem* problem)
{
    // The user agreed to replace the file; from now on it holds this run's lines alone, so
    // that the menu never analyses the old ones as this run's.
    if (driver == LiveDriver::Logger)
        return true;
    struct stat info {
    };
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && !file.TruncateTo(0)) {
        *problem = LiveProblem{LiveProblem::Kind::DataFile, path, std::strerror(errno)};
        return false;
    }
    return true;
}

bool DataFileLines::Write(const std::string& line)
{
    if (file.Write(line))
        return true;
    writeFailed = true;
    return false;
}

bool DataFileLines::Close(const LiveReport& report)
{
    // A network file system may report a lost write only here.
    const bool ok = file.Close();
    if (!ok && !writeFailed && report)
        report(LiveProblem{LiveProblem::Kind::DataFile, path, file.GetError()});
    return ok;
}

// The run's sink: before the first line, the files that replace others take their places (and
// an old run record goes), so that the old files stay whole until this run has a line.
class LiveCollection::FirstLine : public LineSink
{
public:
    explicit FirstLine(LiveCollection& owner) : live(owner) {}
    bool Write(const std::string& line) override
    {
        if (!committed && !live.CommitReplacements())
            return false;
        committed = true;
        return live.sink->Write(line);
    }
    std::string GetError() const override { return live.GetWriteError(); }

private:
    LiveCollection& live;
    bool committed = false;
};

LiveCollection::LiveCollection(LiveSettings liveSettings, std::unique_ptr<LiveSink> lineSink,
                               LiveReport problemReport)
    : settings(std::move(liveSettings)), report(std::move(problemReport)), sink(std::move(lineSink))
{
}

LiveCollection::~LiveCollection()
{
    Finish();
    // The run lets go of the recorder's meters before the recorder goes; the stream is closed
    // before the keeper it fed goes, and PortAudio ends last.
    record.reset();
    run.reset();
    firstLine.reset();
    recorder.reset();
    keeper.reset();
    blocks.reset();
    sink.reset();
    session.reset();
}

std::optional<LiveProblem> LiveCollection::Start(LiveAudio audio)
{
    using Kind = LiveProblem::Kind;
    if (session)
        return LiveProblem{Kind::Request, settings.dataPath, "the collection was started already"};
    if (std::optional<LiveProblem> problem = settings.Problem())
        return problem;
    session = audio.session ? std::move(audio.session) : std::make_unique<AudioSession>();
    recorder = audio.recorder ? std::move(audio.recorder)
                              : std::make_unique<Recorder>(settings.run.channels);
    // The input is settled before any file is touched: a name that fits no device, or several,
    // ends the start with every file as it was. Where PortAudio did not start, the stream's
    // start says why.
    InputDevice input;
    if (audio.startStream && session->GetInitResult() == 0) {
        const std::vector<InputDevice> devices = ListInputDevices(*session);
        std::string why;
        if (settings.device.empty())
            input.name = DefaultInputName(devices);
        else if (!ChooseInputDevice(devices, settings.device, &input, &why))
            return LiveProblem{Kind::Device, settings.deviceNamedBy + " " + settings.device, why};
    }
    // The files are opened (and locked) before any audio runs.
    LiveProblem problem;
    if (!sink->Open(&problem))
        return problem;
    if (!settings.audioPath.empty()) {
        const double rate =
            recorder->GetSampleRate() > 0.0 ? recorder->GetSampleRate() : settings.run.sampleRate;
        keeper = std::make_unique<AudioKeeper>();
        blocks = std::make_unique<AudioBlocksFile>();
        std::string error;
        if (!keeper->Open(settings.audioPath, settings.run.channels, rate, settings.replace,
                          &error))
            return Undo({Kind::Audio, settings.audioPath, error});
        const std::string blocksPath = AudioBlocksPath(settings.audioPath);
        if (!blocks->Open(blocksPath, settings.replace, &error))
            return Undo({Kind::Audio, blocksPath, error});
        recorder->SetKeeper(keeper.get());
    }
    if (audio.startStream && !recorder->Start(*session, settings.run.sampleRate, input.index,
                                              settings.inputChannel - 1)) {
        const char* why = recorder->GetErrorText();
        return Undo({Kind::Stream, "", why ? why : ""});
    }
    streamStart = Clock::now();
    settings.run.sampleRate = recorder->GetSampleRate(); // the rate the input was opened at
    settings.run.inputDevice = input.name;
    settings.run.inputChannel = settings.inputChannel - 1;
    settings.run.audioFile = settings.audioPath;
    if (!sink->Begin(&problem))
        return Undo(problem);
    // The window's files are the run's from its start; the logger's from its first line.
    if (settings.driver == LiveDriver::Window && !CommitReplacements())
        return Undo({Kind::Audio, failingPath, failingError});
    firstLine = std::make_unique<FirstLine>(*this);
    run = std::make_unique<CollectionRun>(settings.run, *recorder, *firstLine);
    if (blocks)
        run->SetBlockLog(blocks.get());
    record = std::make_unique<RunRecordKeeper>(
        settings.dataPath,
        settings.driver == LiveDriver::Window ? RunRecordKeeper::Start::AtBegin
                                              : RunRecordKeeper::Start::WithFirstLine,
        [this](const std::string& recordPath, const std::string& error) {
            if (report)
                report(LiveProblem{LiveProblem::Kind::Record, recordPath, error});
        });
    started = Clock::now();
    run->Begin(started);
    record->Begun(*run);
    return std::nullopt;
}

std::optional<LiveProblem> LiveCollection::Undo(LiveProblem problem)
{
    // The stream goes before the keeper it would feed, and the files last.
    recorder->Close();
    recorder->DetachKeeper();
    if (keeper)
        keeper->Discard();
    if (blocks)
        blocks->Discard();
    keeper.reset();
    blocks.reset();
    sink->RemoveCreated();
    failingPath.clear();
    failingError.clear();
    return problem;
}

bool LiveCollection::CommitReplacements()
{
    // An old run's record goes before its lines do: new lines under it would be taken for
    // that run's (a crash in between leaves the old lines without a record).
    std::string why;
    if (settings.driver == LiveDriver::Logger && settings.replace &&
        KeepsRecordBeside(settings.dataPath) && !RemoveRunRecord(settings.dataPath, &why)) {
        failingPath = RunRecordPath(settings.dataPath);
        failingError = why;
        return false;
    }
    if (keeper && !keeper->Commit(&why)) {
        failingPath = settings.audioPath;
        failingError = why;
        return false;
    }
    if (blocks && !blocks->Commit(&why)) {
        failingPath = AudioBlocksPath(settings.audioPath);
        failingError = why;
        return false;
    }
    return true;
}

CollectionRun::Step LiveCollection::Tick(Clock::time_point now)
{
    if (!run)
        return {};
    const CollectionRun::Step step = run->Tick(now);
    record->Ticked(*run, step);
    if (step.stop != StopReason::None && !ended)
        EndRun();
    return step;
}

void LiveCollection::Stop(StopReason reason)
{
    if (!run)
        return;
    run->Stop(reason);
    if (!ended)
        EndRun();
}

void LiveCollection::EndRun()
{
    ended = true;
    // A write that failed elsewhere than in the data file (its companion of times, a file
    // that was to be replaced) leaves the data file whole, and its record says how it ended.
    record->Ended(*run, GetFailingPath() != settings.dataPath);
    if (!keeper)
        return;
    // The run is over though the stream may go on (a data file that refuses lines, a window
    // left open): the audio ends with it, and is finished at once.
    DrainKeptAudio();
    recorder->DetachKeeper();
    std::string error;
    if (!keeper->Close(&error)) {
        keptWhole = false;
        if (report)
            report(LiveProblem{LiveProblem::Kind::Audio, settings.audioPath, error});
    }
    if (!blocks->Close(&error)) {
        keptWhole = false;
        if (report)
            report(
                LiveProblem{LiveProblem::Kind::Audio, AudioBlocksPath(settings.audioPath), error});
    }
}

void LiveCollection::DrainKeptAudio() const
{
    // Frames the input never delivered (a server that started late) are not waited for.
    const Clock::time_point now = Clock::now();
    const double seconds = std::chrono::duration<double>(now - streamStart).count();
    const long long wanted = static_cast<long long>(seconds * settings.run.sampleRate);
    const double waitS = std::min(1.0, recorder->GetInputLatency() + 0.05);
    const Clock::time_point limit =
        now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(waitS));
    while (recorder->IsActive() && recorder->GetTotalFrames() < wanted && Clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

bool LiveCollection::Finish()
{
    if (finished)
        return finishedWhole;
    finished = true;
    if (run && !ended)
        Stop(StopReason::StopRequested);
    if (recorder)
        recorder->Close(); // the stream ends before PortAudio does, with the session
    finishedWhole = keptWhole;
    if (run && !sink->Close(report))
        finishedWhole = false;
    return finishedWhole;
}

std::string LiveCollection::GetFailingPath() const
{
    return failingPath.empty() ? sink->GetFailingPath() : failingPath;
}

std::string LiveCollection::GetWriteError() const
{
    return failingPath.empty() ? sink->GetError() : failingError;
}
