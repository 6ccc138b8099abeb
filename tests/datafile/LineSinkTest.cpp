// LineSinkTest.cpp: the data file a run writes line by line: what each way of opening does to a
// file that is already there, the lock that keeps a second writer out, folders, symlinks and
// devices, and the file a failed start takes away again.
#include "LineSink.h"
#include "ScratchDir.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// The scratch folder's name ends in "/" here, so that dir + name is a file in it.
class DataFile : public ScratchDir
{
protected:
    void SetUp() override
    {
        ScratchDir::SetUp();
        // Appended after the base class has set up the folder, since dir is its member.
        dir += "/";
    }
    void Write(const std::string& name, const std::string& text)
    {
        std::ofstream(dir + name, std::ios::binary) << text;
    }
};

// Two lines of 11 bytes each. ASecondWriterIsKeptOut writes the same two lines one by one and
// compares with this text.
const std::string oldLines = "0\t1.000000\n1\t2.000000\n";

} // namespace

TEST_F(DataFile, ModesMeetAnExistingFile)
{
    using Mode = DataFileSink::Mode;
    const struct {
        const char* what;
        Mode mode;
        bool exists;
        bool writeLine;
        int error;            // 0: opens
        std::string contents; // afterwards
    } cases[] = {
        {"truncate, new file", Mode::Truncate, false, true, 0, "7\t7.000000\n"},
        {"truncate empties at once", Mode::Truncate, true, false, 0, ""},
        {"create new", Mode::CreateNew, false, true, 0, "7\t7.000000\n"},
        {"create new refuses an existing file", Mode::CreateNew, true, false, EEXIST, oldLines},
        {"replace keeps the old lines until a new one", Mode::ReplaceOnFirstLine, true, false, 0,
         oldLines},
        {"replace by the first line", Mode::ReplaceOnFirstLine, true, true, 0, "7\t7.000000\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir + "run.dat";
        // All cases share one file name, so each starts by deleting what the last one left. In the
        // first case there is nothing to delete, and the result is ignored.
        std::remove(path.c_str());
        if (c.exists)
            Write("run.dat", oldLines);
        DataFileSink file;
        EXPECT_EQ(file.Open(path, c.mode, true), c.error == 0);
        EXPECT_EQ(file.GetErrno(), c.error);
        if (c.writeLine) {
            EXPECT_TRUE(file.Write("7\t7.000000\n"));
        }
        // Close is expected to succeed for the refused case too, where the sink never opened.
        EXPECT_TRUE(file.Close());
        // For the refused case this shows the old file untouched, and for a replace without a new
        // line that opening alone destroys nothing.
        EXPECT_EQ(ReadFile(path), c.contents);
    }
}

TEST_F(DataFile, LinesAreThereAsSoonAsTheyAreWritten)
{
    DataFileSink file;
    ASSERT_TRUE(file.Open(dir + "run.dat", DataFileSink::Mode::CreateNew, true));
    EXPECT_TRUE(Exists(dir + "run.dat"));
    for (int i = 0; i < 3; i++) {
        ASSERT_TRUE(file.Write(std::to_string(i) + "\t440.000000\n"));
        // Each line is 13 bytes: one digit, a tab, ten characters and the line end. The file is
        // read by its path while the sink is still open, so bytes held back in the process would
        // make it too short.
        EXPECT_EQ(ReadFile(dir + "run.dat").size(), 13u * (i + 1)); // no buffer in the process
    }
    EXPECT_EQ(file.GetLinesWritten(), 3);
    // 26 is two lines of 13 bytes, so the cut falls exactly between lines.
    ASSERT_TRUE(file.TruncateTo(26)); // a companion file could not take the third line
    EXPECT_EQ(file.GetBytesWritten(), 26);
    // Has to land at byte 26. Written at the old position, 39, it would leave a gap of 13 null
    // bytes in the file.
    ASSERT_TRUE(file.Write("2\t441.000000\n"));
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(ReadFile(dir + "run.dat"), "0\t440.000000\n1\t440.000000\n2\t441.000000\n");
}

TEST_F(DataFile, ASecondWriterIsKeptOut)
{
    using Mode = DataFileSink::Mode;
    // Truncate is the telling mode: the lock must be tried before the file is emptied, or a
    // refused writer would already have destroyed the first one's line.
    for (Mode second : {Mode::CreateNew, Mode::ReplaceOnFirstLine, Mode::Truncate}) {
        SCOPED_TRACE(static_cast<int>(second));
        const std::string path = dir + "run.dat";
        std::remove(path.c_str());
        DataFileSink first;
        ASSERT_TRUE(first.Open(path, Mode::CreateNew, true));
        ASSERT_TRUE(first.Write("0\t1.000000\n"));
        // Both sinks live in one process, so the lock must tell two openings apart. One owned by
        // the process, such as a classic fcntl record lock, would let the second in.
        DataFileSink other;
        EXPECT_FALSE(other.Open(path, second, true));
        // Holds for CreateNew as well, although the file exists: a busy file is reported as busy,
        // not with EEXIST.
        EXPECT_EQ(other.GetErrno(), EWOULDBLOCK);
        ASSERT_TRUE(first.Write("1\t2.000000\n"));
        EXPECT_EQ(ReadFile(path), oldLines); // not emptied by the refused one
        EXPECT_TRUE(first.Close());
        // The sink that was refused can be opened again. CreateNew would not do here, because the
        // file now exists.
        EXPECT_TRUE(other.Open(path, Mode::ReplaceOnFirstLine, true)); // free again
    }
}

TEST_F(DataFile, FoldersSymlinksAndDevices)
{
    ASSERT_EQ(mkdir((dir + "folder").c_str(), 0777), 0);
    Write("target.dat", oldLines);
    ASSERT_EQ(symlink((dir + "target.dat").c_str(), (dir + "link.dat").c_str()), 0);
    // symlink does not ask whether the target exists, so this link points to nothing until the
    // sink creates the file through it.
    ASSERT_EQ(symlink((dir + "new-target.dat").c_str(), (dir + "dangling.dat").c_str()), 0);

    DataFileSink folder;
    EXPECT_FALSE(folder.Open(dir + "folder", DataFileSink::Mode::ReplaceOnFirstLine, true));
    EXPECT_EQ(folder.GetErrno(), EISDIR);
    EXPECT_EQ(folder.GetError(), "Is a directory");

    const struct {
        const char* what;
        std::string path;
        std::string target;
    } links[] = {
        {"a link to a file", dir + "link.dat", dir + "target.dat"},
        {"a link to a file yet to be made", dir + "dangling.dat", dir + "new-target.dat"},
    };
    for (const auto& l : links) {
        SCOPED_TRACE(l.what);
        DataFileSink file;
        ASSERT_TRUE(file.Open(l.path, DataFileSink::Mode::ReplaceOnFirstLine, true));
        ASSERT_TRUE(file.Write("0\t5.000000\n"));
        EXPECT_TRUE(file.Close());
        struct stat info {
        };
        // lstat looks at the link itself, where stat would follow it. A sink that renamed a new
        // file over the path would leave a regular file here.
        ASSERT_EQ(lstat(l.path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode)); // the link stays a link
        EXPECT_EQ(ReadFile(l.target), "0\t5.000000\n");
    }

    DataFileSink null;
    // CreateNew opens the device although it already exists; for a regular file the same mode
    // fails with EEXIST.
    ASSERT_TRUE(null.Open("/dev/null", DataFileSink::Mode::CreateNew, false)); // written straight
    EXPECT_TRUE(null.Write("0\t1.000000\n"));
    EXPECT_TRUE(null.Close());
}

TEST_F(DataFile, AFailedStartTakesAwayOnlyWhatItCreated)
{
    Write("old.dat", oldLines);
    ASSERT_EQ(symlink((dir + "made.dat").c_str(), (dir + "link.dat").c_str()), 0);
    const struct {
        const char* what;
        std::string open;    // the path opened
        std::string created; // the file that goes again, empty: none
    } cases[] = {
        {"a new file", dir + "new.dat", dir + "new.dat"},
        {"an old file", dir + "old.dat", ""},
        {"a link's new target", dir + "link.dat", dir + "made.dat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DataFileSink file;
        ASSERT_TRUE(file.Open(c.open, DataFileSink::Mode::ReplaceOnFirstLine, true));
        // No line has been written yet: the file came into being with Open alone. The call also
        // closes the sink, even when there is nothing to delete.
        file.RemoveIfCreated();
        EXPECT_FALSE(file.IsOpen());
        if (!c.created.empty()) {
            // For the link the file to go is its target, made.dat. Deleting the path that was
            // opened would take the link away and leave the new file behind.
            EXPECT_FALSE(Exists(c.created));
        }
    }
    EXPECT_EQ(ReadFile(dir + "old.dat"), oldLines);
    struct stat info {
    };
    // lstat still succeeds now that the target is gone, where stat would fail.
    EXPECT_EQ(lstat((dir + "link.dat").c_str(), &info), 0); // the link itself stays
}

// A descriptor handed over (the process's standard output): what the file held before stays,
// whichever way its opener opened it, nothing is ever cut from it, and its lock keeps a second
// writer out as a named file's does.
TEST_F(DataFile, ADescriptorHandedOverKeepsWhatItsFileHeld)
{
    const std::string path = dir + "acc.dat";
    const struct {
        const char* what;
        int flags;            // how the opener opened it (>> or 1<>)
        std::string contents; // after one line
    } cases[] = {
        {"appended to", O_WRONLY | O_APPEND, "HEAD\n" + oldLines + "7\t7.000000\n"},
        {"written from its start", O_RDWR, "7\t7.000000\n" + oldLines.substr(11)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Write("acc.dat", c.flags & O_APPEND ? "HEAD\n" + oldLines : oldLines);
        const int opened = open(path.c_str(), c.flags | O_CLOEXEC);
        ASSERT_GE(opened, 0);
        DataFileSink file;
        ASSERT_TRUE(file.OpenDescriptor(opened, true)) << file.GetError();
        DataFileSink other;
        EXPECT_FALSE(other.Open(path, DataFileSink::Mode::ReplaceOnFirstLine, true));
        EXPECT_EQ(other.GetErrno(), EWOULDBLOCK);
        ASSERT_TRUE(file.Write("7\t7.000000\n"));
        EXPECT_FALSE(file.TruncateTo(0)); // the opener's file, not the sink's to cut
        EXPECT_TRUE(file.Close());
        EXPECT_EQ(ReadFile(path), c.contents);
        // The opener's descriptor is still its own, open after the sink's copy is closed.
        EXPECT_EQ(write(opened, "", 0), 0);
        close(opened);
    }

    const int reading = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reading, 0);
    DataFileSink readOnly;
    EXPECT_FALSE(readOnly.OpenDescriptor(reading, false));
    EXPECT_EQ(readOnly.GetErrno(), EBADF);
    close(reading);
    DataFileSink closed;
    EXPECT_FALSE(closed.OpenDescriptor(reading, false));
    EXPECT_EQ(closed.GetErrno(), EBADF);
}
