// LineReader.h: reads a text file one line at a time into a fixed buffer, the settings file's
// way in. Its lines are those of TextRules.h, as the block reader's for data files are.
#pragma once

#include <cstdio>

class LineReader
{
public:
    // Opens path for reading. On failure prints "Error opening file %s.\n" and stays usable but
    // not open. capacity is the buffer size in bytes: a line holds at most capacity - 1 chars.
    LineReader(const char* path, int capacity);
    // Reads an already open stream (a memory stream in tests and fuzzers), which it closes.
    LineReader(FILE* file, int capacity);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    bool IsOpen() const;
    // True when no further character can be read; consumes nothing. Only on an open reader.
    bool AtEnd();
    // Reads the next line (or the next capacity - 1 bytes of a longer one, TextRules.h's L2)
    // without its line end, NUL-terminated; past the end an empty one.
    void ReadLine();
    const char* GetLine() const { return buffer; }
    int GetLineLength() const { return lineLength; }
    // Back to the first line, with the stream's end-of-file and error state cleared.
    void Rewind();

private:
    FILE* file = nullptr;
    char* buffer = nullptr;
    unsigned int capacity = 0;
    int lineLength = 0;
};
