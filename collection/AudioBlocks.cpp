// AudioBlocks.cpp: the blocks file, written and read.
#include "AudioBlocks.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>

// ReadAudioBlocks compares the first line with this text exactly, so changing it makes blocks
// files already written unreadable.
const char* const audioBlocksHeader = "event,first_frame,frames";

std::string AudioBlocksPath(const std::string& audioPath) { return audioPath + ".blocks"; }

bool AudioBlocksFile::Open(const std::string& path, bool replace, std::string* error)
{
    const DataFileSink::Mode mode =
        replace ? DataFileSink::Mode::Truncate : DataFileSink::Mode::CreateNew;
    if (!file.Open(path, mode, false)) {
        *error =
            file.GetErrno() == EEXIST ? "already exists; --overwrite replaces it" : file.GetError();
        return false;
    }
    // Put drops every line while a failure is noted, so one left from an earlier file would
    // silence this one.
    failure.clear();
    Put(std::string(audioBlocksHeader) + "\n");
    // The comma expression copies the failure to *error and then yields false.
    return failure.empty() || (*error = failure, false);
}

void AudioBlocksFile::Put(const std::string& line)
{
    // After a failure the file stays as it was: a replay of a part is better than of a muddle.
    if (!file.IsOpen() || !failure.empty())
        return;
    // Nothing is returned to the measuring code; the failure is kept until Close reports it.
    if (!file.Write(line))
        failure = file.GetError();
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
    // file.Close() is called before ok is tested, so the file is closed even after a failed write,
    // whose error is the one kept.
    if (file.IsOpen() && !file.Close() && ok) {
        *error = file.GetError();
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

bool ReadAudioBlocks(const std::string& path, std::vector<AudioBlock>* blocks, std::string* error)
{
    blocks->clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = std::string("cannot read it: ") + std::strerror(errno);
        return false;
    }
    std::string line;
    long number = 0;
    while (std::getline(in, line)) {
        number++;
        // Clears the blocks already read, so a bad line never leaves a partial list.
        const auto bad = [&](const char* why) {
            *error = "line " + std::to_string(number) + ": " + why;
            blocks->clear();
            return false;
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
        // In "measure,4800,480" the search starts after the 8-character prefix and finds the comma
        // at 12, giving first 4800 and frames 480.
        const size_t comma = line.find(',', prefix.size());
        long long first = 0, frames = 0;
        // The order matters: substr runs only once the prefix has matched and the comma was found.
        // Capping both numbers at LLONG_MAX / 2 keeps first + frames from overflowing in the check
        // below.
        if (line.compare(0, prefix.size(), prefix) != 0 || comma == std::string::npos ||
            !ParseCount(line.substr(prefix.size(), comma - prefix.size()), LLONG_MAX / 2, &first) ||
            !ParseCount(line.substr(comma + 1), silence ? LLONG_MAX / 2 : INT_MAX, &frames))
            return bad("neither \"measure,FIRST,FRAMES\", \"silence,FIRST,FRAMES\" nor "
                       "\"restart,,\"");
        // Gaps are allowed, overlaps are not: after frames 0-479 a block may start at 480 but not
        // at 479. A block straight after a restart is not compared with anything.
        if (!blocks->empty() && !blocks->back().IsRestart() &&
            first < blocks->back().first + blocks->back().frames)
            return bad("a block that starts before the previous one ended");
        blocks->push_back({first, frames, silence});
    }
    // getline ends the loop on a read error as well as at the end of the file; only bad() tells
    // them apart.
    if (in.bad()) {
        *error = std::string("cannot read it: ") + std::strerror(errno);
        blocks->clear();
        return false;
    }
    // A file holding just the header is accepted, with no blocks.
    if (number == 0) {
        *error = "empty: not a blocks file";
        return false;
    }
    return true;
}
