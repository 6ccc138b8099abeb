// ConfigurationOutOfMemoryTest.cpp: running out of memory for a line's tokenizer ends the program.
#include "Configuration.h"
#include "FailingAllocation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <unistd.h>

namespace
{

// A file name of this process and test alone: ctest runs tests in parallel, and other builds'
// test runs share the temporary directory.
std::string UniquePath(const char* name)
{
    return testing::TempDir() + "quorvex_" + std::to_string(getpid()) + "_" +
           testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + name;
}

TEST(ConfigurationDeathTest, NoMemoryForTheLexerEndsTheProgram)
{
    const std::string path = UniquePath("cfg_oom.cfg");
    std::ofstream(path) << "period 250\n";
    EXPECT_EXIT(
        {
            failNothrowAllocation = 1; // the line buffer is allocated, the tokenizer is not
            Configuration config(path.c_str());
        },
        testing::ExitedWithCode(1), "^Error allocating memory for lexer.\n$");

    testing::internal::CaptureStderr();
    const Configuration config(path.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(config.period, 250);
    std::remove(path.c_str());
}

} // namespace
