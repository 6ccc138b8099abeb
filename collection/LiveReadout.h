// LiveReadout.h: what the collection window's status area says of each channel while a run
// goes on: its level, a warning while it clips or lies below -50 dBFS, "no signal" while its
// value is only repeated, and the spread of its last ten readings (the noise floor the
// estimator reaches on this signal). No toolkit; the GUI thread.
#pragma once

#include "CollectionRun.h"

#include <deque>
#include <string>

class LiveReadout
{
public:
    // Below this RMS a channel is too quiet to trust.
    static constexpr double quietDbfs = -50.0;
    // Readings the spread is taken over.
    static constexpr int spreadReadings = 10;

    explicit LiveReadout(int channels);
    // A line the run wrote (step.wroteLine).
    void Line(const CollectionRun::Step& step);

    bool HasLine() const { return lines > 0; }
    // The last line repeated the channel's value: no reading.
    bool IsSilent(int channel) const;
    bool IsClipping(int channel) const;
    bool IsQuiet(int channel) const;
    // The standard deviation (Hz, n - 1) of the channel's last ten readings (lines that read
    // it afresh); NaN with fewer than two.
    double SpreadHz(int channel) const;
    // "-9.0 dBFS, SD 0.08 Hz"; "CLIPPING -0.2 dBFS, ..." or "TOO LOW -61.3 dBFS, ..." as the
    // warning; "no signal" while the channel is silent; "SD -" until two readings are in.
    std::string LevelText(int channel) const;

private:
    struct Channel {
        ChannelLevel level;
        bool read = false;
        std::deque<double> readings;
    };
    int channels;
    long lines = 0;
    Channel state[2];
};
