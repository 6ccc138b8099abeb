// QuantRecordings.h: runs of a chromatograph made here as a lab's would be: a tone whose pitch
// carries the trace (a drifting baseline and a Gaussian peak per compound, its height
// following the amount through the detector's response), written as audio with libsndfile and
// measured by measure --estimator spectral -o into NAME.dat with its run record. The tests of
// calibrate, quant and batch measure their amounts against the amounts made here.
#pragma once

#include "CollectCommands.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace quantrecordings
{

constexpr double pi = 3.14159265358979323846;
constexpr int rate = 11025; // Hz; a 100 ms period holds the spectral estimator's 1024 frames
constexpr double runS = 90.0;

// What a sample holds: the amount of each compound (absent: none of it), and the share of it
// that reached the detector (an injection of another volume).
struct Sample {
    std::map<std::string, double> amounts;
    double injected = 1.0;
    // The sensor's reading noise: a new random offset (Hz, normal with this deviation) every
    // 50 ms, as a real sensor's readings scatter from one moment to the next.
    double readingNoiseHz = 0.0;
    unsigned seed = 1;
};

// Where each compound elutes, and its peak height in Hz for an amount.
struct Compound {
    double retentionS;
    std::function<double(double)> height;
};

// Runs f with stdout and stderr caught; its exit status.
template <class F> int Capture(F f, std::string* out, std::string* err)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = f();
    *out = testing::internal::GetCapturedStdout();
    *err = testing::internal::GetCapturedStderr();
    return status;
}

// name.wav made and measured into name.dat (with name.dat.json), in the working directory.
inline void Record(const std::string& name, const Sample& sample,
                   const std::map<std::string, Compound>& compounds)
{
    const int frames = static_cast<int>(runS * rate);
    std::vector<float> audio(frames);
    double phase = 0.0;
    std::mt19937 random(sample.seed);
    std::normal_distribution<double> reading(0.0, sample.readingNoiseHz);
    double noise = 0.0;
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        if (sample.readingNoiseHz > 0.0 && i % (rate / 20) == 0)
            noise = reading(random);
        double hz = 1000.0 + 4.0 * std::sin(pi * t / runS) + 0.05 * t + noise;
        for (const auto& [compound, amount] : sample.amounts) {
            const Compound& c = compounds.at(compound);
            const double u = (t - c.retentionS) / 1.5;
            hz += sample.injected * c.height(amount) * std::exp(-0.5 * u * u);
        }
        phase += 2.0 * pi * hz / rate;
        phase = std::fmod(phase, 2.0 * pi);
        audio[i] = static_cast<float>(0.5 * std::sin(phase));
    }
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open((name + ".wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    ASSERT_EQ(sf_writef_float(f, audio.data(), frames), frames);
    sf_close(f);
    MeasureOptions m;
    m.audioPath = name + ".wav";
    m.hasPeriod = true;
    m.periodMs = 100;
    m.hasPointsAvg = true;
    m.pointsAvg = 1;
    m.hasEstimator = true;
    m.estimator = EstimatorKind::Spectral;
    m.outputPath = name + ".dat";
    std::string out, err;
    ASSERT_EQ(Capture([&] { return RunMeasure(m); }, &out, &err), 0) << err;
}

} // namespace quantrecordings
