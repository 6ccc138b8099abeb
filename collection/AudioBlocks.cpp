// AudioBlocks.cpp: the blocks file, written and read.
#include "AudioBlocks.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// ReadAudioBlocks compares the first line with this text exactly, so changing it makes blocks
// files already written unreadable.
const char* const audioBlocksHeader = "event,first_frame,frames";

std::string AudioBlocksPath(const std::string& audioPath) { return audioPath + ".blocks"; }

bool AudioBlocksFile::Open(const std::string& path, bool replace, std::string* error)
{
    if (!file.Open(path, replace, error))
        return false;
    failure.clear();
    Put(std::string(audioBlocksHeader) + "\n");
    return failure.empty() || (*error = failure, false);
}

void AudioBlocksFile::Put(const std::string& line)
{
    // After a failure the file stays as it was: a replay of a part is better than of a muddle.
    if (!file.IsOpen() || !failure.empty())
        return;
    std::string why;
    if (!file.Append(line, &why))
        failure = why;
}

void AudioBlocksFile::Measured(long long first, int frames)
{
    Put("measure," + std::to_string(first) + "," + std::to_string(frames) + "\n");
}

// The two empty fields keep the three columns of the header.
void AudioBlocksFile::Restarted() { Put("restart,,\n"); }

void AudioBlocksFile::Silence(long long first, long long frames)
{
    Put("silence," + std::to_string(first) + "," + std::to_string(frames) + "\n");
}

bool AudioBlocksFile::Close(std::string* error)
{
    bool ok = failure.empty();
    if (!ok)
        *error = failure;
    std::string why;
    if (!file.Close(&why) && ok) {
        *error = why;
        ok = false;
    }
    return ok;
}

namespace
{

// A whole number of digits only, within [0, limit].
bool ParseCount(const std::string& text, long long limit, long long* value)
{
    // strtoll would accept leading spaces and a sign, so anything but digits is refused first.
    // LLONG_MAX has 19 digits; a larger 19-digit number is caught by errno below.
    if (text.empty() || text.size() > 19 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    errno = 0;
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (errno != 0 || v > limit)
        return false;
    *value = v;
    return true;
}

} // namespace

namespace
{

const char* const tooLarge = "larger than a blocks file may be (1 GiB); not a blocks file of ours";

// The file at path as a stream of lines, once it is known to be a regular file of a size a
// blocks file may have; null with *error set otherwise.
FILE* OpenBlocksText(const std::string& path, std::string* error)
{
    // Opened without waiting for a writer, should it be a FIFO.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *error = std::string("cannot read it: ") + std::strerror(errno);
        return nullptr;
    }
    struct stat info {
    };
    if (::fstat(fd, &info) != 0)
        *error = std::string("cannot read it: ") + std::strerror(errno);
    else if (S_ISDIR(info.st_mode))
        *error = std::string("cannot read it: ") + std::strerror(EISDIR);
    else if (!S_ISREG(info.st_mode))
        *error = "not a regular file (a FIFO or a device holds no blocks of a run)";
    else if (info.st_size > maxAudioBlocksBytes)
        *error = tooLarge;
    FILE* in = error->empty() && ::fcntl(fd, F_SETFL, 0) == 0 ? ::fdopen(fd, "rb") : nullptr;
    if (!in) {
        if (error->empty())
            *error = std::string("cannot read it: ") + std::strerror(errno);
        ::close(fd);
    }
    return in;
}

} // namespace

bool ReadAudioBlocks(const std::string& path, std::vector<AudioBlock>* blocks, std::string* error)
{
    blocks->clear();
    error->clear();
    FILE* in = OpenBlocksText(path, error);
    if (!in)
        return false;
    char* text = nullptr;
    size_t room = 0;
    long long total = 0;
    ssize_t got = 0;
    long number = 0;
    const auto done = [&](bool ok) {
        std::free(text);
        std::fclose(in);
        if (!ok)
            blocks->clear();
        return ok;
    };
    while ((got = ::getline(&text, &room, in)) > 0) {
        // A file that grows while it is read is held to the same bound.
        total += got;
        if (total > maxAudioBlocksBytes) {
            *error = tooLarge;
            return done(false);
        }
        std::string line(text, static_cast<size_t>(got));
        if (line.back() == '\n')
            line.pop_back();
        number++;
        const auto bad = [&](const char* why) {
            *error = "line " + std::to_string(number) + ": " + why;
            return done(false);
        };
        if (number == 1) {
            if (line != audioBlocksHeader)
                return bad("not a blocks file of ours (its first line names other columns)");
            continue;
        }
        if (line == "restart,,") {
            blocks->push_back({-1, 0});
            continue;
        }
        const bool silence = line.compare(0, 8, "silence,") == 0;
        const std::string prefix = silence ? "silence," : "measure,";
        const size_t comma = line.find(',', prefix.size());
        long long first = 0, frames = 0;
        if (line.compare(0, prefix.size(), prefix) != 0 || comma == std::string::npos ||
            !ParseCount(line.substr(prefix.size(), comma - prefix.size()), LLONG_MAX / 2, &first) ||
            !ParseCount(line.substr(comma + 1), silence ? LLONG_MAX / 2 : INT_MAX, &frames))
            return bad("neither \"measure,FIRST,FRAMES\", \"silence,FIRST,FRAMES\" nor "
                       "\"restart,,\"");
        if (!blocks->empty() && !blocks->back().IsRestart() &&
            first < blocks->back().first + blocks->back().frames)
            return bad("a block that starts before the previous one ended");
        blocks->push_back({first, frames, silence});
    }
    if (std::ferror(in)) {
        *error = std::string("cannot read it: ") + std::strerror(errno);
        return done(false);
    }
    if (number == 0) {
        *error = "empty: not a blocks file";
        return done(false);
    }
    return done(true);
}
