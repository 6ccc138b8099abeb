// Utf8Test.cpp: the check of well-formed UTF-8 and the replacement character shown for what is
// not, one per ill-formed part, as a reader of the text would count them.
#include "Utf8.h"

#include <gtest/gtest.h>

namespace
{

const std::string fffd = "\xef\xbf\xbd";

TEST(Utf8, EachIllFormedPartBecomesOneReplacementCharacter)
{
    const struct {
        const char* what;
        std::string text;
        std::string shown; // the same as text when it is well-formed
    } cases[] = {
        {"plain ASCII", "s1.dat", "s1.dat"},
        {"empty", "", ""},
        {"two bytes", "St\xc3\xa4rke.dat", "St\xc3\xa4rke.dat"},
        {"three bytes", "\xe2\x82\xac.dat", "\xe2\x82\xac.dat"},
        {"four bytes", "\xf0\x9f\x98\x80.dat", "\xf0\x9f\x98\x80.dat"},
        {"the highest code point", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
        {"Latin-1", "St\xe4rke.dat", "St" + fffd + "rke.dat"},
        {"a lone continuation byte",
         "a\x80"
         "b",
         "a" + fffd + "b"},
        {"a byte no sequence starts with", "\xff.dat", fffd + ".dat"},
        {"an overlong slash", "\xc0\xaf", fffd + fffd},
        {"an overlong three-byte form", "\xe0\x80\xaf", fffd + fffd + fffd},
        {"a surrogate", "\xed\xa0\x80", fffd + fffd + fffd},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", fffd + fffd + fffd + fffd},
        // The start of a sequence that stops short is one character, not one per byte.
        {"three bytes cut short", "\xe2\x82.dat", fffd + ".dat"},
        {"four bytes cut short at the end", "x\xf0\x9f\x98", "x" + fffd},
        {"a sequence broken by ASCII",
         "\xf0\x9f"
         "a\xc3\xa4",
         fffd + "a\xc3\xa4"},
        {"a NUL inside", std::string("a\0\xff", 3), std::string("a\0", 2) + fffd},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsWellFormedUtf8(c.text), c.text == c.shown) << c.what;
        EXPECT_EQ(Utf8Shown(c.text), c.shown) << c.what;
        EXPECT_TRUE(IsWellFormedUtf8(Utf8Shown(c.text))) << c.what;
    }
}

} // namespace
