// CollectCommandsTest.cpp: measure on recordings that cannot give a reading: empty or
// header-only files, periods too short for the estimator at the file's rate, and rates no
// period can use.
// Each is one line on stderr and exit status 1, instead of lines of zeros or nothing at all.
#include "CollectCommands.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

void Put32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        out += static_cast<char>((v >> (8 * i)) & 0xff);
}

void Put16(std::string& out, uint16_t v)
{
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>(v >> 8);
}

// A 16-bit PCM mono WAV written byte by byte, so that its header can claim any rate: frames
// of a 440 Hz sine (at the claimed rate), or none. With headerOnly the header claims the frames
// but the file ends right after it (a recording cut off before its first sample).
void WriteWav(const std::string& path, uint32_t rate, int frames, bool headerOnly = false)
{
    std::string data;
    for (int i = 0; i < frames; i++)
        Put16(data, static_cast<uint16_t>(static_cast<int16_t>(
                        16000 * std::sin(2 * 3.141592653589793 * 440.0 * i / rate))));
    std::string wav = "RIFF";
    Put32(wav, static_cast<uint32_t>(36 + data.size()));
    wav += "WAVEfmt ";
    Put32(wav, 16);
    Put16(wav, 1); // PCM
    Put16(wav, 1); // channels
    Put32(wav, rate);
    Put32(wav, rate * 2);
    Put16(wav, 2);
    Put16(wav, 16);
    wav += "data";
    Put32(wav, static_cast<uint32_t>(data.size()));
    if (!headerOnly)
        wav += data;
    std::ofstream(path, std::ios::binary) << wav;
}

} // namespace

class MeasureRefusal : public ScratchDir
{
};

TEST_F(MeasureRefusal, RecordingsWithoutAReadingAreRefusedInOneLine)
{
    // measure reads default.cfg from the working directory; an empty one keeps its defaults.
    std::ofstream("default.cfg") << "";
    const std::string path = dir + "/refused.wav";
    const std::string prefix = "quorvex-cli: " + path + ": ";
    const struct {
        const char* what;
        uint32_t rate;
        int frames;
        bool headerOnly;
        int period;
        int pointsAvg;
        std::string message; // empty: measured
    } cases[] = {
        {"0 frames", 22050, 0, false, 250, 1, "no complete period in the file"},
        {"only a header", 22050, 22050, true, 250, 1, "no complete period in the file"},
        {"shorter than a period", 22050, 5000, false, 250, 1, "no complete period in the file"},
        {"periods, but no whole point", 22050, 12000, false, 250, 3,
         "no complete point in the file (a point averages 3 periods)"},
        {"8000 Hz at period 100", 8000, 24000, false, 100, 1,
         "at 8000 Hz a period of 100 ms gives measurements of 800 frames, fewer than the 1024 "
         "the estimator needs; the shortest period that works at this rate is 128 ms"},
        {"8000 Hz at the shortest period", 8000, 24000, false, 128, 1, ""},
        {"a long period at a low rate", 600, 6000, false, 2001, 1,
         "at 600 Hz a period of 2001 ms gives measurements of 600 frames, fewer than the 1024 "
         "the estimator needs; the shortest period that works at this rate is 1707 ms"},
        {"a header claiming 1 Hz", 1, 50, false, 100, 1,
         "a sample rate of 1 Hz is outside what the estimator can measure: it needs 1024 frames "
         "within the 2000 ms a measurement covers at most, so 512 Hz or more"},
        {"511 Hz", 511, 5000, false, 2000, 1,
         "a sample rate of 511 Hz is outside what the estimator can measure: it needs 1024 "
         "frames within the 2000 ms a measurement covers at most, so 512 Hz or more"},
        {"512 Hz at period 2000", 512, 5000, false, 2000, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteWav(path, c.rate, c.frames, c.headerOnly);
        MeasureOptions options;
        options.audioPath = path;
        options.hasPeriod = options.hasPointsAvg = true;
        options.periodMs = c.period;
        options.pointsAvg = c.pointsAvg;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = RunMeasure(options);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.message.empty()) {
            EXPECT_EQ(status, 0) << err;
            EXPECT_EQ(err, "");
            EXPECT_NE(out, "");
        } else {
            EXPECT_EQ(status, 1);
            EXPECT_EQ(err, prefix + c.message + "\n");
            EXPECT_EQ(out, "");
        }
    }
}
