// LiveReadoutTest.cpp: the collection window's per-channel read-out: the spread of the last
// ten readings, the warnings while a channel clips or is too quiet, and "no signal" while its
// value is only repeated.
#include "LiveReadout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

CollectionRun::Step Line(double hz, double rmsDbfs, long long clipped, bool read)
{
    CollectionRun::Step step;
    step.wroteLine = true;
    for (int c = 0; c < 2; c++) {
        step.average[c] = hz + 100.0 * c;
        step.levels[c].frames = 5512;
        step.levels[c].rmsDbfs = rmsDbfs;
        step.levels[c].peakDbfs = rmsDbfs + 3.0;
        step.levels[c].clipped = clipped;
        step.read[c] = read;
    }
    return step;
}

} // namespace

TEST(LiveReadout, SpreadIsTheStandardDeviationOfTheLastTenReadings)
{
    LiveReadout readout(2);
    EXPECT_EQ(readout.LevelText(0), "");
    readout.Line(Line(1000.0, -9.0, 0, true));
    EXPECT_TRUE(std::isnan(readout.SpreadHz(0)));
    EXPECT_EQ(readout.LevelText(0), "-9.0 dBFS, SD -");
    // Twelve readings: 1000, then 1001 .. 1011; the first two have gone from the ten.
    for (int i = 1; i <= 11; i++)
        readout.Line(Line(1000.0 + i, -9.0, 0, true));
    // 1002 .. 1011: the sample SD of ten consecutive integers is sqrt(55 / 6).
    EXPECT_NEAR(readout.SpreadHz(0), std::sqrt(55.0 / 6.0), 1e-9);
    EXPECT_NEAR(readout.SpreadHz(1), std::sqrt(55.0 / 6.0), 1e-9);
    EXPECT_EQ(readout.LevelText(0), "-9.0 dBFS, SD 3.028 Hz");
    // A repeated value is no reading: the spread stays, the read-out says no signal.
    readout.Line(Line(5000.0, -80.0, 0, false));
    EXPECT_NEAR(readout.SpreadHz(0), std::sqrt(55.0 / 6.0), 1e-9);
    EXPECT_TRUE(readout.IsSilent(0));
    EXPECT_EQ(readout.LevelText(0), "no signal, TOO LOW -80.0 dBFS, SD 3.028 Hz");
}

TEST(LiveReadout, WarnsWhileAChannelClipsOrIsTooQuiet)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* what;
        double rms;
        long long clipped;
        bool read;
        bool clipping, quiet, silent;
        const char* text;
    } cases[] = {
        {"a good level", -12.3, 0, true, false, false, false, "-12.3 dBFS, SD -"},
        {"clipping", -0.4, 17, true, true, false, false, "CLIPPING -0.4 dBFS, SD -"},
        {"just above the limit", -49.9, 0, true, false, false, false, "-49.9 dBFS, SD -"},
        {"too quiet", -50.1, 0, true, false, true, false, "TOO LOW -50.1 dBFS, SD -"},
        {"digital silence", -inf, 0, false, false, true, true,
         "no signal, TOO LOW -inf dBFS, SD -"},
        {"no frames came", nan, 0, false, false, false, true, "no signal, no input, SD -"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LiveReadout readout(1);
        readout.Line(Line(440.0, c.rms, c.clipped, c.read));
        EXPECT_EQ(readout.IsClipping(0), c.clipping);
        EXPECT_EQ(readout.IsQuiet(0), c.quiet);
        EXPECT_EQ(readout.IsSilent(0), c.silent);
        EXPECT_EQ(readout.LevelText(0), c.text);
        // The warning goes with the next good line.
        readout.Line(Line(440.0, -9.0, 0, true));
        EXPECT_FALSE(readout.IsClipping(0) || readout.IsQuiet(0) || readout.IsSilent(0));
    }
}
