// DataScanTest.cpp: the scan row by row, against a model of what DataScan.h states, over
// files of more findings than it holds in memory, so that those it put in temporary files come
// back in their place among the rest.
#include "DataScan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace
{

// The findings as DataScan.h states them, channel by channel over the whole table, then in
// order of first row, channel and kind.
std::vector<Finding> Model(const std::vector<std::vector<float>>& channels,
                           const ScanLimits& limits)
{
    std::vector<Finding> out;
    for (int c = 0; c < static_cast<int>(channels.size()); ++c) {
        const std::vector<float>& y = channels[static_cast<size_t>(c)];
        const int n = static_cast<int>(y.size());
        for (int first = 0; first < n;) {
            int last = first;
            while (last + 1 < n && y[last + 1] == y[first])
                ++last;
            const int length = last - first + 1;
            if (last == n - 1 && length >= limits.tailRun)
                out.push_back({Finding::FrozenTail, c, first, last, y[first]});
            else if (last < n - 1 && length > limits.maxRun)
                out.push_back({Finding::StuckRun, c, first, last, y[first]});
            first = last + 1;
        }
        const auto measurable = [](float v) { return v > 1.0f && v < 20000.0f; };
        for (int first = 0; first < n;) {
            if (measurable(y[first])) {
                ++first;
                continue;
            }
            const bool zero = y[first] == 0.0f;
            int last = first;
            while (last + 1 < n && !measurable(y[last + 1]) && (y[last + 1] == 0.0f) == zero)
                ++last;
            out.push_back({zero ? Finding::Zero : Finding::OutOfRange, c, first, last, y[first]});
            first = last + 1;
        }
    }
    std::sort(out.begin(), out.end(), [](const Finding& a, const Finding& b) {
        return std::tie(a.first, a.channel, a.kind) < std::tie(b.first, b.channel, b.kind);
    });
    return out;
}

std::vector<Finding> Scanned(const std::vector<std::vector<float>>& channels,
                             const ScanLimits& limits)
{
    const int count = static_cast<int>(channels.size());
    RowScan scan(count, limits);
    const size_t rows = count > 0 ? channels[0].size() : 0;
    for (size_t r = 0; r < rows; ++r) {
        float y[2] = {0.0f, 0.0f};
        for (int c = 0; c < count; ++c)
            y[c] = channels[static_cast<size_t>(c)][r];
        scan.Add(y);
    }
    scan.End();
    std::vector<Finding> out;
    EXPECT_TRUE(scan.Emit([&](const Finding& f) {
        out.push_back(f);
        return true;
    }));
    EXPECT_EQ(scan.Count(), static_cast<long long>(out.size()));
    return out;
}

std::string Text(const std::vector<Finding>& findings)
{
    std::string text;
    for (const Finding& f : findings)
        text += FormatFinding("f", f);
    return text;
}

TEST(RowScan, FindsWhatTheWholeTableShowsInItsOrder)
{
    const size_t many = RowScan::heldFindings * 2 + 1000;
    std::vector<std::vector<float>> alternating(2), shifted(2), tail(1), empty;
    for (size_t r = 0; r < many; ++r) {
        // A zero every other row on channel 0 (a finding each), and on channel 1 runs of 12
        // identical values and ranges out of range that begin on the rows channel 0's do.
        alternating[0].push_back(r % 2 ? 0.0f : 440.0f);
        alternating[1].push_back(r % 40 < 12 ? 25000.0f : 440.0f + static_cast<float>(r % 40));
        // Findings of both channels on the same rows, of every kind.
        shifted[0].push_back(r % 3 == 0 ? 0.0f : r % 3 == 1 ? -5.0f : 440.0f);
        shifted[1].push_back(r % 3 == 0 ? 0.0f : 440.0f + static_cast<float>(r % 7));
    }
    for (int r = 0; r < 20; ++r)
        tail[0].push_back(r < 15 ? 440.0f + static_cast<float>(r) : 700.0f);
    const ScanLimits limits;
    const struct {
        const char* what;
        const std::vector<std::vector<float>>& channels;
        ScanLimits limits;
    } cases[] = {
        {"more findings than are held in memory", alternating, limits},
        {"findings of both channels on the same rows", shifted, {2, 2}},
        {"a frozen tail", tail, limits},
        {"a last run long enough to be stuck, too short to be frozen", tail, {2, 6}},
        {"no rows", empty, limits},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Finding> want = Model(c.channels, c.limits);
        const std::vector<Finding> got = Scanned(c.channels, c.limits);
        ASSERT_EQ(got.size(), want.size());
        EXPECT_EQ(Text(got), Text(want));
    }
    EXPECT_GT(Model(alternating, limits).size(), RowScan::heldFindings);
}

// The consumer may stop the findings at any one (a failed write): Emit says so.
TEST(RowScan, StopsWhereItsConsumerStops)
{
    RowScan scan(1, ScanLimits());
    for (int r = 0; r < 10; ++r) {
        const float y = r % 2 ? 0.0f : 440.0f;
        scan.Add(&y);
    }
    scan.End();
    int taken = 0;
    EXPECT_FALSE(scan.Emit([&](const Finding&) { return ++taken < 3; }));
    EXPECT_EQ(taken, 3);
    EXPECT_EQ(scan.Count(), 5);
}

} // namespace
