// TokenizerTest.cpp: token kinds, the slice a token's text is cut from, comments, the end.
#include "Tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

struct Lexeme {
    int kind;
    std::string text;
    bool operator==(const Lexeme& o) const { return kind == o.kind && text == o.text; }
};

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
        EXPECT_EQ(token->GetSize(), static_cast<int>(std::string(token->GetText()).size()) + 1);
        tokens.push_back({token->GetKind(), token->GetText()});
        delete token;
        if (tokens.size() > 50)
            break;
    }
    EXPECT_EQ(lexer.NextToken(), nullptr);
    EXPECT_EQ(lexer.NextToken(), nullptr);
    return tokens;
}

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
    }
}

TEST(Tokenizer, DelimiterSetIsHonoured)
{
    EXPECT_EQ(Tokens("1,2", ",", 1), (std::vector<Lexeme>{{Integer, "1"}, {Integer, "2"}}));
    // Token characters and '#' keep their class even when listed as delimiters.
    EXPECT_EQ(Tokens("a1a", "a", 1), (std::vector<Lexeme>{{Identifier, "a1a"}}));
    EXPECT_EQ(Tokens("1#2", "#", 1), (std::vector<Lexeme>{{Integer, "1"}, {Comment, "#2"}}));
    // Without delimiters a space is skipped like a sign.
    EXPECT_EQ(Tokens("1 2", "", 0), (std::vector<Lexeme>{{Integer, " 2"}}));

    Tokenizer lexer("", 0, " \t", 2);
    EXPECT_TRUE(lexer.IsDelimiter(' '));
    EXPECT_TRUE(lexer.IsDelimiter('\t'));
    EXPECT_FALSE(lexer.IsDelimiter('\0'));
    EXPECT_FALSE(lexer.IsDelimiter('-'));
}

TEST(Tokenizer, ScansOnlyTheGivenLength)
{
    const char line[] = "12 34";
    Tokenizer lexer(line, 3, " ", 1);
    Token* token = lexer.NextToken();
    ASSERT_NE(token, nullptr);
    EXPECT_STREQ(token->GetText(), "12");
    delete token;
    EXPECT_EQ(lexer.NextToken(), nullptr);
}

TEST(Token, EmptyAndCopied)
{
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
        EXPECT_EQ(token.GetKind(), 0);
    }

    const Token word("key value", 4, 8, Identifier);
    EXPECT_STREQ(word.GetText(), "value");
    EXPECT_EQ(word.GetSize(), 6);
    EXPECT_EQ(word.GetKind(), Identifier);

    Token copy(word);
    EXPECT_STREQ(copy.GetText(), "value");
    EXPECT_NE(copy.GetText(), word.GetText());
    EXPECT_EQ(copy.GetSize(), 6);
    EXPECT_EQ(copy.GetKind(), Identifier);

    Token target("12", 0, 1, Integer);
    target = word;
    EXPECT_STREQ(target.GetText(), "value");
    EXPECT_EQ(target.GetKind(), Identifier);
    target = Token(nullptr, 0, 0, Real);
    EXPECT_EQ(target.GetText(), nullptr);
    EXPECT_EQ(target.GetSize(), 0);
    EXPECT_EQ(target.GetKind(), 0);
    Token& self = copy;
    copy = self;
    EXPECT_STREQ(copy.GetText(), "value");
}

} // namespace
