// TextRules.h: how every text file the program reads (the settings file, data files) is cut
// into lines and each line into lexemes. The rules are stated here in words and implemented
// once below; the line reader and the block reader cut lines with CutLine, the tokenizer and
// the data files' field scanner take lexemes with NextLexeme. The statement is complete: a
// reader of these rules alone can tell the lines and lexemes of any bytes.
//
// Lines
//
// A reader reads with a capacity C (a buffer of C bytes; C is LineCapacity, 128, for every file
// the program reads, so a line holds at most 127 bytes).
//  L1. A line ends at a LF byte, which is not part of it; a CR directly before that LF is part
//      of the line end too.
//  L2. A line holds at most C - 1 bytes. From a longer line the first C - 1 bytes are a line
//      of their own (a piece), and reading goes on with the byte after them: so 127 bytes and
//      a LF read as that line and an empty one, and 200 bytes and a LF as 127 and 73.
//  L3. A piece of C - 1 bytes whose last byte is a CR with a LF right after it ends at that
//      pair: the line is the C - 2 bytes before the CR, and reading goes on after the LF (the
//      LF does not make a further, empty line).
//  L4. Any other CR is an ordinary byte: a lone CR, the first CR of CR CR LF, a CR as the
//      stream's last byte.
//  L5. The bytes after the last LF are a last line when there are any; an empty stream has no
//      line.
//  L6. A NUL byte ends the line's text, not the line: the line is what lies before its first
//      NUL, and the bytes from the NUL to the line's end (as L1 - L3 find it) are dropped.
//  Every other byte, 0x80 to 0xFF included, is an ordinary one.
//
// Lexemes
//
// A line (or any bytes handed over with their length, NUL and LF included) is read with a set
// of delimiters; every file the program reads uses space and tab (FieldDelimiters). Each byte
// is of one class:
//   - a token character: a digit 0-9, a letter a-z or A-Z, '_', or '.';
//   - the comment mark '#';
//   - a delimiter: a byte of the set that is neither of the above (a token character or '#'
//     listed as a delimiter keeps its own class);
//   - a skipped byte: any other (a sign, a comma, a CR, a NUL, a byte of 0x80 and above).
// Reading starts at the line's first byte; each lexeme's reading starts where the previous
// one's stopped.
//  T1. Delimiters and skipped bytes before a lexeme are passed over. A line, or a rest of one,
//      without a token character or '#' holds no further lexeme.
//  T2. A '#' reached before a lexeme has begun is a Comment: its text is the whole rest of the
//      line from the '#', whatever it holds. No lexeme follows a comment.
//  T3. A token character begins a lexeme. Its counted characters are that one and every
//      token character after it up to the first delimiter, '#' or the end; skipped bytes
//      among them are passed over and do not end it. A delimiter that ends a lexeme is used
//      up with it; a '#' that ends it is not, so the comment is the next lexeme.
//  T4. The kind follows from the counted characters alone: Integer when they are all digits;
//      Real when the first is a digit, exactly one is a '.' and the others are digits;
//      Identifier when the first is a letter or '_' and none is a '.'; Malformed otherwise
//      (a '.' first, two points, a letter after a digit, a point in a word: "1.2.3", ".5",
//      "1e5", "a.b" are Malformed, a lone "." too).
//  T5. The text is a slice of the line of as many bytes as characters were counted. It begins
//      at the first counted character, but while only one has been counted each skipped byte
//      moves the beginning onto itself: so with two or more counted characters it begins one
//      byte before the second, with one it is the last byte before what ended the lexeme.
//      Thus "-5" reads "5" (a sign before a lexeme is passed over), "5-3" reads "-3", "12-3"
//      reads "12-", "1,5" reads ",5", "7\r" reads "\r", and "7 " reads "7".
// A number's value is what atof gives for its text in the C locale (FieldValue).
//
// Plain lines
//
// Nearly every line of a data file is plain: its LF lies within its first C - 1 bytes, and
// every byte before that LF (but a CR right before it) is a digit, a point, a space or a tab.
// For a plain line the rules above say little: the line is the bytes before its LF or CR LF
// (L1; L2, L3 and L6 cannot apply), no byte of it is skipped, its lexemes are its runs of digits
// and points (T1, T3), each with the whole run as its text (T5), and a run that begins with a
// digit and holds at most one point is a number, Integer or Real (T4).
//  P1. ReadPlainLine reads a line through that shortcut when it is plain and each of its
//      lexemes is a number; any other line (a comment, a sign, a second point, a last line
//      without a LF, a long line) it leaves, untouched, to CutLine and NextLexeme. Either way
//      the lines and lexemes are the same.
#pragma once

#include <cstddef>
#include <cstring>

enum TokenKind {
    Integer = 1,    // a digit first, digits only
    Real = 2,       // a digit first, exactly one '.', otherwise digits
    Comment = 3,    // from '#' to the end of the line
    Identifier = 4, // a letter or '_' first, then letters, digits and '_'
    Malformed = 5,  // any other run of token characters
};

// Fields are split at spaces and tabs (a data file's writer uses one tab); a line holds at most
// LineCapacity - 1 bytes. Settings files are read with the same delimiters and capacity.
inline constexpr char FieldDelimiters[] = {' ', '\t'};
inline constexpr int FieldDelimiterCount = sizeof FieldDelimiters;
inline constexpr int LineCapacity = 128;

// Where the line that starts at some byte ends (L1 - L6): its text is the first `size` bytes
// there, and the next line starts `consumed` bytes on.
struct LineCut {
    size_t size;
    size_t consumed;
};

// The line at the start of bytes, which hold the next `available` (> 0) bytes of the stream.
// They must reach the first LF, or be capacity (> 1) bytes, or be all the stream has left:
// that is enough to decide every rule, the pair of L3 included.
inline LineCut CutLine(const char* bytes, size_t available, size_t capacity)
{
    const size_t longest = capacity - 1;
    const size_t n = available < longest ? available : longest;
    LineCut cut;
    if (const void* lf = std::memchr(bytes, '\n', n)) {
        cut.size = static_cast<size_t>(static_cast<const char*>(lf) - bytes);
        cut.consumed = cut.size + 1;
        if (cut.size > 0 && bytes[cut.size - 1] == '\r')
            --cut.size;
    } else {
        cut.size = n;
        cut.consumed = n;
        if (n == longest && bytes[n - 1] == '\r' && available > n && bytes[n] == '\n') {
            --cut.size;
            ++cut.consumed;
        }
    }
    if (const void* nul = std::memchr(bytes, '\0', cut.size))
        cut.size = static_cast<size_t>(static_cast<const char*>(nul) - bytes);
    return cut;
}

// One lexeme: its kind and where its text lies in the line (size bytes from first). An empty
// lexeme never comes out.
struct Lexeme {
    TokenKind kind;
    int first;
    int size;
};

namespace text_rules
{

enum ByteClass : unsigned char { Skipped, Mark, Point, Digit, Letter };

struct ByteClasses {
    ByteClass of[256];
    constexpr ByteClasses() : of()
    {
        for (int c = 0; c < 256; ++c)
            of[c] = Skipped;
        of[static_cast<unsigned char>('#')] = Mark;
        of[static_cast<unsigned char>('.')] = Point;
        for (int c = '0'; c <= '9'; ++c)
            of[c] = Digit;
        for (int c = 'a'; c <= 'z'; ++c)
            of[c] = Letter;
        for (int c = 'A'; c <= 'Z'; ++c)
            of[c] = Letter;
        of[static_cast<unsigned char>('_')] = Letter;
    }
};

inline constexpr ByteClasses classes;

inline ByteClass ClassOf(char c) { return classes.of[static_cast<unsigned char>(c)]; }

} // namespace text_rules

// The delimiter set of every file the program reads.
struct SpaceOrTab {
    bool operator()(char c) const { return c == ' ' || c == '\t'; }
};

// The next lexeme of text[0 .. length) from position on (T1 - T5), with isDelimiter telling
// which bytes are in the delimiter set; position moves to where the next one's reading starts.
// False when no lexeme is left (position is then length, as after a Comment).
template <class IsDelimiter>
inline bool NextLexeme(const char* text, int length, int& position, IsDelimiter isDelimiter,
                       Lexeme& lexeme)
{
    using namespace text_rules;
    int p = position;
    ByteClass first = Skipped;
    while (p < length && (first = ClassOf(text[p])) == Skipped) // T1
        ++p;
    if (p == length) {
        position = length;
        return false;
    }
    if (first == Mark) { // T2
        lexeme = {Comment, p, length - p};
        position = length;
        return true;
    }
    // T3 - T5. The kind is kept up to date as the counted characters come: a digit never
    // changes it, a point turns an Integer into a Real and anything else Malformed, a letter
    // keeps an Identifier and turns anything else Malformed.
    TokenKind kind = first == Digit ? Integer : first == Letter ? Identifier : Malformed;
    int start = p;
    int count = 1;
    for (++p; p < length; ++p) {
        const char c = text[p];
        const ByteClass k = ClassOf(c);
        if (k == Digit) {
            ++count;
        } else if (k == Skipped) {
            if (isDelimiter(c)) {
                position = p + 1;
                lexeme = {kind, start, count};
                return true;
            }
            if (count == 1)
                start = p;
        } else if (k == Mark) {
            position = p;
            lexeme = {kind, start, count};
            return true;
        } else {
            if (k == Point)
                kind = kind == Integer ? Real : Malformed;
            else if (kind != Identifier)
                kind = Malformed;
            ++count;
        }
    }
    position = length;
    lexeme = {kind, start, count};
    return true;
}

// A plain line whose every lexeme is a number (P1), at the start of bytes as CutLine takes them:
// the number of its lexemes (0 for a blank line), with cut set as CutLine would set it; -1, with
// cut untouched, for any other line. readNumber(index, first, limit) reads lexeme index (from 0),
// which begins at first (a digit) and ends before limit: it must take digits and at most one
// point and nothing else, and return where it stopped (null when it took nothing). The number
// is the lexeme only when a delimiter or the line's end comes there, so reading a number is
// also how its lexeme is found: one look at each byte.
template <class ReadNumber>
inline int ReadPlainLine(const char* bytes, size_t available, size_t capacity,
                         ReadNumber readNumber, LineCut& cut)
{
    const size_t longest = capacity - 1;
    const char* const limit = bytes + (available < longest ? available : longest);
    const char* p = bytes;
    int count = 0;
    while (p < limit) {
        const char c = *p;
        if (c == ' ' || c == '\t') {
            ++p;
        } else if (c >= '0' && c <= '9') {
            p = readNumber(count, p, limit);
            if (!p || p == limit)
                return -1;
            ++count;
            const char after = *p;
            if (after == ' ' || after == '\t')
                ++p;
            else if (after != '\n' && after != '\r')
                return -1; // a second point, a letter, a sign: the lexeme goes on
        } else if (c == '\n' || (c == '\r' && p + 1 < limit && p[1] == '\n')) {
            cut.size = static_cast<size_t>(p - bytes);
            cut.consumed = cut.size + (c == '\n' ? 1 : 2);
            return count;
        } else {
            return -1;
        }
    }
    return -1; // no LF within the line's reach
}
