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
    // The unread bytes, as CutLine and ReadPlainLine take them: at least capacity of them, or
    // all the stream has left. They stay valid until the next call. False at the end of the
    // stream. Consume(n) then moves past the first n (n <= available).
    bool Peek(const char*& bytes, size_t& available);
    void Consume(size_t n) { pos += n; }
    size_t GetCapacity() const { return capacity; }
    // Bytes moved past so far (the lines' ends included).
    long long GetConsumed() const { return consumedBefore + static_cast<long long>(pos); }

    // A stream that gives more than limit bytes ends there, and Overran() says so: a pipe or a
    // device can give bytes for ever. The lines of the blocks read before are still read.
    void SetLimit(long long limit) { byteLimit = limit; }
    bool Overran() const { return overran; }
    // The errno of a read that failed (the stream ended there), 0 when none did.
    int GetReadError() const { return readError; }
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
    long long consumedBefore = 0; // bytes moved past before the block's first
    long long taken = 0;          // bytes the stream has given
    long long byteLimit = -1;     // none when negative
    bool overran = false;
    int readError = 0;
    size_t blockSize = 0; // what block holds
    size_t fullBlock = 0; // what it may grow to
    bool filled = false;  // a refill has filled the block: the stream is long
};

// What a data file's reader needs of one line: how many of its fields are numbers before the
// first that is not, and the values of the first three.
struct LineNumbers {
    int fields = 0;     // every field of the line
    int firstOther = 0; // index of the first field that is no number; -1 when all are numbers
    bool number[3] = {false, false, false}; // fields 0-2 present and a number
    double value[3] = {0.0, 0.0, 0.0};      // FieldValue of those that are
};

// The next line of reader, read into line (through ReadPlainLine when the line allows it, the
// other lines field by field): the same as Next and a FieldScanner over every field, in one look
// at each byte of a plain line. False at the end of the stream.
bool NextLineNumbers(BlockLineReader& reader, LineNumbers& line);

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

// The number that begins at first (a digit), read as FieldValue reads a number lexeme: its
// digits and at most one point, correctly rounded. Returns where they end, before limit (null
// when nothing was read); the readNumber of ReadPlainLine.
const char* ReadPlainNumber(const char* first, const char* limit, double& value);
