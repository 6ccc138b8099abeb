// SmallFile.h: a file read whole into memory before it is parsed (a method, a calibration, a
// sequence, the blocks of kept audio, a times file). Each reader states the most it takes, so a
// file far larger than any of its kind (or a device such as /dev/zero, which never ends) is
// refused rather than read until memory runs out; and nothing here waits on a FIFO without a
// writer or on a terminal. No toolkit; any thread.
#pragma once

#include <cstddef>
#include <string>

struct SmallFileRules {
    const char* what = "the file"; // "a method file", in the messages
    size_t maxBytes = 0;           // larger is refused
    // A pipe or FIFO the user named (process substitution, /dev/stdin) is read once, up to
    // maxBytes. A file named after another (the blocks beside kept audio) is never one: it
    // is refused, since a FIFO there would hold the reader until something writes into it.
    bool streams = false;
};

// Reads path whole into *text. False with *error (a reason for after the file's name) when it
// cannot be opened (the system's reason), is a folder, a device or socket, a FIFO that the
// rules do not take, holds more than rules.maxBytes, or a read fails. Never prints.
bool ReadSmallFile(const std::string& path, const SmallFileRules& rules, std::string* text,
                   std::string* error);

// What ReadSmallFile refuses before it reads, for a reader that goes through a large file line by
// line (a times file): false with *error when path is not there, a folder, a device or socket,
// a FIFO the rules do not take, or a regular file larger than rules.maxBytes. Never prints.
bool CheckSmallFile(const std::string& path, const SmallFileRules& rules, std::string* error);

// "16 MiB", "1 GiB", "64 KiB", "100 bytes": a size as the messages state it.
std::string ByteSizeText(size_t bytes);
