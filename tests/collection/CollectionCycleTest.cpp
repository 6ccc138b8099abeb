// CollectionCycleTest.cpp: the collection timing without a window: which tick measures, which
// throws frames away, the wait before each tick, the averaging and the raw data line.
#include "CollectionCycle.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

using Action = CollectionCycle::Action;

// Lets gtest name the actions it compares.
static std::ostream& operator<<(std::ostream& out, Action action)
{
    return out << (action == Action::Wait      ? "Wait"
                   : action == Action::Discard ? "Discard"
                                               : "Measure");
}

// Each row is driven as a timer would drive it: Begin gives the wait before the first tick, then
// every Tick is followed by reading the wait for the next one. A period of 4200 ticks at 1000,
// 2000 and 3000 (discard), at 4000 (200 ms left, so wait) and at 4200 (measure). The rows 2000 and
// 2001 sit on either side of the boundary: a tick discards only when more than 1000 ms of the
// period remain after it.
TEST(CollectionCycle, LongPeriodsAreWaitedOutInSecondSteps)
{
    // One period's ticks: what each does and the wait that follows it. A period ends with the
    // measurement; everything recorded before the last two seconds is thrown away.
    const struct {
        int period;
        // The shorter of the period and 1000 ms. The last pair of a row repeats it, because the
        // wait after a measurement opens the next period.
        int firstWait;
        std::vector<std::pair<Action, int>> ticks;
    } cases[] = {
        {1, 1, {{Action::Measure, 1}}},
        {250, 250, {{Action::Measure, 250}}},
        {1000, 1000, {{Action::Measure, 1000}}},
        {1001, 1000, {{Action::Wait, 1}, {Action::Measure, 1000}}},
        {2000, 1000, {{Action::Wait, 1000}, {Action::Measure, 1000}}},
        {2001, 1000, {{Action::Discard, 1000}, {Action::Wait, 1}, {Action::Measure, 1000}}},
        {2500, 1000, {{Action::Discard, 1000}, {Action::Wait, 500}, {Action::Measure, 1000}}},
        {3000, 1000, {{Action::Discard, 1000}, {Action::Wait, 1000}, {Action::Measure, 1000}}},
        {4200,
         1000,
         {{Action::Discard, 1000},
          {Action::Discard, 1000},
          {Action::Discard, 1000},
          {Action::Wait, 200},
          {Action::Measure, 1000}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.period);
        CollectionCycle cycle(c.period, 1, 1);
        EXPECT_EQ(cycle.Begin(), c.firstWait);
        // Begin is not called again between rounds, so the measuring tick itself has to set up the
        // next period.
        for (int round = 0; round < 3; round++) { // every period runs alike
            for (size_t t = 0; t < c.ticks.size(); t++) {
                SCOPED_TRACE("round " + std::to_string(round) + " tick " + std::to_string(t));
                EXPECT_EQ(cycle.Tick(), c.ticks[t].first);
                EXPECT_EQ(cycle.NextIntervalMs(), c.ticks[t].second);
            }
        }
    }
}

TEST(CollectionCycle, PointsAreMeansOfPointsAvgMeasurements)
{
    const struct {
        const char* what;
        int pointsAvg;
        int channels;
        // One inner vector per measurement, holding one reading per channel.
        std::vector<std::vector<float>> measurements;
        std::vector<double> average; // of the last complete point
    } cases[] = {
        {"one per point", 1, 1, {{440.5f}}, {440.5}},
        {"three per point", 3, 2, {{100, 1000}, {200, 2000}, {600, 6000}}, {300, 3000}},
        // A float sum would round 2^24 + 1 back to 2^24 and lose both small values.
        {"summed in double", 3, 1, {{16777216.0f}, {1.0f}, {1.0f}}, {16777218.0 / 3}},
        {"second point starts afresh", 2, 1, {{10}, {20}, {30}, {50}}, {40}},
        {"points_avg at its largest", INT_MAX, 2, {{5, 6}, {7, 8}}, {-1, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CollectionCycle cycle(100, c.pointsAvg, c.channels);
        cycle.Begin();
        // The -1 marks an average that was never written: the INT_MAX row completes no point and
        // expects both marks to survive.
        double average[2] = {-1, -1};
        int points = 0;
        for (size_t k = 0; k < c.measurements.size(); k++) {
            const bool complete = cycle.AddMeasurement(c.measurements[k].data(), average);
            EXPECT_EQ(complete, (k + 1) % c.pointsAvg == 0) << "measurement " << k;
            points += complete;
            // The index counts the measurements held for the unfinished point and returns to 0
            // when one completes: with two per point it runs 1, 0, 1, 0.
            EXPECT_EQ(cycle.GetMeasurementIndex(), static_cast<int>((k + 1) % c.pointsAvg));
        }
        // Integer division leaves out an unfinished point: 4 / 2 gives two points, 2 / INT_MAX
        // none.
        EXPECT_EQ(points, static_cast<int>(c.measurements.size()) / c.pointsAvg);
        for (int ch = 0; ch < c.channels; ch++)
            EXPECT_DOUBLE_EQ(average[ch], c.average[ch]) << "channel " << ch;
    }
}

// A line is the index, a tab before each value, six decimals and a newline. Values are rounded,
// not cut off, so 19999.9999999 prints as 20000.000000.
TEST(CollectionCycle, RawDataLines)
{
    const struct {
        int index;
        std::vector<double> values;
        std::string line;
    } cases[] = {
        {0, {440.0, 445.5}, "0\t440.000000\t445.500000\n"},
        {17, {1000.1234567}, "17\t1000.123457\n"},
        {2147483647, {0.0}, "2147483647\t0.000000\n"},
        {3, {19999.9999999, 0.0000004}, "3\t20000.000000\t0.000000\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(FormatPointLine(c.index, c.values.data(), static_cast<int>(c.values.size())),
                  c.line);
    }
}

TEST(CollectionCycle, RawDataLinesKeepThePointInADecimalCommaLocale)
{
    // Copied into a string because a later setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no de_DE.UTF-8 locale on this machine";
    // Two halves of 8 bytes, one for each probe; "0,5" with its terminator needs 4.
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    const double values[2] = {440.25, 0.5};
    const std::string line = FormatPointLine(4, values, 2);
    std::snprintf(probe + 8, 8, "%.1f", 0.5); // the process locale is left as it was
    // The locale belongs to the whole process, so it is put back before the checks and does not
    // reach later tests.
    std::setlocale(LC_ALL, previous.c_str());
    // Shows that the decimal comma was really in force; otherwise the check of the line would
    // prove nothing.
    EXPECT_STREQ(probe, "0,5");
    EXPECT_STREQ(probe + 8, "0,5");
    EXPECT_EQ(line, "4\t440.250000\t0.500000\n");
}
