// TokenizerOutOfMemoryTest.cpp: each exhausted allocation of the tokenizer ends the program with
// its own message and status 1; a block reader that cannot grow its block reads on in the one it
// has.
#include "BlockLineReader.h"
#include "DataFormat.h"
#include "FailingAllocation.h"
#include "FatalError.h"
#include "LineReader.h"
#include "Tokenizer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{

TEST(TokenizerDeathTest, ExhaustedMemoryEndsTheProgram)
{
    const auto exitsWith1 = testing::ExitedWithCode(1);
    EXPECT_EXIT(
        {
            failNothrowAllocation = 0;
            Tokenizer lexer("1 2", 3, " \t", 2);
        },
        exitsWith1, "^Error allocating memory for lexer string.\n$");
    EXPECT_EXIT(
        {
            failNothrowAllocation = 1;
            Tokenizer lexer("1 2", 3, " \t", 2);
        },
        exitsWith1, "^Error allocating memory for lexer delimiters.\n$");
    EXPECT_EXIT(
        {
            failNothrowAllocation = 0;
            Token token("abc", 0, 2, Identifier);
        },
        exitsWith1, "^Error allocating memory for lexeme.\n$");
    EXPECT_EXIT(
        {
            Token token("abc", 0, 2, Identifier);
            failNothrowAllocation = 0;
            Token copy(token);
        },
        exitsWith1, "^Error allocating memory for lexeme.\n$");
    EXPECT_EXIT(
        {
            Tokenizer lexer("abc", 3, " \t", 2);
            failNothrowAllocation = 1; // the token object is allocated, its text is not
            delete lexer.NextToken();
        },
        exitsWith1, "^Error allocating memory for lexeme.\n$");
    EXPECT_EXIT(ExitWithMessage("stop\n"), exitsWith1, "^stop\n$");
}

TEST(TokenizerDeathTest, NoFailureWithoutInjection)
{
    Tokenizer lexer("abc", 3, " \t", 2);
    Token* token = lexer.NextToken();
    ASSERT_NE(token, nullptr);
    EXPECT_STREQ(token->GetText(), "abc");
    delete token;
}

// Each step of the block's growth refused in turn (the first larger block, the full one):
// the refill goes on in the block it has, and no line is lost or changed.
TEST(BlockReaderMemory, ALargerBlockThatCannotBeHadLeavesTheLinesAsTheyAre)
{
    std::string bytes;
    for (int i = 0; bytes.size() < 300000; ++i)
        bytes += std::to_string(i * 7) + (i % 3 ? " 12.5 7\n" : std::string(i % 200, 'x') + "\r\n");
    std::vector<std::string> expected;
    {
        LineReader lines(fmemopen(&bytes[0], bytes.size(), "r"), LineCapacity);
        while (!lines.AtEnd()) {
            lines.ReadLine();
            expected.emplace_back(lines.GetLine(), static_cast<size_t>(lines.GetLineLength()));
        }
    }
    ASSERT_GT(expected.size(), 5000u);
    for (const size_t refused : {size_t{16384}, size_t{65536}}) {
        SCOPED_TRACE("a block of " + std::to_string(refused) + " bytes refused");
        BlockLineReader reader(fmemopen(&bytes[0], bytes.size(), "r"), LineCapacity);
        ASSERT_TRUE(reader.IsOpen());
        failLargeBytes = refused;
        failLargeNothrowAllocation = 0;
        std::vector<std::string> got;
        const char* text;
        int length;
        while (reader.Next(text, length))
            got.emplace_back(text, static_cast<size_t>(length));
        const bool refusedOne = failLargeNothrowAllocation == -1;
        failLargeNothrowAllocation = -1;
        EXPECT_TRUE(refusedOne);
        EXPECT_EQ(got, expected);
    }
}

} // namespace
