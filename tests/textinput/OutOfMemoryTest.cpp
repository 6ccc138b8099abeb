// OutOfMemoryTest.cpp: each exhausted allocation of the tokenizer ends the program with its
// own message and status 1.
#include "FailingAllocation.h"
#include "FatalError.h"
#include "Tokenizer.h"

#include <gtest/gtest.h>

namespace
{

// Checks that a failed allocation in the tokenizer or a token prints its own message and exits
// with status 1, and that the same path works when nothing fails. Each death statement runs in a
// child process, so the countdown it sets there reaches neither the next case nor the second test.
TEST(TokenizerDeathTest, ExhaustedMemoryEndsTheProgram)
{
    const auto exitsWith1 = testing::ExitedWithCode(1);
    EXPECT_EXIT(
        {
            failNothrowAllocation = 0;
            Tokenizer lexer("1 2", 3, " \t", 2);
        },
        exitsWith1, "^Error allocating memory for lexer string.\n$");
    // The count of 1 lets the string's allocation through and drops to 0, so the delimiters'
    // allocation fails.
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
    // The countdown is set after the first token exists, so the failure falls on the text the copy
    // allocates for itself.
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
    // The counter is still -1 here, which injects no failure.
    Tokenizer lexer("abc", 3, " \t", 2);
    Token* token = lexer.NextToken();
    ASSERT_NE(token, nullptr);
    EXPECT_STREQ(token->GetText(), "abc");
    delete token;
}

} // namespace
