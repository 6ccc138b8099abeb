// ScratchDir.h: a fresh folder of one test alone as the working directory, removed with all
// it holds once the test ends, and the listing that shows what a test left behind.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

// Every name in folder, sorted (hidden ones too), so that a half-written file shows.
inline std::vector<std::string> ListFolder(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ScratchDir : public testing::Test
{
protected:
    std::string dir; // absolute

    void SetUp() override
    {
        std::string pattern = testing::TempDir() + "quorvex.XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir);
    }
    void TearDown() override
    {
        std::error_code error;
        std::filesystem::current_path(previous, error);
        EXPECT_FALSE(error) << error.message();
        std::filesystem::remove_all(dir, error);
    }

private:
    std::filesystem::path previous;
};
