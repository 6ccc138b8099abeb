// LineSink.cpp: lines in memory, and lines written straight to a data file.
#include "LineSink.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

bool TextSink::Write(const std::string& line)
{
    text += line;
    return true;
}

DataFileSink::~DataFileSink()
{
    if (fd >= 0)
        close(fd);
}

bool DataFileSink::Fail(int number)
{
    errorNumber = number;
    error = std::strerror(number);
    return false;
}

bool DataFileSink::Open(const std::string& path, Mode mode, bool lock)
{
    if (fd >= 0)
        return Fail(EBUSY);
    borrowed = false;
    // Opened without O_CREAT first: a file that is there is only ever touched once it is
    // known to be ours to write (not a folder, not locked, not refused).
    fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0)
        return OpenExisting(mode, lock);
    if (errno != ENOENT)
        return Fail(errno);
    // Without O_EXCL, so that a symlink whose target does not exist yet creates that target.
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0)
        return Fail(errno);
    created = true;
    char resolved[PATH_MAX];
    createdPath = realpath(path.c_str(), resolved) ? resolved : path;
    if (lock && flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int number = errno;
        RemoveIfCreated();
        return Fail(number);
    }
    return true;
}

bool DataFileSink::OpenDescriptor(int descriptor, bool lock)
{
    if (fd >= 0)
        return Fail(EBUSY);
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags < 0)
        return Fail(errno);
    if ((flags & O_ACCMODE) == O_RDONLY)
        return Fail(EBADF);
    fd = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return Fail(errno);
    // Its offset and append mode stay the opener's: after a shell's >>, the lines go on after
    // what the file held.
    borrowed = true;
    if (OpenExisting(Mode::Truncate, lock))
        return true;
    borrowed = false;
    return false;
}

bool DataFileSink::OpenExisting(Mode mode, bool lock)
{
    struct stat info {
    };
    int number = 0;
    if (fstat(fd, &info) != 0)
        number = errno;
    else if (S_ISDIR(info.st_mode))
        number = EISDIR;
    else if (lock && flock(fd, LOCK_EX | LOCK_NB) != 0)
        number = errno;
    else if (!borrowed && S_ISREG(info.st_mode) && mode == Mode::CreateNew)
        number = EEXIST;
    else if (!borrowed && S_ISREG(info.st_mode) && mode == Mode::Truncate && ftruncate(fd, 0) != 0)
        number = errno;
    if (number != 0) {
        close(fd);
        fd = -1;
        return Fail(number);
    }
    // Devices and pipes are written straight; only a regular file has old lines to keep.
    replacePending =
        !borrowed && S_ISREG(info.st_mode) && mode == Mode::ReplaceOnFirstLine && info.st_size > 0;
    return true;
}

bool DataFileSink::WriteAll(const char* data, size_t size, off_t at)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = at >= 0 ? pwrite(fd, data + done, size - done, at + done)
                                  : write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return Fail(n < 0 ? errno : EIO);
        done += static_cast<size_t>(n);
    }
    return true;
}

bool DataFileSink::DropOldLines()
{
    // The old lines go before the new one is written: killed in between, the file is empty,
    // never a new first line over old lines that a reader would take for this run's.
    if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) < 0)
        return Fail(errno);
    replacePending = false;
    return true;
}

bool DataFileSink::Write(const std::string& line)
{
    if (fd < 0)
        return Fail(EBADF);
    if (replacePending && !DropOldLines())
        return false;
    if (!WriteAll(line.data(), line.size(), -1)) {
        // Part of the line may have reached the file; cutting it off keeps every whole line
        // (a device such as /dev/full cannot be cut, nor needs it).
        const int number = errorNumber;
        TruncateTo(written);
        return Fail(number);
    }
    written += static_cast<off_t>(line.size());
    lines++;
    return true;
}

bool DataFileSink::TruncateTo(off_t size)
{
    if (fd < 0 || borrowed || ftruncate(fd, size) != 0 || lseek(fd, size, SEEK_SET) < 0)
        return false;
    if (size < written)
        written = size;
    return true;
}

bool DataFileSink::Close()
{
    if (fd < 0)
        return true;
    // A regular file's lines are on the disk when the run says it has ended.
    bool ok = fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    if (!ok)
        Fail(errno);
    if (close(fd) != 0 && ok) {
        ok = false;
        Fail(errno);
    }
    fd = -1;
    return ok;
}

void DataFileSink::RemoveIfCreated()
{
    const bool remove = created;
    if (fd >= 0)
        close(fd);
    fd = -1;
    if (remove)
        unlink(createdPath.c_str());
    created = false;
}
