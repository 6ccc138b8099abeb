// QuantSetupTest.cpp: a method applied to what a report was asked to be, so that the run's
// amounts come from areas measured as its calibration's standards were.
#include "QuantSetup.h"

#include <gtest/gtest.h>

#include <functional>

// Whatever else was asked that shapes an area gives way to the method and the starting values;
// the rows chosen and how they are timed stay the caller's.
TEST(QuantSetup, TheMethodIntegratesAsItsStandardsWere)
{
    QuantMethod method;
    method.baselineMode = BaselineMode::Drift;
    method.threshold = 3;
    method.driftPeriodS = 45.0;
    const SelectionOptions starting;
    const struct {
        const char* what;
        std::function<void(SelectionOptions&)> ask;
    } asked[] = {
        {"a constant baseline",
         [](SelectionOptions& s) { s.baselineMode = BaselineMode::Constant; }},
        {"a baseline", [](SelectionOptions& s) { s.hasBaseline = true, s.baseline = 990.0; }},
        {"a threshold", [](SelectionOptions& s) { s.hasThreshold = true, s.threshold = 50; }},
        {"an offset", [](SelectionOptions& s) { s.hasOffset = true, s.offset = 12.5; }},
        {"a drift asymmetry", [](SelectionOptions& s) { s.drift.asymmetry = 0.2; }},
        {"a drift lambda",
         [](SelectionOptions& s) { s.hasDriftLambda = true, s.drift.lambda = 1e9; }},
        {"a drift period",
         [](SelectionOptions& s) { s.hasDriftPeriod = true, s.driftPeriodS = 5; }},
        {"every valley", [](SelectionOptions& s) { s.valleys = ValleyRule::All; }},
        {"a fit of fused peaks", [](SelectionOptions& s) { s.integration = IntegrationRule::Fit; }},
    };
    for (const auto& a : asked) {
        SCOPED_TRACE(a.what);
        SelectionOptions s;
        s.start = 100;
        s.hasWidth = true;
        s.width = 500;
        a.ask(s);
        ApplyMethod(method, &s);
        EXPECT_EQ(s.baselineMode, BaselineMode::Drift);
        EXPECT_FALSE(s.hasBaseline);
        EXPECT_EQ(s.baseline, starting.baseline);
        EXPECT_TRUE(s.hasThreshold);
        EXPECT_EQ(s.threshold, 3);
        EXPECT_FALSE(s.hasOffset);
        EXPECT_EQ(s.offset, starting.offset);
        EXPECT_EQ(s.drift.asymmetry, starting.drift.asymmetry);
        EXPECT_FALSE(s.hasDriftLambda);
        EXPECT_EQ(s.driftPeriodS, 45.0);
        EXPECT_EQ(s.valleys, ValleyRule::Significant);
        EXPECT_EQ(s.integration, IntegrationRule::Drop);
        // The rows chosen.
        EXPECT_EQ(s.start, 100);
        EXPECT_TRUE(s.hasWidth);
        EXPECT_EQ(s.width, 500);
    }
}
