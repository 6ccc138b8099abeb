// TokenizerTest.cpp: token kinds, the slice a token's text is cut from, comments, the end; and
// the field scanner of the block reader, which must find the same tokens in every line.
#include "Tokenizer.h"
#include "BlockLineReader.h"

#include <gtest/gtest.h>

#include <cstring>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace
{

// One token as the tests compare it, whether it came from a Token object or from a Field's
// position in the line.
struct Lexeme {
    int kind;
    std::string text;
    // std::vector's own comparison relies on this, so whole token lists can be given to EXPECT_EQ.
    bool operator==(const Lexeme& o) const { return kind == o.kind && text == o.text; }
};

// GoogleTest picks this up by argument-dependent lookup, also for the elements of a vector, so a
// failed comparison shows kinds and texts.
void PrintTo(const Lexeme& l, std::ostream* os)
{
    *os << "{" << l.kind << ", \"" << l.text << "\"}";
}

// All tokens of line with the delimiters every caller uses, then checks the end stays the end.
std::vector<Lexeme> Tokens(const std::string& line, const char* delimiters = " \t",
                           int delimiterCount = 2)
{
    Tokenizer lexer(line.data(), static_cast<int>(line.size()), delimiters, delimiterCount);
    std::vector<Lexeme> tokens;
    while (Token* token = lexer.NextToken()) {
        // The reported size must be the C string's length plus its terminator. This also means
        // that lines given to this helper must not put a NUL inside a token, as the text would
        // then seem shorter than its size.
        EXPECT_EQ(token->GetSize(), static_cast<int>(std::string(token->GetText()).size()) + 1);
        // The text is copied into a std::string before the token that owns it is deleted.
        tokens.push_back({token->GetKind(), token->GetText()});
        delete token;
        // Stops a tokenizer that never ends; the two checks below then fail.
        if (tokens.size() > 50)
            break;
    }
    EXPECT_EQ(lexer.NextToken(), nullptr);
    EXPECT_EQ(lexer.NextToken(), nullptr);
    return tokens;
}

// The same with the field scanner (its delimiters are always space and tab).
std::vector<Lexeme> Fields(const std::string& line)
{
    FieldScanner scanner(line.data(), static_cast<int>(line.size()));
    std::vector<Lexeme> tokens;
    Field field;
    // Testing the limit first keeps Next from consuming a field that would not be recorded.
    while (tokens.size() <= 50 && scanner.Next(field))
        tokens.push_back({field.kind, line.substr(static_cast<size_t>(field.first),
                                                  static_cast<size_t>(field.size))});
    EXPECT_FALSE(scanner.Next(field));
    return tokens;
}

// Each line goes through both scanners against one expected list. A sign right before a token is
// dropped, but after a single token character it becomes the start of the text: "5 -3" gives "5"
// and "3", while "5-3" gives the one token "-3".
TEST(Tokenizer, KindsAndTexts)
{
    const struct {
        const char* what;
        std::string line;
        std::vector<Lexeme> tokens;
    } cases[] = {
        {"empty line", "", {}},
        {"only delimiters", " \t \t", {}},
        {"key and value", "sample_rate 22050", {{Identifier, "sample_rate"}, {Integer, "22050"}}},
        {"many delimiters around", "\t 1 \t\t2.5  ", {{Integer, "1"}, {Real, "2.5"}}},
        {"real", "22050.0", {{Real, "22050.0"}}},
        {"real ending in a point", "5.", {{Real, "5."}}},
        {"leading point", ".5", {{Malformed, ".5"}}},
        {"two points", "1.2.3", {{Malformed, "1.2.3"}}},
        {"letters after digits", "12ab", {{Malformed, "12ab"}}},
        {"exponent", "1e5", {{Malformed, "1e5"}}},
        {"digits after letters", "ab12", {{Identifier, "ab12"}}},
        {"underscore first", "_x", {{Identifier, "_x"}}},
        {"point after a letter", "a.b", {{Malformed, "a.b"}}},
        {"letter after a point", "1.a", {{Malformed, "1.a"}}},
        {"comment inside a word", "a#b", {{Identifier, "a"}, {Comment, "#b"}}},
        {"comment alone", "# note", {{Comment, "# note"}}},
        {"comment after a word", "x # y", {{Identifier, "x"}, {Comment, "# y"}}},
        {"comment holds what follows", "#a 1 # b", {{Comment, "#a 1 # b"}}},
        {"leading minus dropped", "-5", {{Integer, "5"}}},
        {"leading plus dropped", "+3.5", {{Real, "3.5"}}},
        {"negative real", "-0.5", {{Real, "0.5"}}},
        {"sign after one digit starts the slice", "5-3", {{Integer, "-3"}}},
        {"sign after two digits stays inside", "12-3", {{Integer, "12-"}}},
        {"trailing sign", "5-", {{Integer, "-"}}},
        {"sign before a point", "1-.5", {{Real, "-.5"}}},
        {"sign inside a word", "a-b", {{Identifier, "-b"}}},
        {"sign after a delimiter", "5 -3", {{Integer, "5"}, {Integer, "3"}}},
        {"comma skipped", "1,5", {{Integer, ",5"}}},
        {"CR after one digit", "7\r", {{Integer, "\r"}}},
        {"CR after two digits", "70\r", {{Integer, "70"}}},
        {"high byte skipped",
         "\xff"
         "12",
         {{Integer, "12"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Tokens(c.line), c.tokens);
        EXPECT_EQ(Fields(c.line), c.tokens);
    }
}

// Random lines over the characters that decide kinds and slices: the field scanner finds the
// tokenizer's tokens, and a number's value is atof's of the token's text (in the C locale, as
// the data files are read).
TEST(FieldScanner, AgreesWithTheTokenizerAndAtof)
{
    // The point is listed twice and so drawn twice as often. There is no NUL, which Tokens could
    // not check. CR, \v and \f are white space to atof but not delimiters here, so a number's text
    // can begin with one.
    const char alphabet[] = {'0', '5', '9',  '.',  '.',  ' ',    '\t',   '-', '+', '#', 'e',
                             '_', ',', '\r', '\v', '\f', '\x80', '\xff', '1', '2', '3', '4'};
    // A fixed seed: the standard defines this generator's output, so a failing line comes up again
    // in the next run.
    std::mt19937 random(3);
    for (int i = 0; i < 40000; ++i) {
        std::string line;
        // At most 23 characters, hence at most 23 tokens, well below the limit of 50 in the
        // helpers.
        const size_t length = random() % 24;
        for (size_t k = 0; k < length; ++k)
            line += alphabet[random() % sizeof alphabet];
        SCOPED_TRACE("line «" + line + "»");
        const std::vector<Lexeme> expected = Tokens(line);
        // ASSERT rather than EXPECT, so the first disagreement ends the test instead of being
        // followed by thousands more.
        ASSERT_EQ(Fields(line), expected);
        // Scanned once more, because Fields returns copied texts while FieldValue needs the Field
        // itself and the line it points into.
        FieldScanner scanner(line.data(), static_cast<int>(line.size()));
        Field field;
        while (scanner.Next(field)) {
            if (field.kind != Integer && field.kind != Real)
                continue;
            // atof needs a terminated string that ends where the field does. The text may start
            // with a skipped byte: for "1,5" it is ",5", from which atof gets 0, and FieldValue
            // has to give the same.
            const std::string text =
                line.substr(static_cast<size_t>(field.first), static_cast<size_t>(field.size));
            const double value = FieldValue(line.data(), field);
            const double reference = std::atof(text.c_str());
            // The sign is compared separately because -0.0 == 0.0 holds. The line "5-0" gives the
            // text "-0", whose value is negative zero.
            ASSERT_EQ(std::signbit(value), std::signbit(reference)) << "«" << text << "»";
            ASSERT_EQ(value, reference) << "«" << text << "»";
        }
    }
}

// Long runs of digits, where a quick exact conversion no longer applies: still atof's double,
// so the float stored from it is the same.
TEST(FieldScanner, LongNumbersConvertAsAtofDoes)
{
    std::mt19937_64 random(5);
    for (int i = 0; i < 20000; ++i) {
        // Up to 12 digits. Odd rounds add a point and up to 20 more, the length of the largest
        // 64-bit number.
        std::string text = std::to_string(random() % 1000000000000ull);
        if (i % 2)
            text += "." + std::to_string(random());
        // Up to 39 leading zeros, which lengthen the number without changing its value.
        if (i % 5 == 0)
            text = std::string(random() % 40, '0') + text;
        // Up to 89 nines. On an even round they make an integer far beyond 64 bits; on an odd one
        // they only extend the fraction.
        if (i % 7 == 0)
            text += std::string(random() % 90, '9');
        // Cut to 127 characters, the most text a line of LineCapacity holds. At most 51 digits
        // stand before a point, so the cut never removes it and odd rounds stay Real.
        text = text.substr(0, 127);
        SCOPED_TRACE(text);
        FieldScanner scanner(text.data(), static_cast<int>(text.size()));
        Field field;
        ASSERT_TRUE(scanner.Next(field));
        ASSERT_TRUE(field.kind == Integer || field.kind == Real);
        // Exact equality, no tolerance: a result off by the last bit fails.
        ASSERT_EQ(FieldValue(text.data(), field), std::atof(text.c_str()));
    }
}

TEST(Tokenizer, DelimiterSetIsHonoured)
{
    // The comma separates here because the set names it; under space and tab the same line is one
    // token, ",2".
    EXPECT_EQ(Tokens("1,2", ",", 1), (std::vector<Lexeme>{{Integer, "1"}, {Integer, "2"}}));
    // Token characters and '#' keep their class even when listed as delimiters.
    EXPECT_EQ(Tokens("a1a", "a", 1), (std::vector<Lexeme>{{Identifier, "a1a"}}));
    EXPECT_EQ(Tokens("1#2", "#", 1), (std::vector<Lexeme>{{Integer, "1"}, {Comment, "#2"}}));
    // Without delimiters a space is skipped like a sign.
    EXPECT_EQ(Tokens("1 2", "", 0), (std::vector<Lexeme>{{Integer, " 2"}}));

    // An empty line will do, as these questions concern the delimiter set and not the text.
    Tokenizer lexer("", 0, " \t", 2);
    EXPECT_TRUE(lexer.IsDelimiter(' '));
    EXPECT_TRUE(lexer.IsDelimiter('\t'));
    // The count of 2 stops before the literal's terminator, so NUL must not pass for a delimiter.
    EXPECT_FALSE(lexer.IsDelimiter('\0'));
    EXPECT_FALSE(lexer.IsDelimiter('-'));
}

TEST(Tokenizer, ScansOnlyTheGivenLength)
{
    const char line[] = "12 34";
    // The length 3 covers "12 " only. The "34" behind it is in memory but must not be reached, so
    // the second call finds the end.
    Tokenizer lexer(line, 3, " ", 1);
    Token* token = lexer.NextToken();
    ASSERT_NE(token, nullptr);
    EXPECT_STREQ(token->GetText(), "12");
    delete token;
    EXPECT_EQ(lexer.NextToken(), nullptr);
}

// first and last are both inclusive: 4 to 8 of "key value" is the five characters "value", with a
// size of 6 for the terminator.
TEST(Token, EmptyAndCopied)
{
    // Each row breaks one condition for a slice: the order of its ends, the source, the lower
    // bound.
    const struct {
        const char* what;
        const char* source;
        int first, last;
    } empties[] = {
        {"first after last", "abc", 2, 1},
        {"null source", nullptr, 0, 2},
        {"negative first", "abc", -1, 1},
    };
    for (const auto& c : empties) {
        SCOPED_TRACE(c.what);
        const Token token(c.source, c.first, c.last, Integer);
        EXPECT_EQ(token.GetSize(), 0);
        EXPECT_EQ(token.GetText(), nullptr);
        // The kind passed in was Integer; a token without text reports 0 instead.
        EXPECT_EQ(token.GetKind(), 0);
    }

    const Token word("key value", 4, 8, Identifier);
    EXPECT_STREQ(word.GetText(), "value");
    EXPECT_EQ(word.GetSize(), 6);
    EXPECT_EQ(word.GetKind(), Identifier);

    Token copy(word);
    EXPECT_STREQ(copy.GetText(), "value");
    // The copy must have a buffer of its own, since both tokens are destroyed at the end of the
    // test.
    EXPECT_NE(copy.GetText(), word.GetText());
    EXPECT_EQ(copy.GetSize(), 6);
    EXPECT_EQ(copy.GetKind(), Identifier);

    // Starts with a shorter text than the one assigned, so the assignment cannot simply reuse the
    // old buffer's size.
    Token target("12", 0, 1, Integer);
    target = word;
    EXPECT_STREQ(target.GetText(), "value");
    EXPECT_EQ(target.GetKind(), Identifier);
    // Assigning an empty token must clear text, size and kind, leaving nothing of "value" behind.
    target = Token(nullptr, 0, 0, Real);
    EXPECT_EQ(target.GetText(), nullptr);
    EXPECT_EQ(target.GetSize(), 0);
    EXPECT_EQ(target.GetKind(), 0);
    // Assignment through an alias of the same object. Releasing the old text before copying would
    // destroy the source as well.
    Token& self = copy;
    copy = self;
    EXPECT_STREQ(copy.GetText(), "value");
}

} // namespace

TEST(Tokenizer, TheRestOfALineAsItStands)
{
    // White space and the line end are trimmed around the rest and a comment is cut off, but what
    // lies inside stays as written: "key a\tb  c" keeps its tab and both spaces. Device names
    // depend on this, as splitting them into tokens would lose their spacing and punctuation.
    const struct {
        const char* line;
        const char* rest; // after the first token
    } cases[] = {
        {"input_device  USB Audio CODEC (hw:1,0)  \r\n", "USB Audio CODEC (hw:1,0)"},
        {"key\tHDA Intel PCH: ALC3246 Analog (hw:0,0) # the built-in one",
         "HDA Intel PCH: ALC3246 Analog (hw:0,0)"},
        {"key # only a comment", ""},
        {"key", ""},
        {"key a\tb  c", "a\tb  c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Tokenizer lexer(c.line, static_cast<int>(std::strlen(c.line)), " \t", 2);
        // Takes the key off the line, so that TakeRest starts behind it; the token itself is not
        // needed.
        delete lexer.NextToken();
        EXPECT_EQ(lexer.TakeRest(), c.rest);
        EXPECT_EQ(lexer.NextToken(), nullptr); // the line is used up
    }
}
