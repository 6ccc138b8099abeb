// KeptFile.cpp: the lock, the unnamed replacement and its commit, and whole appends.
#include "KeptFile.h"

#include "OutputFile.h"
#include "PendingFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

const char* const KeptFile::existsText = "already exists; --overwrite replaces it";
const char* const KeptFile::lockedText = "in use by another log (it holds the file's lock)";
const char* const KeptFile::notRegularText = "not a regular file";

namespace
{

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

void SetError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

} // namespace

KeptFile::~KeptFile()
{
    std::string ignored;
    Close(&ignored);
}

void KeptFile::Reset()
{
    fd = oldFd = -1;
    created = pending = false;
    createdPath.clear();
    target.clear();
    tempPath.clear();
    written = 0;
}

bool KeptFile::Open(const std::string& where, bool replace, std::string* error)
{
    if (fd >= 0) {
        SetError(error, "open already");
        return false;
    }
    path = where;
    // A file that is there is opened only to read its kind and hold its lock, and without
    // waiting for a writer, should it be a FIFO.
    const int existing = ::open(where.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (existing >= 0) {
        struct stat info {
        };
        std::string why;
        if (::fstat(existing, &info) != 0)
            why = std::strerror(errno);
        else if (S_ISDIR(info.st_mode))
            why = std::strerror(EISDIR);
        else if (!S_ISREG(info.st_mode))
            why = notRegularText;
        else if (::flock(existing, LOCK_EX | LOCK_NB) != 0)
            why = errno == EWOULDBLOCK ? lockedText : std::strerror(errno);
        else if (!replace)
            why = existsText;
        if (why.empty()) {
            oldFd = existing;
            if (!FollowLinks(where, &target))
                target = where;
            // What a run killed before its rename left beside the file (its replacement
            // under a temporary name) goes once that run is gone.
            RemoveStaleTemporaries(target);
            if (OpenReplacement(target, &why))
                return true;
            oldFd = -1;
        }
        ::close(existing);
        Reset();
        SetError(error, why);
        return false;
    }
    if (errno != ENOENT) {
        SetError(error, errno == ENXIO ? notRegularText : std::strerror(errno));
        return false;
    }
    // A link that points nowhere yet creates its target, as the raw data file's does.
    std::string createAt = where;
    fd = ::open(createAt.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0 && errno == EEXIST && FollowLinks(where, &createAt))
        fd = ::open(createAt.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        SetError(error, errno == EEXIST ? existsText : std::strerror(errno));
        Reset();
        return false;
    }
    created = true;
    if (!FollowLinks(createAt, &createdPath))
        createdPath = createAt;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) { // another run took it the moment it was made
        const int number = errno;
        Discard();
        SetError(error, number == EWOULDBLOCK ? lockedText : std::strerror(number));
        return false;
    }
    return true;
}

bool KeptFile::OpenReplacement(const std::string& replaced, std::string* error)
{
    // Unnamed in the folder of the file it replaces, so that the commit never crosses file
    // systems and a run killed before it leaves nothing; where the file system has no unnamed
    // files, or none that the commit could name (no /proc), under a temporary name of our own
    // from the start.
    fd = CanNameUnnamedFiles()
             ? ::open(FolderOf(replaced).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666)
             : -1;
    const auto create = [this](const std::string& name) {
        fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        return fd >= 0;
    };
    if (fd < 0 && !ClaimTemporaryName(replaced, &tempPath, create)) {
        SetError(error, std::string("cannot create its replacement: ") + std::strerror(errno));
        return false;
    }
    ::flock(fd, LOCK_EX | LOCK_NB); // a file nobody else can have opened yet
    pending = true;
    return true;
}

bool KeptFile::Append(const std::string& text, std::string* error)
{
    if (fd < 0) {
        SetError(error, std::strerror(EBADF));
        return false;
    }
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::pwrite(fd, text.data() + done, text.size() - done,
                                   written + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const std::string why = std::strerror(n < 0 ? errno : EIO);
            // A reader takes whole lines only: no part of this one may stay.
            const bool cut = ::ftruncate(fd, written) == 0;
            SetError(error, cut ? why : why + "; a part of a line is left at its end");
            return false;
        }
        done += static_cast<size_t>(n);
    }
    written += static_cast<off_t>(text.size());
    return true;
}

bool KeptFile::Commit(std::string* error)
{
    if (!pending)
        return true;
    bool linked = false;
    if (tempPath.empty()) {
        const auto link = [this](const std::string& name) { return LinkUnnamed(fd, name); };
        if (!ClaimTemporaryName(target, &tempPath, link)) {
            SetError(error, std::string("cannot replace it: ") + std::strerror(errno));
            return false;
        }
        linked = true;
    }
    if (std::rename(tempPath.c_str(), target.c_str()) != 0) {
        SetError(error, std::string("cannot replace it: ") + std::strerror(errno));
        if (linked) { // unnamed again, to be tried once more or dropped
            ::unlink(tempPath.c_str());
            tempPath.clear();
        }
        return false;
    }
    tempPath.clear();
    pending = false;
    ::close(oldFd); // its lock now guards a file that has no name
    oldFd = -1;
    return true;
}

void KeptFile::Discard()
{
    if (fd >= 0)
        ::close(fd);
    if (created)
        ::unlink(createdPath.c_str());
    if (!tempPath.empty())
        ::unlink(tempPath.c_str());
    if (oldFd >= 0)
        ::close(oldFd);
    Reset();
}

bool KeptFile::Close(std::string* error)
{
    if (fd < 0)
        return true;
    if (pending) { // the run never came to replace the old file: it stays
        Discard();
        return true;
    }
    bool ok = true;
    // On the disk when the run says it has ended.
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        SetError(error, std::strerror(errno));
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        SetError(error, std::strerror(errno));
        ok = false;
    }
    Reset();
    return ok;
}
