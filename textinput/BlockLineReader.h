// BlockLineReader.h: the fast way through a long data file. It hands out the lines of
// TextRules.h, as LineReader does, and its field scanner the lexemes that Tokenizer finds in
// them, but it reads the stream in large blocks and allocates nothing per line or field, so a
// recording of millions of lines loads at the speed of the disk.
#pragma once

#include "TextRules.h"

#include <cstddef>
#include <cstdio>

class BlockLineReader
{
public:
    // Opens path for reading; on failure prints "Error opening file %s.\n" as LineReader does
    // and stays not open. capacity as for LineReader: a line holds at most capacity - 1 chars.
    BlockLineReader(const char* path, int capacity);
    // Reads an already open stream (a file, or a memory stream in tests), which it closes.
    // blockBytes is how much it reads at a time; tests and fuzzers make it small so that short
    // inputs cross many refills. It is never less than capacity.
    BlockLineReader(FILE* file, int capacity, size_t blockBytes = DefaultBlockBytes);

    // Large enough that a read is one system call per two thousand lines of a recording, small
    // enough to come from the ordinary heap rather than a mapping of its own per reader.
    static constexpr size_t DefaultBlockBytes = 1 << 16;
    // The block a reader starts with; it grows towards blockBytes once the stream fills it.
    static constexpr size_t FirstBlockBytes = 1 << 12;
    ~BlockLineReader();
    BlockLineReader(const BlockLineReader&) = delete;
    BlockLineReader& operator=(const BlockLineReader&) = delete;

    bool IsOpen() const { return file != nullptr && block != nullptr && capacity > 1; }
    // The next line, as LineReader::ReadLine would leave it after AtEnd() said false: text is
    // not NUL-terminated and stays valid until the next call. False at the end of the stream.
    bool Next(const char*& text, int& length);
    // Back to the first line.
    void Rewind();
    // Closes the stream now rather than at destruction; the reader is then not open.
    void Close();

private:
    void Refill();

    FILE* file = nullptr;
    char* block = nullptr;
    size_t pos = 0;       // next unread byte of block
    size_t end = 0;       // bytes of block holding data
    bool drained = false; // the stream has no more to give
    size_t capacity = 0;
    size_t blockSize = 0; // what block holds
    size_t fullBlock = 0; // what it may grow to
    bool filled = false;  // a refill has filled the block: the stream is long
};

// One field of a line: a lexeme of TextRules.h, as Tokenizer::NextToken would return it.
using Field = Lexeme;

// The lexemes of one line with the data file's delimiters (space and tab), without copies.
class FieldScanner
{
public:
    FieldScanner(const char* text, int length) : text(text), length(length) {}
    // The next field; false when the line holds no further one (after a Comment too).
    bool Next(Field& field) { return NextLexeme(text, length, position, SpaceOrTab(), field); }

private:
    const char* text;
    int length;
    int position = 0;
};

// What atof gives for the token's text in the C locale, for a token of kind Integer or Real
// (its text is digits, at most one '.', and bytes the rules skip, such as a sign).
double FieldValue(const char* line, const Field& field);
