// LineSink.h: where a collection's raw data lines go. A line is either there whole or not at
// all: a write that fails part-way is cut back to the last whole line, so a reader (the main
// menu, tail -f, a later load) never meets half a line. No toolkit; one thread at a time.
#pragma once

#include <string>
#include <sys/types.h>

class LineSink
{
public:
    virtual ~LineSink() = default;
    // Appends one whole line (with its line end) and pushes it out of the process, so that a
    // reader, a crash or kill -9 sees it. False when it could not: whatever part of the line
    // reached its destination has been taken back where that is possible.
    virtual bool Write(const std::string& line) = 0;
    // Why the last Write failed, for a message after the destination's name.
    virtual std::string GetError() const = 0;
};

// The lines gathered in memory, for a caller that hands them on only once all are there.
class TextSink : public LineSink
{
public:
    bool Write(const std::string& line) override;
    std::string GetError() const override { return ""; }
    const std::string& GetText() const { return text; }

private:
    std::string text;
};

// A data file written one line at a time, straight to the system (no buffer in the process).
class DataFileSink : public LineSink
{
public:
    enum class Mode {
        // Created, or emptied at once when it exists (the caller has already asked the user).
        Truncate,
        // Created; a file that exists already is refused (GetErrno() is EEXIST).
        CreateNew,
        // Created, or, when it exists, emptied as the first line is written: until then the
        // old contents stay, so a run that writes nothing never empties it, and no moment
        // shows a new line among old ones (a crash in between leaves it empty).
        ReplaceOnFirstLine,
    };

    DataFileSink() = default;
    ~DataFileSink() override; // closes the file (Close() first to hear about a lost write)
    DataFileSink(const DataFileSink&) = delete;
    DataFileSink& operator=(const DataFileSink&) = delete;

    // Opens path (a symlink is followed to its target) for writing. With lock, takes an
    // exclusive advisory lock (flock) on it first, so two writers never share one file; a file
    // locked by another process is refused with GetErrno() EWOULDBLOCK. A folder is refused
    // (EISDIR). False with GetErrno() and GetError() set; nothing on disk has changed then,
    // except that CreateNew and ReplaceOnFirstLine may have created an empty file, which
    // RemoveIfCreated() takes away again.
    bool Open(const std::string& path, Mode mode, bool lock);
    // Writes through a copy of descriptor, which someone else opened (the process's standard
    // output): no file is created, emptied or refused for existing, whatever it holds before
    // stays, and no line is ever cut back (the file is not this sink's to cut). With lock, as
    // Open: a file locked by another writer is refused with GetErrno() EWOULDBLOCK.
    bool OpenDescriptor(int descriptor, bool lock);
    bool Write(const std::string& line) override;
    std::string GetError() const override { return error; }
    int GetErrno() const { return errorNumber; }
    // Cuts the file back to its first size bytes (to take back a line that a companion file
    // could not match). False where the file cannot be cut (a device, a borrowed descriptor).
    bool TruncateTo(off_t size);
    // Closes the file; false when the system reports a write lost on the way (a network file
    // system may say so only here).
    bool Close();
    // Closes the file and deletes it when this sink created it (a run that could not start
    // leaves no file behind).
    void RemoveIfCreated();

    bool IsOpen() const { return fd >= 0; }
    // Bytes of whole lines written so far.
    off_t GetBytesWritten() const { return written; }
    long GetLinesWritten() const { return lines; }

private:
    bool Fail(int number);
    bool OpenExisting(Mode mode, bool lock);
    bool DropOldLines();
    bool WriteAll(const char* data, size_t size, off_t at);

    int fd = -1;
    off_t written = 0;
    long lines = 0;
    bool replacePending = false; // ReplaceOnFirstLine on a file that held something
    bool borrowed = false;       // written through a descriptor handed over: never cut
    bool created = false;        // this sink created the file
    std::string createdPath;     // where the created file lies (a symlink's target)
    int errorNumber = 0;
    std::string error;
};
