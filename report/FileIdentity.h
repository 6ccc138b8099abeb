// FileIdentity.h: what tells one data file from another on paper: its size and its SHA-256,
// so that a filed report names exactly the bytes it was made from. No toolkit; any thread.
#pragma once

#include <string>

struct FileIdentity {
    long long size = 0; // bytes
    std::string sha256; // 64 lower-case hex digits
};

// Reads the whole file at path; false with the reason in *error when it cannot be read or is
// not a regular file (a pipe, a FIFO or a device gives its bytes once, if at all: the bytes a
// caller read from one are hashed with Sha256Of instead).
bool ReadFileIdentity(const std::string& path, FileIdentity* identity, std::string* error);
// Whether path names a regular file, which gives the bytes read from it again (a filed report
// names its sources by such a file); false with the reason in *error, as ReadFileIdentity gives
// it, when not.
bool GivesBytesAgain(const std::string& path, std::string* error);
// The SHA-256 of bytes in memory (a file about to be written), 64 lower-case hex digits; empty
// when the digest fails.
std::string Sha256Of(const std::string& bytes);
