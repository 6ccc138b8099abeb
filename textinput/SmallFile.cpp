// SmallFile.cpp: a bounded whole-file read that never opens a device and never waits on a FIFO.
#include "SmallFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace
{

// Why a file of this kind is not read, or empty when it may be.
std::string KindRefusal(const struct stat& info, const SmallFileRules& rules)
{
    if (S_ISDIR(info.st_mode))
        return std::strerror(EISDIR);
    if (S_ISFIFO(info.st_mode))
        return rules.streams ? "" : "a FIFO, not a regular file";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        return "a device, not a regular file";
    if (!S_ISREG(info.st_mode))
        return "not a regular file";
    return "";
}

std::string TooLarge(const SmallFileRules& rules)
{
    return "larger than " + ByteSizeText(rules.maxBytes) + ", more than " + rules.what + " holds";
}

} // namespace

std::string ByteSizeText(size_t bytes)
{
    const struct {
        size_t unit;
        const char* name;
    } units[] = {{size_t(1) << 30, "GiB"}, {size_t(1) << 20, "MiB"}, {size_t(1) << 10, "KiB"}};
    for (const auto& u : units)
        if (bytes >= u.unit && bytes % u.unit == 0)
            return std::to_string(bytes / u.unit) + " " + u.name;
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

bool CheckSmallFile(const std::string& path, const SmallFileRules& rules, std::string* error)
{
    // Looked at by name, before anything opens it: opening a device can itself do something
    // (rewind a tape, wait for a modem), and opening a FIFO for reading waits for a writer.
    struct stat info {
    };
    if (::stat(path.c_str(), &info) != 0) {
        *error = std::strerror(errno);
        return false;
    }
    *error = KindRefusal(info, rules);
    if (error->empty() && S_ISREG(info.st_mode) &&
        static_cast<unsigned long long>(info.st_size) > rules.maxBytes)
        *error = TooLarge(rules);
    return error->empty();
}

bool ReadSmallFile(const std::string& path, const SmallFileRules& rules, std::string* text,
                   std::string* error)
{
    if (!CheckSmallFile(path, rules, error))
        return false;
    struct stat info {
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    // The name may have been given to something else in between.
    const bool same = ::fstat(fd, &info) == 0;
    *error = same ? KindRefusal(info, rules) : std::strerror(errno);
    // A FIFO without a writer has given its end of file already; one with a writer is waited
    // on, as a pipe the user named is.
    if (error->empty() && S_ISFIFO(info.st_mode))
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::string read;
    char chunk[1 << 16];
    while (error->empty()) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            *error = std::string("read failed: ") + std::strerror(errno);
        else if (n == 0)
            break;
        else if (read.size() + static_cast<size_t>(n) > rules.maxBytes)
            *error = TooLarge(rules); // a file that grew, a stream or a /proc file
        else
            read.append(chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    if (!error->empty())
        return false;
    *text = std::move(read);
    return true;
}
