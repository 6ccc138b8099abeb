// OutputFile.cpp: temporary file, checked writes, rename into place.
#include "OutputFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

mode_t CurrentUmask()
{
    // umask can only be read by setting it, so it is set to 0 and put back at once; a file another
    // thread creates in between would get no mask. The static runs this once, and later calls
    // return the stored value.
    static const mode_t mask = [] {
        const mode_t m = umask(0);
        umask(m);
        return m;
    }();
    return mask;
}

OutputFile::OutputFile(std::string target) : path(std::move(target)) {}

OutputFile::~OutputFile()
{
    if (!committed)
        Abandon();
}

bool OutputFile::Fail(const char* what)
{
    // Takes errno as it stands, so it must run before any cleanup that could change it; Close and
    // Commit call it ahead of Abandon for that reason.
    error = std::string(what) + ": " + std::strerror(errno);
    return false;
}

bool OutputFile::Open()
{
    if (!tempPath.empty() || committed) {
        error = "already opened";
        return false;
    }
    // mkstemp replaces the X's in place, so it needs a writable buffer. A name beside the target
    // keeps the later rename within one file system.
    std::vector<char> pattern(path.begin(), path.end());
    const char suffix[] = ".XXXXXX";
    pattern.insert(pattern.end(), suffix, suffix + sizeof suffix); // with the terminating 0
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        return Fail("cannot create a file next to it");
    tempPath = pattern.data();
    // mkstemp makes the file private; the finished file gets what fopen would have given it.
    if (fchmod(fd, 0666 & ~CurrentUmask()) != 0) {
        // close and unlink may overwrite errno, which Fail still has to report.
        const int saved = errno;
        close(fd);
        unlink(tempPath.c_str());
        tempPath.clear();
        errno = saved;
        return Fail("cannot set its permissions");
    }
    stream = fdopen(fd, "w");
    if (!stream) {
        const int saved = errno;
        close(fd);
        unlink(tempPath.c_str());
        tempPath.clear();
        errno = saved;
        return Fail("cannot open it for writing");
    }
    return true;
}

bool OutputFile::Write(const std::string& text)
{
    if (!stream) {
        error = "not open";
        return false;
    }
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stream) != text.size())
        return Fail(errno ? "write failed" : "write failed (short write)");
    // Counted only after a full write, so a failed one leaves the count at the end of the last
    // complete text, a size fit for TruncateTo.
    written += static_cast<off_t>(text.size());
    return true;
}

bool OutputFile::Flush()
{
    if (!stream) {
        error = "not open";
        return false;
    }
    if (std::fflush(stream) != 0)
        return Fail("write failed");
    return true;
}

bool OutputFile::TruncateTo(off_t size)
{
    if (!stream) {
        error = "not open";
        return false;
    }
    // What the failed write left in the buffer would land behind the cut when flushed.
    std::clearerr(stream);
    if (std::fflush(stream) != 0)
        std::clearerr(stream);
    // Without the seek, the next write would land at the old position and leave a gap of zero
    // bytes after the cut.
    if (ftruncate(fileno(stream), size) != 0 || fseeko(stream, size, SEEK_SET) != 0)
        return Fail("cannot cut off the incomplete line");
    written = size;
    return true;
}

bool OutputFile::Close()
{
    if (!stream) {
        error = "not open";
        return false;
    }
    // ferror also catches a write that failed earlier, even when this flush has nothing left to
    // send.
    if (std::fflush(stream) != 0 || std::ferror(stream)) {
        Fail("write failed");
        Abandon();
        return false;
    }
    // On disk before it takes the target's name, so a crash cannot leave an empty target.
    if (fsync(fileno(stream)) != 0 && errno != EINVAL) {
        Fail("cannot write it to disk");
        Abandon();
        return false;
    }
    FILE* closing = stream;
    // fclose releases the stream even when it fails, so the pointer is dropped first and Abandon
    // cannot close it twice.
    stream = nullptr;
    if (std::fclose(closing) != 0) {
        Fail("cannot close it");
        Abandon();
        return false;
    }
    return true;
}

bool OutputFile::Commit()
{
    if (committed || tempPath.empty()) {
        error = "not open";
        return false;
    }
    if (stream && !Close())
        return false;
    if (std::rename(tempPath.c_str(), path.c_str()) != 0) {
        Fail("cannot put it in place");
        Abandon();
        return false;
    }
    // The temporary name no longer exists; once cleared, it is not unlinked by a later Abandon.
    tempPath.clear();
    committed = true;
    return true;
}

void OutputFile::Abandon()
{
    if (stream) {
        std::fclose(stream);
        stream = nullptr;
    }
    if (!tempPath.empty()) {
        unlink(tempPath.c_str());
        tempPath.clear();
    }
}
