// SmallFileTest.cpp: the bounded whole-file read against files at and past its limit, files
// that lie about their size (/proc), devices that never end, folders, and FIFOs with and
// without a writer, none of which may hold the reader.
#include "SmallFile.h"

#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{

using SmallFile = ScratchDir;

SmallFileRules Rules(size_t maxBytes, bool streams = false)
{
    SmallFileRules rules;
    rules.what = "a test file";
    rules.maxBytes = maxBytes;
    rules.streams = streams;
    return rules;
}

TEST_F(SmallFile, ReadsWhatFitsAndRefusesTheRest)
{
    std::ofstream("ten.txt", std::ios::binary) << "0123456789";
    std::ofstream("empty.txt", std::ios::binary);
    mkdir("folder", 0755);
    ASSERT_EQ(mkfifo("fifo", 0644), 0);
    const struct {
        const char* what;
        const char* path;
        SmallFileRules rules;
        std::string text;  // when read
        std::string error; // when refused
    } cases[] = {
        {"at the limit", "ten.txt", Rules(10), "0123456789", ""},
        {"empty", "empty.txt", Rules(10), "", ""},
        {"one byte over", "ten.txt", Rules(9), "",
         "larger than 9 bytes, more than a test file holds"},
        // /proc says 0 bytes and has more: the limit holds while reading, not only by size.
        {"a /proc file", "/proc/self/maps", Rules(64), "",
         "larger than 64 bytes, more than a test file holds"},
        {"a device that never ends", "/dev/zero", Rules(1 << 20), "",
         "a device, not a regular file"},
        {"a device that is empty", "/dev/null", Rules(1 << 20), "", "a device, not a regular file"},
        {"a folder", "folder", Rules(10), "", "Is a directory"},
        {"a FIFO where a file belongs", "fifo", Rules(10), "", "a FIFO, not a regular file"},
        // Without a writer a FIFO has nothing to give: empty at once, no wait for one.
        {"a FIFO the user named, no writer", "fifo", Rules(10, true), "", ""},
        {"missing", "gone.txt", Rules(10), "", "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = "untouched", error;
        const bool read = ReadSmallFile(c.path, c.rules, &text, &error);
        EXPECT_EQ(read, c.error.empty());
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(text, read ? c.text : "untouched");
    }
}

TEST_F(SmallFile, ReadsAStreamOnceUpToTheLimit)
{
    std::signal(SIGPIPE, SIG_IGN); // the refused stream's writer is left with no reader
    for (const size_t limit : {size_t(200000), size_t(199999)}) {
        SCOPED_TRACE(limit);
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        // More than a pipe holds, so the reader must take it while the writer is still at it.
        std::thread writer([&ends] {
            const std::string bytes(200000, 'x');
            size_t done = 0;
            while (done < bytes.size()) {
                const ssize_t n = write(ends[1], bytes.data() + done, bytes.size() - done);
                if (n <= 0)
                    break;
                done += static_cast<size_t>(n);
            }
            close(ends[1]);
        });
        std::string text, error;
        const bool read = ReadSmallFile("/proc/self/fd/" + std::to_string(ends[0]),
                                        Rules(limit, true), &text, &error);
        close(ends[0]); // a writer still at it then gets EPIPE and ends
        writer.join();
        EXPECT_EQ(read, limit == 200000) << error;
        EXPECT_EQ(text.size(), read ? 200000u : 0u);
        EXPECT_EQ(error, read ? "" : "larger than 199999 bytes, more than a test file holds");
    }
}

TEST(ByteSizeText, NamesTheLargestWholeUnit)
{
    const struct {
        size_t bytes;
        const char* text;
    } cases[] = {{1, "1 byte"},        {100, "100 bytes"},
                 {1024, "1 KiB"},      {1536, "1536 bytes"},
                 {16 << 20, "16 MiB"}, {size_t(1) << 30, "1 GiB"},
                 {3 << 10, "3 KiB"},   {(1 << 20) + 1024, "1025 KiB"}};
    for (const auto& c : cases)
        EXPECT_EQ(ByteSizeText(c.bytes), c.text) << c.bytes;
}

} // namespace
