// LiveCollectionTest.cpp: a live collection's one order, on a recorder fed by hand: what each
// start that is refused or fails leaves (nothing it made, every old file as it was), the old
// files replaced as the run begins (the window) or with its first line (the logger) and not
// before, the kept audio locked against a second run, finished where the run ends and a FLAC
// file even without a frame, and the settings of both front ends made in one place.
#include "LiveCollection.h"

#include "AudioBlocks.h"
#include "Configuration.h"
#include "KeptFile.h"
#include "RecordingReplay.h"
#include "RunRecord.h"
#include "ScratchDir.h"
#include "TestFiles.h"
#include "ToneFeed.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

using Clock = LiveCollection::Clock;
using Kind = LiveProblem::Kind;

// Every name in the folder with its bytes (a FIFO or a folder by its kind).
std::map<std::string, std::string> Snapshot(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const std::string& name : ListFolder(folder)) {
        struct stat info {
        };
        const std::string path = folder + "/" + name;
        if (lstat(path.c_str(), &info) != 0)
            continue;
        files[name] = S_ISREG(info.st_mode)    ? ReadFile(path)
                      : S_ISDIR(info.st_mode)  ? "<folder>"
                      : S_ISFIFO(info.st_mode) ? "<fifo>"
                                               : "<other>";
    }
    return files;
}

// The frames of a FLAC file as libsndfile reads them; -1 when it is no audio.
long long FramesIn(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* audio = sf_open(path.c_str(), SFM_READ, &info);
    if (!audio)
        return -1;
    std::vector<float> chunk(4096 * static_cast<size_t>(info.channels));
    long long frames = 0;
    for (sf_count_t got; (got = sf_readf_float(audio, chunk.data(), 4096)) > 0;)
        frames += got;
    sf_close(audio);
    return frames;
}

// Old files of an earlier run, each with text no new run writes.
void WriteOldRun(const std::string& data, const std::string& audio)
{
    std::ofstream(data, std::ios::binary) << "0\t12345.000000\n";
    std::ofstream(RunRecordPath(data), std::ios::binary) << "{\"old\": true}\n";
    std::ofstream(audio, std::ios::binary) << "old audio";
    std::ofstream(AudioBlocksPath(audio), std::ios::binary) << "old blocks";
}

// A request of the driver for the data file, with what change asks besides.
LiveRequest Asked(LiveDriver driver, const std::string& data, int channels,
                  const std::function<void(LiveRequest&)>& change = {})
{
    LiveRequest request;
    request.driver = driver;
    request.dataPath = data;
    request.channels = channels;
    if (change)
        change(request);
    return request;
}

class LiveCollectionTest : public ScratchDir
{
protected:
    // Empties the working folder for the next case of a table.
    void Clear()
    {
        for (const std::string& name : ListFolder(dir))
            std::filesystem::remove_all(dir + "/" + name);
        config.period = 100;
        config.keep_audio = false;
        told.clear();
    }

    Configuration config; // the defaults: 22050 Hz, a period of 100 ms, one point a period
    std::vector<LiveProblem> told;
    Recorder* fed = nullptr; // the recorder of the last Fed(), owned by its collection
    long framesFed = 0;

    LiveSettings Logger(const std::string& data, const std::string& audio, bool overwrite)
    {
        LiveRequest request;
        request.driver = LiveDriver::Logger;
        request.dataPath = data;
        request.overwrite = overwrite;
        if (!audio.empty())
            request.audioPath = audio;
        return MakeLiveSettings(config, request);
    }
    LiveSettings Window(const std::string& data)
    {
        LiveRequest request;
        request.dataPath = data;
        return MakeLiveSettings(config, request);
    }
    std::unique_ptr<LiveCollection> Make(const LiveSettings& settings)
    {
        return std::make_unique<LiveCollection>(
            settings, std::make_unique<DataFileLines>(settings),
            [this](const LiveProblem& problem) { told.push_back(problem); });
    }
    // A recorder the test feeds, on a session that stands for PortAudio's start.
    LiveAudio Fed(int channels = 1)
    {
        LiveAudio audio;
        audio.session = std::make_unique<AudioSession>(paNoError);
        audio.recorder = std::make_unique<Recorder>(channels);
        EXPECT_TRUE(audio.recorder->Prepare(22050.0));
        audio.startStream = false;
        fed = audio.recorder.get();
        framesFed = 0;
        return audio;
    }
    // A tenth of a second of 440 Hz, then the tick that is due.
    CollectionRun::Step FeedAndTick(LiveCollection& live)
    {
        tonefeed::Feed(*fed, tonefeed::Tone({440.0}, 22050.0, 2205, framesFed));
        framesFed += 2205;
        return live.Tick(live.NextDue());
    }
};

} // namespace

// Files first, then the kept audio and its blocks, then the stream: a step that fails undoes
// the ones before it, so the folder is as it was, old files and all.
TEST_F(LiveCollectionTest, AStartThatFailsLeavesTheFolderAsItWas)
{
    const struct {
        const char* what;
        std::function<void()> prepare;
        std::function<LiveSettings()> settings;
        bool streamFails; // PortAudio did not start, so neither does the stream
        LiveProblem problem;
    } cases[] = {
        {"settings that give no reading",
         [this] { config.period = 1; },
         [this] { return Logger("run.dat", "run.flac", false); },
         false,
         {Kind::Settings, "default.cfg",
          "at 22050 Hz a period of 1 ms gives measurements of 22 frames, fewer than the 1024 "
          "the estimator needs; the shortest period that works at this rate is 47 ms"}},
        {"the data file's folder missing",
         [] {},
         [this] { return Logger("missing/run.dat", "run.flac", false); },
         false,
         {Kind::DataFile, "missing/run.dat", "No such file or directory"}},
        {"the audio's folder missing",
         [] {},
         [this] { return Logger("run.dat", "missing/run.flac", false); },
         false,
         {Kind::Audio, "missing/run.flac", "No such file or directory"}},
        {"a folder at the blocks' name",
         [] { mkdir("run.flac.blocks", 0755); },
         [this] { return Logger("run.dat", "run.flac", false); },
         false,
         {Kind::Audio, "run.flac.blocks", "Is a directory"}},
        {"a FIFO at the audio's name",
         [] { mkfifo("run.flac", 0644); },
         [this] { return Logger("run.dat", "run.flac", true); },
         false,
         {Kind::Audio, "run.flac", KeptFile::notRegularText}},
        {"an old audio, no overwrite",
         [] { std::ofstream("run.flac") << "old audio"; },
         [this] { return Logger("run.dat", "run.flac", false); },
         false,
         {Kind::Audio, "run.flac", KeptFile::existsText}},
        {"the stream does not start",
         [] {},
         [this] { return Logger("run.dat", "run.flac", false); },
         true,
         {Kind::Stream, "", "PortAudio not initialized"}},
        {"the stream does not start over an old run, with overwrite",
         [] { WriteOldRun("run.dat", "run.flac"); },
         [this] { return Logger("run.dat", "run.flac", true); },
         true,
         {Kind::Stream, "", "PortAudio not initialized"}},
        {"the window's stream does not start over an old run",
         [this] {
             config.keep_audio = true;
             WriteOldRun("run.dat", "run.dat.flac");
         },
         [this] { return Window("run.dat"); },
         true,
         {Kind::Stream, "", "PortAudio not initialized"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Clear();
        c.prepare();
        const auto before = Snapshot(dir);
        std::unique_ptr<LiveCollection> live = Make(c.settings());
        LiveAudio audio = Fed();
        if (c.streamFails) { // a recorder of its own, which PortAudio is to start
            audio.session = std::make_unique<AudioSession>(paNotInitialized);
            audio.recorder = std::make_unique<Recorder>(1);
            audio.startStream = true;
        }
        const std::optional<LiveProblem> problem = live->Start(std::move(audio));
        ASSERT_TRUE(problem.has_value());
        EXPECT_EQ(problem->kind, c.problem.kind);
        EXPECT_EQ(problem->subject, c.problem.subject);
        EXPECT_EQ(problem->text, c.problem.text);
        EXPECT_FALSE(live->IsStarted());
        EXPECT_TRUE(live->Finish());
        live.reset();
        EXPECT_EQ(Snapshot(dir), before);
        EXPECT_TRUE(told.empty());
    }
}

// A second log on the audio another holds is refused, whether the first created it or is to
// replace an old one; once the first is done, it may go.
TEST_F(LiveCollectionTest, TheKeptAudioAndItsBlocksAreLockedAgainstASecondRun)
{
    const struct {
        const char* what;
        bool oldAudio; // the first run replaces an old audio
        std::string audio;
        std::string locked; // the file the second is refused on
    } cases[] = {
        {"the first run's own audio", false, "run.flac", "run.flac"},
        {"an old audio the first run replaces", true, "run.flac", "run.flac"},
        {"another audio whose blocks are the first's", false, "link.flac", "link.flac.blocks"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Clear();
        if (c.oldAudio)
            WriteOldRun("first.dat", "run.flac");
        symlink("run.flac.blocks", "link.flac.blocks");
        std::unique_ptr<LiveCollection> first = Make(Logger("first.dat", "run.flac", true));
        ASSERT_FALSE(first->Start(Fed()).has_value());
        FeedAndTick(*first);
        const auto during = Snapshot(dir);
        std::unique_ptr<LiveCollection> second = Make(Logger("second.dat", c.audio, true));
        const std::optional<LiveProblem> problem = second->Start(Fed());
        ASSERT_TRUE(problem.has_value());
        EXPECT_EQ(problem->subject, c.locked);
        EXPECT_EQ(problem->text, KeptFile::lockedText);
        EXPECT_EQ(Snapshot(dir), during); // second.dat too is gone again
        second.reset();
        EXPECT_TRUE(first->Finish());
        first.reset();
        std::unique_ptr<LiveCollection> later = Make(Logger("later.dat", "run.flac", true));
        EXPECT_FALSE(later->Start(Fed()).has_value());
    }
}

// The logger: with --overwrite, the old lines, record, audio and blocks stay whole until the
// first new line is written, and are all this run's from then on; a run that ends before its
// first line leaves every one of them.
TEST_F(LiveCollectionTest, TheLoggerReplacesAnOldRunWithItsFirstLine)
{
    config.points_avg = 3; // a line after every third measurement
    const struct {
        const char* what;
        int ticks;
    } cases[] = {{"ended before its first line", 2}, {"ended after its first line", 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Clear();
        WriteOldRun("run.dat", "run.flac");
        const auto old = Snapshot(dir);
        std::unique_ptr<LiveCollection> live = Make(Logger("run.dat", "run.flac", true));
        ASSERT_FALSE(live->Start(Fed()).has_value());
        for (int tick = 0; tick < c.ticks; tick++) {
            if (tick == 2) {
                EXPECT_EQ(Snapshot(dir), old); // two measurements and no line yet
            }
            FeedAndTick(*live);
        }
        EXPECT_TRUE(live->Finish());
        live.reset();
        if (c.ticks < 3) {
            EXPECT_EQ(Snapshot(dir), old);
            continue;
        }
        const std::vector<std::string> names{"run.dat", "run.dat.json", "run.flac",
                                             "run.flac.blocks"};
        EXPECT_EQ(ListFolder(dir), names);
        EXPECT_EQ(ReadFile("run.dat").substr(0, 2), "0\t");
        EXPECT_EQ(ReadFile("run.dat").find("12345"), std::string::npos);
        RunRecord record;
        ASSERT_EQ(ReadRunRecord("run.dat", &record), RunRecordStatus::Read);
        EXPECT_EQ(record.lineCount, 1);
        EXPECT_EQ(record.stopReason, "a stop was requested");
        EXPECT_EQ(record.audioFile, "run.flac");
        EXPECT_EQ(FramesIn("run.flac"), 4 * 2205);
        EXPECT_EQ(ReadFile("run.flac.blocks"),
                  "event,first_frame,frames\nmeasure,0,2205\nmeasure,2205,2205\n"
                  "measure,4410,2205\nmeasure,6615,2205\n");
    }
}

// The window: the save dialog asked, so the old run is replaced as soon as the input runs; the
// menu never meets the old lines as this run's.
TEST_F(LiveCollectionTest, TheWindowReplacesAnOldRunAsTheRunBegins)
{
    config.keep_audio = true;
    WriteOldRun("run.dat", "run.dat.flac");
    std::unique_ptr<LiveCollection> live = Make(Window("run.dat"));
    ASSERT_FALSE(live->Start(Fed()).has_value());
    EXPECT_EQ(ReadFile("run.dat"), "");
    EXPECT_EQ(FramesIn("run.dat.flac"), 0);
    EXPECT_EQ(ReadFile("run.dat.flac.blocks"), "event,first_frame,frames\n");
    RunRecord record;
    ASSERT_EQ(ReadRunRecord("run.dat", &record), RunRecordStatus::Read);
    EXPECT_FALSE(record.finished);
    EXPECT_EQ(record.audioFile, "run.dat.flac");
    FeedAndTick(*live);
    EXPECT_TRUE(live->Finish());
    EXPECT_EQ(ReadFile("run.dat").substr(0, 2), "0\t");
    EXPECT_EQ(FramesIn("run.dat.flac"), 2205);
}

// However the run ends, its record says so and its audio is finished there: as long as the
// frames fed, none after, and no later step changes it.
TEST_F(LiveCollectionTest, TheRunsEndFinishesItsRecordAndAudio)
{
    const struct {
        const char* what;
        std::function<void(LiveCollection&)> end;
        const char* reason;
    } cases[] = {
        {"the input ends",
         [this](LiveCollection& live) {
             fed->EndInput();
             EXPECT_EQ(live.Tick(live.NextDue()).stop, StopReason::InputLost);
             EXPECT_FALSE(live.IsRunning());
             // The stream of a window left open may go on; nothing more reaches the audio.
             tonefeed::Feed(*fed, tonefeed::Tone({440.0}, 22050.0, 4096));
             EXPECT_EQ(FramesIn("run.flac"), 3 * 2205);
             EXPECT_FALSE(live.Tick(live.NextDue()).wroteLine);
         },
         "the sound input was lost"},
        {"the driver stops it", [](LiveCollection& live) { live.Stop(StopReason::LimitReached); },
         "the limit was reached"},
        {"Finish alone", [](LiveCollection& live) { EXPECT_TRUE(live.Finish()); },
         "a stop was requested"},
        {"destroyed without Finish", [](LiveCollection&) {}, "a stop was requested"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Clear();
        std::unique_ptr<LiveCollection> live = Make(Logger("run.dat", "run.flac", false));
        ASSERT_FALSE(live->Start(Fed()).has_value());
        for (int tick = 0; tick < 3; tick++)
            ASSERT_TRUE(FeedAndTick(*live).wroteLine);
        c.end(*live);
        live.reset();
        RunRecord record;
        ASSERT_EQ(ReadRunRecord("run.dat", &record), RunRecordStatus::Read);
        EXPECT_TRUE(record.finished);
        EXPECT_EQ(record.lineCount, 3);
        EXPECT_EQ(record.stopReason, c.reason);
        EXPECT_EQ(FramesIn("run.flac"), 3 * 2205);
        EXPECT_EQ(ReadFile("run.dat").size(), 3 * std::string("0\t440.000000\n").size());
        EXPECT_TRUE(told.empty());
    }
}

// A run whose input never delivered a frame: its audio is still a FLAC file (of no frames),
// and measured again with its blocks it gives the run's own lines.
TEST_F(LiveCollectionTest, AudioWithoutAFrameIsStillAFlacFileThatMeasuresAgain)
{
    std::unique_ptr<LiveCollection> live = Make(Logger("run.dat", "run.flac", false));
    ASSERT_FALSE(live->Start(Fed()).has_value());
    for (int tick = 0; tick < 3; tick++)
        ASSERT_TRUE(live->Tick(live->NextDue()).wroteLine);
    EXPECT_TRUE(live->Finish());
    live.reset();
    EXPECT_EQ(FramesIn("run.flac"), 0);
    std::vector<AudioBlock> blocks;
    std::string error, note, lines;
    ASSERT_TRUE(ReadAudioBlocks("run.flac.blocks", &blocks, &error)) << error;
    EXPECT_EQ(blocks.size(), 3u);
    std::unique_ptr<FrameSource> source = OpenAudioFile("run.flac", &error);
    ASSERT_TRUE(source) << error;
    ASSERT_TRUE(MeasureLikeRun(*source, blocks, 1, 1, EstimatorKind::Autocorrelation, &lines, &note,
                               &error))
        << error;
    EXPECT_EQ(lines, ReadFile("run.dat"));
    EXPECT_EQ(lines, "0\t0.000000\n1\t0.000000\n2\t0.000000\n");
}

// A link that points nowhere yet, as the audio: its target is made, the link stays, as for
// the raw data file.
TEST_F(LiveCollectionTest, ALinkThatPointsNowhereAsTheAudioCreatesItsTarget)
{
    std::filesystem::create_directory("kept");
    ASSERT_EQ(symlink("kept/target.flac", "run.flac"), 0);
    std::unique_ptr<LiveCollection> live = Make(Logger("run.dat", "run.flac", false));
    ASSERT_FALSE(live->Start(Fed()).has_value());
    FeedAndTick(*live);
    EXPECT_TRUE(live->Finish());
    struct stat info {
    };
    ASSERT_EQ(lstat("run.flac", &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(FramesIn("kept/target.flac"), 2205);
}

// One function makes both front ends' settings: the settings file's, under the tool's options.
TEST(LiveSettings, ComeFromTheSettingsFileUnderTheToolsOptions)
{
    Configuration config;
    config.keep_audio = true;
    config.input_device = "USB";
    config.input_channel = 2;
    config.points_avg = 4;
    const struct {
        const char* what;
        LiveRequest request;
        std::string audio, device, namedBy;
        int inputChannel;
        bool replace;
        StallPolicy stall;
        long lineLimit;
        std::string note = ""; // what keep_audio could not do
    } cases[] = {
        {"the window", Asked(LiveDriver::Window, "run.dat", 2), "run.dat.flac", "USB",
         "input_device", 2, true, StallPolicy::Stop, 0},
        {"a log", Asked(LiveDriver::Logger, "run.dat", 1, [](LiveRequest& r) { r.lineLimit = 50; }),
         "run.dat.flac", "USB", "input_device", 2, false, StallPolicy::Resume, 50},
        {"a log with its options",
         Asked(LiveDriver::Logger, "run.dat", 1,
               [](LiveRequest& r) {
                   r.overwrite = true;
                   r.device = "Card";
                   r.inputChannel = 1;
                   r.audioPath = "a.flac";
               }),
         "a.flac", "Card", "--device", 1, true, StallPolicy::Resume, 0},
        {"a log into a stream", Asked(LiveDriver::Logger, "/dev/null", 1), "", "USB",
         "input_device", 2, false, StallPolicy::Resume, 0,
         "not a regular file, so keep_audio keeps no audio beside it (--audio names a file for "
         "it)"},
        {"the window into a stream", Asked(LiveDriver::Window, "/dev/null", 1), "", "USB",
         "input_device", 2, true, StallPolicy::Stop, 0,
         "not a regular file, so keep_audio keeps no audio beside it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const LiveSettings settings = MakeLiveSettings(config, c.request);
        EXPECT_EQ(settings.audioPath, c.audio);
        EXPECT_EQ(settings.device, c.device);
        EXPECT_EQ(settings.deviceNamedBy, c.namedBy);
        EXPECT_EQ(settings.inputChannel, c.inputChannel);
        EXPECT_EQ(settings.replace, c.replace);
        EXPECT_EQ(settings.run.stallPolicy, c.stall);
        EXPECT_EQ(settings.run.lineLimit, c.lineLimit);
        EXPECT_EQ(settings.run.pointsAvg, 4);
        EXPECT_EQ(settings.run.channels, c.request.channels);
        ASSERT_EQ(settings.note.has_value(), !c.note.empty());
        if (settings.note) {
            EXPECT_EQ(settings.note->subject, "/dev/null");
            EXPECT_EQ(settings.note->text, c.note);
        }
        EXPECT_FALSE(settings.Problem().has_value());
    }
}

// What the tool's options ask that no log can do is refused before anything is touched.
TEST(LiveSettings, OptionsThatCannotBeMetAreRefused)
{
    const Configuration config;
    const struct {
        const char* what;
        LiveRequest request;
        std::string subject; // empty: accepted
        std::string text;
    } cases[] = {
        {"an empty device name",
         Asked(LiveDriver::Logger, "r.dat", 1, [](LiveRequest& r) { r.device = ""; }),
         "--device \"\"",
         "an empty name names no input; leave --device out to record from the system's default "
         "input"},
        {"an input channel for two channels",
         Asked(LiveDriver::Logger, "r.dat", 2, [](LiveRequest& r) { r.inputChannel = 2; }),
         "--input-channel 2",
         "chooses the input channel of a one-channel log; --channels 2 records input channels 1 "
         "and 2"},
        {"an input channel for one channel",
         Asked(LiveDriver::Logger, "r.dat", 1, [](LiveRequest& r) { r.inputChannel = 2; }), "", ""},
        {"the audio on standard output",
         Asked(LiveDriver::Logger, "r.dat", 1, [](LiveRequest& r) { r.audioPath = "-"; }),
         "--audio -",
         "the kept audio goes into a file (FLAC is finished by writing its start again), never "
         "to standard output"},
        {"the audio under a WAV name",
         Asked(LiveDriver::Logger, "r.dat", 1, [](LiveRequest& r) { r.audioPath = "k.wav"; }),
         "k.wav", "the kept audio is FLAC: its name must end in .flac"},
        {"the audio under no name",
         Asked(LiveDriver::Logger, "r.dat", 1, [](LiveRequest& r) { r.audioPath = ""; }),
         "--audio \"\"", "the kept audio is FLAC: its name must end in .flac"},
        {"the audio named only .flac",
         Asked(LiveDriver::Logger, "r.dat", 1, [](LiveRequest& r) { r.audioPath = ".flac"; }),
         ".flac", "the kept audio is FLAC: its name must end in .flac"},
        {"the audio in capitals",
         Asked(LiveDriver::Logger, "r.dat", 1, [](LiveRequest& r) { r.audioPath = "K.FLAC"; }), "",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<LiveProblem> problem = MakeLiveSettings(config, c.request).Problem();
        ASSERT_EQ(problem.has_value(), !c.subject.empty());
        if (!problem)
            continue;
        EXPECT_EQ(problem->kind, Kind::Request);
        EXPECT_EQ(problem->subject, c.subject);
        EXPECT_EQ(problem->text, c.text);
    }
}
