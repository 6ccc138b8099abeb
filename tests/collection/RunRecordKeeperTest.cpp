// RunRecordKeeperTest.cpp: when a collection's record goes beside its data file: at the start
// or with the first line, at the end unless the lines themselves were refused, and a record
// that cannot be written told each time without stopping the run.
#include "RunRecordKeeper.h"
#include "LineSink.h"
#include "Recorder.h"
#include "RunRecord.h"
#include "ScratchDir.h"
#include "ToneFeed.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{

class RefusingSink : public LineSink
{
public:
    bool refuse = false;
    bool Write(const std::string&) override { return !refuse; }
    std::string GetError() const override { return "refused"; }
};

// A quarter-second run on a hand-fed recorder with its keeper, on a simulated clock.
struct KeptRun {
    static constexpr double rate = 11025.0;
    Recorder recorder{1};
    RefusingSink sink;
    CollectionRun run;
    std::vector<std::string> failures; // "<record path>: <why>"
    RunRecordKeeper keeper;
    const CollectionRun::Clock::time_point start{};

    static CollectionSettings Settings()
    {
        CollectionSettings settings;
        settings.sampleRate = rate;
        settings.periodMs = 250;
        return settings;
    }
    explicit KeptRun(RunRecordKeeper::Start when)
        : run(Settings(), recorder, sink),
          keeper("data.dat", when, [this](const std::string& path, const std::string& why) {
              failures.push_back(path + ": " + why);
          })
    {
        EXPECT_TRUE(recorder.Prepare(rate));
        run.Begin(start);
        keeper.Begun(run);
    }
    ~KeptRun() { recorder.Close(); }
    void FeedAndTick()
    {
        tonefeed::Feed(recorder, tonefeed::Tone({440.0}, rate, static_cast<int>(rate / 4)));
        keeper.Ticked(run, run.Tick(run.NextDue()));
    }
    void End(StopReason reason)
    {
        run.Stop(reason);
        keeper.Ended(run);
    }
};

// What is beside the data file: "none", "start" or "end <lines> <why>".
std::string Beside()
{
    RunRecord record;
    if (ReadRunRecord("data.dat", &record) != RunRecordStatus::Read)
        return "none";
    if (!record.finished)
        return "start";
    return "end " + std::to_string(record.lineCount) + " " + record.stopReason;
}

} // namespace

class RunRecordKeeperTest : public ScratchDir
{
};

TEST_F(RunRecordKeeperTest, StartAndEndRecordsOnceTheDataFileIsTheRuns)
{
    using Start = RunRecordKeeper::Start;
    const struct {
        const char* what;
        Start start;
        int lines;         // lines written before the run ends
        bool refuseLast;   // the sink refuses the line after those
        std::string begun; // beside the data file after Begun
        std::string first; // after the first tick (or the refused one)
        std::string ended;
    } cases[] = {
        {"at the start, two lines", Start::AtBegin, 2, false, "start", "start",
         "end 2 a stop was requested"},
        {"at the start, no line", Start::AtBegin, 0, false, "start", "start",
         "end 0 a stop was requested"},
        {"with the first line, two lines", Start::WithFirstLine, 2, false, "none", "start",
         "end 2 a stop was requested"},
        {"with the first line, no line", Start::WithFirstLine, 0, false, "none", "none", "none"},
        {"the lines refused: the start record stays", Start::AtBegin, 1, true, "start", "start",
         "start"},
        {"the first line refused", Start::WithFirstLine, 0, true, "none", "none", "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove("data.dat.json");
        KeptRun kept(c.start);
        EXPECT_EQ(Beside(), c.begun);
        for (int i = 0; i < c.lines; ++i) {
            kept.FeedAndTick();
            if (i == 0) {
                EXPECT_EQ(Beside(), c.first);
            }
        }
        if (c.refuseLast) {
            kept.sink.refuse = true;
            kept.FeedAndTick();
            ASSERT_EQ(kept.run.GetStopReason(), StopReason::WriteFailed);
            if (c.lines == 0) {
                EXPECT_EQ(Beside(), c.first);
            }
        } else if (c.lines == 0) {
            EXPECT_EQ(Beside(), c.first);
        }
        kept.End(StopReason::StopRequested);
        EXPECT_EQ(Beside(), c.ended);
        EXPECT_EQ(kept.failures, std::vector<std::string>{});
    }
}

TEST_F(RunRecordKeeperTest, AFailedRecordIsToldEachTimeAndTheRunGoesOn)
{
    ASSERT_EQ(mkdir("data.dat.json", 0755), 0); // the record's name is taken by a folder
    KeptRun kept(RunRecordKeeper::Start::WithFirstLine);
    for (int i = 0; i < 3; ++i)
        kept.FeedAndTick();
    EXPECT_EQ(kept.run.GetLineCount(), 3);
    EXPECT_TRUE(kept.run.IsRunning());
    ASSERT_EQ(kept.failures.size(), 1u); // the start record, tried once
    EXPECT_EQ(kept.failures[0].rfind("data.dat.json: ", 0), 0u) << kept.failures[0];
    kept.End(StopReason::LimitReached);
    ASSERT_EQ(kept.failures.size(), 2u); // and the end record
    EXPECT_EQ(kept.failures[1].rfind("data.dat.json: ", 0), 0u) << kept.failures[1];
    EXPECT_EQ(ListFolder("data.dat.json"), std::vector<std::string>{});
}
