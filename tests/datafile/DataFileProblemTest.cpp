// DataFileProblemTest.cpp: the check's and the loader's texts told in words, with the file.
#include "DataFileProblem.h"

#include <gtest/gtest.h>

namespace
{

// Gives DataFileProblemInWords a path and the text printed on standard error, and compares the
// single sentence it makes for the user. The sentence begins with the file's name without its
// folders. Texts of the check and the loader that it knows are put in plain words, mostly with the
// original line in brackets; an unknown text is quoted as it is, and no text gives an empty
// result.
TEST(DataFileProblem, TellsTheFileAndWhatIsWrongInWords)
{
    const std::string path = "/data/runs/run.dat";
    const std::string loadFailed = "Input file " + path + " could not be loaded.\n\n";
    // The number of fields decides the wording: "1 field", but "4 fields". In the case with more
    // lines, the blank line at the start is skipped, "strange" is quoted and the two lines after
    // it are counted. The look-alike differs only by the words after the number, so a match has to
    // cover the whole line.
    const struct {
        const char* what;
        std::string printed;
        std::string told;
    } cases[] = {
        {"a token that is no number", "Invalid token in line 2\n" + loadFailed,
         "run.dat: line 2 holds something that is not a number (Invalid token in line 2)"},
        {"too many fields on line 1",
         "Invalid number of tokens in line 1 (4 tokens found, must be 2 or 3)\n" + loadFailed,
         "run.dat: line 1 has 4 fields; a data line holds its number and one or two frequencies "
         "(Invalid number of tokens in line 1 (4 tokens found, must be 2 or 3))"},
        {"one field",
         "Invalid number of tokens in line 1 (1 tokens found, must be 2 or 3)\n" + loadFailed,
         "run.dat: line 1 has 1 field; a data line holds its number and one or two frequencies "
         "(Invalid number of tokens in line 1 (1 tokens found, must be 2 or 3))"},
        {"a line unlike the first",
         "Invalid number of tokens in line 7 (2 tokens found, expected 3)\n" + loadFailed,
         "run.dat: line 7 has 2 fields, the lines before it 3 (Invalid number of tokens in line "
         "7 (2 tokens found, expected 3))"},
        {"gone", "Error opening file " + path + ".\nError loading input file " + path + "\n",
         "run.dat: cannot be opened (it may have been moved or deleted, or may not be readable) "
         "(Error opening file " +
             path + ".)"},
        {"too large", path + ": too large to load\n", "run.dat: too large to load"},
        {"something else with more lines", "\nstrange\nmore\nand more\n",
         "run.dat: strange (2 more lines on standard error)"},
        {"a look-alike is not taken for the check's", "Invalid token in line 2 or so\n",
         "run.dat: Invalid token in line 2 or so"},
        {"nothing printed", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DataFileProblemInWords(path, c.printed), c.told);
    }
    // A path without a folder is its own name, and the line is still recognised when the "could
    // not be loaded" sentence does not follow it.
    EXPECT_EQ(DataFileProblemInWords("run.dat", "Invalid token in line 3\n"),
              "run.dat: line 3 holds something that is not a number (Invalid token in line 3)");
}

} // namespace
