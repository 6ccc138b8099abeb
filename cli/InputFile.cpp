// InputFile.cpp: folders, unreadable files and streams, around the desktop's data-file check.
#include "InputFile.h"

#include "Configuration.h"
#include "DataFileCheck.h"
#include "Diagnostics.h"
#include "PointTableLoader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

// Stands between a name on the command line and the loader: it opens the file, runs the check and
// turns each way of failing into one line on stderr. Open hands a line reader to Check or
// CheckAndLoad, which catch the check's diagnostics in memory and pick the refusal from the
// verdict. LoadDataFile wraps this for callers that want the rows as an owned table. The settings
// file is read here too, with defaults where it is absent or not a regular file.
std::unique_ptr<Configuration> ReadToolSettings()
{
    const char* const name = SettingsFileName;
    struct stat info {
    };
    // lstat looks at the name itself, so a link whose target is gone is not taken for an absent
    // file: it fails the stat below as well and goes on to the Configuration that reads the name.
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

namespace
{

// The first line of text that holds more than blanks, without its line end.
std::string FirstLine(const std::string& text)
{
    size_t start = 0;
    while (start < text.size()) {
        // A last line without a line end gives npos, which min turns into the text's size; start
        // then passes the size and the loop ends.
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        // This test also keeps back() off an empty line. "\r\nInvalid token\r\n" gives "Invalid
        // token".
        if (line.find_first_not_of(" \t\r") != std::string::npos)
            return line.back() == '\r' ? line.substr(0, line.size() - 1) : line;
        start = end + 1;
    }
    return "";
}

// A memory stream the check prints its diagnostics into, for the one line told of them.
class Caught
{
public:
    Caught() : stream(open_memstream(&bytes, &size)) {}
    ~Caught()
    {
        // Closed before the free, since fclose still writes to the buffer and may move it; the
        // buffer itself is left to the caller of open_memstream.
        if (stream)
            std::fclose(stream);
        std::free(bytes);
    }
    Caught(const Caught&) = delete;
    Caught& operator=(const Caught&) = delete;
    // Where the check prints: the memory stream, or stderr when none could be made.
    FILE* Stream() { return stream ? stream : stderr; }
    std::string Text()
    {
        // bytes and size are brought up to date only by a flush or a close, so they must not be
        // read before this.
        if (!stream || std::fflush(stream) != 0)
            return "";
        return std::string(bytes, size);
    }

private:
    // Declared ahead of stream because members are initialised in this order: both hold their null
    // and 0 before open_memstream gets their addresses.
    char* bytes = nullptr;
    size_t size = 0;
    FILE* stream;
};

} // namespace

std::unique_ptr<BlockLineReader> DataFileInput::Open()
{
    if (!RefuseFolder(path))
        return nullptr;
    // The check's texts would say only that the file did not open; the system knows why.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Kept at once, as building the message may change errno.
        const int why = errno;
        // "-" names standard output among the outputs; an input by that name is a file.
        PrintError(path,
                   std::string(std::strerror(why)) +
                       (path == "-" && why == ENOENT ? " (standard input is /dev/stdin)" : ""));
        return nullptr;
    }
    struct stat info {
    };
    // A descriptor that fstat cannot describe counts as a stream, so the limit holds for it too.
    const bool stream = fstat(fd, &info) != 0 || !S_ISREG(info.st_mode);
    FILE* file = fdopen(fd, "r");
    if (!file) {
        PrintError(path, std::strerror(errno));
        // A failed fdopen leaves the descriptor open. It is closed only after errno has been told.
        close(fd);
        return nullptr;
    }
    auto reader = std::make_unique<BlockLineReader>(file, LineCapacity);
    if (stream)
        reader->SetLimit(maxStreamBytes);
    return reader;
}

bool DataFileInput::RefuseUnfinished(const BlockLineReader& reader)
{
    if (reader.Overran())
        PrintError(path, "a stream of more than 1 GiB; save it to a file and name that");
    else
        PrintError(path, std::string("read failed: ") + std::strerror(reader.GetReadError()));
    return false;
}

bool DataFileInput::RefuseInvalid(const std::string& printed)
{
    const std::string first = FirstLine(printed);
    PrintError(path, first.empty() ? "not a valid data file" : first);
    return false;
}

bool DataFileInput::CheckAndLoad(PointTableLoader& loader)
{
    const std::unique_ptr<BlockLineReader> reader = Open();
    if (!reader)
        return false;
    // Without a memory stream the diagnostics go straight to stderr and Text() is empty, so
    // RefuseInvalid falls back on its general wording.
    Caught diagnostics;
    if (loader.CheckAndLoad(*reader, path.c_str(), nullptr, diagnostics.Stream()))
        return true;
    switch (loader.GetFailure()) {
    case LoadFailure::Invalid:
        return RefuseInvalid(diagnostics.Text());
    case LoadFailure::Unfinished:
        return RefuseUnfinished(*reader);
    case LoadFailure::BeyondSinglePrecision:
        PrintError(path, BeyondSinglePrecisionText(loader.GetFailedLine()));
        return false;
    default:
        return false; // the loader has printed why
    }
}

bool DataFileInput::Check(CheckedRows& rows)
{
    const std::unique_ptr<BlockLineReader> reader = Open();
    if (!reader)
        return false;
    Caught diagnostics;
    switch (CheckDataLines(*reader, path.c_str(), nullptr, &rows, diagnostics.Stream())) {
    case CheckVerdict::Valid:
        return true;
    case CheckVerdict::Invalid:
        return RefuseInvalid(diagnostics.Text());
    case CheckVerdict::Unfinished:
        return RefuseUnfinished(*reader);
    // The one verdict that gives false without a message.
    case CheckVerdict::Cancelled:
        break;
    }
    return false;
}

bool LoadDataFile(const std::string& path, LoadedFile* loaded)
{
    PointTableLoader loader;
    if (!DataFileInput(path).CheckAndLoad(loader)) // it has printed why
        return false;
    // Set before the table is taken, because the deleter built below copies this count and frees
    // that many rows.
    loaded->rowCount = loader.GetPointCount();
    loaded->channels = loader.GetChannels();
    loaded->table = decltype(loaded->table)(loader.ReleaseTable(), TableRelease{loaded->rowCount});
    return true;
}
