// RecorderLiveAudioTest.cpp: the recorder on the real PortAudio library, recording the default
// input of a private PulseAudio server (through ALSA's pulse device) while it plays 440 Hz on the
// left and 660 Hz on the right (with_pulse.sh sets that up).
#include "AudioKeeper.h"
#include "AudioSession.h"
#include "Recorder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{

// Waits until frames arrive (the server takes a moment to start the stream), then drops what
// came first, so that the measurement holds only steady tone.
void WaitForSteadyInput(Recorder& recorder)
{
    for (int i = 0; i < 100 && recorder.GetFramesRecorded() == 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    recorder.Discard();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

} // namespace

TEST(RecorderAudio, MeasuresTheServersToneAtEveryRate)
{
    for (double rate : {11025.0, 22050.0, 44100.0}) {
        SCOPED_TRACE(rate);
        AudioSession session;
        ASSERT_EQ(session.GetInitResult(), paNoError);
        Recorder recorder(2);
        ASSERT_TRUE(recorder.Start(session, rate)) << recorder.GetErrorText();
        EXPECT_TRUE(recorder.IsActive());
        WaitForSteadyInput(recorder);
        float elapsed = 0.0f, slots[2] = {0.0f, 0.0f};
        EXPECT_TRUE(recorder.Measure(&elapsed, slots));
        // Frames come in whole 1024-frame chunks; half a second must have produced some.
        EXPECT_GT(elapsed, 200.0f);
        EXPECT_LT(elapsed, 2000.0f);
        // The estimator reads about 0.6 % high at these pitches; 1.5 % is the bound we promise.
        EXPECT_NEAR(slots[0], 440.0, 440.0 * 0.015);
        EXPECT_NEAR(slots[1], 660.0, 660.0 * 0.015);
        EXPECT_TRUE(recorder.Close());
        EXPECT_FALSE(recorder.IsActive());
    }
}

TEST(RecorderAudio, OneChannelRecordsOneInputChannelNotTheMixOfBoth)
{
    // The server would fold 440 and 660 Hz into one channel (their common period reads as
    // 220 Hz); one channel is the left input, or the right one when asked for.
    const struct {
        int inputChannel;
        double tone;
    } cases[] = {{0, 440.0}, {1, 660.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inputChannel);
        AudioSession session;
        ASSERT_EQ(session.GetInitResult(), paNoError);
        Recorder recorder(1);
        ASSERT_TRUE(recorder.Start(session, 22050.0, -1, c.inputChannel))
            << recorder.GetErrorText();
        WaitForSteadyInput(recorder);
        float elapsed = 0.0f, slot = 0.0f;
        EXPECT_TRUE(recorder.Measure(&elapsed, &slot));
        EXPECT_NEAR(slot, c.tone, c.tone * 0.015);
        EXPECT_TRUE(recorder.Close());
    }
}

TEST(RecorderAudio, ADeviceThatIsNoInputIsRefused)
{
    AudioSession session;
    ASSERT_EQ(session.GetInitResult(), paNoError);
    Recorder recorder(1);
    EXPECT_FALSE(recorder.Start(session, 22050.0, 100000, 0));
    EXPECT_STREQ(recorder.GetErrorText(), "No such input device");
    recorder.Close();
}

TEST(RecorderAudio, DestroyingARunningRecorderClosesItsStream)
{
    AudioSession session;
    ASSERT_EQ(session.GetInitResult(), paNoError);
    {
        Recorder recorder(2);
        ASSERT_TRUE(recorder.Start(session, 22050.0)) << recorder.GetErrorText();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    } // no Close(): the callback must stop before the buffers go (ASan watches)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Recorder next(2);
    EXPECT_TRUE(next.Start(session, 22050.0)) << next.GetErrorText();
    EXPECT_TRUE(next.Close());
}

// A run that keeps its audio and ends by its stop rule while the stream goes on: the keeper is
// detached from the running stream, holds every frame recorded until then, and from the
// stream's start (the silence before a late first frame included), and no frame after.
TEST(RecorderAudio, TheKeptAudioSpansTheRunAndEndsWhereTheKeeperIsDetached)
{
    const std::string path =
        testing::TempDir() + "quorvex-kept-" + std::to_string(getpid()) + ".flac";
    std::remove(path.c_str());
    AudioSession session;
    ASSERT_EQ(session.GetInitResult(), paNoError);
    AudioKeeper keeper;
    std::string error;
    ASSERT_TRUE(keeper.Open(path, 2, 22050.0, false, &error)) << error;
    Recorder recorder(2);
    recorder.SetKeeper(&keeper);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(recorder.Start(session, 22050.0)) << recorder.GetErrorText();
    float elapsed = 0.0f, slots[2] = {0.0f, 0.0f};
    for (int tick = 0; tick < 25; tick++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        recorder.Measure(&elapsed, slots);
    }
    // Frames come only once the input has taken them in; a chunk and its latency are on
    // the way.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long long atDetach = recorder.GetTotalFrames();
    recorder.DetachKeeper();
    const long long afterDetach = recorder.GetTotalFrames();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    recorder.Measure(&elapsed, slots);
    EXPECT_TRUE(recorder.IsActive());
    EXPECT_GT(recorder.GetTotalFrames(), afterDetach + 2205); // the stream went on
    EXPECT_NEAR(slots[0], 440.0, 440.0 * 0.015);
    ASSERT_TRUE(keeper.Close(&error)) << error;
    const long long kept = keeper.GetFramesWritten();
    EXPECT_GE(kept, atDetach);
    EXPECT_LE(kept, afterDetach + static_cast<long long>(Recorder::framesPerBuffer));
    const double lateS = recorder.GetInputLatency() + 0.25;
    EXPECT_LE(kept, seconds * 22050.0 + 0.05 * 22050.0);
    EXPECT_GE(kept, (seconds - lateS) * 22050.0 - Recorder::framesPerBuffer)
        << "lead " << recorder.GetLeadFrames() << ", latency " << recorder.GetInputLatency();
    EXPECT_TRUE(recorder.Close());
    std::remove(path.c_str());
}

// Ten seconds without a measurement, as when the GUI thread is blocked: the callback fills the
// buffer, stops the real stream and says why; the full buffer still measures the tone.
TEST(RecorderAudio, ABufferLeftUnmeasuredStopsTheStream)
{
    AudioSession session;
    ASSERT_EQ(session.GetInitResult(), paNoError);
    Recorder recorder(2);
    ASSERT_TRUE(recorder.Start(session, 11025.0)) << recorder.GetErrorText();
    EXPECT_EQ(recorder.GetStopReason(), nullptr);
    for (int i = 0; i < 150 && recorder.GetStopReason() == nullptr; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_NE(recorder.GetStopReason(), nullptr) << "still running after 15 s";
    EXPECT_STREQ(recorder.GetStopReason(),
                 "the program fell more than ten seconds behind the sound input");
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the host API winds down
    EXPECT_FALSE(recorder.IsActive());
    EXPECT_EQ(recorder.GetFramesRecorded(), recorder.GetCapacityFrames());
    float elapsed = 0.0f, slots[2] = {0.0f, 0.0f};
    EXPECT_TRUE(recorder.Measure(&elapsed, slots));
    EXPECT_NEAR(elapsed, 10000.0f, 1.0f);
    EXPECT_NEAR(slots[0], 440.0, 440.0 * 0.015);
    EXPECT_NEAR(slots[1], 660.0, 660.0 * 0.015);
    EXPECT_EQ(recorder.GetFramesRecorded(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(recorder.GetFramesRecorded(), 0); // nothing more arrives
    EXPECT_NE(recorder.GetStopReason(), nullptr);
    EXPECT_TRUE(recorder.Close());
}
