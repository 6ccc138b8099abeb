// DataFileCheckTest.cpp: which data files may be loaded, and what the check prints when not.
#include "DataFileCheck.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

using namespace std::string_literals;

// Writes a text to a file of the test's own and runs the check on it by name. The file stays until
// TearDown, so a test can look at it after the check.
class DataFileCheck : public testing::Test
{
protected:
    std::string path = UniquePath("datafile_check.dat");
    // Built from path, so it has to be declared after it: members are initialised in the order of
    // their declaration. This text closes the output for a file refused because of its content.
    std::string loadFailed = "Input file " + path + " could not be loaded.\n\n";
    void TearDown() override { std::remove(path.c_str()); }
    std::string Check(const std::string& text, bool& valid) // returns what the check printed
    {
        // The stream is closed at the end of this statement, so the check finds the whole text on
        // disk. Binary mode keeps CR LF and NUL bytes as they are.
        std::ofstream(path, std::ios::binary) << text;
        testing::internal::CaptureStderr();
        valid = ValidateDataFile(path.c_str());
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(DataFileCheck, StopsAtTheFirstBadLine)
{
    // Three fields in 134 characters: the first 127 hold only two of them.
    const std::string longLine = "0\t1.0\t2.0\n1\t" + std::string(130, '5') + "\t2\n";
    const struct {
        const char* what;
        std::string text;
        // Holds only the line about the fault; the loop adds loadFailed, which is the same for
        // each refused file.
        std::string diagnostic; // empty for a valid file
    } cases[] = {
        {"empty file", "", ""},
        {"one channel", "0\t440.000000\n1\t441.500000\n2\t442.000000\n", ""},
        {"two channels", "0\t440.000000\t445.500000\n1\t440.5\t446\n", ""},
        {"last line without a line end", "0\t440.0\n1\t441.0", ""},
        {"CR LF line ends", "0\t440.0\r\n1\t440.5\r\n", ""},
        {"CR LF, two channels", "0\t1.0\t2.0\r\n1\t3.0\t4.0\r\n", ""},
        {"spaces and tabs around fields", "  0 \t 440.0\t\t\n1    441.0  \n", ""},
        {"real in the first column, point without decimals", "0.5\t12.\n", ""},
        {"leading minus or plus is not part of the number", "-1\t+440.0\n", ""},
        {"blank line at the end", "0\t440.0\n\n",
         "Invalid number of tokens in line 2 (0 tokens found, expected 2)\n"},
        {"blank line in the middle", "0\t1.0\t2.0\n\n1\t1.0\t2.0\n",
         "Invalid number of tokens in line 2 (0 tokens found, expected 3)\n"},
        {"blank CR LF line", "0\t440.0\r\n\r\n",
         "Invalid number of tokens in line 2 (0 tokens found, expected 2)\n"},
        {"blank first line", "\n0\t440.0\n",
         "Invalid number of tokens in line 1 (0 tokens found, must be 2 or 3)\n"},
        {"comment after the fields", "0\t440.0 # note\n", "Invalid token in line 1\n"},
        {"comment line", "0\t440.0\n# note\n", "Invalid token in line 2\n"},
        {"four fields", "0\t1.0\t2.0\t3.0\n",
         "Invalid number of tokens in line 1 (4 tokens found, must be 2 or 3)\n"},
        {"one field", "0\n1\n",
         "Invalid number of tokens in line 1 (1 tokens found, must be 2 or 3)\n"},
        {"two fields, then three", "0\t1.0\n1\t1.0\t2.0\n2\t1.0\n",
         "Invalid number of tokens in line 2 (3 tokens found, expected 2)\n"},
        {"three fields, then two", "0\t1.0\t2.0\n1\t1.0\t2.0\n2\t1.0\n",
         "Invalid number of tokens in line 3 (2 tokens found, expected 3)\n"},
        {"exponent notation", "0\t4.4e2\n", "Invalid token in line 1\n"},
        {"no digit before the point", "0\t.5\n", "Invalid token in line 1\n"},
        {"second point", "0\t1.2.3\n", "Invalid token in line 1\n"},
        {"word", "0\tnan\n", "Invalid token in line 1\n"},
        {"bad token wins over a wrong count", "0\t1\t2\t3\tx\n", "Invalid token in line 1\n"},
        {"only the first bad line is reported", "0\t1.0\n1\n2\tx\n",
         "Invalid number of tokens in line 2 (1 tokens found, expected 2)\n"},
        {"a line of 134 characters is read in two pieces", longLine,
         "Invalid number of tokens in line 2 (2 tokens found, expected 3)\n"},
        // Where a reader that takes numbers as it finds them could go wrong.
        {"the file ends in the middle of a number", "0\t440.0\n1\t44", ""},
        {"the file ends after a number's point", "0\t440.0\n1\t44.", ""},
        {"the file ends in the middle of a line", "0\t440.0\t441\n1\t44",
         "Invalid number of tokens in line 2 (2 tokens found, expected 3)\n"},
        {"a NUL ends a line's text", "0\t440.0\t1\n1\t44\0.5\t2\n"s,
         "Invalid number of tokens in line 2 (2 tokens found, expected 3)\n"},
        {"a NUL after the last field", "0\t440.0\0 x\n1\t441\n"s, ""},
        {"a lone CR inside a number", "0\t44\r0\n", ""},
        {"a CR before a CR LF", "0\t440\r\r\n", ""},
        {"a CR LF split by the line's longest piece", "0\t" + std::string(124, '1') + "\r\n1\t2\n",
         ""},
        {"40 digits", "0\t" + std::string(40, '7') + "\n1\t0." + std::string(40, '3') + "\n", ""},
        {"a float's denormals", "0\t0." + std::string(44, '0') + "14\n", ""},
        {"minus zero", "0\t-0\n1\t-0.0\n", ""},
        {"digits and a point, then a sign", "0\t440.5-\n", ""},
        {"a second point after digits", "0\t440.5.\n", "Invalid token in line 1\n"},
        {"a letter right after a number", "0\t440.5x\n", "Invalid token in line 1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts as the opposite of the expected result, so a check that failed to set it could
        // not pass by chance.
        bool valid = !c.diagnostic.empty();
        const std::string printed = Check(c.text, valid);
        EXPECT_EQ(valid, c.diagnostic.empty());
        // A valid file must print nothing at all. For a refused one the comparison is exact, so a
        // second complaint about a later line would fail it.
        EXPECT_EQ(printed, valid ? "" : c.diagnostic + loadFailed);
    }
}

TEST(DataFileCheckMissing, MissingFileIsInvalid)
{
    // Lies in a directory that does not exist, so the open is sure to fail and nothing needs to be
    // cleaned up.
    const std::string path = testing::TempDir() + "no_such_dir/datafile_missing.dat";
    testing::internal::CaptureStderr();
    const bool valid = ValidateDataFile(path.c_str());
    EXPECT_FALSE(valid);
    // The line about opening takes the place of the one about a bad token or count; the closing
    // line is the same as for bad content.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error opening file " + path + ".\nInput file " + path + " could not be loaded.\n\n");
}

// A read that fails is no end of the file: a folder opens as a stream but gives no bytes.
TEST(DataFileCheckReadError, AFailedReadIsNotAnEmptyFile)
{
    const std::string folder = testing::TempDir() + "datafile_check_folder";
    // The test needs a real folder at this name; without one it would only repeat the missing
    // file's case.
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ValidateDataFile(folder.c_str()));
    // The reason is the system's text for the error that reading a folder gives. The usual "could
    // not be loaded" line does not follow here.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error loading input file " + folder + ": read failed: Is a directory\n");
    // Frees the name again, as mkdir above would fail on the next run if the folder were still
    // there.
    EXPECT_EQ(rmdir(folder.c_str()), 0);
}

// A long check counts its lines where a progress dialog reads them, and a cancel ends it as
// not loadable without a word: nothing is wrong with the file.
TEST_F(DataFileCheck, CountsProgressAndStopsQuietlyWhenCancelled)
{
    std::string text;
    for (int i = 0; i < 10000; ++i)
        text += std::to_string(i) + "\t440.000000\n";
    std::ofstream(path, std::ios::binary) << text;

    LoadProgress progress;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(ValidateDataFile(path.c_str(), &progress));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The count must be exact at the end, not just close, so rows since the last update may not be
    // lost.
    EXPECT_EQ(progress.rowsRead.load(), 10000);

    LoadProgress cancelled;
    // Set before the call, so the test needs no second thread and does not depend on timing.
    cancelled.cancel = true;
    testing::internal::CaptureStderr();
    // The result is the same false as for a bad file. Only the empty output and the caller's own
    // cancel flag tell the two apart.
    EXPECT_FALSE(ValidateDataFile(path.c_str(), &cancelled));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // How soon the check stops is left open: it may look at the flag only every so many lines, as
    // long as it ends before the last of the 10000.
    EXPECT_LT(cancelled.rowsRead.load(), 10000); // it stopped early
}

// The same check reads a stream held in memory, under the name it is given.
TEST(DataFileCheckStream, ReadsAnOpenStream)
{
    char good[] = "0\t440.0\n1\t445.0\n";
    char bad[] = "0\t440.0\n1\n";
    testing::internal::CaptureStderr();
    // The size leaves out the NUL that ends the array, so the stream holds just the text.
    EXPECT_TRUE(ValidateDataFile(fmemopen(good, sizeof good - 1, "r"), "good.dat"));
    EXPECT_FALSE(ValidateDataFile(fmemopen(bad, sizeof bad - 1, "r"), "bad.dat"));
    // With no stream there is no content to complain about, so only the closing line with the
    // given name is expected.
    EXPECT_FALSE(ValidateDataFile(static_cast<FILE*>(nullptr), "none.dat"));
    // One capture covers the three calls, so their texts follow each other in call order, and
    // good.dat must add nothing to them.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Invalid number of tokens in line 2 (1 tokens found, expected 2)\n"
              "Input file bad.dat could not be loaded.\n\n"
              "Input file none.dat could not be loaded.\n\n");
}

// Uses a file with a bad second line, so the check leaves early instead of reading to the end.
TEST_F(DataFileCheck, LeavesTheFileClosedAndUnchanged)
{
    const std::string text = "0\t440.0\n1\tx\n";
    bool valid = true;
    Check(text, valid);
    // If the text were accepted, the rest of the test would look at the wrong way out of the
    // check.
    ASSERT_FALSE(valid);
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as the
    // declaration of a function.
    const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(after, text);
    // TearDown then finds nothing to remove, which does no harm because it ignores the result.
    EXPECT_EQ(std::remove(path.c_str()), 0);
}

} // namespace
