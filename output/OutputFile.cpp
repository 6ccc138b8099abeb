// OutputFile.cpp: temporary file or stream, checked writes, rename into place, and the checks
// that keep outputs off inputs and off each other.
#include "OutputFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

mode_t CurrentUmask()
{
    static const mode_t mask = [] {
        const mode_t m = umask(0);
        umask(m);
        return m;
    }();
    return mask;
}

namespace
{

// Symbolic links a name may pass through before the system itself gives up (its MAXSYMLINKS).
const int maxLinks = 40;

std::string DirectoryOf(const std::string& name)
{
    const size_t slash = name.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : name.substr(0, slash);
}

// The name of the file that writing to path creates or replaces: every symbolic link followed,
// a dangling one included, since writing through it creates its target. False (with errno)
// when the links go round.
bool FollowLinks(const std::string& path, std::string* target)
{
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved)) {
        *target = resolved;
        return true;
    }
    std::string name = path;
    for (int hops = 0; hops < maxLinks; ++hops) {
        struct stat info {
        };
        if (lstat(name.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            *target = name; // not there yet (or unreadable: creating it will say why)
            return true;
        }
        std::vector<char> link(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
        const ssize_t n = readlink(name.c_str(), link.data(), link.size());
        if (n < 0 || static_cast<size_t>(n) >= link.size()) {
            *target = name;
            return true;
        }
        const std::string next(link.data(), static_cast<size_t>(n));
        name = next[0] == '/' ? next : DirectoryOf(name) + "/" + next;
    }
    errno = ELOOP;
    return false;
}

} // namespace

OutputFile::OutputFile(std::string target) : path(std::move(target)) {}

OutputFile::~OutputFile()
{
    if (!committed)
        Abandon();
}

bool OutputFile::Fail(const char* what)
{
    error = std::string(what) + ": " + std::strerror(errno);
    return false;
}

bool OutputFile::Open()
{
    if (stream || !tempPath.empty() || committed) {
        error = "already opened";
        return false;
    }
    if (path == "-")
        return OpenStream();
    struct stat info {
    };
    if (stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            error = std::strerror(EISDIR);
            return false;
        }
        // A terminal, FIFO or device keeps its node; only its reader sees the text.
        if (!S_ISREG(info.st_mode))
            return OpenStream();
    }
    std::string target;
    if (!FollowLinks(path, &target))
        return Fail("cannot follow its links");
    return OpenTemporary(target);
}

bool OutputFile::OpenStream()
{
    const int fd =
        path == "-" ? dup(STDOUT_FILENO) : open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return Fail("cannot open it for writing");
    stream = fdopen(fd, "w");
    if (!stream) {
        const int saved = errno;
        close(fd);
        errno = saved;
        return Fail("cannot open it for writing");
    }
    streamTarget = true;
    return true;
}

bool OutputFile::OpenTemporary(const std::string& target)
{
    std::vector<char> pattern(target.begin(), target.end());
    const char suffix[] = ".XXXXXX";
    pattern.insert(pattern.end(), suffix, suffix + sizeof suffix); // with the terminating 0
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        return Fail("cannot create a file next to it");
    tempPath = pattern.data();
    replaced = target;
    // mkstemp makes the file private; the finished file gets what fopen would have given it.
    if (fchmod(fd, 0666 & ~CurrentUmask()) != 0) {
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
    if (streamTarget) {
        error = "cannot cut off the incomplete line: not a regular file";
        return false;
    }
    // What the failed write left in the buffer would land behind the cut when flushed.
    std::clearerr(stream);
    if (std::fflush(stream) != 0)
        std::clearerr(stream);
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
    if (std::fflush(stream) != 0 || std::ferror(stream)) {
        Fail("write failed");
        Abandon();
        return false;
    }
    // On disk before it takes the target's name, so a crash cannot leave an empty target.
    if (!streamTarget && fsync(fileno(stream)) != 0 && errno != EINVAL) {
        Fail("cannot write it to disk");
        Abandon();
        return false;
    }
    FILE* closing = stream;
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
    if (committed || (tempPath.empty() && !stream)) {
        error = "not open";
        return false;
    }
    if (stream && !Close())
        return false;
    if (streamTarget) { // its reader has had every byte
        committed = true;
        return true;
    }
    if (std::rename(tempPath.c_str(), replaced.c_str()) != 0) {
        Fail("cannot put it in place");
        Abandon();
        return false;
    }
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

namespace
{

// What an output or input is on disk: its device and inode, or for a name not yet taken the
// name it will be created under.
struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;
};

bool Same(const FileIdentity& a, const FileIdentity& b)
{
    if (a.exists != b.exists)
        return false;
    return a.exists ? a.device == b.device && a.inode == b.inode : a.name == b.name;
}

FileIdentity IdentityOf(const std::string& path)
{
    FileIdentity id;
    struct stat info {
    };
    const bool found =
        path == "-" ? fstat(STDOUT_FILENO, &info) == 0 : stat(path.c_str(), &info) == 0;
    if (found) {
        id.exists = true;
        id.device = info.st_dev;
        id.inode = info.st_ino;
        return id;
    }
    std::string target = path;
    if (path != "-" && FollowLinks(path, &target)) {
        // The same folder reached by two spellings ("a", "./a", "d/../a") is one place.
        const size_t slash = target.rfind('/');
        const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
        char folder[PATH_MAX];
        if (!base.empty() && realpath(DirectoryOf(target).c_str(), folder))
            target = std::string(folder) + "/" + base;
    }
    id.name = target;
    return id;
}

} // namespace

std::string NamedFile::Told() const { return role.empty() ? path : path + " (" + role + ")"; }

OutputClash FindOutputClash(const std::vector<NamedFile>& inputs,
                            const std::vector<NamedFile>& outputs)
{
    std::vector<FileIdentity> inputIds;
    for (const NamedFile& input : inputs) {
        FileIdentity id = input.path.empty() ? FileIdentity{} : IdentityOf(input.path);
        inputIds.push_back(id.exists ? id : FileIdentity{}); // a missing input clashes with none
    }
    std::vector<FileIdentity> outputIds;
    std::vector<const NamedFile*> earlier;
    for (const NamedFile& output : outputs) {
        if (output.path.empty())
            continue; // not asked for
        const FileIdentity id = IdentityOf(output.path);
        for (size_t i = 0; i < inputs.size(); ++i)
            if (inputIds[i].exists && Same(id, inputIds[i]))
                return {output.Told(), "the same file as the input " + inputs[i].Told()};
        for (size_t o = 0; o < outputIds.size(); ++o)
            if (Same(id, outputIds[o]))
                return {output.Told(), "the same file as the output " + earlier[o]->Told()};
        outputIds.push_back(id);
        earlier.push_back(&output);
    }
    return {};
}

OutputClash FindOutputClash(const std::vector<std::string>& inputs,
                            const std::vector<std::string>& outputs)
{
    return FindOutputClash(std::vector<NamedFile>(inputs.begin(), inputs.end()),
                           std::vector<NamedFile>(outputs.begin(), outputs.end()));
}

OutputClash FindOutputRefusal(const std::vector<NamedFile>& inputs,
                              const std::vector<NamedFile>& outputs)
{
    for (const NamedFile& output : outputs) {
        struct stat info {
        };
        if (!output.role.empty() && !output.path.empty() && stat(output.path.c_str(), &info) == 0 &&
            !S_ISREG(info.st_mode))
            return {output.Told(), "not a regular file"};
    }
    return FindOutputClash(inputs, outputs);
}

bool WriteAllOrNone(const std::vector<std::pair<std::string, std::string>>& outputs,
                    OutputFailure* failure)
{
    std::vector<std::unique_ptr<OutputFile>> files;
    const auto failed = [failure](const OutputFile& file) {
        *failure = {file.GetPath(), file.GetError()};
        return false; // the destructors remove every temporary file
    };
    for (const auto& [path, text] : outputs) {
        files.push_back(std::make_unique<OutputFile>(path));
        OutputFile& file = *files.back();
        if (!file.Open())
            return failed(file);
        if (!file.IsStream() && (!file.Write(text) || !file.Close()))
            return failed(file);
    }
    // What a stream's reader has been given cannot be taken back, so streams go after every
    // file is complete and before any file takes its name.
    for (size_t i = 0; i < files.size(); ++i) {
        OutputFile& file = *files[i];
        if (file.IsStream() && (!file.Write(outputs[i].second) || !file.Commit()))
            return failed(file);
    }
    for (auto& file : files)
        if (!file->IsStream() && !file->Commit())
            return failed(*file);
    return true;
}
