// PeakReportFuzzRegressionTest.cpp: inputs found by fuzzing the peak report, each kept with the
// behaviour it must show.
#include "PeakReport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// A long selection whose trace returns to the baseline every other row holds one peak per two
// rows; appending each one used to walk the whole list, so a day's collection froze the report.
TEST(PeakReportFuzzRegression, LongPeriodicSelectionRecordsEveryPeakInOrder)
{
    const int rows = 1 << 18;
    const float baseline = 100.0f;
    // Channel 0 alternates baseline, +10; channel 1 has a period of four rows and an offset of
    // -5 that brings its 105 Hz rows down to the baseline: 105, 105, 125, 105 -> 100, 100, 120,
    // 100.
    std::vector<DataPoint> storage(static_cast<size_t>(rows) * 2);
    std::vector<DataPoint*> table(rows);
    for (int r = 0; r < rows; ++r) {
        table[r] = &storage[static_cast<size_t>(r) * 2];
        table[r][0] = {static_cast<float>(r), r % 2 ? 110.0f : baseline};
        table[r][1] = {static_cast<float>(r), r % 4 == 2 ? 125.0f : 105.0f};
    }
    PeakReport report(table.data(), 2, 0, rows, baseline, 10, -5.0f);

    const struct {
        int channel;
        int period;     // rows from one peak's start to the next
        int firstStart; // first row of the first peak
        int count;      // peaks closed before the selection ends
        float area;     // each peak's area, Hz x rows
    } cases[] = {
        {0, 2, 0, rows / 2 - 1, 10.0f}, // the last rise never comes back down
        {1, 4, 1, rows / 4, 20.0f},
    };
    for (int run = 0; run < 2; ++run) { // a second build replaces the first
        const std::string text = report.BuildPeakReport();
        for (const auto& c : cases) {
            SCOPED_TRACE("channel " + std::to_string(c.channel) + ", run " + std::to_string(run));
            int count = 0;
            bool inOrder = true;
            for (const PeakRecord* p = report.peakLists[c.channel]; p; p = p->next) {
                const int start = c.firstStart + count * c.period;
                inOrder = inOrder && p->start == start && p->end == start + 2 && p->area == c.area;
                ++count;
            }
            EXPECT_TRUE(inOrder);
            EXPECT_EQ(count, c.count);
            EXPECT_EQ(report.totalAreas[c.channel], c.area * static_cast<float>(c.count));
            const std::string block = "\nPEAKS FOR CHANNEL " + std::to_string(c.channel) +
                                      " ---------------------------\n1 - Peak found between " +
                                      std::to_string(c.firstStart) + " " +
                                      std::to_string(c.firstStart + 2) + "\n";
            EXPECT_NE(text.find(block), std::string::npos);
            EXPECT_NE(text.find("\n" + std::to_string(c.count) + " peaks found\n"),
                      std::string::npos);
        }
    }
}

} // namespace
