// DataFileCheckLongFileTest.cpp: files of more lines than an int counts, made up on the fly by a
// stream that repeats one line, through the check and the loader. Each reads some 2^31 lines (a
// minute in an optimised build, far longer under the sanitizers), so they run when
// QUORVEX_LONG_TESTS is set, as the soak test does.
#include "DataFileCheck.h"
#include "PointTableLoader.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

// lines copies of "0\t1\n", then tail (which may be empty), then the end.
struct Repeated {
    long long lines;
    std::string tail;
    long long sent = 0;
    size_t tailSent = 0;
};

ssize_t ReadRepeated(void* cookie, char* buffer, size_t size)
{
    Repeated& r = *static_cast<Repeated*>(cookie);
    size_t n = 0;
    while (n + 4 <= size && r.sent < r.lines) {
        std::memcpy(buffer + n, "0\t1\n", 4);
        n += 4;
        ++r.sent;
    }
    while (n < size && r.sent == r.lines && r.tailSent < r.tail.size())
        buffer[n++] = r.tail[r.tailSent++];
    return static_cast<ssize_t>(n);
}

FILE* OpenRepeated(Repeated* r)
{
    cookie_io_functions_t io{};
    io.read = ReadRepeated;
    return fopencookie(r, "r", io);
}

bool LongTestsWanted() { return std::getenv("QUORVEX_LONG_TESTS") != nullptr; }

TEST(LongFile, TheCheckCountsLinesBeyondTwoToThe31)
{
    if (!LongTestsWanted())
        GTEST_SKIP() << "set QUORVEX_LONG_TESTS to read 2^31 lines";
    Repeated r{static_cast<long long>(INT_MAX) + 1, "x\t1\n"};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ValidateDataFile(OpenRepeated(&r), "long.dat"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Invalid token in line 2147483649\nInput file long.dat could not be loaded.\n\n");
}

TEST(LongFile, TheLoaderSaysMoreThanItCanCount)
{
    if (!LongTestsWanted())
        GTEST_SKIP() << "set QUORVEX_LONG_TESTS to read 2^31 lines";
    Repeated r{static_cast<long long>(INT_MAX) + 1, ""};
    PointTableLoader loader;
    // Its table does not fit in this; the reading counts on, to more than an int holds.
    loader.SetMemoryCeiling(1 << 20);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(loader.Load(OpenRepeated(&r), "long.dat"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error loading input file long.dat: too large to load (more than 2147483647 rows)\n");
    EXPECT_EQ(loader.GetFailure(), LoadFailure::TooLarge);
    EXPECT_EQ(loader.DescribeFailure("long.dat"),
              "long.dat: too large to load (more than 2147483647 rows)");
}

} // namespace
