// ToneFeed.h: made-up input for the recorder's stream callback: interleaved sine frames, fed in
// the callback's own chunks, as PortAudio would deliver them.
#pragma once

#include "Recorder.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tonefeed
{

// frames interleaved frames; channel c holds 0.5 sin(2 pi f t) with f = frequencies[c] Hz
// (0 gives silence), continuing the phase from frame firstFrame on.
inline std::vector<float> Tone(const std::vector<double>& frequencies, double rate, int frames,
                               long firstFrame = 0)
{
    const double pi = 3.141592653589793;
    const int channels = static_cast<int>(frequencies.size());
    std::vector<float> out(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; i++)
        for (int c = 0; c < channels; c++)
            out[static_cast<size_t>(i) * channels + c] = static_cast<float>(
                0.5 * std::sin(2 * pi * frequencies[c] * (firstFrame + i) / rate));
    return out;
}

// Hands the frames to the callback in chunks of the recorder's buffer size; returns the last
// callback result (paContinue or paComplete).
inline int Feed(Recorder& recorder, const std::vector<float>& interleaved)
{
    const int channels = recorder.GetChannels();
    const unsigned long frames = interleaved.size() / channels;
    int result = paContinue;
    for (unsigned long done = 0; done < frames; done += Recorder::framesPerBuffer) {
        const unsigned long chunk = std::min(Recorder::framesPerBuffer, frames - done);
        result = Recorder::RecordCallback(interleaved.data() + done * channels, nullptr, chunk,
                                          nullptr, 0, &recorder);
    }
    return result;
}

} // namespace tonefeed
