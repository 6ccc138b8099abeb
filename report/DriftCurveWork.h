// DriftCurveWork.h: the drifting baseline under each channel of a run of rows, estimated on a
// worker thread of its own, so that a window showing a long view stays responsive while the
// baseline is solved (some seconds a million rows). No toolkit. The rows' values are copied
// when the work starts, so the table, and whoever owns it, may go while the worker runs: an
// owner that no longer wants the curves drops the work, which then stops at its next solve and
// ends on its own.
#pragma once

#include "DataPoint.h"
#include "DriftBaseline.h"

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class DriftCurveWork
{
public:
    // Starts on channels 1 or 2 of rows start .. start + width - 1 of table, read here on the
    // caller's thread and not afterwards; an automatic period is chosen on the worker as a
    // report of the same rows and threshold (Hz) chooses it. Throws std::bad_alloc when their
    // copy does not fit.
    DriftCurveWork(const DataPoint* const* table, int channels, int start, int width,
                   float channel2Offset, const DriftParameters& parameters, int threshold = 0);
    ~DriftCurveWork(); // does not wait: a worker still running stops soon and ends by itself
    DriftCurveWork(const DriftCurveWork&) = delete;
    DriftCurveWork& operator=(const DriftCurveWork&) = delete;

    int GetStart() const { return start; }
    int GetWidth() const { return width; }
    bool Ended() const;
    // Waits at most `limit` for the work to end; true when it has.
    bool WaitFor(std::chrono::milliseconds limit);
    // Once ended: one curve per channel, the baseline in Hz at each row (in single precision,
    // as the graph draws it) that DriftCorrection estimates for a report of the same rows;
    // none when memory ran out on the worker. Hands them over: a second call gets none.
    std::vector<std::vector<float>> TakeCurves();
    // Once ended: the same baselines in double precision, as DriftCorrection estimates them,
    // for a report made from them (MakeDriftReport's solved); handed over as the curves are.
    std::vector<std::vector<double>> TakeBaselines();
    // Once ended: the parameters they were fitted with, an automatic period chosen (those
    // MakeDriftReport takes with them).
    DriftParameters Used() const;
    // Channels solved so far (of GetChannels()), for a progress display; any thread.
    int GetChannelsSolved() const;
    int GetChannels() const { return channels; }

    // Runs on the worker before it solves, in every work started after it is set (tests hold
    // the worker there); empty for none.
    static void SetHookForTesting(std::function<void()> hook);

private:
    struct Shared;
    static void Run(const std::shared_ptr<Shared>& shared);

    int start = 0;
    int width = 0;
    int channels = 0;
    std::shared_ptr<Shared> shared; // with the worker, which may outlive this object
};
