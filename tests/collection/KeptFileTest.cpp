// KeptFileTest.cpp: the replacement of an old file where /proc is not mounted, so that an
// unnamed file could never be given a name at the commit.
#include "KeptFile.h"

#include "ScratchDir.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

bool WriteText(const char* path, const std::string& text)
{
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool whole = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return close(fd) == 0 && whole;
}

// Puts this (single-threaded) process in a user and a mount namespace of its own, still as its
// own user, with an empty file system over /proc: it then sees a system without /proc.
bool HideProc()
{
    const std::string uid = std::to_string(getuid());
    const std::string gid = std::to_string(getgid());
    return unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 && WriteText("/proc/self/setgroups", "deny") &&
           WriteText("/proc/self/uid_map", uid + " " + uid + " 1") &&
           WriteText("/proc/self/gid_map", gid + " " + gid + " 1") &&
           mount("none", "/proc", "tmpfs", 0, nullptr) == 0 && access("/proc/self/fd", F_OK) != 0;
}

// Whether the system lets a process of this user do that (user namespaces may be disabled).
bool CanHideProc()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(HideProc() ? 0 : 1);
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

struct Replacement {
    const char* what;
    const char* opened; // run.flac, or a link to it
    bool commit;
    std::vector<std::string> after; // the folder once the file is closed
    const char* content;            // run.flac's then
};

// Replaces run.flac ("old") by "new" in the working folder; what went wrong, or "".
std::string Replace(const Replacement& c)
{
    std::ofstream("run.flac") << "old";
    if (std::string(c.opened) != "run.flac" && symlink("run.flac", c.opened) != 0)
        return "no link";
    KeptFile file;
    std::string error;
    if (!file.Open(c.opened, true, &error) || !file.Append("new", &error))
        return "not opened: " + error;
    // Until the commit the new file lies under a temporary name beside the old, which stays.
    const std::regex temporary("run\\.flac\\.tmp[0-9]+-[0-9]+");
    int named = 0;
    for (const std::string& name : ListFolder("."))
        named += std::regex_match(name, temporary) ? 1 : 0;
    if (named != 1 || ReadFile("run.flac") != "old")
        return "before the commit: " + std::to_string(named) + " temporary names, run.flac \"" +
               ReadFile("run.flac") + "\"";
    if (c.commit && !file.Commit(&error))
        return "not committed: " + error;
    if (!file.Close(&error))
        return "not closed: " + error;
    const std::vector<std::string> after = ListFolder(".");
    if (after != c.after || ReadFile("run.flac") != c.content) {
        std::string told = "after:";
        for (const std::string& name : after)
            told += " " + name;
        return told + "; run.flac \"" + ReadFile("run.flac") + "\"";
    }
    return "";
}

} // namespace

// Without /proc the replacement is written under its temporary name from the start (the name
// the next open sweeps should the run be killed), and is put in place or dropped as elsewhere.
TEST(KeptFile, WithoutProcAReplacementIsNamedFromTheStart)
{
    if (!CanHideProc())
        GTEST_SKIP() << "this system lets no process hide /proc from itself";
    const Replacement cases[] = {
        {"committed", "run.flac", true, {"run.flac"}, "new"},
        {"never committed", "run.flac", false, {"run.flac"}, "old"},
        {"through a link", "link.flac", true, {"link.flac", "run.flac"}, "new"},
    };
    // A process of its own from the start: whether unnamed files can be named is looked at once
    // in a process, and a forked one would inherit the answer.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::string folder = testing::TempDir() + "quorvex.XXXXXX";
            std::string failures;
            if (!mkdtemp(folder.data()) || !HideProc())
                _exit(2);
            for (const Replacement& c : cases) {
                const std::string own = folder + "/" + c.what;
                if (mkdir(own.c_str(), 0755) != 0 || chdir(own.c_str()) != 0)
                    _exit(3);
                const std::string failure = Replace(c);
                if (!failure.empty())
                    failures += std::string(c.what) + ": " + failure + "\n";
            }
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
            std::fputs(failures.c_str(), stderr);
            _exit(failures.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
