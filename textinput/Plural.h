// Plural.h: a count in words, as every message of the program gives one.
#pragma once

#include <string>

// "1 line", "2 lines", "0 lines".
inline std::string Plural(long long n, const char* word)
{
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}
