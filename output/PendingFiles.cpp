// PendingFiles.cpp: temporary names, the sweep of those a killed process left, and the signal
// handler that removes or puts back what this process holds when a signal ends it.
#include "PendingFiles.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The process id in a name "<target>.tmp<pid>-<n>" that ClaimTemporaryName gives, or 0 when
// `name` is not such a name for this target (anything else beside it, however alike, is not
// ours).
pid_t TemporaryNamePid(const std::string& name, const std::string& targetName)
{
    const std::string prefix = targetName + ".tmp";
    if (name.compare(0, prefix.size(), prefix) != 0)
        return 0;
    size_t at = prefix.size();
    long long pid = 0;
    size_t digits = 0;
    for (; at < name.size() && name[at] >= '0' && name[at] <= '9'; ++at, ++digits)
        if (digits < 10)
            pid = pid * 10 + (name[at] - '0');
    if (digits == 0 || digits > 10 || pid <= 0 || pid > 0x7fffffff || at >= name.size() ||
        name[at] != '-')
        return 0;
    const size_t serial = ++at;
    for (; at < name.size() && name[at] >= '0' && name[at] <= '9'; ++at)
        ;
    if (at == serial || at != name.size() || at - serial > 10)
        return 0;
    return static_cast<pid_t>(pid);
}

// The places the signal handler looks at. A place is free, being filled (the handler passes it
// by), or held; its names are written before it is marked held and read only once it is.
enum SlotState { Free, Filling, Held };
struct Slot {
    std::atomic<int> state{Free};
    char path[PATH_MAX];
    char restoreTo[PATH_MAX]; // empty: the name is removed
};
// Several outputs at once hold a name and the old target's copy each; far fewer than this.
Slot slots[32];
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the places");

bool Absolute(const std::string& path, char* out)
{
    std::string whole = path;
    if (path.empty() || path[0] != '/') {
        char here[PATH_MAX];
        if (!getcwd(here, sizeof here))
            return false;
        whole = std::string(here) + "/" + path;
    }
    if (whole.size() >= PATH_MAX)
        return false;
    std::memcpy(out, whole.c_str(), whole.size() + 1);
    return true;
}

extern "C" void EndWithPendingNamesDealtWith(int sig)
{
    const int saved = errno;
    // Old files back first: a backup of the old target is then removed once it is in place,
    // whatever else held it.
    for (const bool restoring : {true, false})
        for (Slot& s : slots) {
            if (s.state.load(std::memory_order_acquire) != Held ||
                (s.restoreTo[0] != '\0') != restoring)
                continue;
            if (restoring)
                rename(s.path, s.restoreTo);
            unlink(s.path);
        }
    // The signal is blocked while its handler runs: it ends the process once this returns.
    signal(sig, SIG_DFL);
    raise(sig);
    errno = saved;
}

} // namespace

bool ClaimTemporaryName(const std::string& target, std::string* name,
                        const std::function<bool(const std::string&)>& claim)
{
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = target + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(serial++);
        if (claim(*name))
            return true;
        if (errno != EEXIST)
            break;
    }
    const int saved = errno;
    name->clear();
    errno = saved;
    return false;
}

void RemoveStaleTemporaries(const std::string& target)
{
    const size_t slash = target.rfind('/');
    const std::string targetName = slash == std::string::npos ? target : target.substr(slash + 1);
    DIR* dir = opendir(FolderOf(target).c_str());
    if (!dir)
        return;
    const int folder = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        const pid_t pid = TemporaryNamePid(name, targetName);
        // A live process (or one of another user's, EPERM) may be about to rename it.
        if (pid == 0 || pid == getpid() || kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        struct stat info {
        };
        if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
            unlinkat(folder, name.c_str(), 0);
    }
    closedir(dir);
}

bool PendingName::Hold(const std::string& path, const std::string& restoreTo)
{
    Release();
    for (int i = 0; i < static_cast<int>(sizeof slots / sizeof slots[0]); ++i) {
        int expected = Free;
        if (!slots[i].state.compare_exchange_strong(expected, Filling))
            continue;
        slots[i].restoreTo[0] = '\0';
        if (!Absolute(path, slots[i].path) ||
            (!restoreTo.empty() && !Absolute(restoreTo, slots[i].restoreTo))) {
            slots[i].state.store(Free);
            return false;
        }
        slots[i].state.store(Held, std::memory_order_release);
        slot = i;
        return true;
    }
    return false;
}

void PendingName::Release()
{
    if (slot >= 0)
        slots[slot].state.store(Free, std::memory_order_release);
    slot = -1;
}

void InstallPendingNameCleanup()
{
    struct sigaction action {
    };
    action.sa_handler = EndWithPendingNamesDealtWith;
    sigemptyset(&action.sa_mask);
    // One at a time: a second signal waits until the first has dealt with every name.
    for (const int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&action.sa_mask, sig);
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction previous {
        };
        // A signal the caller's parent ignored (nohup) stays ignored.
        if (sigaction(sig, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        sigaction(sig, &action, nullptr);
    }
    signal(SIGXFSZ, SIG_IGN);
}
