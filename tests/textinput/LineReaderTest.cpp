// LineReaderTest.cpp: line splitting, line ends (LF, CR LF, lone CR), long lines, odd bytes,
// for the line reader and for the block reader that must split every file the same way.
#include "LineReader.h"
#include "BlockLineReader.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include <unistd.h>
#include <vector>

namespace
{

// Checks that two readers cut the same bytes into the same pieces: one asked through AtEnd,
// ReadLine and GetLine, the other through Next, which hands out text and length in one call. Each
// test built on the fixture writes its bytes to a file of its own, reads them back through one or
// both readers and compares the collected pieces. The expected splits come from a hand-written
// table, and for long input from the line reader itself, which serves as the reference for the
// block reader. The remaining tests pin down rewinding, reading past the end, missing files and
// buffers too small to use.
class LineReaderFile : public testing::Test
{
protected:
    std::string path = UniquePath("line_reader.txt");
    // Runs even when an ASSERT has left the test body early, so the file does not stay behind.
    void TearDown() override { std::remove(path.c_str()); }
    // The temporary stream closes at the end of the statement, so the bytes are on file before a
    // reader opens it. Binary mode keeps CR and NUL as given, and each call replaces the previous
    // contents.
    void Write(const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

    // Every line of the file, read the way every caller reads: AtEnd before each ReadLine.
    std::vector<std::string> ReadAll(LineReader& reader)
    {
        std::vector<std::string> lines;
        // The cap of 100 turns a reader that never reports its end into a failed comparison
        // instead of a hang.
        while (!reader.AtEnd() && lines.size() < 100) {
            reader.ReadLine();
            // Built from pointer and length, so a NUL wrongly counted into the line would show in
            // the comparison.
            lines.emplace_back(reader.GetLine(), reader.GetLineLength());
        }
        return lines;
    }

    static std::vector<std::string> ReadAll(BlockLineReader& reader)
    {
        std::vector<std::string> lines;
        const char* text;
        int length;
        // The cap is tested first, so no line is fetched and then dropped.
        while (lines.size() < 100 && reader.Next(text, length))
            lines.emplace_back(text, static_cast<size_t>(length));
        return lines;
    }
};

std::string Chars(size_t n, char c = 'x') { return std::string(n, c); }

TEST_F(LineReaderFile, SplitsLinesAsTextModeReadingDoes)
{
    using namespace std::string_literals;
    // With a buffer of 128 a piece holds at most 127 bytes, its LF included. 126 characters and LF
    // fill it exactly; after 127 characters the LF is left for the next piece, which is then
    // empty; 200 characters give 127 and 73. The s suffix keeps the bytes behind an embedded NUL,
    // and "\xff" stands apart from "ab" because the escape would otherwise take in a and b as hex
    // digits.
    const struct {
        const char* what;
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"empty file", "", {}},
        {"LF line ends", "a\nbc\n", {"a", "bc"}},
        {"last line without LF", "a\nbc", {"a", "bc"}},
        {"empty line between", "a\n\nb\n", {"a", "", "b"}},
        {"only a line end", "\n", {""}},
        {"126 characters read whole", Chars(126) + "\n", {Chars(126)}},
        {"127 characters, then an empty line", Chars(127) + "\n", {Chars(127), ""}},
        {"200 characters in two pieces", Chars(200) + "\n", {Chars(127), Chars(73)}},
        {"254 characters in two full pieces", Chars(254) + "\n", {Chars(127), Chars(127), ""}},
        {"CR LF line ends", "a\r\nbc\r\n", {"a", "bc"}},
        {"CR LF, last line without", "a\r\nbc", {"a", "bc"}},
        {"empty CR LF line", "a\r\n\r\nb\r\n", {"a", "", "b"}},
        {"lone CR inside a line", "a\rb\n", {"a\rb"}},
        {"lone CR at the end of the file", "a\r", {"a\r"}},
        {"CR CR LF keeps the first CR", "a\r\r\n", {"a\r"}},
        {"126 characters + CR LF: the CR is the buffer's last byte",
         Chars(126) + "\r\nnext\r\n",
         {Chars(126), "next"}},
        {"126 characters + CR LF at the end of the file", Chars(126) + "\r\n", {Chars(126)}},
        {"127 characters + CR LF reads like 127 + LF",
         Chars(127) + "\r\nnext\n",
         {Chars(127), "", "next"}},
        {"CR at the buffer's end without LF stays",
         Chars(126) + "\rab\n",
         {Chars(126) + "\r", "ab"}},
        {"CR at the buffer's end as the file's last byte", Chars(126) + "\r", {Chars(126) + "\r"}},
        {"CR LF across the second piece",
         Chars(127) + Chars(126, 'y') + "\r\nz\n",
         {Chars(127), Chars(126, 'y'), "z"}},
        {"0xFF is an ordinary character",
         "\xff"
         "ab\n\xff",
         {"\xff"
          "ab",
          "\xff"}},
        {"NUL ends the line's text", "ab\0cd\nef\n"s, {"ab", "ef"}},
        {"NUL before a CR LF", "ab\0c\r\nd\n"s, {"ab", "d"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Write(c.bytes);
        LineReader reader(path.c_str(), 128);
        ASSERT_TRUE(reader.IsOpen());
        EXPECT_EQ(ReadAll(reader), c.lines);
        BlockLineReader fromFile(path.c_str(), 128);
        ASSERT_TRUE(fromFile.IsOpen());
        EXPECT_EQ(ReadAll(fromFile), c.lines);
        if (c.bytes.empty())
            continue; // fmemopen refuses a buffer of no bytes
        // Blocks from the default down to one piece (a smaller request is raised to that), so
        // that lines and CR LF pairs fall across refills at every offset these cases have.
        for (const size_t block : {BlockLineReader::DefaultBlockBytes, size_t{1}, size_t{128},
                                   size_t{129}, size_t{130}, size_t{131}, size_t{200}}) {
            SCOPED_TRACE("block of " + std::to_string(block));
            BlockLineReader fromMemory(
                fmemopen(const_cast<char*>(c.bytes.data()), c.bytes.size(), "r"), 128, block);
            ASSERT_TRUE(fromMemory.IsOpen());
            EXPECT_EQ(ReadAll(fromMemory), c.lines);
            // The first pass ran to the end, so the second also shows that neither the end state
            // nor a partly used block survives a rewind.
            fromMemory.Rewind();
            EXPECT_EQ(ReadAll(fromMemory), c.lines);
        }
    }
}

TEST_F(LineReaderFile, BlockReaderRewindsAndReportsAMissingFile)
{
    Write("first\nsecond\n");
    BlockLineReader reader(path.c_str(), 128);
    EXPECT_EQ(ReadAll(reader), (std::vector<std::string>{"first", "second"}));
    const char* text;
    int length;
    // Asking again after the end must keep failing, not repeat the last line.
    EXPECT_FALSE(reader.Next(text, length));
    reader.Rewind();
    EXPECT_EQ(ReadAll(reader), (std::vector<std::string>{"first", "second"}));

    const std::string missing = path + ".missing";
    // The capture spans opening, Next and Rewind, so the exact match below also proves that the
    // message appears just once.
    testing::internal::CaptureStderr();
    BlockLineReader none(missing.c_str(), 128);
    EXPECT_FALSE(none.IsOpen());
    EXPECT_FALSE(none.Next(text, length));
    none.Rewind();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error opening file " + missing + ".\n");
}

// Lines of every length and ending around the block reader's refills (it reads 64 KiB at a
// time): a file of several blocks splits exactly as the line reader splits it.
TEST_F(LineReaderFile, BlockReaderSplitsLongFilesLikeTheLineReader)
{
    // A fixed seed gives the same bytes on every run, so a failing line number can be reproduced.
    std::mt19937 random(7);
    const char alphabet[] = {'a', '1', '\r', '\n', '\0', ' ', '#'};
    std::string bytes;
    // 3,500,000 bytes make about 53 blocks of 64 KiB.
    while (bytes.size() < 3500000) {
        // Lengths of 0 to 299 lie on both sides of 127 and 254, so a line can take one, two or
        // three pieces.
        const size_t length = random() % 300;
        for (size_t i = 0; i < length; ++i)
            bytes += random() % 8 == 0 ? alphabet[random() % sizeof alphabet] : 'x';
        bytes += random() % 4 == 0 ? "\r\n" : "\n";
    }
    Write(bytes);
    LineReader lines(path.c_str(), 128);
    BlockLineReader blocks(path.c_str(), 128);
    size_t count = 0;
    const char* text;
    int length;
    // The line reader sets the pace; the first difference stops the test, as later lines would
    // only repeat it.
    while (!lines.AtEnd()) {
        lines.ReadLine();
        ASSERT_TRUE(blocks.Next(text, length)) << "line " << count;
        ASSERT_EQ(std::string(text, static_cast<size_t>(length)),
                  std::string(lines.GetLine(), static_cast<size_t>(lines.GetLineLength())))
            << "line " << count;
        ++count;
    }
    // Both readers must end on the same line.
    EXPECT_FALSE(blocks.Next(text, length));
    // Guards against a loop that ended early: at about 151 bytes a line, the file has some 23,000
    // lines before long ones are split.
    EXPECT_GT(count, 20000u);
}

TEST_F(LineReaderFile, AtEndConsumesNothingAndRewindStartsOver)
{
    Write("first\nsecond\n");
    LineReader reader(path.c_str(), 128);
    ASSERT_TRUE(reader.IsOpen());
    // Before the first ReadLine the line is empty with length 0, not the -1 of a reader that is
    // not open.
    EXPECT_EQ(reader.GetLineLength(), 0);
    EXPECT_STREQ(reader.GetLine(), "");
    EXPECT_FALSE(reader.AtEnd());
    // Asked twice on purpose: if looking ahead consumed a byte, the next line would lack its
    // start.
    EXPECT_FALSE(reader.AtEnd());
    reader.ReadLine();
    EXPECT_STREQ(reader.GetLine(), "first");
    reader.ReadLine();
    EXPECT_STREQ(reader.GetLine(), "second");
    // The end is known right after the last LF, without a failed read first; otherwise callers'
    // loops would collect an extra empty line.
    EXPECT_TRUE(reader.AtEnd());

    reader.Rewind();
    EXPECT_FALSE(reader.AtEnd());
    reader.ReadLine();
    EXPECT_STREQ(reader.GetLine(), "first");
    EXPECT_EQ(reader.GetLineLength(), 5);
}

TEST_F(LineReaderFile, ReadingPastTheEndGivesAnEmptyLine)
{
    Write("only\n");
    LineReader reader(path.c_str(), 128);
    reader.ReadLine();
    ASSERT_TRUE(reader.AtEnd());
    // The earlier text "only" must not linger, and the length is 0 because the file is open.
    reader.ReadLine();
    EXPECT_STREQ(reader.GetLine(), "");
    EXPECT_EQ(reader.GetLineLength(), 0);
}

TEST(LineReader, MissingFileIsReportedOnceAndReadsNothing)
{
    const std::string path = testing::TempDir() + "no_such_dir/missing.txt";
    testing::internal::CaptureStderr();
    LineReader reader(path.c_str(), 128);
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_TRUE(reader.AtEnd());
    reader.ReadLine();
    // -1 tells a reader without a file from one that read an empty line, whose length is 0.
    EXPECT_EQ(reader.GetLineLength(), -1);
    EXPECT_STREQ(reader.GetLine(), "");
    reader.Rewind();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error opening file " + path + ".\n");
}

TEST_F(LineReaderFile, ABufferOfOneByteIsNotOpen)
{
    Write("a\n");
    // The file exists, so the refusal comes from the size alone: one byte has room for the
    // terminating NUL and no character.
    LineReader tiny(path.c_str(), 1);
    EXPECT_FALSE(tiny.IsOpen());
    tiny.ReadLine();
    EXPECT_EQ(tiny.GetLineLength(), -1);

    LineReader none(path.c_str(), 0);
    EXPECT_FALSE(none.IsOpen());
    none.ReadLine();
    EXPECT_EQ(none.GetLineLength(), -1);
}

} // namespace
