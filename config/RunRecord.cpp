// RunRecord.cpp: the run record's JSON layout, its atomic write and its tolerant read.
#include "RunRecord.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#ifndef QUORVEX_VERSION
#define QUORVEX_VERSION "unknown"
#endif

namespace
{

// Tells our records from any other JSON that happens to sit beside a data file.
const char* const formatName = "quorvex run record";
const int formatVersion = 1;

using Json = nlohmann::json;

bool WriteWhole(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string ErrnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// A finite number of the wanted kind, or false.
bool GetNumber(const Json& j, const char* key, double* out)
{
    const auto it = j.find(key);
    if (it == j.end() || !it->is_number())
        return false;
    *out = it->get<double>();
    return std::isfinite(*out);
}

bool GetInt(const Json& j, const char* key, long long* out)
{
    const auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer())
        return false;
    *out = it->get<long long>();
    return true;
}

std::string GetString(const Json& j, const char* key)
{
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

RunRecordStatus Reject(RunRecordStatus status, std::string* why, const char* reason)
{
    if (why)
        *why = reason;
    return status;
}

} // namespace

std::string ProgramVersionText() { return std::string("quorvex ") + QUORVEX_VERSION; }

std::string CurrentUtcText()
{
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + n, sizeof text - n, ".%03dZ", static_cast<int>(ms % 1000));
    return text;
}

double NominalSecondsPerLine(int periodMs, int pointsAvg)
{
    return static_cast<double>(periodMs) * pointsAvg / 1000.0;
}

std::string RunRecordPath(const std::string& dataPath) { return dataPath + ".json"; }

bool KeepsRecordBeside(const std::string& dataPath)
{
    if (dataPath == "-")
        return false;
    struct stat info {
    };
    if (::stat(dataPath.c_str(), &info) != 0)
        return errno == ENOENT; // created as a regular file when written
    return S_ISREG(info.st_mode);
}

std::string RunRecordJson(const RunRecord& r)
{
    Json j = Json::object();
    j["format"] = formatName;
    j["format_version"] = formatVersion;
    j["program"] = r.programVersion;
    j["start_utc"] = r.startUtc;
    j["sample_rate_hz"] = r.sampleRate;
    j["channels"] = r.channels;
    j["period_ms"] = r.periodMs;
    j["points_avg"] = r.pointsAvg;
    j["estimator"] = r.estimator;
    j["seconds_per_line"] = r.secondsPerLine;
    if (!r.inputDevice.empty())
        j["input_device"] = r.inputDevice;
    if (r.inputChannel > 0)
        j["input_channel"] = r.inputChannel;
    if (!r.audioFile.empty())
        j["audio_file"] = r.audioFile;
    if (r.finished) {
        j["end_utc"] = r.endUtc;
        j["line_count"] = r.lineCount;
        j["stop_reason"] = r.stopReason;
    }
    // Replace rather than throw on a byte that is not UTF-8 (a reason text from elsewhere).
    return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

namespace
{

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Gives the unnamed file fd the name `name`; false with errno (EEXIST when it is taken).
bool LinkUnnamed(int fd, const std::string& name)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// A name of our own beside target, "<target>.tmp<pid>-<n>", for `claim` to take: it returns
// false with errno, EEXIST meaning that name is someone else's and the next is tried.
template <class Claim> bool TemporaryName(const std::string& target, std::string* temp, Claim claim)
{
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temp = target + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
        if (claim(*temp))
            return true;
        if (errno != EEXIST)
            break;
    }
    temp->clear();
    return false;
}

// The process id in a name "<target>.tmp<pid>-<n>" that TemporaryName gives, or 0 when `name`
// is not such a name for this target (anything else beside it, however alike, is not ours).
pid_t TemporaryNamePid(const std::string& name, const std::string& targetName)
{
    const std::string prefix = targetName + ".tmp";
    if (name.compare(0, prefix.size(), prefix) != 0)
        return 0;
    size_t at = prefix.size();
    long long pid = 0;
    size_t digits = 0;
    for (; at < name.size() && name[at] >= '0' && name[at] <= '9'; ++at, ++digits)
        if (digits < 10)
            pid = pid * 10 + (name[at] - '0');
    if (digits == 0 || digits > 10 || pid <= 0 || pid > 0x7fffffff || at >= name.size() ||
        name[at] != '-')
        return 0;
    const size_t serial = ++at;
    for (; at < name.size() && name[at] >= '0' && name[at] <= '9'; ++at)
        ;
    if (at == serial || at != name.size() || at - serial > 10)
        return 0;
    return static_cast<pid_t>(pid);
}

// A run killed in the instant between naming its new record beside the old one and renaming it
// over leaves that name behind. Such a file is removed when the record is next written or
// removed: only a regular file under exactly our temporary name for this record, and only when
// the process that named it is gone (a live one may be about to rename it).
void RemoveStaleTemporaries(const std::string& target)
{
    const size_t slash = target.rfind('/');
    const std::string targetName = slash == std::string::npos ? target : target.substr(slash + 1);
    DIR* dir = ::opendir(FolderOf(target).c_str());
    if (!dir)
        return;
    const int folder = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const pid_t pid = TemporaryNamePid(name, targetName);
        if (pid == 0 || pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        struct stat info {
        };
        if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode))
            ::unlinkat(folder, name.c_str(), 0);
    }
    ::closedir(dir);
}

} // namespace

bool WriteRunRecord(const std::string& dataPath, const RunRecord& record, std::string* error)
{
    const std::string target = RunRecordPath(dataPath);
    const std::string text = RunRecordJson(record);
    struct stat existing {
    };
    if (::stat(target.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        if (error)
            *error = "not a regular file; it is left as it is";
        return false;
    }
    RemoveStaleTemporaries(target);
    // The record is written into an unnamed file of its folder and synced before it gets a
    // name, so a run killed meanwhile leaves no file behind. A first record takes its name in
    // one step; one that replaces another is named beside it and renamed over it, so that a
    // reader sees the old record or the new one. Where the file system has no unnamed files,
    // the record is written under the temporary name from the start. Either way the folder is
    // the target's, so the rename never crosses file systems, and the umask decides the mode.
    std::string temp;
    int fd = ::open(FolderOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    const bool unnamed = fd >= 0;
    if (!unnamed)
        TemporaryName(target, &temp, [&fd](const std::string& name) {
            fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            return fd >= 0;
        });
    if (fd < 0) {
        if (error)
            *error = ErrnoText("cannot create a temporary file");
        return false;
    }
    bool ok = WriteWhole(fd, text);
    std::string why = ok ? "" : ErrnoText("write failed");
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        why = ErrnoText("sync failed");
    }
    bool placed = false;
    if (ok && unnamed) {
        placed = LinkUnnamed(fd, target);
        if (!placed &&
            (errno != EEXIST || !TemporaryName(target, &temp, [fd](const std::string& name) {
                 return LinkUnnamed(fd, name);
             }))) {
            ok = false;
            why = ErrnoText("cannot give it its name");
        }
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        why = ErrnoText("close failed");
    }
    if (ok && !placed && std::rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        why = ErrnoText("rename failed");
    }
    if (!ok) {
        if (!temp.empty())
            ::unlink(temp.c_str());
        if (placed)
            ::unlink(target.c_str()); // this run's own record, whose close failed
        if (error)
            *error = why;
    }
    return ok;
}

bool RemoveRunRecord(const std::string& dataPath, std::string* error)
{
    const std::string target = RunRecordPath(dataPath);
    RemoveStaleTemporaries(target);
    struct stat existing {
    };
    if (::lstat(target.c_str(), &existing) != 0)
        return true; // none there
    if (S_ISDIR(existing.st_mode) || S_ISFIFO(existing.st_mode) || S_ISCHR(existing.st_mode) ||
        S_ISBLK(existing.st_mode) || S_ISSOCK(existing.st_mode)) {
        if (error)
            *error = "not a regular file; it is left as it is";
        return false;
    }
    if (::unlink(target.c_str()) != 0 && errno != ENOENT) {
        if (error)
            *error = ErrnoText("cannot remove the old record");
        return false;
    }
    return true;
}

RunRecordStatus ReadRunRecord(const std::string& dataPath, RunRecord* record, std::string* why)
{
    const std::string path = RunRecordPath(dataPath);
    struct stat info {
    };
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT)
            return Reject(RunRecordStatus::Missing, why, "no run record");
        return Reject(RunRecordStatus::Unreadable, why, "the run record cannot be read");
    }
    // Ours are a few hundred bytes; anything far larger is not one, and not worth reading.
    if (!S_ISREG(info.st_mode) || info.st_size > 1 << 20)
        return Reject(RunRecordStatus::Foreign, why, "not a run record");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Reject(RunRecordStatus::Unreadable, why, "the run record cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        return Reject(RunRecordStatus::Unreadable, why, "the run record cannot be read");
    return ParseRunRecord(text.str(), record, why);
}

RunRecordStatus ParseRunRecord(const std::string& text, RunRecord* record, std::string* why)
{
    const Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded())
        return Reject(RunRecordStatus::Unreadable, why, "the run record is not valid JSON");
    if (!j.is_object() || GetString(j, "format") != formatName)
        return Reject(RunRecordStatus::Foreign, why, "not a run record");
    long long version = 0;
    if (!GetInt(j, "format_version", &version) || version != formatVersion)
        return Reject(RunRecordStatus::Foreign, why, "a run record of another format version");

    RunRecord r;
    long long channels = 0, period = 0, points = 0;
    if (!GetNumber(j, "seconds_per_line", &r.secondsPerLine) || !(r.secondsPerLine > 0.0) ||
        !GetNumber(j, "sample_rate_hz", &r.sampleRate) || !GetInt(j, "channels", &channels) ||
        (channels != 1 && channels != 2) || !GetInt(j, "period_ms", &period) || period <= 0 ||
        period > 0x7fffffff || !GetInt(j, "points_avg", &points) || points <= 0 ||
        points > 0x7fffffff)
        return Reject(RunRecordStatus::Foreign, why, "the run record lacks the line timing");
    // A number the command line would refuse is refused here too: the record is ignored.
    if (r.secondsPerLine < MinSecondsPerLine || r.secondsPerLine > MaxSecondsPerLine)
        return Reject(RunRecordStatus::Foreign, why,
                      "the run record's seconds_per_line is outside 1e-9 to 1e9");
    if (!(r.sampleRate >= 0.0) || r.sampleRate > MaxRecordedSampleRate)
        return Reject(RunRecordStatus::Foreign, why,
                      "the run record's sample_rate_hz is outside 0 to 1e9");
    r.channels = static_cast<int>(channels);
    r.periodMs = static_cast<int>(period);
    r.pointsAvg = static_cast<int>(points);
    r.programVersion = GetString(j, "program");
    r.startUtc = GetString(j, "start_utc");
    r.estimator = GetString(j, "estimator");
    r.inputDevice = GetString(j, "input_device");
    r.audioFile = GetString(j, "audio_file");
    long long inputChannel = 0;
    if (GetInt(j, "input_channel", &inputChannel) && (inputChannel == 1 || inputChannel == 2))
        r.inputChannel = static_cast<int>(inputChannel);
    long long lines = 0;
    if (GetInt(j, "line_count", &lines) && lines >= 0) {
        r.finished = true;
        r.lineCount = lines;
        r.stopReason = GetString(j, "stop_reason");
        r.endUtc = GetString(j, "end_utc");
    }
    if (record)
        *record = r;
    return RunRecordStatus::Read;
}

std::string ProcessedDataNoteJson(const std::string& sourceFile, const std::string& baselineMode,
                                  const std::string& method)
{
    Json j = Json::object();
    j["format"] = "quorvex processed data";
    j["format_version"] = formatVersion;
    j["program"] = ProgramVersionText();
    j["source_file"] = sourceFile;
    j["baseline_mode"] = baselineMode;
    j["baseline_method"] = method;
    j["values"] = "Hz above the baseline";
    return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}
