// OutputFile.h: an output that appears under its name only when it is complete. For a regular
// file (or a name not yet taken) the text goes to a temporary file next to the target, which is
// renamed over the target on Commit; a file that is abandoned (or never committed) is removed
// and the target stays as it was. A symbolic link is followed: its target is replaced and the
// link stays. Anything else that can be written (standard output as "-", a terminal, a FIFO, a
// device) is written straight, since renaming over it would replace the node itself.
#pragma once

#include <cstdio>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

class OutputFile
{
public:
    explicit OutputFile(std::string path);
    ~OutputFile(); // removes the temporary file unless it was committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Decides how the target is written and opens it: creates the temporary file
    // "<target>.XXXXXX" with the permissions a new file would get, or opens a stream target for
    // writing. A folder is refused.
    bool Open();
    // Appends text; false when the stream reports an error. Bytes written in full are counted.
    bool Write(const std::string& text);
    // Pushes what was written to the system, so that a reader or a crash sees whole lines.
    bool Flush();
    // Cuts the temporary file back to its first `size` bytes (after a failed write, to drop a
    // partial line). A stream target cannot take back what it was given.
    bool TruncateTo(off_t size);
    // Flushes, syncs and closes the temporary file; it is still not under the target's name.
    // A stream target is flushed and closed.
    bool Close();
    // Close() if still open, then renames the temporary file to the target.
    bool Commit();
    // Closes and removes the temporary file.
    void Abandon();

    const std::string& GetPath() const { return path; }
    // Empty for a stream target, which has none.
    const std::string& GetTempPath() const { return tempPath; }
    // True once Open() found a target that is written straight rather than replaced.
    bool IsStream() const { return streamTarget; }
    off_t GetBytesWritten() const { return written; }
    // Why the last operation failed, for a message after the file's name.
    const std::string& GetError() const { return error; }

private:
    bool Fail(const char* what);
    bool OpenStream();
    bool OpenTemporary(const std::string& target);

    std::string path;
    std::string replaced; // the file the rename replaces: path with its links followed
    std::string tempPath;
    FILE* stream = nullptr;
    bool streamTarget = false;
    off_t written = 0;
    bool committed = false;
    std::string error;
};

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
    std::string problem; // "the same file as the input <other>" / "... as the output <other>"
};
// Looks through every output (in order) against every input and every earlier output. "-" is
// standard output; an empty name is an output not asked for. Inputs that cannot be found are
// left to the reading to report.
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
// Writes every (path, text) pair or, as far as the targets allow, none: all temporary files
// are complete before a stream target gets its text, and the renames come last. On a failure
// returns false with *failure saying which output and why; nothing is printed.
bool WriteAllOrNone(const std::vector<std::pair<std::string, std::string>>& outputs,
                    OutputFailure* failure);
