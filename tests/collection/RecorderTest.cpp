// RecorderTest.cpp: the recorder without a sound card: the stream callback fed with made-up
// buffers, measurements over synthetic tones, the hand-over of frames between the two threads,
// and a start whose PortAudio initialisation failed.
#include "Recorder.h"
#include "AudioSession.h"
#include "FrequencyEstimator.h"
#include "ToneFeed.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

using tonefeed::Feed;
using tonefeed::Tone;

namespace
{

// The estimator reads a little high (about +0.7 % at 440 Hz from its cubic fit); 1.5 % still
// tells a tone from its neighbours and from an octave error.
void ExpectNear(double measured, double expected)
{
    EXPECT_NEAR(measured, expected, expected * 0.015);
}

int Callback(Recorder& recorder, const float* input, unsigned long frames)
{
    return Recorder::RecordCallback(input, nullptr, frames, nullptr, 0, &recorder);
}

} // namespace

TEST(RecorderBuffers, HoldTenSecondsAtEveryRate)
{
    const struct {
        double rate;
        int capacity;
    } cases[] = {{11025.0, 110250}, {22050.0, 220500}, {44100.0, 441000}, {100.5, 1005}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        Recorder recorder(2);
        ASSERT_TRUE(recorder.Prepare(c.rate));
        EXPECT_EQ(recorder.GetCapacityFrames(), c.capacity);
        EXPECT_EQ(recorder.GetFramesRecorded(), 0);
        EXPECT_EQ(recorder.GetErrorText(), nullptr);
        // Exactly capacity frames fit; the chunk after them finds no room.
        const std::vector<float> frames(static_cast<size_t>(c.capacity) * 2, 0.25f);
        EXPECT_EQ(Feed(recorder, frames), paContinue);
        EXPECT_EQ(recorder.GetFramesRecorded(), c.capacity);
        EXPECT_EQ(Callback(recorder, frames.data(), 1), paComplete);
        EXPECT_EQ(recorder.GetFramesRecorded(), c.capacity);
    }
}

TEST(RecorderBuffers, UnusableRateIsRefused)
{
    for (double rate : {0.0, -22050.0, std::nan(""), 1e12}) {
        SCOPED_TRACE(rate);
        Recorder recorder(1);
        EXPECT_FALSE(recorder.Prepare(rate));
        EXPECT_STREQ(recorder.GetErrorText(), "Invalid sample rate");
        EXPECT_EQ(recorder.PendingFrames(0), nullptr);
    }
}

TEST(RecorderCallback, DeinterleavesStereoBehindTheFramesHeld)
{
    Recorder recorder(2);
    ASSERT_TRUE(recorder.Prepare(22050.0));
    std::vector<float> chunk(2 * 1024);
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        for (int i = 0; i < 1024; i++) {
            chunk[2 * i] = static_cast<float>(round * 1024 + i);      // L
            chunk[2 * i + 1] = -static_cast<float>(round * 1024 + i); // R
        }
        EXPECT_EQ(Callback(recorder, chunk.data(), 1024), paContinue);
        EXPECT_EQ(recorder.GetFramesRecorded(), (round + 1) * 1024);
    }
    const float* left = recorder.PendingFrames(0);
    const float* right = recorder.PendingFrames(1);
    for (int i = 0; i < 2048; i++) {
        ASSERT_EQ(left[i], static_cast<float>(i)) << "frame " << i;
        ASSERT_EQ(right[i], -static_cast<float>(i)) << "frame " << i;
    }
}

TEST(RecorderCallback, NullInputAppendsSilenceAcrossTheRingsEnd)
{
    Recorder recorder(2);
    ASSERT_TRUE(recorder.Prepare(100.0)); // 1000 frames of room
    const std::vector<float> ones(2 * 600, 1.0f);
    Feed(recorder, ones);
    recorder.Discard();
    ASSERT_EQ(recorder.GetFramesRecorded(), 0);
    // 600 frames from position 600 wrap over the frames the ones were stored in.
    EXPECT_EQ(Callback(recorder, nullptr, 600), paContinue);
    ASSERT_EQ(recorder.GetFramesRecorded(), 600);
    for (int ch = 0; ch < 2; ch++)
        for (int i = 0; i < 600; i++)
            ASSERT_EQ(recorder.PendingFrames(ch)[i], 0.0f) << "channel " << ch << " frame " << i;
}

TEST(RecorderCallback, ChunkLargerThanTheRoomLeftStopsTheStream)
{
    const struct {
        const char* what;
        int heldBefore;
        unsigned long chunk;
        int result;
        int heldAfter;
    } cases[] = {
        {"100 frames of room", 900, 1024, paComplete, 1000},
        {"exact fit continues", 0, 1000, paContinue, 1000},
        {"no room", 1000, 1024, paComplete, 1000},
        {"room to spare", 0, 1024 - 100, paContinue, 924},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder recorder(1);
        ASSERT_TRUE(recorder.Prepare(100.0)); // 1000 frames of room
        const std::vector<float> before(c.heldBefore, 7.0f);
        Feed(recorder, before);
        std::vector<float> chunk(c.chunk);
        for (unsigned long i = 0; i < c.chunk; i++)
            chunk[i] = static_cast<float>(i);
        EXPECT_EQ(recorder.GetStopReason(), nullptr);
        EXPECT_EQ(Callback(recorder, chunk.data(), c.chunk), c.result);
        ASSERT_EQ(recorder.GetFramesRecorded(), c.heldAfter);
        // A stopped stream never runs again, so the reason outlives the frames it left.
        const std::string stopped =
            c.result == paComplete ? "the program fell more than ten seconds behind the sound input"
                                   : "";
        float elapsed = 0.0f, slot = 0.0f;
        const char* reason = recorder.GetStopReason();
        EXPECT_EQ(reason ? reason : "", stopped);
        const float* held = recorder.PendingFrames(0);
        for (int i = 0; i < c.heldAfter; i++) {
            const float expected = i < c.heldBefore ? 7.0f : static_cast<float>(i - c.heldBefore);
            ASSERT_EQ(held[i], expected) << "frame " << i;
        }
        recorder.Measure(&elapsed, &slot);
        reason = recorder.GetStopReason();
        EXPECT_EQ(reason ? reason : "", stopped);
    }
}

TEST(RecorderMeasure, FrameCounts)
{
    const float untouched = -5.0f;
    const struct {
        const char* what;
        int frames;
        double rate;
        float elapsedMs;
        bool valid;
        float left; // expected slot; untouched when no estimate
    } cases[] = {
        {"no frames", 0, 22050.0, 0.0f, false, untouched},
        {"fewer than a window", 1000, 22050.0, 45.351475f, false, untouched},
        {"one window", 1024, 22050.0, 46.439909f, true, 1000.0f},
        {"a tenth of a second", 2205, 22050.0, 100.0f, true, 1000.0f},
        {"a second at 44100 Hz", 44100, 44100.0, 1000.0f, true, 1000.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder recorder(1);
        ASSERT_TRUE(recorder.Prepare(c.rate));
        Feed(recorder, Tone({1000.0}, c.rate, c.frames));
        float elapsed = -1.0f, slot = untouched;
        EXPECT_EQ(recorder.Measure(&elapsed, &slot), c.valid);
        EXPECT_NEAR(elapsed, c.elapsedMs, 1e-3);
        if (c.left == untouched)
            EXPECT_EQ(slot, untouched);
        else
            ExpectNear(slot, c.left);
        EXPECT_EQ(recorder.GetFramesRecorded(), 0);
        // The frames were consumed: a second measurement finds none and changes nothing.
        const float before = slot;
        EXPECT_FALSE(recorder.Measure(&elapsed, &slot));
        EXPECT_EQ(elapsed, 0.0f);
        EXPECT_EQ(slot, before);
    }
}

TEST(RecorderMeasure, ToneOnOneChannelOnly)
{
    const struct {
        const char* what;
        std::vector<double> tones; // 0: silence
        std::vector<float> expected;
        bool valid;
    } cases[] = {
        {"left tone", {440.0, 0.0}, {440.0f, -5.0f}, true},
        {"right tone", {0.0, 660.0}, {-5.0f, 660.0f}, true},
        {"both", {440.0, 660.0}, {440.0f, 660.0f}, true},
        {"silence", {0.0, 0.0}, {-5.0f, -5.0f}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder recorder(2);
        ASSERT_TRUE(recorder.Prepare(22050.0));
        Feed(recorder, Tone(c.tones, 22050.0, 4410));
        float elapsed = 0.0f, slots[2] = {-5.0f, -5.0f};
        EXPECT_EQ(recorder.Measure(&elapsed, slots), c.valid);
        for (int ch = 0; ch < 2; ch++) {
            SCOPED_TRACE(ch);
            if (c.expected[ch] == -5.0f)
                EXPECT_EQ(slots[ch], -5.0f);
            else
                ExpectNear(slots[ch], c.expected[ch]);
        }
    }
}

// The autocorrelation stays the default and gives exactly what the estimator gives on the same
// frames; the spectral estimator, once chosen, reads both tones exactly and leaves a silent
// channel's slot alone; choosing back gives the autocorrelation's readings again.
TEST(RecorderMeasure, TheChosenEstimatorMeasuresEveryChannel)
{
    const double rate = 22050.0;
    const std::vector<float> frames = Tone({440.0, 660.0}, rate, 4410);
    std::vector<float> left(4410);
    for (int i = 0; i < 4410; i++)
        left[i] = frames[2 * i];
    float expected = 0.0f;
    ASSERT_TRUE(EstimateFrequency(left.data(), 4410, rate, &expected));

    Recorder recorder(2);
    ASSERT_TRUE(recorder.Prepare(rate));
    EXPECT_EQ(recorder.GetEstimator(), EstimatorKind::Autocorrelation);
    float elapsed = 0.0f, slots[2] = {0.0f, 0.0f};
    Feed(recorder, frames);
    ASSERT_TRUE(recorder.Measure(&elapsed, slots));
    EXPECT_EQ(slots[0], expected); // bit for bit

    recorder.SetEstimator(EstimatorKind::Spectral);
    Feed(recorder, frames);
    ASSERT_TRUE(recorder.Measure(&elapsed, slots));
    EXPECT_NEAR(slots[0], 440.0f, 440.0f * 1e-6f);
    EXPECT_NEAR(slots[1], 660.0f, 660.0f * 1e-6f);
    Feed(recorder, Tone({0.0, 660.0}, rate, 4410));
    slots[0] = -5.0f;
    ASSERT_TRUE(recorder.Measure(&elapsed, slots));
    EXPECT_EQ(slots[0], -5.0f);
    EXPECT_NEAR(slots[1], 660.0f, 660.0f * 1e-6f);

    recorder.SetEstimator(EstimatorKind::Autocorrelation);
    Feed(recorder, frames);
    ASSERT_TRUE(recorder.Measure(&elapsed, slots));
    EXPECT_EQ(slots[0], expected);
}

TEST(RecorderMeasure, EachMeasurementCoversOnlyTheFramesSinceThePrevious)
{
    Recorder recorder(1);
    ASSERT_TRUE(recorder.Prepare(22050.0));
    float elapsed = 0.0f, slot = 0.0f;
    long frame = 0;
    // Far more than the ring holds, so the measured frames wrap around its end many times.
    for (int k = 0; k < 120; k++) {
        const double tone = k % 2 ? 1500.0 : 500.0;
        SCOPED_TRACE(k);
        Feed(recorder, Tone({tone}, 22050.0, 3000 + 17 * k, frame));
        frame += 3000 + 17 * k;
        ASSERT_TRUE(recorder.Measure(&elapsed, &slot));
        ExpectNear(slot, tone);
    }
}

TEST(RecorderMeasure, DiscardConsumesWithoutTouchingTheSlots)
{
    Recorder recorder(2);
    ASSERT_TRUE(recorder.Prepare(22050.0));
    Feed(recorder, Tone({440.0, 660.0}, 22050.0, 8000));
    recorder.Discard();
    EXPECT_EQ(recorder.GetFramesRecorded(), 0);
    float elapsed = 1.0f, slots[2] = {3.0f, 4.0f};
    EXPECT_FALSE(recorder.Measure(&elapsed, slots));
    EXPECT_EQ(elapsed, 0.0f);
    EXPECT_EQ(slots[0], 3.0f);
    EXPECT_EQ(slots[1], 4.0f);
}

// The audio thread keeps appending while measurements run: every frame is measured exactly
// once and in order, none is lost to a measurement that was running when it arrived.
TEST(RecorderThreads, FramesRecordedDuringAMeasurementAreKeptForTheNext)
{
    const double rate = 10240.0; // 102400 frames of room
    Recorder recorder(1);
    ASSERT_TRUE(recorder.Prepare(rate));
    const long total = 2000 * 1024L;
    std::atomic<bool> stopped{false}, done{false}, quit{false};
    std::thread audio([&] {
        std::vector<float> chunk(1024);
        for (long fed = 0; fed < total && !stopped && !quit; fed += 1024) {
            // A real stream never waits; here the feeder waits for room, since a full ring
            // would stop it.
            while (recorder.GetFramesRecorded() > recorder.GetCapacityFrames() - 1024 && !quit)
                std::this_thread::yield();
            for (int i = 0; i < 1024; i++)
                chunk[i] = static_cast<float>((fed + i) % 1000000);
            if (Callback(recorder, chunk.data(), 1024) != paContinue)
                stopped = true;
        }
        done = true;
    });
    long consumed = 0;
    bool inOrder = true;
    while (consumed < total && !stopped && inOrder) {
        const bool fedAll = done; // read first: once true, every frame is already counted
        const int held = recorder.GetFramesRecorded();
        if (fedAll && held == 0)
            break; // frames were lost
        const float* frames = recorder.PendingFrames(0);
        for (int i = 0; i < held && inOrder; i++)
            inOrder = frames[i] == static_cast<float>((consumed + i) % 1000000);
        float elapsed = 0.0f, slot = 0.0f;
        recorder.Measure(&elapsed, &slot);
        const long taken = std::lround(elapsed * rate / 1000.0);
        EXPECT_GE(taken, held);
        consumed += taken;
    }
    quit = true;
    audio.join();
    EXPECT_TRUE(inOrder) << "after " << consumed << " frames";
    EXPECT_FALSE(stopped);
    EXPECT_EQ(consumed + recorder.GetFramesRecorded(), total);
}

TEST(RecorderStart, FailedInitialisationAllocatesNothing)
{
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {paNotInitialized, "PortAudio not initialized"},
        {paInsufficientMemory, "Insufficient memory"},
        {paHostApiNotFound, "Host API not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        AudioSession session(c.code);
        EXPECT_EQ(session.GetInitResult(), c.code);
        Recorder recorder(2);
        EXPECT_FALSE(recorder.Start(session, 22050.0));
        EXPECT_STREQ(recorder.GetErrorText(), c.text);
        EXPECT_EQ(recorder.GetCapacityFrames(), 0);
        EXPECT_EQ(recorder.PendingFrames(0), nullptr);
        EXPECT_FALSE(recorder.IsActive());
        EXPECT_EQ(recorder.GetStopReason(), nullptr); // it never ran
        float elapsed = 1.0f, slots[2] = {3.0f, 4.0f};
        EXPECT_FALSE(recorder.Measure(&elapsed, slots));
        EXPECT_EQ(elapsed, 0.0f);
        EXPECT_EQ(slots[0], 3.0f);
        EXPECT_FALSE(recorder.Close());
    }
}
