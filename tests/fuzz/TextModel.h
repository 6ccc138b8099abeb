// TextModel.h: how the program's text files read, written from the reading and token rules
// (not from the readers), for the fuzz targets that judge the readers and what is built on
// them. It keeps slices of the input and allocates nothing.
#pragma once

#include "Tokenizer.h" // the token kinds

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace text_model
{

// A line holds at most 127 characters (a 128-byte buffer); a longer one reads as pieces of
// that many, each a line of its own.
const size_t MostPerLine = 127;

// Where a line's text lies in the input.
struct Slice {
    size_t first;
    size_t size;
};

// The line that starts at p (p < size), and p moved past it: a line ends at LF, a CR right
// before its LF belongs to the line end (also when the piece stopped between the two), and a
// NUL ends the line's text.
inline Slice NextLine(const uint8_t* data, size_t size, size_t& p)
{
    size_t take = 0;
    bool ended = false;
    while (take < MostPerLine && p + take < size) {
        if (data[p + take++] == '\n') {
            ended = true;
            break;
        }
    }
    const size_t first = p;
    size_t length = take;
    p += take;
    if (ended) {
        --length;
        if (length > 0 && data[first + length - 1] == '\r')
            --length;
    } else if (length == MostPerLine && data[first + length - 1] == '\r' && p < size &&
               data[p] == '\n') {
        --length;
        ++p;
    }
    if (const void* nul = std::memchr(data + first, '\0', length))
        length = static_cast<size_t>(static_cast<const uint8_t*>(nul) - (data + first));
    return {first, length};
}

// '.', digits, letters and '_' are token characters and are counted. A space or tab ends a
// token once something was counted; '#' begins a comment (the rest of the line) where no token
// has begun, and ends the token before it otherwise; every other character is passed over
// without ending the token.
inline bool Counted(char c)
{
    return c == '.' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           c == '_';
}

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A token's kind follows from its counted characters alone: the first of them, how many
// points there are, and whether a letter or '_' is among them.
inline int KindOf(char firstCounted, int points, bool letters)
{
    const bool digitFirst = IsDigit(firstCounted);
    if (digitFirst && !letters && points == 0)
        return Integer;
    if (digitFirst && !letters && points == 1)
        return Real;
    if (!digitFirst && firstCounted != '.' && points == 0)
        return Identifier; // a letter or '_' first, then letters, digits and '_'
    return Malformed;
}

// A token: its kind and where its text lies in the line.
struct Token {
    size_t first;
    size_t size;
    int kind;
};

// The tokens of one line, one at a time; none after a comment.
class Lexer
{
public:
    Lexer(const char* line, size_t length) : line(line), length(length) {}

    bool Next(Token& token)
    {
        while (p < length && line[p] != '#' && !Counted(line[p]))
            ++p;
        if (p >= length)
            return false;
        if (line[p] == '#') {
            token = {p, length - p, Comment};
            p = length;
            return true;
        }
        // The counted characters up to a delimiter, a '#' or the end.
        size_t count = 0;
        size_t second = 0; // position of the second counted character
        int points = 0;
        bool letters = false;
        size_t q = p;
        for (; q < length && line[q] != ' ' && line[q] != '\t' && line[q] != '#'; ++q) {
            if (!Counted(line[q]))
                continue;
            if (++count == 2)
                second = q;
            points += line[q] == '.';
            letters = letters || (line[q] != '.' && !IsDigit(line[q]));
        }
        // The text is a slice of as many bytes as were counted. It starts at the first counted
        // character, except that while only one has been counted every character passed over
        // moves the start onto itself: so the start lies just before the second counted
        // character, or with one only on the last position the token covers.
        const size_t start = count >= 2 ? second - 1 : q - 1;
        token = {start, count, KindOf(line[p], points, letters)};
        p = q < length && line[q] != '#' ? q + 1 : q; // a delimiter is used up
        return true;
    }

    // Where the next token's search begins, and the end of the line for a reader that took
    // the rest itself.
    size_t Position() const { return p; }
    void Finish() { p = length; }

private:
    const char* line;
    size_t length;
    size_t p = 0;
};

} // namespace text_model
