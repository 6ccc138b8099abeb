// OutputFileTest.cpp: outputs that take their name only when complete: the temporary file and
// its rename, streams written straight, links followed, the clashes refused before anything is
// written, and several outputs written all or none.
#include "OutputFile.h"
#include "ScratchDir.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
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

// Until Commit nothing of the new text has a name: the old file is all a reader (or a crash)
// sees, and a file never committed leaves nothing behind.
TEST_F(OutputFileTest, TheTargetChangesOnlyOnCommit)
{
    Write("old.dat", "earlier\n");
    for (const char* name : {"new.dat", "old.dat"}) {
        SCOPED_TRACE(name);
        const std::vector<std::string> before = ListFolder(".");
        OutputFile file(name);
        ASSERT_TRUE(file.Open()) << file.GetError();
        ASSERT_TRUE(file.Write("0\t440.000000\n") && file.Write("1\t441.000000\n"));
        ASSERT_TRUE(file.Close()) << file.GetError();
        EXPECT_EQ(ListFolder("."), before);
        EXPECT_EQ(ReadFile("old.dat"), "earlier\n");
        ASSERT_TRUE(file.Commit()) << file.GetError();
        EXPECT_EQ(ReadFile(name), "0\t440.000000\n1\t441.000000\n");
    }
    EXPECT_EQ(ListFolder("."), (std::vector<std::string>{"new.dat", "old.dat"}));
    {
        OutputFile dropped("old.dat");
        ASSERT_TRUE(dropped.Open());
        ASSERT_TRUE(dropped.Write("0\t1.000000\n"));
        ASSERT_TRUE(dropped.Stage()); // named beside it, for the rename that never comes
    }
    EXPECT_EQ(ListFolder("."), (std::vector<std::string>{"new.dat", "old.dat"}));
    EXPECT_EQ(ReadFile("old.dat"), "0\t440.000000\n1\t441.000000\n");
}

// What a killed writer left beside a target under its temporary name goes when that target is
// next written, whatever writes it; a live writer's stays.
TEST_F(OutputFileTest, AWriteSweepsWhatADeadWriterLeftBesideItsTarget)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    const std::string stale = "peaks.csv.tmp" + std::to_string(child) + "-0";
    const std::string live = "peaks.csv.tmp" + std::to_string(getppid()) + "-0";
    Write(stale, "half a table");
    Write(live, "a table being written");
    OutputFile file("peaks.csv");
    ASSERT_TRUE(file.Open() && file.Write("file,channel\n") && file.Commit()) << file.GetError();
    EXPECT_EQ(ListFolder("."), (std::vector<std::string>{"peaks.csv", live}));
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
    ASSERT_EQ(link("s.dat", "hard.dat"), 0);
    ASSERT_EQ(symlink("s.dat", "soft.dat"), 0);
    ASSERT_EQ(symlink("target.csv", "dangling"), 0);
    ASSERT_EQ(mkdir("sub", 0755), 0);
    const struct {
        const char* what;
        std::vector<NamedFile> inputs, outputs;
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
        // A run record or times file is read whenever it appears: no output may be the first
        // to take its name.
        {"a derived name not taken yet",
         {"s.dat", NamedFile("s-times.csv", "the times file of s.dat")},
         {"x.csv", "./sub/../s-times.csv"},
         "./sub/../s-times.csv",
         "the name of the input s-times.csv (the times file of s.dat)"},
        {"a link to a derived name not taken yet",
         {NamedFile("target.csv", "the times file of target.dat")},
         {"dangling"},
         "dangling",
         "the name of the input target.csv (the times file of target.dat)"},
        {"a derived name beside another",
         {NamedFile("s-times.csv", "the times file of s.dat")},
         {"s-times.csv.json", "sub/s-times.csv"},
         "",
         ""},
    };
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
    const int reader = open("fifo", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    {
        OutputFile fifo("fifo");
        ASSERT_TRUE(fifo.Open()) << fifo.GetError();
        EXPECT_TRUE(fifo.IsStream());
        EXPECT_EQ(fifo.GetTempPath(), "");
        ASSERT_TRUE(fifo.Write(text));
        ASSERT_TRUE(fifo.Commit()) << fifo.GetError();
    }
    char got[64] = {};
    EXPECT_EQ(read(reader, got, sizeof got - 1), static_cast<ssize_t>(text.size()));
    EXPECT_EQ(std::string(got), text);
    close(reader);
    struct stat info {
    };
    ASSERT_EQ(lstat("fifo", &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));

    // "-" is standard output.
    testing::internal::CaptureStdout();
    {
        OutputFile out("-");
        EXPECT_TRUE(out.Open() && out.IsStream() && out.Write(text) && out.Commit());
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), text);

    // A link to a file in another folder: that file is replaced there, the link stays.
    ASSERT_EQ(mkdir("elsewhere", 0755), 0);
    Write("elsewhere/old.dat", "old");
    ASSERT_EQ(symlink("elsewhere/old.dat", "link.dat"), 0);
    ASSERT_EQ(symlink("elsewhere/new.dat", "dangling.dat"), 0);
    for (const char* name : {"link.dat", "dangling.dat"}) {
        SCOPED_TRACE(name);
        OutputFile file(name);
        ASSERT_TRUE(file.Open()) << file.GetError();
        EXPECT_FALSE(file.IsStream());
        ASSERT_TRUE(file.Write(text) && file.Stage()) << file.GetError();
        // Next to the target, so that the rename stays within its file system.
        EXPECT_NE(file.GetTempPath().find("elsewhere/"), std::string::npos) << file.GetTempPath();
        ASSERT_TRUE(file.Commit()) << file.GetError();
        ASSERT_EQ(lstat(name, &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode));
        EXPECT_EQ(ReadFile(name), text);
    }
    EXPECT_EQ(ListFolder("elsewhere"), (std::vector<std::string>{"new.dat", "old.dat"}));

    // Links that go round are refused, and nothing is created.
    ASSERT_EQ(symlink("loop.b", "loop.a"), 0);
    ASSERT_EQ(symlink("loop.a", "loop.b"), 0);
    OutputFile loop("loop.a");
    EXPECT_FALSE(loop.Open());
    EXPECT_EQ(loop.GetError(), std::string("cannot follow its links: ") + std::strerror(ELOOP));
    ASSERT_EQ(mkdir("folder", 0755), 0);
    OutputFile folder("folder");
    EXPECT_FALSE(folder.Open());
    EXPECT_EQ(folder.GetError(), std::strerror(EISDIR));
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

// Files the caller wrote a block at a time go in place together: a target that turns into a
// folder before the renames fails its file, and a file already renamed gets its old contents
// back.
TEST_F(OutputFileTest, CommitsFilesWrittenByTheCallerAllOrNone)
{
    const struct {
        const char* what;
        const char* folder; // the target a folder takes the place of; empty: none
        OutputFailure failure;
    } cases[] = {
        {"every target a file", "", {}},
        {"the first target a folder",
         "a.dat",
         {"a.dat", std::string("cannot put it in place: ") + std::strerror(EISDIR) +
                       "; nothing was replaced"}},
        {"the second target a folder",
         "b.dat.json",
         {"b.dat.json", std::string("cannot put it in place: ") + std::strerror(EISDIR) +
                            "; nothing was replaced"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"a.dat", "b.dat.json"})
            std::filesystem::remove_all(name);
        Write("a.dat", "old a");
        Write("b.dat.json", "old b");
        {
            OutputFile a("a.dat"), b("b.dat.json");
            ASSERT_TRUE(a.Open() && a.Write("new ") && a.Write("a") && b.Open() &&
                        b.Write("new b"));
            if (*c.folder) {
                ASSERT_EQ(unlink(c.folder), 0);
                ASSERT_EQ(mkdir(c.folder, 0755), 0);
            }
            OutputFailure failure;
            EXPECT_EQ(CommitAllOrNone({&a, &b}, &failure), !*c.folder);
            EXPECT_EQ(failure.path, c.failure.path);
            EXPECT_EQ(failure.problem, c.failure.problem);
        } // what is not in place goes with its file
        const char* const was[] = {"old a", "old b"};
        const char* const now[] = {"new a", "new b"};
        const std::string names[] = {"a.dat", "b.dat.json"};
        for (int i = 0; i < 2; ++i) {
            if (names[i] == c.folder) {
                EXPECT_TRUE(std::filesystem::is_directory(names[i]));
            } else {
                EXPECT_EQ(ReadFile(names[i]), *c.folder ? was[i] : now[i]) << names[i];
            }
        }
        EXPECT_EQ(ListFolder("."), (std::vector<std::string>{"a.dat", "b.dat.json"}));
    }
}

// A name for one of the process's own descriptors is that descriptor, however it is spelt or
// linked to; anything else, even a folder called "fd", is a file like any other.
TEST_F(OutputFileTest, KnowsTheNamesOfItsOwnDescriptors)
{
    const int fd = open("held.txt", O_WRONLY | O_CREAT | O_APPEND, 0644);
    ASSERT_GE(fd, 0);
    const std::string n = std::to_string(fd);
    ASSERT_EQ(symlink(("/proc/self/fd/" + n).c_str(), "to-fd"), 0);
    ASSERT_EQ(symlink("/dev/stdout", "to-stdout"), 0);
    ASSERT_EQ(symlink("to-stdout", "to-to-stdout"), 0);
    ASSERT_EQ(mkdir("fd", 0755), 0);
    Write("fd/1", "");
    const struct {
        std::string path;
        int fd; // -1: none of ours
    } cases[] = {
        {"/dev/stdout", 1},
        {"/dev/stderr", 2},
        {"/dev/fd/" + n, fd},
        {"/proc/self/fd/" + n, fd},
        {"/proc/" + std::to_string(getpid()) + "/fd/" + n, fd},
        {"/proc/thread-self/fd/" + n, fd},
        {"/dev/fd/../fd/" + n, fd},
        {"to-fd", fd},
        {"to-to-stdout", 1},
        {"held.txt", -1},
        {"fd/1", -1},
        {"/dev/null", -1},
        {"/proc/self/fdinfo/1", -1},
        {"-", -1},
        {"", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DescriptorNamedBy(c.path), c.fd) << c.path;
    close(fd);
}

// Written through the descriptor: "quorvex-cli ... --csv /dev/stdout >> acc.csv" appends to
// acc.csv, which keeps its inode and what it held; a descriptor open for reading is refused.
TEST_F(OutputFileTest, WritesANamedDescriptorWhereItPoints)
{
    Write("acc.csv", "HEAD\n");
    Write("input.txt", "input\n");
    struct stat before {
    };
    ASSERT_EQ(stat("acc.csv", &before), 0);
    const int appending = open("acc.csv", O_WRONLY | O_APPEND);
    const int reading = open("input.txt", O_RDONLY);
    ASSERT_GE(appending, 0);
    ASSERT_GE(reading, 0);
    for (const std::string prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        SCOPED_TRACE(prefix);
        OutputFile file(prefix + std::to_string(appending));
        ASSERT_TRUE(file.Open()) << file.GetError();
        EXPECT_TRUE(file.IsStream());
        ASSERT_TRUE(file.Write("row\n") && file.Commit()) << file.GetError();
    }
    OutputFile refused("/dev/fd/" + std::to_string(reading));
    EXPECT_FALSE(refused.Open());
    EXPECT_EQ(refused.GetError(),
              "descriptor " + std::to_string(reading) + " is open for reading only");
    close(appending);
    close(reading);
    struct stat after {
    };
    ASSERT_EQ(stat("acc.csv", &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(ReadFile("acc.csv"), "HEAD\nrow\nrow\n");
    EXPECT_EQ(ReadFile("input.txt"), "input\n");
    EXPECT_EQ(ListFolder("."), (std::vector<std::string>{"acc.csv", "input.txt"}));
}

// A signal that ends the process while a finished file waits beside its target under its
// temporary name removes that name; the target keeps its old text. A signal the parent
// ignored (nohup) stays ignored, and the write completes.
TEST_F(OutputFileTest, ASignalThatEndsTheProcessRemovesTheNamedFile)
{
    Write("out.txt", "old");
    const auto staged = [] {
        InstallPendingNameCleanup();
        OutputFile file("out.txt");
        if (!file.Open() || !file.Write("new") || !file.Stage() || file.GetTempPath().empty())
            _exit(2);
        raise(SIGTERM);
        if (!file.Commit())
            _exit(3);
        _exit(0);
    };
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        EXPECT_EXIT(
            {
                InstallPendingNameCleanup();
                OutputFile file("out.txt");
                if (!file.Open() || !file.Write("new") || !file.Stage())
                    _exit(2);
                raise(sig);
                _exit(0);
            },
            testing::KilledBySignal(sig), "");
        EXPECT_EQ(ListFolder("."), std::vector<std::string>{"out.txt"});
        EXPECT_EQ(ReadFile("out.txt"), "old");
    }
    EXPECT_EXIT(
        {
            signal(SIGTERM, SIG_IGN);
            staged();
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(ListFolder("."), std::vector<std::string>{"out.txt"});
    EXPECT_EQ(ReadFile("out.txt"), "new");
}

// A name held with a place to go back to is put back by the signal: the old file of a write
// that was replacing several at once.
TEST_F(OutputFileTest, ASignalPutsBackAnOldFileHeldForThat)
{
    Write("a.csv", "old a");
    EXPECT_EXIT(
        {
            InstallPendingNameCleanup();
            PendingName old;
            if (link("a.csv", "a.csv.kept") != 0 || !old.Hold("a.csv.kept", "a.csv"))
                _exit(2);
            std::ofstream("a.new") << "new a";
            if (rename("a.new", "a.csv") != 0)
                _exit(3);
            raise(SIGTERM);
            _exit(0);
        },
        testing::KilledBySignal(SIGTERM), "");
    EXPECT_EQ(ListFolder("."), std::vector<std::string>{"a.csv"});
    EXPECT_EQ(ReadFile("a.csv"), "old a");
}

// Where the file system gives no unnamed files (here the system is made to say so for this
// process alone), the text is written under its temporary name from the start: complete files
// still appear whole, and a signal removes a file still under that name.
TEST_F(OutputFileTest, WithoutUnnamedFilesTheTemporaryNameIsHeldFromTheStart)
{
#if defined(__x86_64__)
    const auto refuseUnnamedFiles = [] {
        struct sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 0, 5),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[2])),
            BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, O_TMPFILE & ~O_DIRECTORY, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EOPNOTSUPP & SECCOMP_RET_DATA)),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        struct sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]),
                                     filter};
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
            _exit(9);
    };
    Write("out.txt", "old");
    EXPECT_EXIT(
        {
            refuseUnnamedFiles();
            InstallPendingNameCleanup();
            OutputFile whole("whole.txt");
            if (!whole.Open() || whole.GetTempPath().empty() || !whole.Write("whole") ||
                !whole.Commit() || access(whole.GetTempPath().c_str(), F_OK) == 0)
                _exit(2);
            OutputFile file("out.txt");
            if (!file.Open() || file.GetTempPath().find("/out.txt.tmp") == std::string::npos ||
                !file.Write("new") || access(file.GetTempPath().c_str(), F_OK) != 0)
                _exit(3);
            raise(SIGTERM);
            _exit(0);
        },
        testing::KilledBySignal(SIGTERM), "");
    EXPECT_EQ(ListFolder("."), (std::vector<std::string>{"out.txt", "whole.txt"}));
    EXPECT_EQ(ReadFile("out.txt"), "old");
    EXPECT_EQ(ReadFile("whole.txt"), "whole");
#else
    GTEST_SKIP() << "the system call filter is written for x86-64";
#endif
}

// Beyond the size limit (ulimit -f) the write fails and says where the limit comes from; the
// process is not ended by SIGXFSZ, and the old file stays.
TEST_F(OutputFileTest, AFileBeyondTheSizeLimitIsAFailedWrite)
{
    Write("big.txt", "old");
    EXPECT_EXIT(
        {
            InstallPendingNameCleanup();
            struct rlimit limit {
            };
            limit.rlim_cur = limit.rlim_max = 4096;
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                _exit(2);
            OutputFile file("big.txt");
            if (!file.Open() || (file.Write(std::string(8192, 'x')) && file.Commit()))
                _exit(3);
            std::fprintf(stderr, "%s\n", file.GetError().c_str());
            _exit(0);
        },
        testing::ExitedWithCode(0),
        "^write failed: File too large \\(beyond the size limit of this process, ulimit -f, or of "
        "its file system\\)\n$");
    EXPECT_EQ(ListFolder("."), std::vector<std::string>{"big.txt"});
    EXPECT_EQ(ReadFile("big.txt"), "old");
}
