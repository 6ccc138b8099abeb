// KeptFile.h: a file that a live collection writes beside its data file while it runs (the kept
// audio, its blocks). It is locked against a second run for as long as it is open. A file that
// is there already and may be replaced stays whole until the run commits (its first line, or
// its start where the user has agreed to replace): until then the new file is written unnamed
// beside it, so that a run that fails to start, or is killed before it commits, leaves the old
// file as it was and no other behind. (Where the system cannot name such a file later, it is
// written under a temporary name beside the old one instead, which a run killed meanwhile leaves
// for the next open to sweep: output/PendingFiles.h.) No toolkit; one thread at a time (a writer
// of the caller's own may write through the descriptor meanwhile).
#pragma once

#include <string>
#include <sys/types.h>

class KeptFile
{
public:
    KeptFile() = default;
    // Closes without a word: a replacement never committed is dropped, a file created under
    // its own name stays.
    ~KeptFile();
    KeptFile(const KeptFile&) = delete;
    KeptFile& operator=(const KeptFile&) = delete;

    // The texts of the refusals, after the file's name.
    static const char* const existsText;
    static const char* const lockedText;
    static const char* const notRegularText;

    // Opens path for writing and reading back. A symbolic link is followed, and its target
    // created when it is missing. A file there already is refused unless replace (existsText);
    // one that another run holds is refused either way (lockedText); a folder, FIFO or device
    // is refused (notRegularText), without waiting for a FIFO's other end. False with *error
    // set; nothing on disk has changed then.
    bool Open(const std::string& path, bool replace, std::string* error);
    // The new file's descriptor (-1 when none is open). Writes through it go to the new file,
    // named or not yet.
    int GetDescriptor() const { return fd; }
    // Appends text whole at the end, or nothing: a write that fails part-way is cut back.
    // False with *error set.
    bool Append(const std::string& text, std::string* error);
    // Puts the new file in the place of the one it replaces (nothing to do for a file created
    // under its own name, or once done). False with *error set; the old file then stays.
    bool Commit(std::string* error);
    // A start that failed: a file created here goes again, a replacement is dropped, and what
    // was there stays.
    void Discard();
    // Syncs and closes the new file (a replacement never committed is dropped). False with
    // *error set when the system reports a write lost on the way.
    bool Close(std::string* error);

    bool IsOpen() const { return fd >= 0; }
    // True while a replacement waits for Commit().
    bool IsPending() const { return pending; }
    const std::string& GetPath() const { return path; }

private:
    bool OpenReplacement(const std::string& target, std::string* error);
    void Reset();

    std::string path;
    int fd = -1;             // the new file
    int oldFd = -1;          // the file it replaces, held for its lock until the commit
    bool created = false;    // the new file was created under its own name
    bool pending = false;    // a replacement not yet committed
    std::string createdPath; // where the created file lies (a link's target)
    std::string target;      // the file a replacement takes the place of (links followed)
    std::string tempPath;    // a replacement's temporary name, where it has one
    off_t written = 0;       // bytes appended whole
};
