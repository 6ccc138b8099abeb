// LiveCollection.h: one collection from a live sound input, whoever drives it (the collection
// window's timer, quorvex-cli log's clock). It owns the audio session, the recorder, the kept
// audio with its blocks, the sink of the lines, the run and its record, and opens them in one
// order: the sink's files first, then the kept audio, then the input stream, so that a start
// that is refused or fails leaves every file as it was and nothing it created; it ends them in
// one order too: the run's end record, the frames the sound system still holds let into the
// kept audio, the keeper detached from the stream and finished, the stream closed, the sink
// closed. No toolkit; the thread that drives it (the audio thread only hands the recorder its
// frames).
#pragma once

#include "AudioBlocks.h"
#include "AudioKeeper.h"
#include "AudioSession.h"
#include "CollectionRun.h"
#include "CollectionSettings.h"
#include "LineSink.h"
#include "Recorder.h"
#include "RunRecordKeeper.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class Configuration;

// Who drives a live collection, which decides what a stall and an existing file mean.
enum class LiveDriver {
    // A user watches: a stall stops the run. The save dialog has asked before replacing the
    // data file; it and its kept audio are replaced as the run begins (a start that fails
    // leaves them as they were).
    Window,
    // Nobody watches: a stall is stepped over. Existing files are replaced only with
    // overwrite, and only once the run's first line is written.
    Logger,
};

// What a front end asks for; what it leaves unset comes from the settings file.
struct LiveRequest {
    LiveDriver driver = LiveDriver::Window;
    std::string dataPath;
    int channels = 1;       // 1 or 2
    long lineLimit = 0;     // lines after which the run ends; 0: no limit
    bool overwrite = false; // the logger's: existing files may be replaced
    // The tool's options; unset, the settings file's input_device, input_channel, keep_audio
    // ("<data file>.flac") and estimator.
    std::optional<std::string> device;
    std::optional<int> inputChannel; // 1 (left) or 2 (right)
    std::optional<std::string> audioPath;
    std::optional<EstimatorKind> estimator;
};

// A problem of a live collection: what it concerns, and why (a text for after the subject).
struct LiveProblem {
    enum class Kind {
        Settings, // the settings file's values give no readings (subject: the settings file)
        Request,  // an option of the front end's cannot be met (subject: the option, or a file)
        Device,   // the named input fits no device or several (subject: what named it, the name)
        DataFile, // the sink's file could not be opened or closed whole (subject: its path)
        Audio,    // the kept audio or its blocks: not opened, replaced or finished whole
        Stream,   // the input stream did not start (no subject; the text is PortAudio's reason)
        Record,   // the run record could not be written (subject: its path); the run goes on
    };
    Kind kind = Kind::Settings;
    std::string subject;
    std::string text;
};

// The settings of one live collection: the settings file's, with the front end's own.
struct LiveSettings {
    LiveDriver driver = LiveDriver::Window;
    CollectionSettings run; // the input's name and channel and the audio's path come at the start
    std::string dataPath;
    std::string device;        // the input's name, or a part of it; empty: the default input
    std::string deviceNamedBy; // "--device" or "input_device"
    bool deviceGiven = false;  // by the front end
    int inputChannel = 1;      // a one-channel run's: 1 left, 2 right
    bool inputChannelGiven = false;
    std::string audioPath; // where the audio is kept; empty: nowhere
    bool audioGiven = false;
    bool replace = false; // existing files may be replaced
    // What keep_audio could not do (no audio beside a data file written straight, a device or
    // a FIFO); the collection goes on without it.
    std::optional<LiveProblem> note;

    // Why a collection with these settings would not start, found before anything is touched:
    // the settings file's (CollectionSettings::Problem), then the front end's (an empty device
    // name, an input channel for two channels, audio kept on standard output or under a name
    // that does not end in ".flac").
    std::optional<LiveProblem> Problem() const;
};

// The one place a live collection's settings are made, for the window and the logger alike.
LiveSettings MakeLiveSettings(const Configuration& config, const LiveRequest& request);

// Told of a problem while the run goes on or ends (the start's own problem is Start's result).
using LiveReport = std::function<void(const LiveProblem&)>;

// Where a live collection's lines go: the data file, with whatever the front end writes beside
// each line. The collection opens it first and closes it last.
class LiveSink : public LineSink
{
public:
    // Opens (creates, locks) the sink's files; false with *problem set, nothing new left.
    virtual bool Open(LiveProblem* problem) = 0;
    // The input runs and the run begins. False with *problem set.
    virtual bool Begin(LiveProblem* problem) = 0;
    // Closes its files; false, each problem told, when a write was lost on the way.
    virtual bool Close(const LiveReport& report) = 0;
    // A start that failed: what Open created goes again; what was there stays as it was.
    virtual void RemoveCreated() = 0;
    // The file the last failed Write could not write (the data file or one beside it).
    virtual std::string GetFailingPath() const = 0;
};

// Opens a file of a run's lines (the data file, a companion of it): created, or with replace one
// that is there kept until the first line is written; with lock, locked against a second run.
// False with *problem set, in the words of the kept audio's refusals.
bool OpenLinesFile(DataFileSink& file, const std::string& path, bool replace, bool lock,
                   LiveProblem* problem);

// The data file alone, as the settings' driver wants it: the window's keeps its old lines until
// the run begins and empties it then (a start that fails leaves them); the logger's is locked,
// and an old one (with overwrite) replaced only as the first line is written.
class DataFileLines : public LiveSink
{
public:
    explicit DataFileLines(const LiveSettings& settings)
        : path(settings.dataPath), driver(settings.driver), replace(settings.replace)
    {
    }
    bool Open(LiveProblem* problem) override;
    bool Begin(LiveProblem* problem) override;
    bool Write(const std::string& line) override;
    std::string GetError() const override { return file.GetError(); }
    bool Close(const LiveReport& report) override;
    void RemoveCreated() override { file.RemoveIfCreated(); }
    std::string GetFailingPath() const override { return path; }

private:
    std::string path;
    LiveDriver driver;
    bool replace;
    DataFileSink file;
    bool writeFailed = false; // told already; a close that fails after it says nothing new
};

// The input of a live collection: PortAudio's, unless a test hands in its own.
struct LiveAudio {
    std::unique_ptr<AudioSession> session; // null: PortAudio is initialised
    std::unique_ptr<Recorder> recorder;    // null: one of the settings' channels
    // False: the recorder was Prepare()d and is fed by the caller; no device is looked for
    // and no stream started.
    bool startStream = true;
};

class LiveCollection
{
public:
    using Clock = CollectionRun::Clock;

    // Owns the sink; problems while the run goes on or ends are told through report.
    LiveCollection(LiveSettings settings, std::unique_ptr<LiveSink> sink, LiveReport report);
    // Finish() unless done, and its order kept.
    ~LiveCollection();
    LiveCollection(const LiveCollection&) = delete;
    LiveCollection& operator=(const LiveCollection&) = delete;

    // Settles the input (a device the settings name), opens the sink's files, the kept audio
    // and its blocks, starts the input stream, then begins the run. The problem when it cannot,
    // with everything it made undone; nothing on success. Called once.
    std::optional<LiveProblem> Start(LiveAudio audio = {});
    // One tick of the run, meant for NextDue() or later; the tick that ends the run ends the
    // kept audio with it (its end record, its audio finished while the stream may go on).
    CollectionRun::Step Tick(Clock::time_point now);
    // Ends the run for the driver's reason (a user, a signal, a time limit); the first stays.
    void Stop(StopReason reason);
    // Ends the run if it still runs (a stop was requested), closes the stream and the sink.
    // False when anything was not kept whole (each problem told).
    bool Finish();

    bool IsStarted() const { return run != nullptr; }
    bool IsRunning() const { return run && run->IsRunning(); }
    Clock::time_point NextDue() const { return run ? run->NextDue() : Clock::time_point{}; }
    // The run, once started: its lines, levels and why it stopped.
    const CollectionRun* GetRun() const { return run.get(); }
    // When the run began.
    Clock::time_point GetStartTime() const { return started; }
    // The file a failed write concerns, and why it failed (for a run that stopped on it).
    std::string GetFailingPath() const;
    std::string GetWriteError() const;

private:
    class FirstLine;

    // The problem of a start that failed after something was made: all of it undone.
    std::optional<LiveProblem> Undo(LiveProblem problem);
    // Puts the files that replace others in their place; false with the failing file set.
    bool CommitReplacements();
    // The run has ended: its end record, then the kept audio let in, detached and finished.
    void EndRun();
    // Lets the frames recorded before the end that the sound system still holds reach the
    // kept audio: until it holds the frames of the time since the stream started, or for the
    // input's latency (and a little), whichever comes first.
    void DrainKeptAudio() const;

    LiveSettings settings;
    LiveReport report;
    std::unique_ptr<AudioSession> session;
    std::unique_ptr<Recorder> recorder;
    std::unique_ptr<AudioKeeper> keeper;
    std::unique_ptr<AudioBlocksFile> blocks;
    std::unique_ptr<LiveSink> sink;
    std::unique_ptr<FirstLine> firstLine; // the run's sink: the commit, then the sink's line
    std::unique_ptr<CollectionRun> run;
    std::unique_ptr<RunRecordKeeper> record;
    Clock::time_point streamStart{};
    Clock::time_point started{};
    bool ended = false;        // EndRun has run
    bool finished = false;     // Finish has run
    bool keptWhole = true;     // the kept audio was finished without a problem
    bool finishedWhole = true; // Finish's result
    std::string failingPath;   // a replacement that could not be committed
    std::string failingError;
};
