// OutputFile.cpp: unnamed file or stream, checked writes, naming into place, several outputs
// put in place together or not at all, and the checks that keep outputs off inputs and off
// each other.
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

// The system's words for EFBIG say nothing of where the limit comes from.
std::string ErrnoText()
{
    if (errno == EFBIG)
        return std::string(std::strerror(EFBIG)) +
               " (beyond the size limit of this process, ulimit -f, or of its file system)";
    return std::strerror(errno);
}

bool AllDigits(const std::string& text)
{
    return !text.empty() && text.size() < 10 &&
           text.find_first_not_of("0123456789") == std::string::npos;
}

// Whether folder (with its links resolved) is this process's, or one of its threads', folder
// of descriptors.
bool IsOwnDescriptorFolder(const std::string& folder)
{
    const std::string own = "/proc/" + std::to_string(getpid());
    if (folder == own + "/fd")
        return true;
    const std::string tasks = own + "/task/";
    if (folder.compare(0, tasks.size(), tasks) != 0 || folder.size() < tasks.size() + 4 ||
        folder.compare(folder.size() - 3, 3, "/fd") != 0)
        return false;
    return AllDigits(folder.substr(tasks.size(), folder.size() - 3 - tasks.size()));
}

} // namespace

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

bool LinkUnnamed(int fd, const std::string& name)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Only through /proc: the other way to name such a file needs a privilege.
bool CanNameUnnamedFiles()
{
    static const bool can = access("/proc/self/fd", X_OK) == 0;
    return can;
}

int DescriptorNamedBy(const std::string& path)
{
    if (path.empty() || path == "-")
        return -1;
    std::string name = path;
    for (int hops = 0; hops <= maxLinks; ++hops) {
        const size_t slash = name.rfind('/');
        const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
        char folder[PATH_MAX];
        if (AllDigits(base) && realpath(DirectoryOf(name).c_str(), folder) &&
            IsOwnDescriptorFolder(folder))
            return std::atoi(base.c_str());
        struct stat info {
        };
        if (lstat(name.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return -1;
        char link[PATH_MAX];
        const ssize_t n = readlink(name.c_str(), link, sizeof link);
        if (n <= 0 || static_cast<size_t>(n) >= sizeof link)
            return -1;
        const std::string next(link, static_cast<size_t>(n));
        name = next[0] == '/' ? next : DirectoryOf(name) + "/" + next;
    }
    return -1;
}

OutputFile::OutputFile(std::string target, Links rule) : path(std::move(target)), links(rule) {}

OutputFile::~OutputFile()
{
    if (!committed)
        Abandon();
}

bool OutputFile::Fail(const char* what)
{
    error = std::string(what) + ": " + ErrnoText();
    return false;
}

bool OutputFile::Open()
{
    if (stream || fd >= 0 || committed) {
        error = "already opened";
        return false;
    }
    if (path == "-")
        return OpenStream(dup(STDOUT_FILENO));
    // Reopening /dev/stdout by name would truncate or replace the file the shell opened, and
    // lose what it held (`>>` appends to it); its descriptor is written instead.
    const int own = DescriptorNamedBy(path);
    if (own >= 0) {
        const int flags = fcntl(own, F_GETFL);
        if (flags >= 0 && (flags & O_ACCMODE) == O_RDONLY) {
            error = "descriptor " + std::to_string(own) + " is open for reading only";
            return false;
        }
        return OpenStream(flags < 0 ? -1 : dup(own));
    }
    struct stat info {
    };
    const bool found =
        (links == Links::Name ? lstat(path.c_str(), &info) : stat(path.c_str(), &info)) == 0;
    if (found && !S_ISLNK(info.st_mode)) {
        if (S_ISDIR(info.st_mode)) {
            error = std::strerror(EISDIR);
            return false;
        }
        // A terminal, FIFO or device keeps its node; only its reader sees the text.
        if (!S_ISREG(info.st_mode))
            return OpenStream(open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
    }
    std::string target = path;
    if (links == Links::Follow && !FollowLinks(path, &target))
        return Fail("cannot follow its links");
    return OpenTemporary(target);
}

bool OutputFile::OpenStream(int streamFd)
{
    if (streamFd < 0)
        return Fail("cannot open it for writing");
    stream = fdopen(streamFd, "w");
    if (!stream) {
        const int saved = errno;
        close(streamFd);
        errno = saved;
        return Fail("cannot open it for writing");
    }
    streamTarget = true;
    return true;
}

bool OutputFile::OpenTemporary(const std::string& target)
{
    RemoveStaleTemporaries(target);
    // The folder's, so that naming it never crosses file systems; the umask decides its mode,
    // as for any new file.
    int made = CanNameUnnamedFiles()
                   ? open(DirectoryOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666)
                   : -1;
    unnamed = made >= 0;
    if (!unnamed && (!CanNameUnnamedFiles() || errno == EOPNOTSUPP || errno == EISDIR)) {
        // Held before it exists: a signal the moment after it is made finds it held.
        ClaimTemporaryName(target, &tempPath, [this, &made](const std::string& name) {
            pending.Hold(name);
            made = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (made < 0)
                pending.Release();
            return made >= 0;
        });
    }
    if (made < 0)
        return Fail("cannot create a file next to it");
    fd = made;
    replaced = target;
    // The stream writes through a second descriptor, so that closing it keeps the file (an
    // unnamed one would be gone) until it has its name.
    const int writing = dup(fd);
    stream = writing < 0 ? nullptr : fdopen(writing, "w");
    if (!stream) {
        const int saved = errno;
        if (writing >= 0)
            close(writing);
        Abandon();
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
    if (!streamTarget && fsync(fd) != 0 && errno != EINVAL) {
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

bool OutputFile::NameBeside()
{
    return ClaimTemporaryName(replaced, &tempPath, [this](const std::string& name) {
        pending.Hold(name); // before the name exists, as in OpenTemporary
        const bool named = LinkUnnamed(fd, name);
        if (!named)
            pending.Release();
        return named;
    });
}

bool OutputFile::Stage()
{
    if (stream && !Close())
        return false;
    if (streamTarget || !tempPath.empty())
        return true;
    if (fd < 0) {
        error = "not open";
        return false;
    }
    if (!NameBeside()) {
        Fail("cannot give it a name beside the target");
        Abandon();
        return false;
    }
    return true;
}

bool OutputFile::Commit()
{
    if (committed || (fd < 0 && !stream)) {
        error = "not open";
        return false;
    }
    if (stream && !Close())
        return false;
    if (streamTarget) { // its reader has had every byte
        committed = true;
        return true;
    }
    // A new name is given in one step; a file that exists is replaced by one rename from
    // beside it, so that a reader sees the old file or the new one.
    bool placed = false;
    if (unnamed && tempPath.empty()) {
        placed = LinkUnnamed(fd, replaced);
        if (!placed && (errno != EEXIST || !NameBeside())) {
            Fail("cannot put it in place");
            Abandon();
            return false;
        }
    }
    if (!placed && std::rename(tempPath.c_str(), replaced.c_str()) != 0) {
        Fail("cannot put it in place");
        Abandon();
        return false;
    }
    tempPath.clear();
    pending.Release();
    close(fd);
    fd = -1;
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
    pending.Release();
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

bool WriteWholeFile(const std::string& path, const std::string& text, std::string* error)
{
    OutputFile file(path, OutputFile::Links::Name);
    if (file.Open() && file.Write(text) && file.Commit())
        return true;
    if (error)
        *error = file.GetError();
    return false;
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
    // A missing input the user named clashes with none: its reading will say it is missing.
    // A name the command derives (a run record, a times file beside the data) is read when it
    // appears, so an output must not be the first to take it, and clashes by name.
    std::vector<FileIdentity> inputIds;
    std::vector<bool> takenByName;
    for (const NamedFile& input : inputs) {
        FileIdentity id = input.path.empty() ? FileIdentity{} : IdentityOf(input.path);
        const bool derived = !input.path.empty() && !input.role.empty();
        takenByName.push_back(!id.exists && derived);
        inputIds.push_back(id.exists || derived ? id : FileIdentity{});
    }
    std::vector<FileIdentity> outputIds;
    std::vector<const NamedFile*> earlier;
    for (const NamedFile& output : outputs) {
        if (output.path.empty())
            continue; // not asked for
        const FileIdentity id = IdentityOf(output.path);
        for (size_t i = 0; i < inputs.size(); ++i) {
            if (inputIds[i].exists && Same(id, inputIds[i]))
                return {output.Told(), "the same file as the input " + inputs[i].Told()};
            if (takenByName[i] && Same(id, inputIds[i]))
                return {output.Told(), "the name of the input " + inputs[i].Told()};
        }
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

namespace
{

// The old file at a target while the new one takes its name: a second name for it (a hard
// link), which a failed rename, or a signal, renames back. A target that did not exist has
// none; putting it back is removing the new file.
struct OldTarget {
    std::string backup; // empty: no copy (a new name, or a file system without hard links)
    bool existed = false;
    PendingName pending;
};

// Keeps the old file at target under a name of its own, held so that a signal puts it back;
// for a new name, holds the target itself, so that a signal removes the new file.
void KeepOldTarget(const std::string& target, OldTarget* old)
{
    struct stat info {
    };
    old->existed = lstat(target.c_str(), &info) == 0;
    if (!old->existed) {
        old->pending.Hold(target);
        return;
    }
    ClaimTemporaryName(target, &old->backup, [&target, old](const std::string& name) {
        old->pending.Hold(name, target); // before the name exists, as in OpenTemporary
        const bool linked = link(target.c_str(), name.c_str()) == 0;
        if (!linked)
            old->pending.Release();
        return linked;
    });
}

// Puts the old file back at target (or removes the new one there); the words for a failure
// message when that cannot be done, else empty.
std::string PutBack(const OutputFile& file, OldTarget* old)
{
    const std::string& target = file.GetReplacedPath();
    std::string left;
    if (!old->existed) {
        if (unlink(target.c_str()) != 0 && errno != ENOENT)
            left = file.GetPath() + " was written, as a new file";
    } else if (old->backup.empty()) {
        left = file.GetPath() + " was replaced, and its old contents are lost";
    } else if (std::rename(old->backup.c_str(), target.c_str()) != 0) {
        left = file.GetPath() + " was replaced (its old contents are in " + old->backup + ")";
    }
    old->backup.clear(); // back in place, or kept for the user
    return left;
}

} // namespace

bool CommitAllOrNone(const std::vector<OutputFile*>& files, OutputFailure* failure)
{
    const auto failed = [failure](const OutputFile& file) {
        *failure = {file.GetPath(), file.GetError()};
        return false; // its owner removes every file not yet in place
    };
    for (OutputFile* file : files)
        if (!file->IsStream() && !file->Stage())
            return failed(*file);
    // What a stream's reader has been given cannot be taken back, so streams are finished after
    // every file is complete and before any file takes its name.
    for (OutputFile* file : files)
        if (file->IsStream() && !file->IsCommitted() && !file->Commit())
            return failed(*file);
    std::vector<OldTarget> old(files.size());
    for (size_t i = 0; i < files.size(); ++i)
        if (!files[i]->IsStream())
            KeepOldTarget(files[i]->GetReplacedPath(), &old[i]);
    const auto dropBackups = [&old](size_t from) {
        for (size_t i = from; i < old.size(); ++i) {
            old[i].pending.Release();
            if (!old[i].backup.empty())
                unlink(old[i].backup.c_str());
        }
    };
    for (size_t k = 0; k < files.size(); ++k) {
        if (files[k]->IsStream() || files[k]->Commit())
            continue;
        std::string left;
        for (size_t i = 0; i < k; ++i) {
            if (files[i]->IsStream())
                continue;
            const std::string told = PutBack(*files[i], &old[i]);
            if (!told.empty())
                left += "; " + told;
        }
        dropBackups(0);
        failed(*files[k]);
        failure->problem += left.empty() ? "; nothing was replaced" : left;
        return false;
    }
    dropBackups(0);
    return true;
}

bool WriteAllOrNone(const std::vector<std::pair<std::string, std::string>>& outputs,
                    OutputFailure* failure)
{
    std::vector<std::unique_ptr<OutputFile>> owned;
    std::vector<OutputFile*> files;
    const auto failed = [failure](const OutputFile& file) {
        *failure = {file.GetPath(), file.GetError()};
        return false; // the destructors remove every file not yet in place
    };
    for (const auto& [path, text] : outputs) {
        owned.push_back(std::make_unique<OutputFile>(path));
        OutputFile& file = *owned.back();
        files.push_back(&file);
        if (!file.Open())
            return failed(file);
        if (!file.IsStream() && (!file.Write(text) || !file.Stage()))
            return failed(file);
    }
    // What a stream's reader has been given cannot be taken back, so streams go after every
    // file is complete and before any file takes its name.
    for (size_t i = 0; i < files.size(); ++i) {
        OutputFile& file = *files[i];
        if (file.IsStream() && (!file.Write(outputs[i].second) || !file.Commit()))
            return failed(file);
    }
    return CommitAllOrNone(files, failure);
}
