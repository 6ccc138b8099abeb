// AudioKeeperTest.cpp: the kept audio read back through libsndfile: every frame a recorder
// stores, bit for bit for a 16-bit card's samples, full scale beyond it, an existing file
// refused, frames that find the queue full reported, and the blocks a measurement took.
#include "AudioKeeper.h"
#include "Recorder.h"
#include "TestFiles.h"
#include "ToneFeed.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

// A file of this test alone, removed when the test ends.
struct ScratchFile {
    explicit ScratchFile(const char* name) : path(UniquePath(name)) { std::remove(path.c_str()); }
    ~ScratchFile() { std::remove(path.c_str()); }
    const std::string path;
};

// Every frame of the file, interleaved, as libsndfile reads it for any program.
std::vector<float> ReadBack(const std::string& path, int* channels, int* rate)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    if (!file)
        return {};
    *channels = info.channels;
    *rate = info.samplerate;
    EXPECT_EQ(info.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
    std::vector<float> all;
    std::vector<float> chunk(4096 * static_cast<size_t>(info.channels));
    sf_count_t got = 0;
    while ((got = sf_readf_float(file, chunk.data(), 4096)) > 0)
        all.insert(all.end(), chunk.begin(), chunk.begin() + got * info.channels);
    sf_close(file);
    return all;
}

// Quantised as a 16-bit card delivers it: n / 32768.
float Sixteen(double x) { return static_cast<float>(std::lround(x * 32767.0) / 32768.0); }

// Frame i's sample: on the file's grid, and another for every i below 2^22.
float Numbered(long i) { return static_cast<float>((i % 4194304) - 2097152) / 8388608.0f; }

} // namespace

TEST(AudioKeeper, KeepsEveryFrameTheRecorderStoresBitForBit)
{
    const ScratchFile file("run.dat.flac");
    const std::string& path = file.path;
    const double rate = 22050.0;
    AudioKeeper keeper;
    std::string error;
    ASSERT_TRUE(keeper.Open(path, 2, rate, false, &error)) << error;
    Recorder recorder(2);
    ASSERT_TRUE(recorder.Prepare(rate));
    recorder.SetKeeper(&keeper);
    // Three seconds in the callback's chunks, with measurements and a discard between them, as
    // a run takes them; both channels on a 16-bit grid, the right one with the extremes.
    std::vector<float> sent;
    const int frames = 3 * 22050;
    for (int i = 0; i < frames; i++) {
        sent.push_back(Sixteen(0.5 * std::sin(2 * M_PI * 440.0 * i / rate)));
        sent.push_back(i % 7 == 0 ? -1.0f : Sixteen(std::cos(2 * M_PI * 97.0 * i / rate)));
    }
    const int part = 22050;
    float elapsed = 0.0f, slots[2] = {0.0f, 0.0f};
    tonefeed::Feed(recorder, std::vector<float>(sent.begin(), sent.begin() + 2 * part));
    recorder.Measure(&elapsed, slots);
    EXPECT_EQ(recorder.GetLastBlockStart(), 0);
    EXPECT_EQ(recorder.GetLastBlockFrames(), part);
    tonefeed::Feed(recorder, std::vector<float>(sent.begin() + 2 * part, sent.begin() + 4 * part));
    recorder.Discard();
    tonefeed::Feed(recorder, std::vector<float>(sent.begin() + 4 * part, sent.end()));
    recorder.Measure(&elapsed, slots);
    // The block counts the discarded frames before it: the file's frame numbers.
    EXPECT_EQ(recorder.GetLastBlockStart(), 2 * part);
    EXPECT_EQ(recorder.GetLastBlockFrames(), frames - 2 * part);
    EXPECT_TRUE(keeper.Close(&error)) << error;
    EXPECT_EQ(keeper.GetFramesWritten(), frames);

    int channels = 0, fileRate = 0;
    const std::vector<float> back = ReadBack(path, &channels, &fileRate);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(fileRate, 22050);
    ASSERT_EQ(back.size(), sent.size());
    size_t differ = 0;
    for (size_t i = 0; i < sent.size(); i++)
        differ += back[i] != sent[i];
    EXPECT_EQ(differ, 0u);
}

TEST(AudioKeeper, ARecorderThatKeepsItsAudioMeasuresWhatTheFileHolds)
{
    // A sound server that resamples delivers floats off any integer grid: the recorder stores
    // them as the file will hold them, so that measuring the file again gives the same.
    const ScratchFile file("resampled.flac");
    AudioKeeper keeper;
    std::string error;
    ASSERT_TRUE(keeper.Open(file.path, 1, 22050.0, false, &error)) << error;
    Recorder recorder(1);
    ASSERT_TRUE(recorder.Prepare(22050.0));
    recorder.SetKeeper(&keeper);
    std::vector<float> sent;
    for (int i = 0; i < 4096; i++)
        sent.push_back(static_cast<float>(0.3 * std::sin(0.0123456789 * i) + 1e-9 * i));
    sent.push_back(2.0f);
    tonefeed::Feed(recorder, sent);
    const float* held = recorder.PendingFrames(0);
    size_t moved = 0;
    for (size_t i = 0; i < sent.size(); i++) {
        EXPECT_EQ(held[i], AudioKeeper::Quantize(sent[i]));
        EXPECT_NEAR(held[i], std::min(sent[i], 1.0f), 1.0 / 8388608.0);
        moved += held[i] != sent[i];
    }
    EXPECT_GT(moved, 0u); // the grid does change such values
    ASSERT_TRUE(keeper.Close(&error)) << error;
    int channels = 0, rate = 0;
    const std::vector<float> back = ReadBack(file.path, &channels, &rate);
    ASSERT_EQ(back.size(), sent.size());
    for (size_t i = 0; i < sent.size(); i++)
        EXPECT_EQ(back[i], held[i]) << i;
}

TEST(AudioKeeper, BeyondFullScaleIsKeptAtFullScale)
{
    const ScratchFile file("loud.flac");
    const std::string& path = file.path;
    AudioKeeper keeper;
    std::string error;
    ASSERT_TRUE(keeper.Open(path, 1, 11025.0, false, &error)) << error;
    const float samples[] = {1.5f, -3.0f, 0.25f, 1.0f, -1.0f};
    const float* channel[] = {samples};
    keeper.Push(channel, 5);
    ASSERT_TRUE(keeper.Close(&error)) << error;
    int channels = 0, rate = 0;
    const std::vector<float> back = ReadBack(path, &channels, &rate);
    ASSERT_EQ(back.size(), 5u);
    EXPECT_FLOAT_EQ(back[0], 8388607.0f / 8388608.0f);
    EXPECT_EQ(back[1], -1.0f);
    EXPECT_EQ(back[2], 0.25f);
    EXPECT_FLOAT_EQ(back[3], 8388607.0f / 8388608.0f);
    EXPECT_EQ(back[4], -1.0f);
}

TEST(AudioKeeper, AnExistingFileIsRefusedUnlessReplaced)
{
    const ScratchFile file("kept.flac");
    const std::string& path = file.path;
    std::ofstream(path) << "old";
    AudioKeeper keeper;
    std::string error;
    EXPECT_FALSE(keeper.Open(path, 1, 22050.0, false, &error));
    EXPECT_NE(error.find("already exists"), std::string::npos) << error;
    EXPECT_EQ(ReadFile(path), "old");
    EXPECT_TRUE(keeper.Open(path, 1, 22050.0, true, &error)) << error;
    EXPECT_TRUE(keeper.Close(&error)) << error;
    EXPECT_FALSE(keeper.Open(path + ".missing/folder.flac", 1, 22050.0, false, &error));
    EXPECT_FALSE(error.empty());
}

TEST(AudioKeeper, FramesThatFindTheQueueFullAreReported)
{
    const ScratchFile file("gap.flac");
    AudioKeeper keeper;
    std::string error;
    ASSERT_TRUE(keeper.Open(file.path, 1, 11025.0, false, &error)) << error;
    // More than the ten seconds the queue holds, in one hand-over.
    const std::vector<float> samples(110251, 0.1f);
    const float* channel[] = {samples.data()};
    keeper.Push(channel, static_cast<int>(samples.size()));
    EXPECT_EQ(keeper.GetFramesLost(), 110251);
    EXPECT_FALSE(keeper.Close(&error));
    EXPECT_NE(error.find("110251 frames could not be kept"), std::string::npos) << error;
}

TEST(AudioKeeper, DetachedWhileTheCallbackRunsItKeepsEveryFrameBeforeAndNoneAfter)
{
    // A run that ends by its stop rule while the stream goes on: the audio thread keeps
    // calling back while the keeper is detached, finished and freed.
    const ScratchFile file("detached.flac");
    auto keeper = std::make_unique<AudioKeeper>();
    std::string error;
    ASSERT_TRUE(keeper->Open(file.path, 1, 22050.0, false, &error)) << error;
    Recorder recorder(1);
    ASSERT_TRUE(recorder.Prepare(22050.0));
    recorder.SetKeeper(keeper.get());
    std::atomic<long> fed{0};
    std::atomic<bool> done{false};
    std::atomic<bool> hurry{false};
    // Numbered frames in chunks of 1 to 1024, some ten times faster than real time (and back to
    // back around the detach, so that it meets a callback under way), never more than the
    // recorder has room for (a frame it dropped would be missing from the file).
    std::thread audio([&] {
        std::vector<float> chunk(Recorder::framesPerBuffer);
        long next = 0;
        unsigned long n = 1;
        while (!done.load()) {
            n = 1 + (n * 389 + 7) % Recorder::framesPerBuffer;
            if (recorder.GetFramesRecorded() + static_cast<long>(n) >
                recorder.GetCapacityFrames()) {
                std::this_thread::yield();
                continue;
            }
            for (unsigned long i = 0; i < n; i++)
                chunk[i] = Numbered(next + static_cast<long>(i));
            Recorder::RecordCallback(chunk.data(), nullptr, n, nullptr, 0, &recorder);
            next += static_cast<long>(n);
            fed.store(next);
            if (!hurry.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const auto measureFor = [&](std::chrono::milliseconds span) {
        const auto until = std::chrono::steady_clock::now() + span;
        float elapsed = 0.0f, slot = 0.0f;
        while (std::chrono::steady_clock::now() < until) {
            recorder.Measure(&elapsed, &slot);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    measureFor(std::chrono::milliseconds(400));
    hurry.store(true);
    std::this_thread::sleep_for(std::chrono::microseconds(300));
    const long before = fed.load();
    recorder.DetachKeeper();
    const long after = fed.load();
    hurry.store(false);
    EXPECT_TRUE(keeper->Close(&error)) << error;
    const long long kept = keeper->GetFramesWritten();
    keeper.reset();
    measureFor(std::chrono::milliseconds(100)); // the stream goes on without it
    done.store(true);
    audio.join();
    EXPECT_GT(fed.load(), after);
    EXPECT_GT(before, 0);
    // Every frame stored before the detach began is kept; of those stored meanwhile, at most
    // the chunk that was under way when it returned.
    EXPECT_GE(kept, before);
    EXPECT_LE(kept, after + static_cast<long>(Recorder::framesPerBuffer));
    int channels = 0, rate = 0;
    const std::vector<float> back = ReadBack(file.path, &channels, &rate);
    ASSERT_EQ(static_cast<long long>(back.size()), kept);
    size_t differ = 0;
    for (size_t i = 0; i < back.size(); i++)
        differ += back[i] != Numbered(static_cast<long>(i));
    EXPECT_EQ(differ, 0u);
}

TEST(AudioKeeper, AnInputThatStartsLateGivesTheAudioALeadOfSilence)
{
    // The input counted as started some time before its first 1024 frames arrive: the time
    // they did not cover becomes silence at the audio's start, and the blocks count from it.
    // Less than a chunk late is the delivery's own jitter; without a keeper there is no lead.
    const struct {
        const char* what;
        int lateMs;
        bool keep;
        long long least, most; // the lead, frames
    } cases[] = {
        {"on time", 0, true, 0, 0},
        {"late by less than a chunk", 60, true, 0, 0},
        {"two seconds late", 2000, true, 44100 - 1024, 44100 - 1024 + 11025},
        {"late, nothing kept", 2000, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ScratchFile file("late.flac");
        AudioKeeper keeper;
        std::string error;
        ASSERT_TRUE(keeper.Open(file.path, 1, 22050.0, false, &error)) << error;
        Recorder recorder(1);
        ASSERT_TRUE(recorder.Prepare(22050.0));
        if (c.keep)
            recorder.SetKeeper(&keeper);
        recorder.SetInputStart(std::chrono::steady_clock::now() -
                               std::chrono::milliseconds(c.lateMs));
        std::vector<float> sent(4096);
        for (size_t i = 0; i < sent.size(); i++)
            sent[i] = Numbered(static_cast<long>(i) + 1);
        tonefeed::Feed(recorder, sent);
        float elapsed = 0.0f, slot = 0.0f;
        recorder.Measure(&elapsed, &slot);
        const long long lead = recorder.GetLeadFrames();
        EXPECT_GE(lead, c.least);
        EXPECT_LE(lead, c.most);
        EXPECT_EQ(recorder.GetLastBlockStart(), lead);
        EXPECT_EQ(recorder.GetLastBlockFrames(), 4096);
        EXPECT_EQ(recorder.GetTotalFrames(), lead + 4096);
        ASSERT_TRUE(keeper.Close(&error)) << error;
        if (!c.keep)
            continue;
        EXPECT_EQ(keeper.GetFramesWritten(), lead + 4096);
        int channels = 0, rate = 0;
        const std::vector<float> back = ReadBack(file.path, &channels, &rate);
        ASSERT_EQ(static_cast<long long>(back.size()), lead + 4096);
        size_t differ = 0;
        for (long long i = 0; i < lead; i++)
            differ += back[static_cast<size_t>(i)] != 0.0f;
        for (size_t i = 0; i < sent.size(); i++)
            differ += back[static_cast<size_t>(lead) + i] != sent[i];
        EXPECT_EQ(differ, 0u);
    }
}
