// PointTableLoaderOutOfMemoryTest.cpp: a table that does not fit in memory fails the load with the
// row count the tool and the windows tell the user, whenever memory runs out, and leaves
// nothing behind (the sanitizer run checks for leaks); it never throws.
#include "FailingAllocation.h"
#include "PointTableLoader.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace
{

TEST(PointTableOutOfMemory, ATableThatDoesNotFitFailsTheLoad)
{
    const std::string path = UniquePath("oom.dat");
    std::ofstream(path, std::ios::binary) << "0\t440.0\t445.0\n1\t441.0\t446.0\n2\t442.0\t447.0\n";
    // The load's allocations, in order: the read buffer, the rows' first block, the row
    // pointers.
    const struct {
        const char* what;
        int failing;
        LoadFailure failure;
        std::string printed;
    } cases[] = {
        {"read buffer", 0, LoadFailure::OpenFailed, "Error loading input file " + path + "\n"},
        {"rows", 1, LoadFailure::TooLarge,
         "Error loading input file " + path + ": too large to load (3 rows)\n"},
        {"row pointers", 2, LoadFailure::TooLarge,
         "Error loading input file " + path + ": too large to load (3 rows)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool checked : {false, true}) {
            SCOPED_TRACE(checked ? "checked" : "unchecked");
            PointTableLoader loader;
            testing::internal::CaptureStderr();
            failNothrowAllocation = c.failing;
            const bool loaded =
                checked ? loader.CheckAndLoad(path.c_str()) : loader.Load(path.c_str());
            failNothrowAllocation = -1;
            const std::string printed = testing::internal::GetCapturedStderr();
            EXPECT_FALSE(loaded);
            EXPECT_EQ(loader.ReleaseTable(), nullptr);
            EXPECT_EQ(loader.GetPointCount(), 0);
            if (checked && c.failure == LoadFailure::OpenFailed) {
                // The check tells a reader without a buffer as a file that did not open.
                EXPECT_EQ(printed, "Input file " + path + " could not be loaded.\n\n");
                EXPECT_EQ(loader.GetFailure(), LoadFailure::Invalid);
                continue;
            }
            EXPECT_EQ(printed, c.printed);
            EXPECT_EQ(loader.GetFailure(), c.failure);
            if (c.failure == LoadFailure::TooLarge) {
                EXPECT_EQ(loader.GetRowsCounted(), 3);
                EXPECT_EQ(loader.DescribeFailure("big.dat"), "big.dat: too large to load (3 rows)");
            }
        }
    }
    PointTableLoader loader; // and with memory back, the same file loads
    EXPECT_TRUE(loader.Load(path.c_str()));
    EXPECT_EQ(loader.GetPointCount(), 3);
    std::remove(path.c_str());
}

// Memory that runs out part of the way through a long file: the reading goes on counting (and
// checking) to the end, so the refusal gives the file's whole length, as it gives it when the
// table is refused at the end.
TEST(PointTableOutOfMemory, RowsAreCountedToTheEndAfterMemoryRanOut)
{
    const std::string path = UniquePath("oom_long.dat");
    {
        std::ofstream file(path, std::ios::binary);
        for (int i = 0; i < 50000; ++i)
            file << i << "\t440.0\t445.0\n";
    }
    for (const bool checked : {false, true}) {
        SCOPED_TRACE(checked ? "checked" : "unchecked");
        PointTableLoader loader;
        testing::internal::CaptureStderr();
        failLargeBytes = 100000; // a block of some thousand rows, not the first
        failLargeNothrowAllocation = 0;
        const bool loaded = checked ? loader.CheckAndLoad(path.c_str()) : loader.Load(path.c_str());
        const bool armed = failLargeNothrowAllocation == 0;
        failLargeNothrowAllocation = -1;
        EXPECT_FALSE(armed) << "no block that large was asked for";
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Error loading input file " + path + ": too large to load (50000 rows)\n");
        EXPECT_FALSE(loaded);
        EXPECT_EQ(loader.GetFailure(), LoadFailure::TooLarge);
        EXPECT_EQ(loader.GetRowsCounted(), 50000);
    }
    std::remove(path.c_str());
}

} // namespace
