// DriftCurveWorkTest.cpp: the drifting baseline solved on a worker: the curves a report's
// correction gives, from rows copied when the work starts, and a solve that gives up when asked.
#include "DriftCurveWork.h"

#include "DataFormat.h"
#include "WorkerGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

namespace
{

// Rows of two channels: a slow drift, a peak, and channel 2 some hertz below channel 1.
struct Trace {
    std::vector<DataPoint> block;
    std::vector<DataPoint*> rows;
    explicit Trace(int n) : block(static_cast<size_t>(n) * 2), rows(n)
    {
        for (int i = 0; i < n; ++i) {
            rows[i] = &block[static_cast<size_t>(i) * 2];
            const float y = static_cast<float>(400.0 + 0.01 * i +
                                               30.0 * std::exp(-(i - 300) * (i - 300) / 50.0));
            rows[i][0] = {static_cast<float>(i), y};
            rows[i][1] = {static_cast<float>(i), y - 7.5f + static_cast<float>(i % 3)};
        }
    }
};

} // namespace

TEST(DriftCurveWork, CurvesAreTheReportsBaselinesOfTheRowsWhenItStarted)
{
    DriftParameters grouped = DriftForPeriod(20.0, 0.01); // 2000 rows a period: groups of 20
    const struct {
        const char* what;
        int channels, start, width;
        float offset;
        DriftParameters parameters;
    } cases[] = {
        {"one channel, every row", 1, 0, 1000, 0.0f, DriftParameters()},
        {"two channels, an offset, from row 100", 2, 100, 700, 7.5f, DriftParameters()},
        {"two channels on means of rows", 2, 0, 1000, -2.0f, grouped},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Trace trace(1000);
        const DriftCorrection report(trace.rows.data(), c.channels, c.start, c.width, c.offset,
                                     c.parameters);
        auto gate = std::make_shared<WorkerGate>();
        DriftCurveWork::SetHookForTesting(WorkerGate::HookOf(gate));
        DriftCurveWork work(trace.rows.data(), c.channels, c.start, c.width, c.offset,
                            c.parameters);
        DriftCurveWork::SetHookForTesting({});
        EXPECT_EQ(work.GetStart(), c.start);
        EXPECT_EQ(work.GetWidth(), c.width);
        // The table changes (or goes) once the work has started: the curves are of the rows
        // as they were.
        for (DataPoint& p : trace.block)
            p.y = 0.0f;
        EXPECT_FALSE(work.Ended());
        EXPECT_TRUE(work.TakeCurves().empty()); // nothing before the end
        gate->Open();
        ASSERT_TRUE(work.WaitFor(std::chrono::seconds(60)));
        EXPECT_NE(gate->Where(), std::this_thread::get_id());
        const std::vector<std::vector<float>> curves = work.TakeCurves();
        ASSERT_EQ(curves.size(), static_cast<size_t>(c.channels));
        for (int ch = 0; ch < c.channels; ++ch) {
            ASSERT_EQ(curves[ch].size(), static_cast<size_t>(c.width));
            for (int i = 0; i < c.width; ++i)
                ASSERT_EQ(curves[ch][i], ToFloat(report.Baseline(i, ch))) << ch << " " << i;
        }
        EXPECT_TRUE(work.TakeCurves().empty()); // handed over once
    }
}

// Dropped while its worker is held: the owner does not wait, and the worker, let go later,
// ends alone on what it copied (the sanitizers see any use of what the owner freed).
TEST(DriftCurveWork, DroppedWorkEndsAlone)
{
    auto gate = std::make_shared<WorkerGate>();
    {
        Trace trace(1000);
        DriftCurveWork::SetHookForTesting(WorkerGate::HookOf(gate));
        DriftCurveWork work(trace.rows.data(), 2, 0, 1000, 1.0f, DriftParameters());
        DriftCurveWork::SetHookForTesting({});
        for (int i = 0; i < 2000 && !gate->Arrived(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(gate->Arrived());
    } // the work and the table go while the worker waits at the gate
    gate->Open();
}

TEST(DriftCurveWork, AStoppedSolveGivesNothing)
{
    std::vector<double> values(5000);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = 400.0 + (i % 11);
    std::atomic<bool> stop{true};
    for (const DriftParameters& p : {DriftParameters(), DriftForPeriod(20.0, 0.001)}) {
        SCOPED_TRACE(p.binRows);
        EXPECT_TRUE(EstimateDriftBaseline(values, p, &stop).empty());
        std::atomic<bool> go{false};
        EXPECT_EQ(EstimateDriftBaseline(values, p, &go), EstimateDriftBaseline(values, p));
    }
}
