// DataFileCheck.cpp: the check every data file passes before a post-collection window opens it.
#include "DataFileCheck.h"

#include "LineReader.h"
#include "Tokenizer.h"

#include <cstdio>

bool ValidateDataFile(const char* fileName)
{
    // A plain array without a terminating null, so sizeof passes exactly 2 delimiters.
    static const char delimiters[] = {' ', '\t'};
    bool valid = true;
    {
        LineReader reader(fileName, 128);
        if (!reader.IsOpen()) {
            valid = false; // the reader has said why
        } else {
            int lineNumber = 0;
            int expected = 0; // fields per line, fixed by line 1
            while (valid && !reader.AtEnd()) {
                ++lineNumber;
                reader.ReadLine();
                Tokenizer lexer(reader.GetLine(), reader.GetLineLength(), delimiters,
                                sizeof delimiters);
                int count = 0;
                while (Token* token = lexer.NextToken()) {
                    ++count;
                    if (lineNumber == 1)
                        expected = count;
                    const TokenKind kind = token->GetKind();
                    // Freed before the kind is tested, so the break leaks nothing.
                    delete token;
                    if (kind != Integer && kind != Real) {
                        std::fprintf(stderr, "Invalid token in line %i\n", lineNumber);
                        valid = false;
                        break;
                    }
                }
                // A first line without fields leaves expected at 0 and is refused here.
                if (valid && expected != 2 && expected != 3) {
                    std::fprintf(stderr,
                                 "Invalid number of tokens in line %i (%i tokens found, must be 2 "
                                 "or 3)\n",
                                 lineNumber, count);
                    valid = false;
                }
                // After a first line of 2 fields, a line of 3 gives 3 against 2 and fails.
                if (valid && count != expected) {
                    std::fprintf(stderr,
                                 "Invalid number of tokens in line %i (%i tokens found, expected "
                                 "%i)\n",
                                 lineNumber, count, expected);
                    valid = false;
                }
            }
        }
    } // the file is closed before the caller may open it again
    if (!valid)
        std::fprintf(stderr, "Input file %s could not be loaded.\n\n", fileName);
    std::fflush(stderr);
    return valid;
}
