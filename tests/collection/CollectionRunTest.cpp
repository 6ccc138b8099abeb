// CollectionRunTest.cpp: the collection run driven directly on a simulated clock, over a
// recorder fed with made-up tones: the schedule and its lateness correction, the averaging into
// lines, every reason a run stops, the stall rule of an unattended logger, the line cut back
// after a failed write, and what a record of the run is told.
#include "CollectionRun.h"
#include "LineSink.h"
#include "Recorder.h"
#include "ScratchDir.h"
#include "TestFiles.h"
#include "ToneFeed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace
{

using Clock = CollectionRun::Clock;

// A sink that takes lines until it is told to refuse them.
class ScriptedSink : public LineSink
{
public:
    bool refuse = false;
    std::string text;
    bool Write(const std::string& line) override
    {
        if (refuse)
            return false;
        text += line;
        return true;
    }
    std::string GetError() const override { return "refused"; }
};

// One run on a hand-fed recorder, with time counted in ms from the run's start.
struct Harness {
    static constexpr double rate = 11025.0;
    Recorder recorder;
    ScriptedSink sink;
    CollectionRun run;
    const Clock::time_point start{};
    long fed = 0;

    explicit Harness(const CollectionSettings& settings, LineSink* otherSink = nullptr)
        : recorder(settings.channels), run(settings, recorder, otherSink ? *otherSink : sink)
    {
        EXPECT_TRUE(recorder.Prepare(rate));
        run.Begin(start);
    }
    long long DueMs() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(run.NextDue() - start).count();
    }
    // frames of a tone of hz on every channel.
    void Feed(double hz, int frames)
    {
        tonefeed::Feed(recorder, tonefeed::Tone(std::vector<double>(recorder.GetChannels(), hz),
                                                rate, frames, fed));
        fed += frames;
    }
    CollectionRun::Step TickAt(long long ms)
    {
        return run.Tick(start + std::chrono::milliseconds(ms));
    }
    // A quarter second of tone, then the tick that is due.
    CollectionRun::Step FeedAndTick(double hz = 440.0)
    {
        Feed(hz, static_cast<int>(rate / 4));
        return TickAt(DueMs());
    }
};

CollectionSettings Settings(int period, int pointsAvg = 1, int channels = 1,
                            StallPolicy policy = StallPolicy::Stop, long limit = 0)
{
    CollectionSettings s;
    s.sampleRate = Harness::rate;
    s.periodMs = period;
    s.pointsAvg = pointsAvg;
    s.channels = channels;
    s.stallPolicy = policy;
    s.lineLimit = limit;
    return s;
}

} // namespace

// Each tick comes at the given time; the next one is due where the run says. On time and a
// little late, the schedule keeps to multiples of the period from the start; early (a tick by
// hand) or a whole interval late, it counts afresh from the tick.
TEST(CollectionRun, ScheduleKeepsToThePeriodAndRestartsAfterAStall)
{
    const struct {
        const char* what;
        int period;
        std::vector<std::pair<long long, long long>> ticks; // (tick at, next due), ms
        int lines;
    } cases[] = {
        {"on time", 250, {{250, 500}, {500, 750}, {750, 1000}}, 3},
        {"late ticks are corrected", 250, {{280, 500}, {530, 750}, {999, 1000}}, 3},
        {"an early tick counts from itself", 250, {{100, 350}, {350, 600}}, 2},
        {"a whole interval late restarts", 250, {{600, 850}, {850, 1100}}, 2},
        {"long period in steps", 2500, {{1000, 2000}, {2000, 2500}, {2500, 3500}}, 1},
        {"long period, late steps", 2500, {{1010, 2000}, {2040, 2500}, {2700, 3500}}, 1},
        {"a 1 ms step", 1001, {{1000, 1001}, {1001, 2001}, {2001, 2002}, {2002, 3002}}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h(Settings(c.period));
        EXPECT_EQ(h.DueMs(), std::min(c.period, 1000));
        for (const auto& [at, next] : c.ticks) {
            SCOPED_TRACE("tick at " + std::to_string(at));
            const CollectionRun::Step step = h.TickAt(at);
            EXPECT_EQ(step.stop, StopReason::None);
            EXPECT_EQ(step.gapMs, 0);
            EXPECT_EQ(h.DueMs(), next);
        }
        EXPECT_EQ(h.run.GetLineCount(), c.lines);
        EXPECT_EQ(static_cast<int>(ParseLines(h.sink.text).size()), c.lines);
    }
}

TEST(CollectionRun, LinesHoldTheMeansOfPointsAvgMeasurements)
{
    const struct {
        int pointsAvg;
        int channels;
        std::vector<double> tones; // one per measurement
    } cases[] = {
        {1, 1, {440, 550, 660}},
        {3, 2, {300, 400, 500, 600, 700, 800}},
        {2, 1, {1000, 2000, 1500}}, // the last measurement is half a point: no line
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.pointsAvg) + " per point, " + std::to_string(c.channels) +
                     " channels");
        Harness h(Settings(100, c.pointsAvg, c.channels));
        std::vector<std::vector<double>> steps;
        for (size_t k = 0; k < c.tones.size(); k++) {
            const CollectionRun::Step step = h.FeedAndTick(c.tones[k]);
            EXPECT_EQ(step.wroteLine, (k + 1) % c.pointsAvg == 0) << "measurement " << k;
            if (step.wroteLine)
                steps.push_back({step.average[0], step.average[1]});
        }
        const auto lines = ParseLines(h.sink.text);
        ASSERT_EQ(lines.size(), c.tones.size() / c.pointsAvg);
        ASSERT_EQ(steps.size(), lines.size());
        for (size_t i = 0; i < lines.size(); i++) {
            SCOPED_TRACE("line " + std::to_string(i));
            ASSERT_EQ(static_cast<int>(lines[i].size()), 1 + c.channels);
            EXPECT_EQ(lines[i][0], static_cast<double>(i));
            double mean = 0.0;
            for (int k = 0; k < c.pointsAvg; k++)
                mean += c.tones[i * c.pointsAvg + k] / c.pointsAvg;
            for (int ch = 0; ch < c.channels; ch++) {
                // The estimator reads up to about 0.7 % high.
                EXPECT_NEAR(lines[i][1 + ch], mean, mean * 0.015);
                EXPECT_NEAR(steps[i][ch], lines[i][1 + ch], 1e-6); // the line says what it got
            }
        }
    }
}

// Every way a run ends: two lines of tone first, then the event, then ticks until it shows.
TEST(CollectionRun, StopReasons)
{
    enum class Event { InputEndsHolding, InputEndsEmpty, Overflow, WriteRefused, Limit, Request };
    const struct {
        const char* what;
        Event event;
        StallPolicy policy;
        long limit;
        StopReason stop;
        const char* text;
        int lines; // lines in the end
    } cases[] = {
        {"input ends, frames held are measured", Event::InputEndsHolding, StallPolicy::Stop, 0,
         StopReason::InputLost, "the sound input was lost", 3},
        {"input ends, nothing held", Event::InputEndsEmpty, StallPolicy::Stop, 0,
         StopReason::InputLost, "the sound input was lost", 2},
        {"the logger stops the same way", Event::InputEndsHolding, StallPolicy::Resume, 0,
         StopReason::InputLost, "the sound input was lost", 3},
        {"full buffer, the window's rule", Event::Overflow, StallPolicy::Stop, 0,
         StopReason::FellBehind, "the program fell more than ten seconds behind the sound input",
         3},
        {"write refused", Event::WriteRefused, StallPolicy::Stop, 0, StopReason::WriteFailed,
         "the data file could not be written", 2},
        {"line limit", Event::Limit, StallPolicy::Resume, 3, StopReason::LimitReached,
         "the limit was reached", 3},
        {"stop requested", Event::Request, StallPolicy::Stop, 0, StopReason::StopRequested,
         "a stop was requested", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h(Settings(250, 1, 2, c.policy, c.limit));
        for (int i = 0; i < 2; i++)
            ASSERT_EQ(h.FeedAndTick().stop, StopReason::None);
        switch (c.event) {
        case Event::InputEndsHolding:
            h.Feed(440.0, 2048);
            h.recorder.EndInput();
            break;
        case Event::InputEndsEmpty:
            h.recorder.EndInput();
            break;
        case Event::Overflow:
            h.Feed(440.0, static_cast<int>(Harness::rate) * 10 + 2048);
            break;
        case Event::WriteRefused:
            h.sink.refuse = true;
            break;
        case Event::Limit:
            break;
        case Event::Request:
            h.run.Stop(StopReason::StopRequested);
            break;
        }
        StopReason stop = StopReason::None;
        for (int tick = 0; tick < 3 && stop == StopReason::None; tick++)
            stop = h.TickAt(h.DueMs()).stop;
        EXPECT_EQ(stop, c.stop);
        EXPECT_STREQ(StopReasonText(stop), c.text);
        // Once stopped, ticks do nothing.
        const std::string text = h.sink.text;
        h.sink.refuse = false;
        h.Feed(440.0, 4096);
        const CollectionRun::Step after = h.TickAt(h.DueMs() + 250);
        EXPECT_FALSE(after.wroteLine);
        EXPECT_EQ(after.stop, c.stop);
        EXPECT_EQ(h.sink.text, text);
        EXPECT_EQ(static_cast<int>(ParseLines(text).size()), c.lines);
        EXPECT_EQ(h.run.GetLineCount(), c.lines);
        h.run.Stop(StopReason::StopRequested); // the first reason stays
        const RunRecord record = h.run.GetRecord();
        EXPECT_TRUE(record.finished);
        EXPECT_EQ(record.stopReason, c.text);
        EXPECT_EQ(record.lineCount, c.lines);
        EXPECT_FALSE(record.endUtc.empty());
    }
}

// An unattended logger steps over a stall: the held audio and the point under way are dropped,
// the gap is told once with its length, and the run goes on from the tick on the schedule.
TEST(CollectionRun, TheLoggerStepsOverAStall)
{
    const struct {
        const char* what;
        StallPolicy policy;
        bool overflow;    // the recorder's buffer filled up
        long long lateMs; // how late the tick after the stall comes
        long long gapMs;  // at least
        int linesAtStall; // lines right after the tick that meets the stall
    } cases[] = {
        {"15 s stopped", StallPolicy::Resume, false, 15000, 15000, 3},
        {"full buffer", StallPolicy::Resume, true, 0, 10000, 3},
        {"both", StallPolicy::Resume, true, 12000, 12000, 3},
        {"just under the stall limit", StallPolicy::Resume, false, CollectionRun::stallMs, 0, 4},
        {"the window measures a late tick", StallPolicy::Stop, false, 15000, 0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h(Settings(100, 2, 1, c.policy));
        for (int i = 0; i < 7; i++) // three lines and half a point
            ASSERT_TRUE(h.FeedAndTick(500.0).stop == StopReason::None);
        if (c.overflow)
            h.Feed(2000.0, static_cast<int>(Harness::rate) * 10 + 100);
        else
            h.Feed(2000.0, 1103);
        const long long at = h.DueMs() + c.lateMs;
        const CollectionRun::Step step = h.TickAt(at);
        EXPECT_EQ(step.stop, StopReason::None);
        EXPECT_GE(step.gapMs, c.gapMs);
        EXPECT_EQ(step.gapMs > 0, c.gapMs > 0);
        EXPECT_EQ(h.run.GetLineCount(), c.linesAtStall);
        if (step.gapMs == 0)
            continue;
        EXPECT_LE(step.gapMs, std::max(c.lateMs, 10000LL) + 100);
        EXPECT_EQ(h.recorder.GetFramesRecorded(), 0);
        EXPECT_EQ(h.recorder.GetStopReason(), nullptr);
        EXPECT_EQ(h.DueMs(), at + 100); // the schedule starts afresh
        // A fresh point of two measurements of the new tone: none of the 500 Hz half point, none
        // of the 2000 Hz backlog.
        EXPECT_FALSE(h.FeedAndTick(800.0).wroteLine);
        EXPECT_TRUE(h.FeedAndTick(800.0).wroteLine);
        const auto lines = ParseLines(h.sink.text);
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[3][0], 3.0); // indices go on without a hole
        EXPECT_NEAR(lines[3][1], 800.0, 800.0 * 0.015);
    }
}

// The blocks a run's measurements took, as a replay of the kept audio reads them.
struct NotedBlocks : BlockLog {
    std::vector<std::pair<long long, int>> blocks; // first frame, frames; (-1, 0) a restart
    std::vector<std::pair<long long, long long>> silences;
    void Measured(long long first, int frames) override { blocks.emplace_back(first, frames); }
    void Restarted() override { blocks.emplace_back(-1, 0); }
    void Silence(long long first, long long frames) override
    {
        silences.emplace_back(first, frames);
    }
};

TEST(CollectionRun, EachLineSaysItsLevelAndWhetherEachChannelWasRead)
{
    Harness h(Settings(250, 2, 2));
    const int quarter = static_cast<int>(Harness::rate / 4);
    const auto feedTick = [&](double left, double right) {
        tonefeed::Feed(h.recorder, tonefeed::Tone({left, right}, Harness::rate, quarter, h.fed));
        h.fed += quarter;
        return h.TickAt(h.DueMs());
    };
    EXPECT_FALSE(feedTick(440.0, 0.0).wroteLine);
    CollectionRun::Step step = feedTick(440.0, 0.0);
    ASSERT_TRUE(step.wroteLine);
    // A half-scale tone on the left; the right is silent and keeps its 0 Hz.
    EXPECT_TRUE(step.read[0]);
    EXPECT_FALSE(step.read[1]);
    EXPECT_EQ(step.levels[0].frames, 2 * quarter);
    EXPECT_NEAR(step.levels[0].rmsDbfs, -9.03, 0.1);
    EXPECT_NEAR(step.levels[0].peakDbfs, -6.02, 0.1);
    EXPECT_EQ(step.levels[0].clipped, 0);
    EXPECT_GT(step.levels[0].snrDb, 60.0);
    EXPECT_TRUE(std::isinf(step.levels[1].rmsDbfs));
    EXPECT_EQ(step.average[1], 0.0);
    // One measurement of the next line goes silent on the left: the line repeats a value.
    EXPECT_FALSE(feedTick(0.0, 660.0).wroteLine);
    step = feedTick(440.0, 660.0);
    ASSERT_TRUE(step.wroteLine);
    EXPECT_FALSE(step.read[0]);
    EXPECT_TRUE(step.read[1]);
    EXPECT_NEAR(step.levels[0].rmsDbfs, -12.04, 0.1); // half the frames hold the tone
    EXPECT_NEAR(step.levels[1].rmsDbfs, -9.03, 0.1);
    step = (feedTick(440.0, 660.0), feedTick(440.0, 660.0));
    EXPECT_TRUE(step.read[0] && step.read[1]);
}

// A driver that writes no level (a replay for measure) turns the levels off: the lines are the
// same, their levels have no frames.
TEST(CollectionRun, LevelsTurnedOffMeasureNothing)
{
    std::string lines[2];
    for (const bool measured : {true, false}) {
        Harness h(Settings(250, 2, 1));
        h.run.MeasureLevels(measured);
        const int quarter = static_cast<int>(Harness::rate / 4);
        CollectionRun::Step step;
        for (int tick = 0; tick < 2; ++tick) {
            tonefeed::Feed(h.recorder, tonefeed::Tone({440.0}, Harness::rate, quarter, h.fed));
            h.fed += quarter;
            step = h.TickAt(h.DueMs());
        }
        ASSERT_TRUE(step.wroteLine);
        EXPECT_EQ(step.levels[0].frames, measured ? 2 * quarter : 0);
        EXPECT_EQ(std::isnan(step.levels[0].snrDb), !measured);
        lines[measured] = h.sink.text;
    }
    EXPECT_EQ(lines[0], lines[1]);
}

TEST(CollectionRun, TheBlockLogNotesTheFramesOfEveryMeasurement)
{
    // 2500 ms periods: a 1000 ms step whose frames go, then two that are measured.
    {
        Harness h(Settings(2500, 1, 1));
        NotedBlocks log;
        h.run.SetBlockLog(&log);
        for (int tick = 0; tick < 6; tick++) {
            const long long next = h.DueMs();
            // Every frame up to the tick's time, as a live input delivers them.
            h.Feed(440.0, static_cast<int>(next * Harness::rate / 1000 - h.fed));
            h.TickAt(next);
        }
        // Ticks at 1000 (discarded), 2000, 2500 (measured), 3500 (discarded), 4500, 5000.
        ASSERT_EQ(log.blocks.size(), 2u);
        EXPECT_EQ(log.blocks[0], std::make_pair(11025LL, static_cast<int>(27562 - 11025)));
        EXPECT_EQ(log.blocks[1], std::make_pair(38587LL, static_cast<int>(55125 - 38587)));
        EXPECT_EQ(h.run.GetLineCount(), 2);
    }
    // A stall gives up the point under way: the log says so before the next measurement.
    {
        Harness h(Settings(100, 2, 1, StallPolicy::Resume));
        NotedBlocks log;
        h.run.SetBlockLog(&log);
        for (int i = 0; i < 3; i++)
            h.FeedAndTick(500.0);
        h.Feed(500.0, 1103);
        EXPECT_GT(h.TickAt(h.DueMs() + 15000).gapMs, 0);
        h.FeedAndTick(500.0);
        ASSERT_EQ(log.blocks.size(), 5u);
        const int quarter = static_cast<int>(Harness::rate / 4);
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(log.blocks[static_cast<size_t>(i)],
                      std::make_pair(static_cast<long long>(i) * quarter, quarter));
        EXPECT_EQ(log.blocks[3], std::make_pair(-1LL, 0));
        // The held frames of the stall were dropped, and counted.
        EXPECT_EQ(log.blocks[4], std::make_pair(3LL * quarter + 1103, quarter));
    }
}

// A disk that fills up in the middle of a line: the run stops, and the file holds exactly the
// whole lines before it (the half line is cut back); /dev/full refuses the first line at once.
class CollectionRunFile : public ScratchDir
{
};

TEST_F(CollectionRunFile, AFailedWriteLeavesOnlyWholeLines)
{
    const struct {
        const char* what;
        std::string path;
        int linesBefore;
    } cases[] = {
        {"full in the middle of a line", dir + "/run-cut.dat", 4},
        {"/dev/full", "/dev/full", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DataFileSink file;
        ASSERT_TRUE(file.Open(c.path, DataFileSink::Mode::Truncate, false)) << file.GetError();
        Harness h(Settings(100), &file);
        for (int i = 0; i < c.linesBefore; i++)
            ASSERT_TRUE(h.TickAt(h.DueMs()).wroteLine); // no frames: lines of 0 Hz, 11 bytes
        struct rlimit saved {
        };
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        void (*previousHandler)(int) = signal(SIGXFSZ, SIG_IGN);
        if (c.linesBefore > 0) {
            struct rlimit limit = saved;
            limit.rlim_cur = 11 * c.linesBefore + 4;
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        }
        const CollectionRun::Step step = h.TickAt(h.DueMs());
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, previousHandler);
        EXPECT_EQ(step.stop, StopReason::WriteFailed);
        EXPECT_FALSE(step.wroteLine);
        EXPECT_EQ(h.run.GetLineCount(), c.linesBefore);
        EXPECT_EQ(file.GetBytesWritten(), 11 * c.linesBefore);
        EXPECT_FALSE(file.GetError().empty());
        EXPECT_TRUE(file.Close());
        if (c.linesBefore > 0) {
            std::string expected;
            for (int i = 0; i < c.linesBefore; i++)
                expected += std::to_string(i) + "\t0.000000\n";
            EXPECT_EQ(ReadFile(c.path), expected);
            std::remove(c.path.c_str());
        }
    }
}

// The settings' estimator makes the lines: the spectral one reads a 440 Hz tone exactly (its
// readings print as 440.000000), the autocorrelation a little high.
TEST(CollectionRun, TheSettingsChooseTheEstimator)
{
    const struct {
        EstimatorKind estimator;
        double low, high; // the range of every reading
    } cases[] = {
        {EstimatorKind::Autocorrelation, 441.0, 447.0},
        {EstimatorKind::Spectral, 439.9999995, 440.0000005},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(EstimatorName(c.estimator));
        CollectionSettings settings = Settings(250, 1, 2);
        settings.estimator = c.estimator;
        Harness h(settings);
        EXPECT_EQ(h.recorder.GetEstimator(), c.estimator);
        for (int i = 0; i < 4; i++)
            h.FeedAndTick(440.0);
        const auto lines = ParseLines(h.sink.text);
        ASSERT_EQ(lines.size(), 4u);
        for (const auto& line : lines)
            for (size_t ch = 1; ch < line.size(); ch++) {
                EXPECT_GE(line[ch], c.low);
                EXPECT_LE(line[ch], c.high);
            }
    }
}

TEST(CollectionRun, TheRecordSaysHowTheLinesWereMade)
{
    const struct {
        const char* what;
        EstimatorKind estimator;
        const char* name;
    } cases[] = {
        {"default", EstimatorKind::Autocorrelation, "autocorrelation"},
        {"spectral", EstimatorKind::Spectral, "spectral"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = CurrentUtcText();
        CollectionSettings settings = Settings(250, 4, 2);
        settings.estimator = c.estimator;
        Harness h(settings);
        for (int i = 0; i < 8; i++)
            h.FeedAndTick();
        RunRecord record = h.run.GetRecord(); // a start record while it runs
        EXPECT_GE(record.startUtc, before);   // ISO 8601 in UTC sorts as text
        EXPECT_LE(record.startUtc, CurrentUtcText());
        EXPECT_EQ(record.programVersion, ProgramVersionText());
        EXPECT_EQ(record.sampleRate, Harness::rate);
        EXPECT_EQ(record.channels, 2);
        EXPECT_EQ(record.periodMs, 250);
        EXPECT_EQ(record.pointsAvg, 4);
        EXPECT_EQ(record.estimator, c.name);
        EXPECT_DOUBLE_EQ(record.secondsPerLine, 1.0);
        EXPECT_FALSE(record.finished);
        EXPECT_EQ(record.lineCount, 0);
        EXPECT_EQ(record.endUtc, "");
        h.run.Stop(StopReason::StopRequested);
        record = h.run.GetRecord();
        EXPECT_TRUE(record.finished);
        EXPECT_EQ(record.lineCount, 2);
        EXPECT_EQ(record.stopReason, "a stop was requested");
        EXPECT_GE(record.endUtc, record.startUtc);
    }
}
