// CollectionRun.cpp: the stop rule, the stall rule, the schedule and the line of each point.
#include "CollectionRun.h"

#include "LineSink.h"
#include "Recorder.h"

#include <algorithm>

const char* StopReasonText(StopReason reason)
{
    switch (reason) {
    case StopReason::None:
        return "";
    case StopReason::InputLost:
        return Recorder::inputLostText;
    case StopReason::FellBehind:
        return Recorder::fellBehindText;
    case StopReason::WriteFailed:
        return "the data file could not be written";
    case StopReason::LimitReached:
        return "the limit was reached";
    case StopReason::StopRequested:
        return "a stop was requested";
    }
    return "";
}

CollectionRun::CollectionRun(const CollectionSettings& runSettings, Recorder& runRecorder,
                             LineSink& lineSink)
    : settings(runSettings), recorder(runRecorder), sink(lineSink),
      cycle(runSettings.periodMs, runSettings.pointsAvg, std::clamp(runSettings.channels, 1, 2))
{
    settings.channels = cycle.GetChannels();
    recorder.SetEstimator(settings.estimator); // the one place the settings choose it
    recorder.SetMeters(meters);
}

CollectionRun::~CollectionRun() { recorder.SetMeters(nullptr); }

void CollectionRun::MeasureLevels(bool measure) { recorder.SetMeters(measure ? meters : nullptr); }

void CollectionRun::RestartPoint()
{
    for (int c = 0; c < 2; c++) {
        meters[c].Take();
        readAll[c] = true;
    }
}

void CollectionRun::Begin(Clock::time_point now)
{
    startUtc = CurrentUtcText();
    due = now + std::chrono::milliseconds(cycle.Begin());
}

void CollectionRun::Stop(StopReason reason) { SetStop(reason); }

void CollectionRun::SetStop(StopReason reason)
{
    if (stop != StopReason::None || reason == StopReason::None)
        return;
    stop = reason;
    endUtc = CurrentUtcText();
}

StopReason CollectionRun::InputStop() const
{
    if (!recorder.GetStopReason())
        return StopReason::None;
    return recorder.HasOverflowed() ? StopReason::FellBehind : StopReason::InputLost;
}

long long CollectionRun::StallMs(Clock::time_point now) const
{
    const long long lateMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(now - due).count();
    return lateMs > stallMs ? lateMs : 0;
}

CollectionRun::Step CollectionRun::Tick(Clock::time_point now)
{
    Step step;
    if (stop == StopReason::None) {
        const StopReason input = InputStop();
        if (settings.stallPolicy == StallPolicy::Resume &&
            (input == StopReason::FellBehind || StallMs(now) > 0)) {
            StepOverStall(now, &step);
        } else if (input != StopReason::None && recorder.GetFramesRecorded() == 0) {
            // Once the input has stopped, measurements would only repeat the last values as
            // if the signal stood still; what it delivered before stopping is still measured.
            SetStop(input);
        } else {
            Measure(now, &step);
        }
    }
    step.stop = stop;
    return step;
}

void CollectionRun::StepOverStall(Clock::time_point now, Step* step)
{
    // The audio held covers the stall itself, or is the burst the host delivered after it;
    // a measurement of it would stand for none of the periods. It goes, the point under way
    // goes with it (it would average across the gap), and the schedule starts afresh.
    const long long heldMs =
        static_cast<long long>(recorder.GetFramesRecorded() / settings.sampleRate * 1000.0);
    const long long lateMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(now - due).count();
    if (!recorder.Resume()) {
        SetStop(StopReason::InputLost);
        return;
    }
    step->gapMs = std::max({lateMs, heldMs, 1LL});
    due = now + std::chrono::milliseconds(cycle.Begin());
    RestartPoint();
    if (blockLog)
        blockLog->Restarted();
}

void CollectionRun::Measure(Clock::time_point now, Step* step)
{
    const long long measuredBefore = recorder.GetMeasureCount();
    const bool completed = RunCollectionTick(cycle, recorder, lastFrequencies, step->average);
    if (recorder.GetMeasureCount() != measuredBefore) {
        for (int c = 0; c < settings.channels; c++)
            readAll[c] = readAll[c] && recorder.WasRead(c);
        if (blockLog && !silenceNoted && recorder.GetLeadFrames() > 0) {
            silenceNoted = true;
            blockLog->Silence(0, recorder.GetLeadFrames());
        }
        if (blockLog)
            blockLog->Measured(recorder.GetLastBlockStart(), recorder.GetLastBlockFrames());
    }
    if (completed) {
        for (int c = 0; c < settings.channels; c++) {
            lineLevels[c] = step->levels[c] = meters[c].Take();
            lineRead[c] = step->read[c] = readAll[c];
            readAll[c] = true;
        }
        const std::string line =
            FormatPointLine(static_cast<int>(pointIndex), step->average, settings.channels);
        if (!sink.Write(line)) {
            SetStop(StopReason::WriteFailed);
            return;
        }
        pointIndex++;
        step->wroteLine = true;
        if (settings.lineLimit > 0 && pointIndex >= settings.lineLimit) {
            SetStop(StopReason::LimitReached);
            return;
        }
    }
    Schedule(now);
}

void CollectionRun::Schedule(Clock::time_point now)
{
    const Clock::duration interval = std::chrono::milliseconds(cycle.NextIntervalMs());
    const Clock::duration late = now - due;
    // Counted from the due time, the time the driver took to deliver this tick and the tick's
    // own work do not add up over a long run (which otherwise loses lines against the clock).
    if (late > Clock::duration::zero() && late < interval)
        due += interval;
    else
        due = now + interval;
}

RunRecord CollectionRun::GetRecord() const
{
    RunRecord record;
    record.programVersion = ProgramVersionText();
    record.startUtc = startUtc;
    record.sampleRate = settings.sampleRate;
    record.channels = settings.channels;
    record.periodMs = cycle.GetPeriodMs();
    record.pointsAvg = cycle.GetPointsAvg();
    record.estimator = EstimatorName(settings.estimator);
    record.secondsPerLine = NominalSecondsPerLine(record.periodMs, record.pointsAvg);
    record.inputDevice = settings.inputDevice;
    record.inputChannel = settings.channels == 1 ? settings.inputChannel + 1 : 0;
    record.audioFile = settings.audioFile;
    record.finished = stop != StopReason::None;
    if (record.finished) {
        record.lineCount = pointIndex;
        record.stopReason = StopReasonText(stop);
        record.endUtc = endUtc;
    }
    return record;
}
