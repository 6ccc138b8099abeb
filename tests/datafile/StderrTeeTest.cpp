// StderrTeeTest.cpp: the copy of standard error the main menu's notice is made from: every
// writer's text reaches the real standard error unchanged and in order, and the copy holds
// exactly what was written while it ran.
#include "StderrTee.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>

TEST(StderrTee, PassesEverythingOnAndKeepsACopyOfWhatWasWrittenMeanwhile)
{
    testing::internal::CaptureStderr(); // stands for the real standard error
    fprintf(stderr, "before\n");
    std::string copy;
    {
        StderrTee tee;
        fprintf(stderr, "Error opening file a.dat.\n");
        std::thread([] { fprintf(stderr, "from another thread\n"); }).join();
        const std::string big(100000, 'x'); // more than a pipe holds at once
        if (write(STDERR_FILENO, big.data(), big.size()) != static_cast<ssize_t>(big.size()))
            ADD_FAILURE() << "short write";
        fprintf(stderr, "\nunflushed at the end");
        copy = tee.Finish();
        EXPECT_EQ(tee.Finish(), "") << "a second Finish has nothing more";
    }
    fprintf(stderr, "after\n");
    const std::string middle = "Error opening file a.dat.\nfrom another thread\n" +
                               std::string(100000, 'x') + "\nunflushed at the end";
    EXPECT_EQ(copy, middle);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "before\n" + middle + "after\n");
}

TEST(StderrTee, ADestroyedTeePutsStandardErrorBack)
{
    testing::internal::CaptureStderr();
    {
        StderrTee tee;
        fprintf(stderr, "inside\n");
    }
    fprintf(stderr, "outside\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "inside\noutside\n");
}
