// FuzzSupport.h: what the fuzz targets share: the input as a stream in memory, a scratch file
// for code that reads its input only by name, quiet diagnostics, and a check that turns a
// broken promise into a finding.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

// This process's scratch file in TMPDIR (or /tmp), created on first use and removed at exit.
inline const std::string& ScratchPath()
{
    static const std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/quorvex-fuzz-XXXXXX";
        const int fd = mkstemp(&pattern[0]);
        if (fd < 0) {
            std::perror("mkstemp");
            std::abort();
        }
        close(fd);
        return pattern;
    }();
    static const bool removeAtExit = [] {
        std::atexit([] { std::remove(ScratchPath().c_str()); });
        return true;
    }();
    (void)removeAtExit;
    return path;
}

// Replaces the scratch file's contents with the input, byte for byte.
inline void WriteScratch(const uint8_t* data, size_t size)
{
    FILE* out = std::fopen(ScratchPath().c_str(), "wb");
    if (!out || (size > 0 && std::fwrite(data, 1, size, out) != size) || std::fclose(out) != 0) {
        std::perror(ScratchPath().c_str());
        std::abort();
    }
}

// The input as a read-only stream in memory, for the readers that take an open stream; the
// caller's reader closes it. An empty input reads from /dev/null (a memory stream needs bytes).
inline FILE* OpenMemory(const uint8_t* data, size_t size)
{
    FILE* stream =
        size > 0 ? fmemopen(const_cast<uint8_t*>(data), size, "r") : std::fopen("/dev/null", "r");
    if (!stream) {
        std::perror("fmemopen");
        std::abort();
    }
    return stream;
}

// The code under test writes its diagnostics through the stdio stream stderr; pointing that
// stream at /dev/null keeps runs fast. The sanitizers write to descriptor 2 directly and
// libFuzzer keeps the stream it captured at start-up, so their reports still reach the log.
inline void SilenceDiagnostics()
{
    static FILE* const sink = std::fopen("/dev/null", "w");
    if (sink)
        stderr = sink;
}

// A violated expectation is a finding: say which, on the original descriptor, and abort so
// that libFuzzer saves the input.
[[noreturn]] inline void FuzzFailure(const char* what, const char* file, int line)
{
    dprintf(2, "%s:%d: fuzz expectation failed: %s\n", file, line, what);
    std::abort();
}

#define FUZZ_REQUIRE(condition)                                                                    \
    do {                                                                                           \
        if (!(condition))                                                                          \
            FuzzFailure(#condition, __FILE__, __LINE__);                                           \
    } while (0)
