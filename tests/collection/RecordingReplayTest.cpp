// RecordingReplayTest.cpp: collections replayed from recordings that sox makes: tones on one
// or two channels at the three rates of the settings, the periods' line counts, the audio a
// long period measures, the channels chosen, silence, and the record of a replay.
#include "RecordingReplay.h"
#include "ScratchDir.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{

CollectionSettings Settings(int periodMs, int pointsAvg, int channels)
{
    CollectionSettings settings;
    settings.periodMs = periodMs;
    settings.pointsAvg = pointsAvg;
    settings.channels = channels;
    return settings;
}

// Recordings made by sox: tones on one or two channels at the three rates of the settings.
class Replay : public ScratchDir
{
protected:
    std::string Sox(const std::string& name, int rate, int channels, const std::string& synth)
    {
        const std::string path = dir + "/" + name;
        const std::string command = "sox -q -D -n -r " + std::to_string(rate) + " -c " +
                                    std::to_string(channels) + " -b 16 '" + path + "' synth " +
                                    synth + " vol 0.5";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return path;
    }
    // The lines measured from path; empty (with a failure) when measuring failed.
    // (The record of the replay goes to *record when given.)
    std::vector<std::vector<double>> Lines(const std::string& path,
                                           const CollectionSettings& settings,
                                           std::string* raw = nullptr, RunRecord* record = nullptr)
    {
        std::string error;
        std::unique_ptr<FrameSource> source = OpenAudioFile(path, &error);
        EXPECT_TRUE(source) << error;
        if (!source)
            return {};
        RecordingReplay replay(*source, settings);
        std::string text;
        if (!replay.Run(&text, &error)) {
            ADD_FAILURE() << error;
            return {};
        }
        if (raw)
            *raw = text;
        if (record)
            *record = replay.GetRecord();
        return ParseLines(text);
    }
};

} // namespace

TEST_F(Replay, TonesAtEveryRateWithThePeriodsLineCount)
{
    // 3 s of audio; lines = floor(floor(3000 / period) / pointsAvg), a period above 1000 ms
    // waits in 1000 ms steps and measures at its end all the same.
    const struct {
        int rate, channels;
        double left, right;
        int period, pointsAvg, lines;
    } cases[] = {
        {11025, 1, 440, 0, 100, 1, 30},    {22050, 1, 1000, 0, 250, 2, 6},
        {44100, 1, 3000, 0, 100, 3, 10},   {11025, 2, 300, 700, 200, 1, 15},
        {22050, 2, 523, 1200, 1500, 1, 2}, {44100, 2, 880, 2500, 2500, 1, 1},
    };
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) +
                                 " channel(s), period " + std::to_string(c.period);
        SCOPED_TRACE(what);
        std::string synth = "3 sine " + std::to_string(c.left);
        if (c.channels == 2)
            synth += " sine " + std::to_string(c.right);
        const std::string path = Sox("tone.wav", c.rate, c.channels, synth);
        const CollectionSettings settings = Settings(c.period, c.pointsAvg, c.channels);
        std::string first;
        RunRecord record;
        const auto lines = Lines(path, settings, &first, &record);
        ASSERT_EQ(static_cast<int>(lines.size()), c.lines);
        // The record tells the file's rate and how its lines were made, and no wall clock.
        EXPECT_EQ(record.sampleRate, c.rate);
        EXPECT_EQ(record.channels, c.channels);
        EXPECT_EQ(record.periodMs, c.period);
        EXPECT_EQ(record.pointsAvg, c.pointsAvg);
        EXPECT_EQ(record.lineCount, c.lines);
        EXPECT_TRUE(record.finished);
        EXPECT_EQ(record.stopReason, "the recording ended");
        EXPECT_EQ(record.startUtc, "");
        EXPECT_EQ(record.endUtc, "");
        for (size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE("line " + std::to_string(i));
            ASSERT_EQ(static_cast<int>(lines[i].size()), 1 + c.channels);
            EXPECT_EQ(lines[i][0], static_cast<double>(i));
            // The estimator reads a little high (about 0.7 % at these tones); 1.5 % bounds it.
            EXPECT_NEAR(lines[i][1], c.left, c.left * 0.015);
            if (c.channels == 2) {
                EXPECT_NEAR(lines[i][2], c.right, c.right * 0.015);
            }
        }
        std::string again;
        Lines(path, settings, &again);
        EXPECT_EQ(again, first); // the same file always gives the same output
    }
}

TEST_F(Replay, LongPeriodsMeasureOnlyAudioAfterTheLastDiscard)
{
    // Period 2500: the tick at 1000 ms throws away the first second, so the measurement at
    // 2500 ms covers 1000..2500 ms only. A 600 Hz first second that reached the measurement
    // would pull it far from 1500 Hz.
    const std::string early = Sox("early.wav", 22050, 1, "1 sine 600");
    const std::string late = Sox("late.wav", 22050, 1, "1.5 sine 1500");
    const std::string joined = dir + "/joined.wav";
    ASSERT_EQ(std::system(("sox '" + early + "' '" + late + "' '" + joined + "'").c_str()), 0);
    const auto lines = Lines(joined, Settings(2500, 1, 1));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NEAR(lines[0][1], 1500.0, 1500.0 * 0.015);
    // Period 1000 never discards: a measurement per second, of each second's tone.
    const auto perSecond = Lines(early, Settings(1000, 1, 1));
    ASSERT_EQ(perSecond.size(), 1u);
    EXPECT_NEAR(perSecond[0][1], 600.0, 600.0 * 0.015);
}

TEST_F(Replay, ChannelChoiceAndSilenceFollowTheCollection)
{
    const std::string stereo = Sox("stereo.wav", 22050, 2, "1 sine 400 sine 900");
    // The first channel of a stereo file.
    const auto left = Lines(stereo, Settings(500, 1, 1));
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].size(), 2u);
    EXPECT_NEAR(left[0][1], 400.0, 6.0);
    // A silent recording never measures: its channels keep the 0 they started with.
    std::string raw;
    Lines(Sox("silence.wav", 11025, 1, "0.5 sine 0 vol 0"), Settings(100, 1, 1), &raw);
    EXPECT_EQ(raw, "0\t0.000000\n1\t0.000000\n2\t0.000000\n3\t0.000000\n4\t0.000000\n");
    // Two channels asked of a mono file.
    std::string error, text;
    auto mono = OpenAudioFile(Sox("mono.wav", 11025, 1, "1 sine 440"), &error);
    ASSERT_TRUE(mono);
    RecordingReplay replay(*mono, Settings(100, 1, 2));
    EXPECT_EQ(replay.SettingsProblem(), "has 1 channel, 2 wanted");
    EXPECT_FALSE(replay.Run(&text, &error));
    EXPECT_EQ(error, "has 1 channel, 2 wanted");
    EXPECT_EQ(text, "");
}
