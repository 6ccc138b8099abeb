// InputFile.cpp: folders, unreadable files and streams, around the desktop's data-file check.
#include "InputFile.h"

#include "Configuration.h"
#include "DataFileCheck.h"
#include "Diagnostics.h"
#include "PointTableLoader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

std::unique_ptr<Configuration> ReadToolSettings()
{
    const char* const name = SettingsFileName;
    struct stat info {
    };
    if (lstat(name, &info) != 0 && errno == ENOENT)
        return std::make_unique<Configuration>();
    if (stat(name, &info) == 0 && !S_ISREG(info.st_mode)) {
        PrintError(name, std::string(S_ISDIR(info.st_mode) ? std::strerror(EISDIR)
                                                           : "not a regular file") +
                             "; the default settings are used");
        return std::make_unique<Configuration>();
    }
    return std::make_unique<Configuration>(name);
}

bool RefuseFolder(const std::string& path)
{
    struct stat info {
    };
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        PrintError(path, std::strerror(EISDIR));
        return false;
    }
    return true;
}

DataFileInput::DataFileInput(std::string name) : path(std::move(name)) {}

bool DataFileInput::ReadStream(int fd)
{
    char chunk[1 << 16];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            PrintError(path, std::string("read failed: ") + std::strerror(errno));
            return false;
        }
        if (n == 0)
            return true;
        if (bytes.size() + static_cast<size_t>(n) > maxStreamBytes) {
            PrintError(path, "a stream of more than 1 GiB; save it to a file and name that");
            return false;
        }
        bytes.append(chunk, static_cast<size_t>(n));
    }
}

namespace
{

// Runs check with what it writes to standard error caught in *printed: the desktop's check
// prints its diagnostics there, each on a line of its own. Where standard error cannot be
// caught, the check prints as it is and *printed stays empty.
bool WithStderrCaught(const std::function<bool()>& check, std::string* printed)
{
    std::fflush(stderr);
    FILE* caught = std::tmpfile();
    const int saved = caught ? dup(STDERR_FILENO) : -1;
    if (saved < 0 || dup2(fileno(caught), STDERR_FILENO) < 0) {
        if (saved >= 0)
            close(saved);
        if (caught)
            std::fclose(caught);
        return check();
    }
    const bool result = check();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::rewind(caught);
    char chunk[4096];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, caught)) > 0 && printed->size() < (1 << 16))
        printed->append(chunk, n);
    std::fclose(caught);
    return result;
}

// The first line of text that holds more than blanks, without its line end.
std::string FirstLine(const std::string& text)
{
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        if (line.find_first_not_of(" \t\r") != std::string::npos)
            return line.back() == '\r' ? line.substr(0, line.size() - 1) : line;
        start = end + 1;
    }
    return "";
}

} // namespace

bool DataFileInput::Check()
{
    if (!RefuseFolder(path))
        return false;
    // The check's texts would say only that the file did not open; the system knows why.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int why = errno;
        // "-" names standard output among the outputs; an input by that name is a file.
        PrintError(path,
                   std::string(std::strerror(why)) +
                       (path == "-" && why == ENOENT ? " (standard input is /dev/stdin)" : ""));
        return false;
    }
    struct stat info {
    };
    inMemory = fstat(fd, &info) == 0 && !S_ISREG(info.st_mode);
    // A regular file is read by name, as the desktop reads it, once per pass; a stream is read
    // here, once, and every pass reads the copy.
    const bool read = !inMemory || ReadStream(fd);
    close(fd);
    if (!read)
        return false;
    std::string printed;
    const bool valid = WithStderrCaught(
        [this] {
            if (!inMemory)
                return ValidateDataFile(path.c_str());
            return ValidateDataFile(fmemopen(bytes.data(), bytes.size(), "r"), path.c_str());
        },
        &printed);
    if (!valid) {
        const std::string first = FirstLine(printed);
        PrintError(path, first.empty() ? "not a valid data file" : first);
    }
    return valid;
}

bool LoadDataFile(const std::string& path, LoadedFile* loaded)
{
    DataFileInput input(path);
    if (!input.Check()) // it has printed why
        return false;
    PointTableLoader loader;
    if (!input.Load(loader))
        return false;
    loaded->rowCount = loader.GetPointCount();
    loaded->channels = loader.GetChannels();
    loaded->table = decltype(loaded->table)(loader.ReleaseTable(), TableRelease{loaded->rowCount});
    return true;
}

bool DataFileInput::Load(PointTableLoader& loader)
{
    const bool loaded = inMemory
                            ? loader.Load(fmemopen(bytes.data(), bytes.size(), "r"), path.c_str())
                            : loader.Load(path.c_str());
    if (!loaded && loader.GetFailure() == LoadFailure::BeyondSinglePrecision)
        PrintError(path, BeyondSinglePrecisionText(loader.GetFailedLine()));
    return loaded;
}
