// TestFiles.h: files of one test alone, and reading back what the code under test wrote.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

// The whole file, byte for byte (empty when it cannot be read).
inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A file name of this process and test alone: ctest runs tests in parallel, and other builds'
// test runs share the temporary directory.
inline std::string UniquePath(const char* name)
{
    return testing::TempDir() + "quorvex_" + std::to_string(getpid()) + "_" +
           testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + name;
}

inline bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// What a command printed on stdout ("" when it could not run): an independent tool's reading
// of what the code under test wrote or showed.
inline std::string CommandOutput(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

// The tab-separated numbers of each line of a raw data text (index, then one value a channel).
inline std::vector<std::vector<double>> ParseLines(const std::string& text)
{
    std::vector<std::vector<double>> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::vector<double> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(std::strtod(field.c_str(), nullptr));
        lines.push_back(fields);
    }
    return lines;
}
