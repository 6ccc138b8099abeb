// CollectionRun.h: one collection, whoever drives it (the collection window's timer, the
// logger's clock, a simulated clock for recordings): the recorder's measurements, the timer
// cycle, the averaging into points, the point index, the schedule, why the run stopped, and
// the raw data lines written to one sink. No toolkit; the GUI thread or the logger's main
// thread (the recorder's callback runs on the audio thread, as ever).
#pragma once

#include "CollectionCycle.h"
#include "CollectionSettings.h"
#include "LevelMeter.h"
#include "RunRecord.h"

#include <chrono>
#include <string>

class LineSink;
class Recorder;

// Why a run has ended.
enum class StopReason {
    None,          // still running
    InputLost,     // the sound input went away (device, audio server)
    FellBehind,    // more than ten seconds went unmeasured and the input stopped
    WriteFailed,   // the sink refused a line
    LimitReached,  // the line limit, or the driver's time limit
    StopRequested, // the user or a signal ended it
};

// The text that says why, after "stopped after N points: " (empty for None).
const char* StopReasonText(StopReason reason);

// Where a run notes the frames each measurement took, so that a replay of the kept audio can
// take exactly the same ones.
class BlockLog
{
public:
    virtual ~BlockLog() = default;
    // A measurement of frames frames from first on (counted from the first frame recorded).
    virtual void Measured(long long first, int frames) = 0;
    // The point under way was given up (after a stall); the next measurement starts a new one.
    virtual void Restarted() = 0;
    // The kept audio's frames from first on are silence of its own, standing for the time
    // before the input delivered anything; noted once, before the first block after them.
    virtual void Silence(long long first, long long frames) = 0;
};

class CollectionRun
{
public:
    using Clock = std::chrono::steady_clock;
    // A tick this far behind its time is a stall for StallPolicy::Resume: it would measure
    // more audio than a period's measurement may cover.
    static constexpr int stallMs = 2 * CollectionCycle::maxStepMs;

    struct Step {
        bool wroteLine = false;             // a point was completed and its line written
        StopReason stop = StopReason::None; // set on the tick that ended the run, and after
        long long gapMs = 0;                // > 0: a stall of this length was stepped over
        double average[2] = {0.0, 0.0};     // the point's per-channel means, when wroteLine
        // When wroteLine: each channel's level over the frames the line measured, and whether
        // every measurement of the line read the channel (false: a value was repeated).
        ChannelLevel levels[2];
        bool read[2] = {false, false};
    };

    // Borrows the recorder (started or fed by hand, with settings.channels channels) and the
    // sink; both outlive the run.
    CollectionRun(const CollectionSettings& settings, Recorder& recorder, LineSink& sink);
    ~CollectionRun();
    CollectionRun(const CollectionRun&) = delete;
    CollectionRun& operator=(const CollectionRun&) = delete;

    // Starts the first period at now; NextDue() is then its first tick.
    void Begin(Clock::time_point now);
    // One tick, meant for NextDue() or later: waits, discards or measures as the cycle says;
    // a completed point is written to the sink. Then schedules the next tick: one interval
    // after this tick's due time, so that lateness does not add up over a long run; a tick
    // that comes early (or a whole interval late) counts from now, so ticks never crowd.
    Step Tick(Clock::time_point now);
    // When the next tick is due.
    Clock::time_point NextDue() const { return due; }
    // The level and the reads of the line last handed to the sink, from the moment the sink
    // gets it (for a sink that writes them beside the line); channel 0 or 1.
    const ChannelLevel& GetLineLevel(int channel) const { return lineLevels[channel & 1]; }
    bool GetLineRead(int channel) const { return lineRead[channel & 1]; }
    // Where each measurement's frames are noted (it outlives the run), or null.
    void SetBlockLog(BlockLog* log) { blockLog = log; }
    // Whether the lines' levels are measured (they are unless a driver that writes no level
    // turns them off: their spectrum would cost as much again as the estimate). Without them
    // a line's levels have no frames.
    void MeasureLevels(bool measure);
    // Ends the run for a reason of the driver's (a time limit, a stop request); the first
    // reason given stays.
    void Stop(StopReason reason);

    StopReason GetStopReason() const { return stop; }
    bool IsRunning() const { return stop == StopReason::None; }
    // Lines written; also the index the next line gets.
    long GetLineCount() const { return pointIndex; }
    const CollectionCycle& GetCycle() const { return cycle; }
    // How the lines were made, for the record beside the data file: the start record while
    // the run goes on, with the line count, the reason and the end time once it has stopped.
    RunRecord GetRecord() const;

private:
    StopReason InputStop() const;
    long long StallMs(Clock::time_point now) const;
    void StepOverStall(Clock::time_point now, Step* step);
    void Measure(Clock::time_point now, Step* step);
    void Schedule(Clock::time_point now);
    void SetStop(StopReason reason);
    // Forgets the level and the reads of the point under way.
    void RestartPoint();

    CollectionSettings settings;
    Recorder& recorder;
    LineSink& sink;
    CollectionCycle cycle;
    float lastFrequencies[2] = {0.0f, 0.0f}; // Hz per channel; 0 until a first estimate
    LevelMeter meters[2];                    // the level of the point under way
    bool readAll[2] = {true, true};          // every measurement of the point read the channel
    ChannelLevel lineLevels[2];              // the last completed line's
    bool lineRead[2] = {false, false};
    BlockLog* blockLog = nullptr;
    bool silenceNoted = false; // the block log has heard of the audio's lead
    long pointIndex = 0;
    StopReason stop = StopReason::None;
    Clock::time_point due;
    std::string startUtc;
    std::string endUtc;
};
