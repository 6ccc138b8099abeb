// RunRecord.cpp: the run record's JSON layout, its atomic write and its tolerant read.
#include "RunRecord.h"

#include "OutputFile.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#ifndef QUORVEX_VERSION
// Takes effect only when the build does not define the version itself; the text ends up in the
// "program" key.
#define QUORVEX_VERSION "unknown"
#endif

namespace
{

// Tells our records from any other JSON that happens to sit beside a data file.
const char* const formatName = "quorvex run record";
// Written into both the run records and the processed data notes, and ParseRunRecord accepts this
// exact number only. Raising it makes every record already on disk read as Foreign.
const int formatVersion = 1;

using Json = nlohmann::json;

// Reads errno at the moment of the call, so it has to come right after the call that failed,
// before anything else can change errno.
std::string ErrnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// A finite number of the wanted kind, or false.
bool GetNumber(const Json& j, const char* key, double* out)
{
    const auto it = j.find(key);
    // JSON integers pass too, so 1 reads as 1.0. The value is stored before the finite test, so
    // *out counts only when the result is true.
    if (it == j.end() || !it->is_number())
        return false;
    *out = it->get<double>();
    return std::isfinite(*out);
}

bool GetInt(const Json& j, const char* key, long long* out)
{
    const auto it = j.find(key);
    // A number written with a fraction is refused even when it is whole: 250 passes, 250.0 does
    // not. On false *out keeps its value.
    if (it == j.end() || !it->is_number_integer())
        return false;
    *out = it->get<long long>();
    return true;
}

// An absent key and a value of another type both give an empty string, so an optional text can
// never make a record fail.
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
    // One clock reading supplies both parts, so the seconds and the fraction always belong
    // together: 1500 ms gives second 1 and ".500Z".
    const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    // strftime's count leaves out the terminating null, so the milliseconds overwrite it and
    // continue the same string.
    std::snprintf(text + n, sizeof text - n, ".%03dZ", static_cast<int>(ms % 1000));
    return text;
}

double NominalSecondsPerLine(int periodMs, int pointsAvg)
{
    // The cast comes first so that the product is formed in double and cannot overflow an int. A
    // period of 100 ms with 5 points gives 0.5 s.
    return static_cast<double>(periodMs) * pointsAvg / 1000.0;
}

std::string RunRecordPath(const std::string& dataPath) { return dataPath + ".json"; }

bool KeepsRecordBeside(const std::string& dataPath)
{
    if (dataPath == "-" || DescriptorNamedBy(dataPath) >= 0)
        return false;
    struct stat info {
    };
    if (::stat(dataPath.c_str(), &info) != 0)
        return errno == ENOENT; // created as a regular file when written
    // stat follows symbolic links, so a link to a regular file keeps a record as well.
    return S_ISREG(info.st_mode);
}

std::string RunRecordJson(const RunRecord& r)
{
    // This JSON type keeps its keys sorted, so the file lists them alphabetically whatever the
    // order of the assignments below.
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
    // The end keys are written together or not at all; the parser takes a valid line_count as the
    // sign of a finished run.
    if (r.finished) {
        j["end_utc"] = r.endUtc;
        j["line_count"] = r.lineCount;
        j["stop_reason"] = r.stopReason;
    }
    // Replace rather than throw on a byte that is not UTF-8 (a reason text from elsewhere).
    return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

bool WriteRunRecord(const std::string& dataPath, const RunRecord& record, std::string* error)
{
    const std::string target = RunRecordPath(dataPath);
    struct stat existing {
    };
    // A stat that fails does not stop the write; WriteWholeFile's own result then decides.
    if (::stat(target.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        if (error)
            *error = "not a regular file; it is left as it is";
        return false;
    }
    // A reader, or a run killed at any moment, sees the old record or the new one, never a
    // part: the record is complete and synced before it takes the record's name.
    return WriteWholeFile(target, RunRecordJson(record), error);
}

bool RemoveRunRecord(const std::string& dataPath, std::string* error)
{
    const std::string target = RunRecordPath(dataPath);
    // Comes before the look at the record itself, so it happens even when there is no record to
    // remove.
    RemoveStaleTemporaries(target);
    struct stat existing {
    };
    // lstat looks at a symbolic link itself, not its target. A link therefore passes the type test
    // below, and unlink removes the link and leaves the target alone.
    if (::lstat(target.c_str(), &existing) != 0)
        return true; // none there
    if (S_ISDIR(existing.st_mode) || S_ISFIFO(existing.st_mode) || S_ISCHR(existing.st_mode) ||
        S_ISBLK(existing.st_mode) || S_ISSOCK(existing.st_mode)) {
        if (error)
            *error = "not a regular file; it is left as it is";
        return false;
    }
    // A record that vanished since the lstat is as good as removed, so ENOENT counts as success.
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
    // Opened only after the type test above, because opening a FIFO for reading can block until a
    // writer appears.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Reject(RunRecordStatus::Unreadable, why, "the run record cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    // An empty file is no read error: the text stays empty and ParseRunRecord reports it as
    // invalid JSON.
    if (in.bad())
        return Reject(RunRecordStatus::Unreadable, why, "the run record cannot be read");
    return ParseRunRecord(text.str(), record, why);
}

RunRecordStatus ParseRunRecord(const std::string& text, RunRecord* record, std::string* why)
{
    // The last argument turns exceptions off; bad syntax comes back as a discarded value, tested
    // next.
    const Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded())
        return Reject(RunRecordStatus::Unreadable, why, "the run record is not valid JSON");
    if (!j.is_object() || GetString(j, "format") != formatName)
        return Reject(RunRecordStatus::Foreign, why, "not a run record");
    long long version = 0;
    if (!GetInt(j, "format_version", &version) || version != formatVersion)
        return Reject(RunRecordStatus::Foreign, why, "a run record of another format version");

    // Filled locally and copied out only at the end, so a rejected record leaves the caller's
    // untouched.
    RunRecord r;
    long long channels = 0, period = 0, points = 0;
    // The tests run left to right, each value being judged only after it was read. The upper
    // limits of 0x7fffffff keep the casts to int below exact.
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
    // Zero is accepted here, unlike for seconds_per_line.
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
    // Optional: a missing or invalid channel leaves the field at its default and does not reject
    // the record.
    if (GetInt(j, "input_channel", &inputChannel) && (inputChannel == 1 || inputChannel == 2))
        r.inputChannel = static_cast<int>(inputChannel);
    long long lines = 0;
    // Zero lines still make a finished run. Without a valid count the run stays unfinished, and
    // any stop_reason or end_utc in the file is ignored.
    if (GetInt(j, "line_count", &lines) && lines >= 0) {
        r.finished = true;
        r.lineCount = lines;
        r.stopReason = GetString(j, "stop_reason");
        r.endUtc = GetString(j, "end_utc");
    }
    // A null record is allowed, for a caller that only wants the status.
    if (record)
        *record = r;
    return RunRecordStatus::Read;
}

std::string ProcessedDataNoteJson(const std::string& sourceFile, const std::string& baselineMode,
                                  const std::string& method)
{
    Json j = Json::object();
    // Differs from the run record's format name, so ParseRunRecord answers Foreign if it is given
    // such a note.
    j["format"] = "quorvex processed data";
    j["format_version"] = formatVersion;
    j["program"] = ProgramVersionText();
    j["source_file"] = sourceFile;
    j["baseline_mode"] = baselineMode;
    j["baseline_method"] = method;
    j["values"] = "Hz above the baseline";
    // A file name may hold bytes that are not UTF-8; they are replaced here, where a strict dump
    // would throw.
    return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}
