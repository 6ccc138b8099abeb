// PendingFiles.h: the names an output holds only for a moment (a finished file named beside its
// target before the rename; a file under its temporary name from the start where the file
// system has no unnamed files; the old target kept under another name while several outputs
// take theirs), and what becomes of them when the process ends early: a signal that ends it
// removes each such name or puts the old file back; a kill that no handler sees leaves the
// name, which the next write of that target removes once its process is gone.
#pragma once

#include <functional>
#include <string>

// Gives `claim` the names "<target>.tmp<pid>-<n>" until it takes one (creates, links or renames
// onto it): it returns false with errno, EEXIST meaning that name is someone else's and the
// next is tried. False (with errno) when none could be claimed; *name is then empty.
bool ClaimTemporaryName(const std::string& target, std::string* name,
                        const std::function<bool(const std::string&)>& claim);

// Removes what a process that has ended left under its temporary names beside target: only
// regular files under exactly such a name for this target, and never a live process's.
void RemoveStaleTemporaries(const std::string& target);

// A name held for the moment. While it is held, a SIGTERM, SIGINT or SIGHUP that ends the
// process removes it, or with restoreTo first renames it back there (the old file that a write
// replaces; names held so are dealt with before the others). Any thread; the signal handler
// reads it without a lock.
class PendingName
{
public:
    PendingName() = default;
    ~PendingName() { Release(); }
    PendingName(const PendingName&) = delete;
    PendingName& operator=(const PendingName&) = delete;

    // Holds path, made absolute so that it holds wherever the working folder goes. False when
    // every place is taken or the name is too long: it is then only swept later.
    bool Hold(const std::string& path, const std::string& restoreTo = std::string());
    void Release();
    bool IsHeld() const { return slot >= 0; }

private:
    int slot = -1;
};

// Installs the handler of SIGTERM, SIGINT and SIGHUP that deals with every held name and then
// ends the process by the same signal, as it would have ended without it. Call it once, from
// main, before threads start; a command that stops on these signals installs its own after it.
// SIGXFSZ is ignored from then on, so that a file beyond the size limit (ulimit -f) is a write
// that fails with EFBIG, told like any other failure, rather than the end of the process.
void InstallPendingNameCleanup();
