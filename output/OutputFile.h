// OutputFile.h: an output that appears under its name only when it is complete. For a regular
// file (or a name not yet taken) the text goes to a file of the target's folder that has no name
// yet, and is given the target's name on Commit (beside it first and then renamed over it, when
// the target exists); a file that is abandoned, never committed, or whose process is killed
// meanwhile leaves nothing, and the target stays as it was. Where the file system has no unnamed
// files, the text goes under "<target>.tmp<pid>-<n>" from the start, a name that a signal
// ending the process removes (PendingFiles.h) and the next write of the target sweeps once its
// process is gone. A symbolic link is followed: its target is replaced and the link stays.
// Anything else that can be written (standard output as "-", a terminal, a FIFO, a device) is
// written straight, since renaming over it would replace the node itself; so is a name for one
// of the process's own descriptors (/dev/stdout, /dev/fd/N, /proc/self/fd/N, or a link to one),
// which is written through that descriptor, wherever it points: appending where the shell
// opened it to append, never a new file in its place.
#pragma once

#include "PendingFiles.h"

#include <cstdio>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

class OutputFile
{
public:
    // Follow: a symbolic link at the name is followed and its target replaced (the user's
    // outputs). Name: the name itself is replaced, a link there included (a file named after
    // another, such as a run record, whose link nobody chose to point anywhere).
    enum class Links { Follow, Name };

    explicit OutputFile(std::string path, Links links = Links::Follow);
    ~OutputFile(); // removes what was written unless it was committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Decides how the target is written and opens it: an unnamed file in the target's folder
    // with the permissions a new file would get, or a stream target opened for writing. A folder
    // is refused.
    bool Open();
    // Appends text; false when the stream reports an error. Bytes written in full are counted.
    bool Write(const std::string& text);
    // Flushes and syncs what was written; it still has not the target's name. A stream target
    // is flushed and closed.
    bool Close();
    // Close() if still open, then gives the file the target's name.
    bool Commit();
    // Closes and removes what was written.
    void Abandon();

    // Close() if still open, then names the complete file beside the target (GetTempPath), the
    // name a signal would remove, so that one rename puts it in place. Nothing for a stream.
    bool Stage();

    const std::string& GetPath() const { return path; }
    // The file the rename replaces: the path with its links followed (for Links::Follow).
    // Empty for a stream target, and before Open.
    const std::string& GetReplacedPath() const { return replaced; }
    // The name the file is written under before it takes the target's: empty for a stream and
    // for an unnamed file until Stage.
    const std::string& GetTempPath() const { return tempPath; }
    // True once Open() found a target that is written straight rather than replaced.
    bool IsStream() const { return streamTarget; }
    // True once Commit() succeeded: the file has the target's name (a stream, all its text).
    bool IsCommitted() const { return committed; }
    off_t GetBytesWritten() const { return written; }
    // Why the last operation failed, for a message after the file's name.
    const std::string& GetError() const { return error; }

private:
    bool Fail(const char* what);
    bool OpenStream(int fd);
    bool OpenTemporary(const std::string& target);
    bool NameBeside(); // an unnamed file gets its temporary name

    std::string path;
    Links links;
    std::string replaced; // the file the rename replaces
    std::string tempPath;
    PendingName pending; // tempPath, while it exists
    int fd = -1;         // the file written, until it has its name
    FILE* stream = nullptr;
    bool unnamed = false;
    bool streamTarget = false;
    off_t written = 0;
    bool committed = false;
    std::string error;
};

// The steps of OutputFile that a file replaced its own way (the kept audio) shares with it.
// The name of the file that writing to path creates or replaces: every symbolic link followed,
// a dangling one included, since writing through it creates its target. False (with errno)
// when the links go round.
bool FollowLinks(const std::string& path, std::string* target);
// Whether an unnamed file (O_TMPFILE) can be given a name here; where it cannot (/proc is not
// mounted), a file that must take a name later is written under its temporary name instead.
bool CanNameUnnamedFiles();
// Gives the unnamed file fd the name `name`; false with errno (EEXIST when it is taken).
bool LinkUnnamed(int fd, const std::string& name);

// The descriptor of this process that path names (/dev/stdout, /dev/stderr, /dev/fd/N,
// /proc/self/fd/N, /proc/<own pid>/fd/N, or a link that leads to one), or -1 when it names no
// descriptor of ours. Such a name reopened would be a new open of whatever the descriptor points
// at (truncated, or replaced by a rename), not the descriptor the caller handed over.
int DescriptorNamedBy(const std::string& path);

// Writes text as the whole of the regular file at path (Links::Name: a link there is replaced
// by the file), or leaves it as it was: false with *error set. For the files one named after
// another, which a caller first makes sure hold no FIFO or device.
bool WriteWholeFile(const std::string& path, const std::string& text, std::string* error);

// The process's file-creation mask, read once (call it from main before threads start).
mode_t CurrentUmask();

// A file a command reads or writes. A file the command names after another (the run record
// "RAW.json" beside RAW, a note beside an output) says so in role, for the messages.
struct NamedFile {
    NamedFile(std::string p) : path(std::move(p)) {} // named by the user
    NamedFile(const char* p) : path(p) {}
    NamedFile(std::string p, std::string r) : path(std::move(p)), role(std::move(r)) {}
    std::string path;
    std::string role; // "the run record of RAW"; empty for a name the user gave
    // "path", or "path (role)".
    std::string Told() const;
};

// Why an output must not be written: `output` (as told) would land on the same file as
// `other`, an input or an earlier output (same device and inode, or the same name not yet
// taken). Empty output when there is no clash.
struct OutputClash {
    std::string output;
    // "the same file as the input <other>" / "... as the output <other>" / "the name of the
    // input <other>" (a file named after another, not there yet)
    std::string problem;
};
// Looks through every output (in order) against every input and every earlier output. "-" is
// standard output; an empty name is an output not asked for. Inputs the user named that cannot
// be found are left to the reading to report; an input named after another (a role given, such
// as a run record or a times file beside the data) is read whenever it is there, so an output
// may not take its name even while nothing has it.
OutputClash FindOutputClash(const std::vector<NamedFile>& inputs,
                            const std::vector<NamedFile>& outputs);
OutputClash FindOutputClash(const std::vector<std::string>& inputs,
                            const std::vector<std::string>& outputs);

// FindOutputClash, and first a file named after another (a role given) whose name holds
// something other than a regular file (a FIFO, a device, a folder), which is never written into
// nor replaced (problem "not a regular file"). Empty output when every output may be written.
OutputClash FindOutputRefusal(const std::vector<NamedFile>& inputs,
                              const std::vector<NamedFile>& outputs);

// Which output could not be written, and why (for a message after its name).
struct OutputFailure {
    std::string path;
    std::string problem;
};
// Writes every (path, text) pair or, as far as the targets allow, none: all files are complete
// and named beside their targets before a stream target gets its text, each old target is kept
// under a second name (a hard link) while the renames put the new files in place, and a rename
// that fails puts the old files back. On a failure returns false with *failure saying which
// output and why; a failed rename adds what became of the others ("; nothing was replaced" when
// every target is as it was, else which were replaced and where their old contents are). A
// signal that ends the process during the renames puts the old files back too. Prints nothing.
bool WriteAllOrNone(const std::vector<std::pair<std::string, std::string>>& outputs,
                    OutputFailure* failure);
// WriteAllOrNone for files already opened and written by the caller (a text too long to hold
// whole, written a block at a time): each file is completed beside its target, then each stream
// not yet committed is finished, then the renames put them in place as above, or put the old
// files back. On a failure the files not in place are left to their owners, whose destructors
// remove them.
bool CommitAllOrNone(const std::vector<OutputFile*>& files, OutputFailure* failure);
