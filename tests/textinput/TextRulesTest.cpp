// TextRulesTest.cpp: the rules TextRules.h states, each on the edge cases that decide it, for
// every reader that follows them: the lexemes through the tokenizer and the data files' field
// scanner, the lines through the line reader and the block reader.
#include "TextRules.h"
#include "BlockLineReader.h"
#include "LineReader.h"
#include "Tokenizer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

using namespace std::string_literals;

// Entry i of both lists describes the same lexeme, so the readers push to the two in step. Keeping
// kinds and texts apart lets a table row read as {{Integer, Real}, {"1", "2.5"}}, with {} for a
// line that has no lexeme.
struct Lexemes {
    std::vector<int> kinds;
    std::vector<std::string> texts;
    bool operator==(const Lexemes& o) const { return kinds == o.kinds && texts == o.texts; }
};

// GoogleTest finds this by argument-dependent lookup and calls it when an EXPECT_EQ on Lexemes
// fails.
void PrintTo(const Lexemes& l, std::ostream* os)
{
    for (size_t i = 0; i < l.kinds.size(); ++i) {
        *os << "{" << l.kinds[i] << ", \"";
        // Bytes outside printable ASCII are written as numbers, since a raw CR or NUL would garble
        // the message. The mask keeps a byte such as 0x80 at 128 where char is signed and would
        // otherwise give -128.
        for (const char c : l.texts[i])
            *os << (c >= ' ' && c < 127 ? std::string(1, c) : "\\x" + std::to_string(c & 0xff));
        *os << "\"} ";
    }
}

// The tokenizer's lexemes with the given delimiters; a token's text may hold a NUL, so it is
// taken by its size.
Lexemes ByTokenizer(const std::string& line, const char* delimiters = " \t", int count = 2)
{
    Tokenizer lexer(line.data(), static_cast<int>(line.size()), delimiters, count);
    Lexemes out;
    // NextToken hands over a heap object that the caller deletes, and a null pointer at the end of
    // the line.
    while (Token* token = lexer.NextToken()) {
        out.kinds.push_back(token->GetKind());
        // GetSize counts the terminating NUL: "2.5" reports 4, of which 3 bytes are text.
        out.texts.emplace_back(token->GetText(), static_cast<size_t>(token->GetSize() - 1));
        delete token;
        // Gives up after 41 tokens, so a tokenizer that never reaches its end fails the check
        // below instead of hanging the test.
        if (out.kinds.size() > 40)
            break;
    }
    // A further call after the end must still return null. After the early break above, this is
    // also the check that reports leftover tokens.
    EXPECT_EQ(lexer.NextToken(), nullptr);
    return out;
}

// The scanner reports positions in the line rather than copies, so the texts are cut out here. It
// takes no delimiter set, so its result is comparable with ByTokenizer's under the default space
// and tab.
Lexemes ByFieldScanner(const std::string& line)
{
    FieldScanner scanner(line.data(), static_cast<int>(line.size()));
    Lexemes out;
    Field field;
    // The count is tested before Next, so reaching the limit does not consume a field that would
    // then be missing from the result.
    while (out.kinds.size() <= 40 && scanner.Next(field)) {
        EXPECT_GT(field.size, 0);
        // The field must lie inside the line. substr would silently shorten one that runs past the
        // end, and throw for a start beyond it.
        EXPECT_LE(field.first + field.size, static_cast<int>(line.size()));
        out.kinds.push_back(field.kind);
        out.texts.push_back(
            line.substr(static_cast<size_t>(field.first), static_cast<size_t>(field.size)));
    }
    EXPECT_FALSE(scanner.Next(field));
    return out;
}

// Both readers are held to the same written-out result, so an error they share shows up too. In
// the texts expected here, a lexeme is as long as its count of token characters, and a skipped
// byte moves its start only while a single one has been seen. "12-3" has three token characters
// and starts at 0, giving "12-"; "5-3" has two and starts at the sign, giving "-3".
TEST(TextRules, Lexemes)
{
    const struct {
        const char* rule;
        // A std::string, because some lines hold a NUL; their literals need the s suffix or they
        // would end there. Split literals such as "\xff" "12" keep the digits from being read as
        // part of the escape.
        std::string line;
        Lexemes want;
    } cases[] = {
        {"T1 nothing but delimiters", " \t\t  ", {}},
        {"T1 a run of delimiters between and around",
         "\t  1 \t\t 2.5\t ",
         {{Integer, Real}, {"1", "2.5"}}},
        {"T1 skipped bytes alone", "-+,\r\x80", {}},
        {"T1 a sign before a lexeme is passed over", "-5", {{Integer}, {"5"}}},
        {"T1 a plus too", "+3.5", {{Real}, {"3.5"}}},
        {"T1 a sign and a delimiter", "- 5", {{Integer}, {"5"}}},
        {"T2 a comment alone", "# note", {{Comment}, {"# note"}}},
        {"T2 a comment holds delimiters and marks", "#a 1\t# b ", {{Comment}, {"#a 1\t# b "}}},
        {"T2 a comment after a delimiter", "5 #x", {{Integer, Comment}, {"5", "#x"}}},
        {"T3 a comment directly after a number", "5#x", {{Integer, Comment}, {"5", "#x"}}},
        {"T3 a mark alone after a number", "12#", {{Integer, Comment}, {"12", "#"}}},
        {"T3 a comment directly after a word", "a#b", {{Identifier, Comment}, {"a", "#b"}}},
        {"T3 skipped bytes do not end a lexeme", "1,2", {{Integer}, {",2"}}},
        {"T3 one delimiter is used up, the next begins no lexeme",
         "1  2",
         {{Integer, Integer}, {"1", "2"}}},
        {"T4 digits", "22050", {{Integer}, {"22050"}}},
        {"T4 a real", "440.5", {{Real}, {"440.5"}}},
        {"T4 a real ending in its point", "5.", {{Real}, {"5."}}},
        {"T4 a lone point", ".", {{Malformed}, {"."}}},
        {"T4 a lone point between numbers",
         "1 . 2",
         {{Integer, Malformed, Integer}, {"1", ".", "2"}}},
        {"T4 a point first", ".5", {{Malformed}, {".5"}}},
        {"T4 two points", "1.2.3", {{Malformed}, {"1.2.3"}}},
        {"T4 an exponent", "1e5", {{Malformed}, {"1e5"}}},
        {"T4 letters after digits", "12ab", {{Malformed}, {"12ab"}}},
        {"T4 a word with digits", "ab12", {{Identifier}, {"ab12"}}},
        {"T4 an underscore first", "_x1", {{Identifier}, {"_x1"}}},
        {"T4 a point in a word", "a.b", {{Malformed}, {"a.b"}}},
        {"T4 a letter after a point", "1.a", {{Malformed}, {"1.a"}}},
        {"T4 skipped bytes do not decide the kind", "1-2.5", {{Real}, {"-2.5"}}},
        {"T5 a sign after one digit moves the start", "5-3", {{Integer}, {"-3"}}},
        {"T5 a sign after two digits stays inside", "12-3", {{Integer}, {"12-"}}},
        {"T5 a trailing sign", "5-", {{Integer}, {"-"}}},
        {"T5 a sign before the point", "1-.5", {{Real}, {"-.5"}}},
        {"T5 several skipped bytes: the last one counts", "7+-9", {{Integer}, {"-9"}}},
        {"T5 a CR after one digit", "7\r", {{Integer}, {"\r"}}},
        {"T5 a CR after two digits", "70\r", {{Integer}, {"70"}}},
        {"T5 a NUL after one digit", "1\0 2"s, {{Integer, Integer}, {"\0"s, "2"}}},
        {"T5 a NUL inside",
         "1\0"
         "23"s,
         {{Integer},
          {"\0"
           "23"s}}},
        {"T5 a high byte before a number",
         "\xff"
         "12",
         {{Integer}, {"12"}}},
        {"T5 a high byte after one digit", "1\xff", {{Integer}, {"\xff"}}},
        {"a LF handed over is a skipped byte", "1\n2", {{Integer}, {"\n2"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        EXPECT_EQ(ByTokenizer(c.line), c.want);
        EXPECT_EQ(ByFieldScanner(c.line), c.want);
    }
}

// Token characters and '#' keep their class when the delimiter set lists them; a byte of the
// set that is of neither ends a lexeme, and without delimiters a space is a skipped byte.
TEST(TextRules, TheDelimiterSet)
{
    // These cases go through the tokenizer alone, which takes its delimiters as an argument. In
    // "12\t3" with a space as the set, the tab comes after two digits and so stays inside: three
    // token characters counted from the start give "12\t".
    const struct {
        const char* rule;
        std::string line;
        const char* delimiters;
        Lexemes want;
    } cases[] = {
        {"a comma as the delimiter", "1,2", ",", {{Integer, Integer}, {"1", "2"}}},
        {"a letter listed stays a token character", "a1a", "a", {{Identifier}, {"a1a"}}},
        {"a digit listed stays a token character", "121", "2", {{Integer}, {"121"}}},
        {"'#' listed stays the comment mark", "1#2", "#", {{Integer, Comment}, {"1", "#2"}}},
        {"no delimiters: a space is skipped", "1 2", "", {{Integer}, {" 2"}}},
        {"a tab that is not listed is skipped", "12\t3", " ", {{Integer}, {"12\t"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        // The count comes from strlen, which leaves the literal's closing NUL out of the set and
        // gives 0 for the empty set.
        EXPECT_EQ(ByTokenizer(c.line, c.delimiters, static_cast<int>(std::strlen(c.delimiters))),
                  c.want);
    }
}

// Every line of bytes read with the given capacity, by the line reader and by the block
// reader over blocks from one piece up, rewound once.
std::vector<std::vector<std::string>> LinesByEachReader(const std::string& bytes, int capacity)
{
    // Receives nine lists: one from the line reader, then two passes for each of the four block
    // sizes. The caller expects them to be equal.
    std::vector<std::vector<std::string>> each;
    // fmemopen wants a pointer to non-const memory, even for reading. The copy is declared before
    // the readers, so it outlives the streams opened on it.
    std::string copy = bytes;
    {
        LineReader reader(fmemopen(&copy[0], copy.size(), "r"), capacity);
        std::vector<std::string> lines;
        // The limit of 50 lines ends the loop if a reader never reports its end; the surplus lines
        // then make the comparison fail.
        while (lines.size() < 50 && !reader.AtEnd()) {
            reader.ReadLine();
            // The length must lead exactly to the terminator, so that callers may use the line as
            // a C string or by its length.
            EXPECT_EQ(reader.GetLine()[reader.GetLineLength()], '\0');
            lines.emplace_back(reader.GetLine(), static_cast<size_t>(reader.GetLineLength()));
        }
        each.push_back(lines);
    }
    // The block size must not show in the result. For a capacity of 8 the sizes asked for are 1,
    // 9, 11 and 4096; the last exceeds the whole input of every case in the Lines test.
    for (const size_t block :
         {size_t{1}, size_t(capacity + 1), size_t(capacity + 3), size_t{4096}}) {
        BlockLineReader reader(fmemopen(&copy[0], copy.size(), "r"), capacity, block);
        // The second pass reads the same stream after Rewind and must give the same lines, so
        // nothing of the first pass may linger.
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<std::string> lines;
            const char* text;
            int length;
            while (lines.size() < 50 && reader.Next(text, length))
                lines.emplace_back(text, static_cast<size_t>(length));
            each.push_back(lines);
            reader.Rewind();
        }
    }
    return each;
}

// With a capacity of 8 a line holds 7 bytes, so the cases show the capacity's rules at a
// length that reads; the readers take any capacity, LineCapacity (128) in the program.
TEST(TextRules, Lines)
{
    // Traced with this capacity: "abcdefgh\n" gives the full piece "abcdefg", then "h". In
    // "abcdef\r\nz\n" the CR is the seventh byte and the LF comes just after the piece, yet the
    // pair still counts as one line end and no empty line follows.
    const int capacity = 8;
    const struct {
        const char* rule;
        std::string bytes;
        // A piece is measured in stream bytes, not in text. "ab\0cdefgh\n" is cut after seven
        // bytes, at "ab\0cdef", whose text stops at the NUL as "ab"; the next piece is "gh".
        std::vector<std::string> lines;
    } cases[] = {
        {"L1 LF ends a line", "ab\ncd\n", {"ab", "cd"}},
        {"L1 CR LF ends a line", "ab\r\ncd\r\n", {"ab", "cd"}},
        {"L1 an empty line, and one of CR LF", "\n\r\n", {"", ""}},
        {"L2 one byte short of the capacity, whole", "abcdef\n", {"abcdef"}},
        {"L2 a full piece, then an empty line", "abcdefg\n", {"abcdefg", ""}},
        {"L2 one byte beyond", "abcdefgh\n", {"abcdefg", "h"}},
        {"L2 two full pieces and a rest", "abcdefg1234567xy", {"abcdefg", "1234567", "xy"}},
        {"L3 a full piece ending in CR before LF", "abcdef\r\nz\n", {"abcdef", "z"}},
        {"L3 the pair as the stream's end", "abcdef\r\n", {"abcdef"}},
        {"L2 a CR LF just beyond a full piece", "abcdefg\r\nz", {"abcdefg", "", "z"}},
        {"L4 a full piece ending in CR without LF", "abcdef\rxy\n", {"abcdef\r", "xy"}},
        {"L4 a CR as the stream's last byte", "abcdef\r", {"abcdef\r"}},
        {"L4 a lone CR inside", "a\rb\n", {"a\rb"}},
        {"L4 CR CR LF keeps the first CR", "a\r\r\n", {"a\r"}},
        {"L5 no LF at the end", "ab\ncd", {"ab", "cd"}},
        {"L5 nothing after the last LF", "ab\n", {"ab"}},
        {"L6 a NUL ends the text", "ab\0cd\nef\n"s, {"ab", "ef"}},
        {"L6 but not the line", "ab\0cdefgh\n"s, {"ab", "gh"}},
        {"L6 a NUL first", "\0\nx"s, {"", "x"}},
        {"L6 a NUL before CR LF", "a\0\r\nb"s, {"a", "b"}},
        {"high bytes are ordinary", "\x80\xff\n", {"\x80\xff"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        for (const std::vector<std::string>& lines : LinesByEachReader(c.bytes, capacity))
            EXPECT_EQ(lines, c.lines);
    }
}

// An empty stream has no line (L5); fmemopen refuses a buffer of no bytes, so a file is not
// needed: a stream at its end reads the same.
TEST(TextRules, AnEmptyStreamHasNoLine)
{
    char byte = 'x';
    FILE* lines = fmemopen(&byte, 1, "r");
    // Reading the last byte does not set the stream's end-of-file indicator. The reader therefore
    // has to discover the end itself, before a first ReadLine.
    ASSERT_EQ(std::fgetc(lines), 'x');
    LineReader reader(lines, LineCapacity);
    EXPECT_TRUE(reader.AtEnd());
    // A second stream over the same byte, so the block reader's result does not depend on what the
    // line reader did with the first.
    FILE* blocks = fmemopen(&byte, 1, "r");
    ASSERT_EQ(std::fgetc(blocks), 'x');
    BlockLineReader block(blocks, LineCapacity);
    const char* text;
    int length;
    // With a false result, text and length are not looked at; they were never initialised here.
    EXPECT_FALSE(block.Next(text, length));
}

// CutLine on its own: what it takes from the bytes it is given (their precondition met).
TEST(TextRules, CutLineConsumesTheLineEnd)
{
    const struct {
        std::string bytes;
        // size is the length of the text, consumed how far the caller moves on. "ab\r\ncd" gives 2
        // and 4. "abcdef\r\n" consumes 8, one more than a full piece, to take the LF along,
        // whereas "abcdefg\n" consumes 7 and leaves its LF to become an empty line at the next
        // cut.
        size_t size, consumed;
    } cases[] = {
        {"ab\ncd", 2, 3},     {"ab\r\ncd", 2, 4},  {"abcdefgh", 7, 7},
        {"abcdef\r\n", 6, 8}, {"abcdef\rx", 7, 7}, {"ab\0c\n"s, 2, 5},
        {"\n", 0, 1},         {"abcdefg\n", 7, 7}, {"a", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const LineCut cut = CutLine(c.bytes.data(), c.bytes.size(), 8);
        EXPECT_EQ(cut.size, c.size);
        EXPECT_EQ(cut.consumed, c.consumed);
    }
}

// P1: ReadPlainLine takes a plain line whose every lexeme is a number, with the cut CutLine
// makes and the lexemes NextLexeme finds, each number's text handed to the reader whole; it
// leaves every other line alone. A capacity of 8 shows where the line's reach ends.
TEST(TextRules, PlainLines)
{
    const int capacity = 8;
    const struct {
        const char* rule;
        std::string bytes; // the line and what follows it
        bool plain;
    } cases[] = {
        {"P1 numbers between tabs", "0\t44.5\nx", true},
        {"P1 spaces and tabs around them", " 1 \t2.\n", true},
        {"P1 delimiters after the last number", "1\t2 \t\n", true},
        {"P1 a CR LF end", "12\t3\r\n", true},
        {"P1 a blank line", "\n", true},
        {"P1 a blank CR LF line", "\r\n", true},
        {"P1 delimiters alone", " \t \n", true},
        {"P1 the LF as the last byte of the reach", "123456\n", true},
        {"L2 no LF within the reach", "1234567\n", false},
        {"L3 the CR LF across the reach's end", "123456\r\n", false},
        {"L5 no LF at all", "1 2", false},
        {"T1 a sign", "0 -5\n", false},
        {"T4 a point first", "0 .5\n", false},
        {"T4 two points", "1.2.3\n", false},
        {"T4 a letter after digits", "5a\n", false},
        {"T2 a comment", "5 #\n", false},
        {"T3 a comment right after a number", "5#\n", false},
        {"L4 a lone CR", "4\r4\n", false},
        {"L4 CR CR LF", "4\r\r\n", false},
        {"L6 a NUL", "4\0 4\n"s, false},
        {"a high byte", "4\xb0\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        std::vector<std::string> numbers;
        LineCut cut{99, 99};
        const int count = ReadPlainLine(
            c.bytes.data(), c.bytes.size(), capacity,
            [&](int index, const char* first, const char* limit) {
                EXPECT_EQ(index, static_cast<int>(numbers.size()));
                double value;
                const char* end = ReadPlainNumber(first, limit, value);
                numbers.emplace_back(first, end ? end : first);
                return end;
            },
            cut);
        EXPECT_EQ(count >= 0, c.plain);
        if (count < 0) {
            EXPECT_EQ(cut.size, 99u) << "a line it leaves is not cut";
            continue;
        }
        const LineCut whole = CutLine(c.bytes.data(), c.bytes.size(), capacity);
        EXPECT_EQ(cut.size, whole.size);
        EXPECT_EQ(cut.consumed, whole.consumed);
        const Lexemes lexemes = ByFieldScanner(c.bytes.substr(0, whole.size));
        EXPECT_EQ(count, static_cast<int>(lexemes.texts.size()));
        EXPECT_EQ(numbers, lexemes.texts);
        for (const int kind : lexemes.kinds)
            EXPECT_TRUE(kind == Integer || kind == Real);
    }
}

// A reader that stops before the end of a number's run (taking less than the lexeme) makes the
// line not plain: the lexeme is then left to NextLexeme.
TEST(TextRules, APlainLineNeedsEachNumberReadWhole)
{
    const std::string line = "12\t34\n";
    LineCut cut{0, 0};
    EXPECT_EQ(ReadPlainLine(
                  line.data(), line.size(), LineCapacity,
                  [](int, const char* first, const char*) { return first + 1; }, cut),
              -1);
    EXPECT_EQ(ReadPlainLine(
                  line.data(), line.size(), LineCapacity,
                  [](int, const char*, const char*) -> const char* { return nullptr; }, cut),
              -1);
}

} // namespace
