// PointTableLoaderOutOfMemoryTest.cpp: a table that does not fit in memory fails the load with the
// row count the tool and the windows tell the user, and leaves nothing behind (the sanitizer run
// checks for leaks); it never throws.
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
    // The load's allocations, in order: the read buffer, the row pointers, the rows' block.
    const struct {
        const char* what;
        int failing;
        LoadFailure failure;
        std::string printed;
    } cases[] = {
        {"read buffer", 0, LoadFailure::OpenFailed, "Error loading input file " + path + "\n"},
        {"row pointers", 1, LoadFailure::TooLarge,
         "Error loading input file " + path + ": too large to load (3 rows)\n"},
        {"rows", 2, LoadFailure::TooLarge,
         "Error loading input file " + path + ": too large to load (3 rows)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PointTableLoader loader;
        testing::internal::CaptureStderr();
        failNothrowAllocation = c.failing;
        const bool loaded = loader.Load(path.c_str());
        failNothrowAllocation = -1;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.printed);
        EXPECT_FALSE(loaded);
        EXPECT_EQ(loader.GetFailure(), c.failure);
        EXPECT_EQ(loader.ReleaseTable(), nullptr);
        EXPECT_EQ(loader.GetPointCount(), 0);
        if (c.failure == LoadFailure::TooLarge) {
            EXPECT_EQ(loader.GetRowsCounted(), 3);
            EXPECT_EQ(loader.DescribeFailure("big.dat"), "big.dat: too large to load (3 rows)");
        }
    }
    PointTableLoader loader; // and with memory back, the same file loads
    EXPECT_TRUE(loader.Load(path.c_str()));
    EXPECT_EQ(loader.GetPointCount(), 3);
    std::remove(path.c_str());
}

} // namespace
