// InputFile.cpp: folders, unreadable files and streams, around the desktop's data-file check.
#include "InputFile.h"

#include "Configuration.h"
#include "DataFileCheck.h"
#include "Diagnostics.h"
#include "PointTableLoader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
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

bool DataFileInput::Check()
{
    if (!RefuseFolder(path))
        return false;
    // The check's texts say only that the file did not open; the system knows why, and its
    // reason goes first so that the check's texts still end the file's block of messages.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        PrintError(path, std::strerror(errno));
        return ValidateDataFile(path.c_str());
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
    if (!inMemory)
        return ValidateDataFile(path.c_str());
    return ValidateDataFile(fmemopen(bytes.data(), bytes.size(), "r"), path.c_str());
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
