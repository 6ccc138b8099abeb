// InputFile.cpp: folders and unreadable files, around the desktop's data-file check.
#include "InputFile.h"

#include "Commands.h"
#include "DataFileCheck.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool CheckDataFile(const std::string& path)
{
    if (!RefuseFolder(path))
        return false;
    // The check's texts say only that the file did not open; the system knows why, and its
    // reason goes first so that the check's texts still end the file's block of messages.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
        close(fd);
    else
        PrintError(path, std::strerror(errno));
    return ValidateDataFile(path.c_str());
}
