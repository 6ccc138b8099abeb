// ToolDir.h: a scratch folder as the working directory of the tool's subcommands run in
// process, with a default.cfg of its own, and what they print.
#pragma once

#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

class ToolDir : public ScratchDir
{
protected:
    void SetUp() override
    {
        ScratchDir::SetUp();
        std::ofstream("default.cfg") << "peak_threshold 10\nperiod 250\npoints_avg 2\n";
    }
    void Write(const std::string& name, const std::string& text)
    {
        std::ofstream(name, std::ios::binary) << text;
    }
    // Runs f, returning its exit status and what it printed.
    template <class F> int Capture(F f, std::string* out, std::string* err)
    {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = f();
        *out = testing::internal::GetCapturedStdout();
        *err = testing::internal::GetCapturedStderr();
        return status;
    }
};
