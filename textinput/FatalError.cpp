// FatalError.cpp: the fatal exit shared by the tokenizer and the settings loader.
#include "FatalError.h"

#include <cstdio>
#include <cstdlib>

void ExitWithMessage(const char* message)
{
    std::fputs(message, stderr);
    std::fflush(stderr);
    std::exit(1);
}
