// TextModel.h: the lines and lexemes of any bytes, read one byte at a time by the rules that
// textinput/TextRules.h states in words (L1 - L6 for lines, T1 - T5 for lexemes), for the fuzz
// targets that judge the readers and what is built on them. It follows the statement, not the
// code below it: where the statement gives a rule two ways (the beginning of a lexeme's text),
// it takes the other one. It keeps slices of the input and allocates nothing.
#pragma once

#include "TextRules.h" // the token kinds' numbers, and nothing else

#include <cstddef>
#include <cstdint>

namespace text_model
{

// Every file is read with a capacity of 128 bytes: a line holds at most 127 (L2).
const size_t MostPerLine = 127;

// Where a line's text lies in the input.
struct Slice {
    size_t first;
    size_t size;
};

// The line that starts at p (p < size), and p moved on to where the next one starts.
inline Slice NextLine(const uint8_t* data, size_t size, size_t& p)
{
    const size_t first = p;
    size_t bytes = 0; // the line's bytes before its end
    bool endedByLf = false;
    // L1, L2: up to a LF, which ends the line and is not part of it, or a full piece.
    while (p < size && bytes < MostPerLine) {
        if (data[p++] == '\n') {
            endedByLf = true;
            break;
        }
        ++bytes;
    }
    if (endedByLf) {
        if (bytes > 0 && data[first + bytes - 1] == '\r')
            --bytes; // L1: the CR right before the LF belongs to the line end
    } else if (bytes == MostPerLine && data[first + bytes - 1] == '\r' && p < size &&
               data[p] == '\n') {
        --bytes; // L3: a full piece's last CR and the LF after it end the line
        ++p;
    }
    // L4 needs nothing: every other CR was kept as a byte above. L6: the first NUL ends the
    // text.
    for (size_t i = 0; i < bytes; ++i) {
        if (data[first + i] == '\0') {
            bytes = i;
            break;
        }
    }
    return {first, bytes};
}

// The classes of a byte with the delimiters every file is read with, space and tab.
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
inline bool IsTokenCharacter(char c) { return IsDigit(c) || IsLetter(c) || c == '.'; }
inline bool IsDelimiter(char c) { return c == ' ' || c == '\t'; }
inline bool IsSkipped(char c) { return !IsTokenCharacter(c) && c != '#' && !IsDelimiter(c); }

// T4, word for word, from what was counted: how many characters, how many of them digits and
// points, and the first of them.
inline int KindOf(size_t counted, size_t digits, size_t points, char first)
{
    if (digits == counted)
        return Integer;
    if (IsDigit(first) && points == 1 && digits == counted - 1)
        return Real;
    if (IsLetter(first) && points == 0)
        return Identifier;
    return Malformed;
}

// A lexeme: its kind and where its text lies in the line.
struct Token {
    size_t first;
    size_t size;
    int kind;
};

// The lexemes of one line, one at a time; none after a comment.
class Lexer
{
public:
    Lexer(const char* line, size_t length) : line(line), length(length) {}

    bool Next(Token& token)
    {
        // T1: delimiters and skipped bytes are passed over.
        while (p < length && (IsDelimiter(line[p]) || IsSkipped(line[p])))
            ++p;
        if (p == length)
            return false;
        // T2: a comment takes the rest of the line, and nothing follows it.
        if (line[p] == '#') {
            token = {p, length - p, Comment};
            p = length;
            return true;
        }
        // T3: the counted characters run up to a delimiter, a '#' or the end.
        size_t counted = 0, digits = 0, points = 0;
        size_t second = 0; // where the second counted character lies
        const char first = line[p];
        size_t q = p;
        for (; q < length && !IsDelimiter(line[q]) && line[q] != '#'; ++q) {
            if (!IsTokenCharacter(line[q]))
                continue; // skipped: not counted, does not end the lexeme
            if (++counted == 2)
                second = q;
            digits += IsDigit(line[q]);
            points += line[q] == '.';
        }
        // T5 as its second sentence gives it: one byte before the second counted character,
        // or with one counted the last byte before what ended the lexeme.
        const size_t start = counted >= 2 ? second - 1 : q - 1;
        token = {start, counted, KindOf(counted, digits, points, first)};
        // A delimiter that ended it is used up; a '#' is the next lexeme.
        p = q < length && IsDelimiter(line[q]) ? q + 1 : q;
        return true;
    }

    // Where the next lexeme's reading begins, and the end of the line for a reader that took
    // the rest itself.
    size_t Position() const { return p; }
    void Finish() { p = length; }

private:
    const char* line;
    size_t length;
    size_t p = 0;
};

} // namespace text_model
