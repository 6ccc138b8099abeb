// OutputFileTest.cpp: outputs that take their name only when complete: the temporary file and
// its rename, streams written straight, links followed, the clashes refused before anything is
// written, and several outputs written all or none.
#include "OutputFile.h"
#include "ScratchDir.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

// Checks that an output takes its final name when it is complete and not before. A regular file is
// opened under a temporary name, written, perhaps cut back, and renamed by Commit; without a
// Commit nothing is left. FIFOs and standard output are written straight, with no temporary file.
// Two further parts work on lists of names: one finds outputs that would land on an input or on
// each other, the other writes several outputs or none. The tests use names relative to the
// current folder and compare its full listing, so it must be empty at the start and a forgotten
// temporary file fails them.
class OutputFileTest : public ScratchDir
{
protected:
    void Write(const std::string& name, const std::string& text)
    {
        // Binary mode keeps the bytes as given, and the stream closes at the end of the statement,
        // so the file is complete for the next step.
        std::ofstream(name, std::ios::binary) << text;
    }
};

} // namespace

TEST_F(OutputFileTest, CutsBackToWholeLines)
{
    OutputFile file("log.dat");
    ASSERT_TRUE(file.Open());
    ASSERT_TRUE(file.Write("0\t440.000000\n") && file.Flush());
    // The mark to cut back to, taken right after a whole line: 13 bytes. The 4 bytes of the next
    // piece bring the file to 17.
    const off_t whole = file.GetBytesWritten();
    ASSERT_TRUE(file.Write("1\t44") && file.Flush());
    EXPECT_FALSE(Exists("log.dat")); // still under its temporary name
    // The flush before this matters: text still in a buffer would not be seen by a second reader
    // of the file.
    EXPECT_EQ(ReadFile(file.GetTempPath()), "0\t440.000000\n1\t44");
    ASSERT_TRUE(file.TruncateTo(whole));
    // This has to land at byte 13. A write position left at 17 after the cut would leave a gap of
    // zero bytes, which the comparison below would show.
    ASSERT_TRUE(file.Write("1\t441.000000\n"));
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(ReadFile("log.dat"), "0\t440.000000\n1\t441.000000\n");
    EXPECT_EQ(ListFolder("."), std::vector<std::string>{"log.dat"});

    {
        // The inner block ends the object's life without a Commit, and its destructor has to
        // remove the temporary file.
        OutputFile dropped("dropped.dat");
        ASSERT_TRUE(dropped.Open());
        ASSERT_TRUE(dropped.Write("0\t1.000000\n"));
    } // never committed
    EXPECT_EQ(ListFolder("."), std::vector<std::string>{"log.dat"});
}

TEST_F(OutputFileTest, RefusesAFolderThatAppearsBeforeTheRename)
{
    OutputFile file("late.dat");
    ASSERT_TRUE(file.Open());
    ASSERT_TRUE(file.Write("0\t440.000000\n"));
    ASSERT_EQ(mkdir("late.dat", 0755), 0); // taken between the check and the rename
    // A file can't be renamed over a folder, so this fails at the last step, after Open and Write
    // succeeded.
    EXPECT_FALSE(file.Commit());
    // rfind from position 0 asks whether the text begins with this; the system's own reason
    // follows it.
    EXPECT_EQ(file.GetError().rfind("cannot put it in place: ", 0), 0u) << file.GetError();
    // The temporary file is gone although the object still lives, so the failed Commit itself
    // cleans up, and the folder in the way is left alone.
    EXPECT_EQ(ListFolder("."), std::vector<std::string>{"late.dat"});
    EXPECT_EQ(ListFolder("late.dat"), std::vector<std::string>{});
}

TEST_F(OutputFileTest, OutputsNeverLandOnAnInputOrOnEachOther)
{
    Write("s.dat", "0\t440.000000\n1\t441.000000\n");
    // A hard link shares nothing with the name it was made from but the file itself, so comparing
    // paths would miss it.
    ASSERT_EQ(link("s.dat", "hard.dat"), 0);
    ASSERT_EQ(symlink("s.dat", "soft.dat"), 0);
    // Its target does not exist yet, so there is no file to compare: the link has to be followed
    // to the name it would create.
    ASSERT_EQ(symlink("target.csv", "dangling"), 0);
    // The spellings through sub/.. can be followed only while this folder exists.
    ASSERT_EQ(mkdir("sub", 0755), 0);
    // An empty output is one that was not asked for and clashes with nothing, not even with
    // another empty one. The clash names the later output and, in its problem, the earlier file,
    // both as they were spelled by the caller: s.dat against the input soft.dat reports soft.dat.
    // An output with the name of a missing input is no clash here.
    const struct {
        const char* what;
        std::vector<std::string> inputs, outputs;
        std::string output, problem; // empty: no clash
    } cases[] = {
        {"the input's own name",
         {"s.dat"},
         {"", "s.dat", ""},
         "s.dat",
         "the same file as the input s.dat"},
        {"another spelling of it",
         {"s.dat"},
         {"sub/../s.dat"},
         "sub/../s.dat",
         "the same file as the input s.dat"},
        {"a hard link to it",
         {"s.dat"},
         {"hard.dat"},
         "hard.dat",
         "the same file as the input s.dat"},
        {"a symbolic link to it",
         {"s.dat"},
         {"soft.dat"},
         "soft.dat",
         "the same file as the input s.dat"},
        {"the second of several inputs",
         {"other.dat", "soft.dat"},
         {"x.csv", "s.dat"},
         "s.dat",
         "the same file as the input soft.dat"},
        {"two outputs, one existing file",
         {"s.dat"},
         {"r.txt", "", "r.txt"},
         "r.txt",
         "the same file as the output r.txt"},
        {"two outputs, one new name",
         {"s.dat"},
         {"new.txt", "new.txt"},
         "new.txt",
         "the same file as the output new.txt"},
        {"two spellings of a new name",
         {"s.dat"},
         {"new.txt", "./sub/../new.txt"},
         "./sub/../new.txt",
         "the same file as the output new.txt"},
        {"a dangling link and the file it will make",
         {"s.dat"},
         {"target.csv", "", "dangling"},
         "dangling",
         "the same file as the output target.csv"},
        {"standard output twice", {"s.dat"}, {"-", "-"}, "-", "the same file as the output -"},
        {"distinct outputs", {"s.dat"}, {"r.txt", "p.dat", "sub/p.dat"}, "", ""},
        {"no outputs asked for", {"s.dat"}, {"", "", ""}, "", ""},
        {"a missing input is left to the reading", {"missing.dat"}, {"missing.dat"}, "", ""},
    };
    // Makes the case with two outputs on an existing file true; new.txt is never made, so those
    // cases have to be found by name.
    Write("r.txt", "earlier report");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const OutputClash clash = FindOutputClash(c.inputs, c.outputs);
        EXPECT_EQ(clash.output, c.output);
        EXPECT_EQ(clash.problem, c.problem);
    }
}

TEST_F(OutputFileTest, WritesStreamsStraightAndReplacesTheTargetOfALink)
{
    const std::string text = "0\t440.000000\n";
    // A FIFO keeps its node and its reader gets the text (the reader is open first, so
    // opening it for writing does not wait).
    ASSERT_EQ(mkfifo("fifo", 0644), 0);
    // With O_NONBLOCK the reading end opens without waiting for a writer. The writer comes later
    // in this same thread, so a plain open would wait for ever.
    const int reader = open("fifo", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    {
        OutputFile fifo("fifo");
        ASSERT_TRUE(fifo.Open()) << fifo.GetError();
        EXPECT_TRUE(fifo.IsStream());
        // An empty path tells the caller that there is no temporary file and the text goes
        // straight to its reader.
        EXPECT_EQ(fifo.GetTempPath(), "");
        ASSERT_TRUE(fifo.Write(text));
        // The refusal sets an error but does not spoil the output: the Commit below still
        // succeeds.
        EXPECT_FALSE(fifo.TruncateTo(0)); // what its reader may have seen stays
        EXPECT_EQ(fifo.GetError(), "cannot cut off the incomplete line: not a regular file");
        ASSERT_TRUE(fifo.Commit()) << fifo.GetError();
    }
    // Zero-filled and read with one byte less than its size, so the text ends in a NUL when it is
    // made into a string. The few bytes written fit the pipe's buffer, so the writer did not have
    // to wait for this read.
    char got[64] = {};
    EXPECT_EQ(read(reader, got, sizeof got - 1), static_cast<ssize_t>(text.size()));
    EXPECT_EQ(std::string(got), text);
    close(reader);
    struct stat info {
    };
    // A rename would have put a regular file in the FIFO's place, so the node's type shows that
    // none took place.
    ASSERT_EQ(lstat("fifo", &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));

    // "-" is standard output.
    testing::internal::CaptureStdout();
    {
        OutputFile out("-");
        EXPECT_TRUE(out.Open() && out.IsStream() && out.Write(text) && out.Commit());
    }
    // Read after the block, when the output object is gone and can't hold anything back.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), text);

    // A link to a file in another folder: that file is replaced there, the link stays.
    ASSERT_EQ(mkdir("elsewhere", 0755), 0);
    Write("elsewhere/old.dat", "old");
    ASSERT_EQ(symlink("elsewhere/old.dat", "link.dat"), 0);
    // A link may point to a file that does not exist yet; writing through it has to create that
    // file in the other folder.
    ASSERT_EQ(symlink("elsewhere/new.dat", "dangling.dat"), 0);
    for (const char* name : {"link.dat", "dangling.dat"}) {
        SCOPED_TRACE(name);
        OutputFile file(name);
        ASSERT_TRUE(file.Open()) << file.GetError();
        EXPECT_FALSE(file.IsStream());
        // Next to the target, so that the rename stays within its file system.
        EXPECT_NE(file.GetTempPath().find("elsewhere/"), std::string::npos) << file.GetTempPath();
        ASSERT_TRUE(file.Write(text) && file.Commit()) << file.GetError();
        // lstat looks at the link itself and stat would look at its target, so this shows that the
        // link was not replaced. ReadFile below follows it to the new text.
        ASSERT_EQ(lstat(name, &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode));
        EXPECT_EQ(ReadFile(name), text);
    }
    // Both targets are there and no temporary file is left beside them.
    EXPECT_EQ(ListFolder("elsewhere"), (std::vector<std::string>{"new.dat", "old.dat"}));

    // Links that go round are refused, and nothing is created.
    ASSERT_EQ(symlink("loop.b", "loop.a"), 0);
    ASSERT_EQ(symlink("loop.a", "loop.b"), 0);
    OutputFile loop("loop.a");
    EXPECT_FALSE(loop.Open());
    EXPECT_EQ(loop.GetError(), std::string("cannot follow its links: ") + std::strerror(ELOOP));
    ASSERT_EQ(mkdir("folder", 0755), 0);
    OutputFile folder("folder");
    // A folder that is there from the start is refused by Open, before any writing; one that
    // appears later is caught by Commit.
    EXPECT_FALSE(folder.Open());
    EXPECT_EQ(folder.GetError(), std::strerror(EISDIR));
    // Both refused objects are still alive here, so a clean listing means that Open itself left
    // nothing behind.
    EXPECT_EQ(ListFolder("."),
              (std::vector<std::string>{"dangling.dat", "elsewhere", "fifo", "folder", "link.dat",
                                        "loop.a", "loop.b"}));
}

TEST_F(OutputFileTest, WritesAllOrNone)
{
    Write("old.txt", "earlier");
    ASSERT_EQ(mkdir("taken", 0755), 0);
    // In both cases the first output could be written and the second can't, so writing them one
    // after the other would already have replaced old.txt when the failure came.
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> outputs;
        OutputFailure failure; // empty path: every output written
    } cases[] = {
        {"a folder after a file",
         {{"old.txt", "new"}, {"taken", "x"}},
         {"taken", std::strerror(EISDIR)}},
        {"a folder that does not exist",
         {{"old.txt", "new"}, {"missing/p.dat", "x"}},
         {"missing/p.dat",
          std::string("cannot create a file next to it: ") + std::strerror(ENOENT)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new object for each case, so a path or problem from the case before can't pass for
        // this one's.
        OutputFailure failure;
        EXPECT_FALSE(WriteAllOrNone(c.outputs, &failure));
        EXPECT_EQ(failure.path, c.failure.path);
        EXPECT_EQ(failure.problem, c.failure.problem);
        // The old text and the unchanged listing also give the next case the same folder to start
        // from.
        EXPECT_EQ(ReadFile("old.txt"), "earlier");
        EXPECT_EQ(ListFolder("."), (std::vector<std::string>{"old.txt", "taken"}));
    }
    OutputFailure failure;
    // The folder that was refused as an output is fine as the place for one, and here both files
    // take their names.
    ASSERT_TRUE(WriteAllOrNone({{"old.txt", "new"}, {"taken/p.dat", "p"}}, &failure))
        << failure.problem;
    EXPECT_EQ(ReadFile("old.txt"), "new");
    EXPECT_EQ(ReadFile("taken/p.dat"), "p");
    EXPECT_EQ(ListFolder("."), (std::vector<std::string>{"old.txt", "taken"}));
}
