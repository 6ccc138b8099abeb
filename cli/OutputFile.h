// OutputFile.h: an output that appears under its name only when it is complete. The text goes
// to a temporary file next to the target, which is renamed over the target on Commit; a file
// that is abandoned (or never committed) is removed and the target stays as it was.
#pragma once

#include <cstdio>
#include <string>
#include <sys/types.h>

class OutputFile
{
public:
    explicit OutputFile(std::string path);
    ~OutputFile(); // removes the temporary file unless it was committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the temporary file "<path>.XXXXXX" with the permissions a new file would get.
    bool Open();
    // Appends text; false when the stream reports an error. Bytes written in full are counted.
    bool Write(const std::string& text);
    // Pushes what was written to the system, so that a reader or a crash sees whole lines.
    bool Flush();
    // Cuts the temporary file back to its first `size` bytes (after a failed write, to drop a
    // partial line).
    bool TruncateTo(off_t size);
    // Flushes, syncs and closes the temporary file; it is still not under the target's name.
    bool Close();
    // Close() if still open, then renames the temporary file to the target.
    bool Commit();
    // Closes and removes the temporary file.
    void Abandon();

    const std::string& GetPath() const { return path; }
    const std::string& GetTempPath() const { return tempPath; }
    off_t GetBytesWritten() const { return written; }
    // Why the last operation failed, for a message after the file's name.
    const std::string& GetError() const { return error; }

private:
    bool Fail(const char* what);

    std::string path;
    std::string tempPath;
    FILE* stream = nullptr;
    off_t written = 0;
    bool committed = false;
    std::string error;
};

// The process's file-creation mask, read once (call it from main before threads start).
mode_t CurrentUmask();
