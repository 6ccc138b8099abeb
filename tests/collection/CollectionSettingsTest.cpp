// CollectionSettingsTest.cpp: which settings a collection refuses before it records, because
// the lines it would write could hold no real reading.
#include "CollectionSettings.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Fills a fresh CollectionSettings from each row and compares the whole text of Problem() with the
// row's, so a reworded message or a differently rounded number fails here too. The rows come in
// neighbouring pairs around a limit where they can, which pins the exact value at which a setting
// turns from accepted to refused.
TEST(CollectionSettings, RefusesWhatCannotGiveAReading)
{
    const EstimatorKind acf = EstimatorKind::Autocorrelation;
    const EstimatorKind spectral = EstimatorKind::Spectral;
    const struct {
        const char* what;
        // The rate is bounded from both sides: 500 Hz gives only 1000 frames in 2000 ms, short of
        // 1024, while at 96000 Hz a 256-sample period is already 375 Hz.
        double rate;
        // In ms: 22050 Hz times 47 ms is 1036 whole frames, enough for 1024; 46 ms gives 1014.
        int period;
        // Averaging can't rescue a short period, because each measurement must reach 1024 frames
        // by itself.
        int pointsAvg;
        EstimatorKind estimator;
        std::string problem; // empty: accepted
    } cases[] = {
        {"the defaults", 22050, 100, 1, acf, ""},
        {"the shortest period at 22050 Hz", 22050, 47, 1, acf, ""},
        {"one millisecond less", 22050, 46, 1, acf,
         "at 22050 Hz a period of 46 ms gives measurements of 1014 frames, fewer than the 1024 "
         "the estimator needs; the shortest period that works at this rate is 47 ms"},
        {"period 1 however many averaged", 22050, 1, 1000, acf,
         "at 22050 Hz a period of 1 ms gives measurements of 22 frames, fewer than the 1024 the "
         "estimator needs; the shortest period that works at this rate is 47 ms"},
        {"a period beyond two steps measures two steps' frames", 11025, 5000, 1, acf, ""},
        {"a rate no period can serve", 500, 1000, 1, acf,
         "a sample rate of 500 Hz is outside what the estimator can measure: it needs 1024 frames "
         "within the 2000 ms a measurement covers at most, so 512 Hz or more"},
        {"the highest rate the autocorrelation reads", 48000, 100, 1, acf, ""},
        {"above it", 96000, 100, 1, acf,
         "at 96000 Hz the autocorrelation estimator reads only 375-20000 Hz (a tone's period must "
         "fit in 256 samples); use a rate of 48000 Hz or less, or the spectral estimator"},
        {"192 kHz", 192000, 100, 1, acf,
         "at 192000 Hz the autocorrelation estimator reads only 750-20000 Hz (a tone's period "
         "must fit in 256 samples); use a rate of 48000 Hz or less, or the spectral estimator"},
        {"the spectral estimator at 192 kHz", 192000, 100, 1, spectral, ""},
        {"no rate at all", 0, 100, 1, acf,
         "the period, the points to average and the sample rate must be above 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared inside the loop so that no row inherits a value from the one before.
        CollectionSettings s;
        s.sampleRate = c.rate;
        s.periodMs = c.period;
        s.pointsAvg = c.pointsAvg;
        s.estimator = c.estimator;
        EXPECT_EQ(s.Problem(), c.problem);
    }
}

} // namespace
