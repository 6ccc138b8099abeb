// LiveReadout.cpp: the per-channel read-out and its warnings.
#include "LiveReadout.h"

#include <cmath>
#include <cstdio>
#include <limits>

// Clamped to 1 or 2, so that the loop in Line stays within state's two entries.
LiveReadout::LiveReadout(int channelCount) : channels(channelCount < 2 ? 1 : 2) {}

void LiveReadout::Line(const CollectionRun::Step& step)
{
    lines++;
    for (int c = 0; c < channels; c++) {
        // Level and read flag describe the last line alone, while the readings outlive silent
        // lines, so the spread can rest on older lines.
        Channel& ch = state[c];
        ch.level = step.levels[c];
        ch.read = step.read[c];
        // A repeated value says nothing of the estimator's noise.
        if (!ch.read)
            continue;
        ch.readings.push_back(step.average[c]);
        if (static_cast<int>(ch.readings.size()) > spreadReadings)
            ch.readings.pop_front();
    }
}

// The mask keeps the index at 0 or 1 whatever number is passed.
bool LiveReadout::IsSilent(int c) const { return HasLine() && !state[c & 1].read; }

bool LiveReadout::IsClipping(int c) const { return HasLine() && state[c & 1].level.clipped > 0; }

bool LiveReadout::IsQuiet(int c) const
{
    const double rms = state[c & 1].level.rmsDbfs;
    // Silence (-inf) is quiet too; no frames at all (NaN) is told as no signal instead.
    return HasLine() && !std::isnan(rms) && rms < quietDbfs;
}

// Readings of 440.0 and 440.2 Hz have mean 440.1 and squares summing to 0.02; divided by n - 1 =
// 1, the root is about 0.141 Hz. Dividing by n - 1 is why a single reading gives NaN.
double LiveReadout::SpreadHz(int c) const
{
    const std::deque<double>& r = state[c & 1].readings;
    if (r.size() < 2)
        return std::numeric_limits<double>::quiet_NaN();
    double mean = 0.0;
    for (double v : r)
        mean += v;
    mean /= static_cast<double>(r.size());
    double squares = 0.0;
    for (double v : r)
        squares += (v - mean) * (v - mean);
    return std::sqrt(squares / static_cast<double>(r.size() - 1));
}

std::string LiveReadout::LevelText(int c) const
{
    if (!HasLine())
        return "";
    const Channel& ch = state[c & 1];
    char spread[48];
    const double sd = SpreadHz(c);
    if (std::isnan(sd))
        std::snprintf(spread, sizeof spread, "SD -");
    else
        std::snprintf(spread, sizeof spread, "SD %.3f Hz", sd);
    char level[48];
    const double rms = ch.level.rmsDbfs;
    if (std::isnan(rms))
        std::snprintf(level, sizeof level, "no input");
    else if (std::isinf(rms))
        std::snprintf(level, sizeof level, "-inf dBFS");
    else
        std::snprintf(level, sizeof level, "%.1f dBFS", rms);
    // Clipping is asked first because a line can be both: a non-finite sample counts as clipped
    // but is left out of the RMS, which may then lie below the quiet limit.
    const char* warning = IsClipping(c) ? "CLIPPING " : IsQuiet(c) ? "TOO LOW " : "";
    // A silent channel still shows level and spread: with one earlier reading and an RMS of -61.3,
    // the text is "no signal, TOO LOW -61.3 dBFS, SD -".
    return std::string(IsSilent(c) ? "no signal, " : "") + warning + level + ", " + spread;
}
