// AudioBlocks.h: the frames each measurement of a run took from its kept audio, in a small
// text file beside the audio ("<audio>.blocks"), so that the audio can be measured again block
// for block. Written line by line as the run measures, so that a crash keeps what it noted. No
// toolkit; the thread that measures.
#pragma once

#include "CollectionRun.h"
#include "KeptFile.h"

#include <string>
#include <vector>

// One line of the file: a measurement of `frames` frames from frame `first` on (counted from
// the audio's first frame); with first -1, a point given up after a stall; or, with silence,
// the frames from first on that the keeper wrote as silence for the time before the input's
// first frames (no measurement took them; those of that time took none).
struct AudioBlock {
    long long first = 0;
    long long frames = 0;
    bool silence = false;
    bool IsRestart() const { return first < 0; }
};

// "<audioPath>.blocks"
std::string AudioBlocksPath(const std::string& audioPath);

// The file's first line, which names its columns.
extern const char* const audioBlocksHeader;
// The largest blocks file that is read: some 40 million measurements, weeks of a run at the
// shortest period; anything larger is no blocks file of ours, and would only fill the memory.
inline constexpr long long maxAudioBlocksBytes = 1LL << 30;

class AudioBlocksFile : public BlockLog
{
public:
    // Creates the file, as a KeptFile: an existing one is refused unless replace, and then
    // stays until Commit(). False with *error set; nothing on disk has changed then.
    bool Open(const std::string& path, bool replace, std::string* error);
    bool Commit(std::string* error) { return file.Commit(error); }
    // A start that failed: the file goes again (one it was to replace stays).
    void Discard() { file.Discard(); }
    void Measured(long long first, int frames) override;
    void Restarted() override;
    void Silence(long long first, long long frames) override;
    // Closes it; false with *error set when a line could not be written (the first failure).
    bool Close(std::string* error);
    bool IsOpen() const { return file.IsOpen(); }

private:
    void Put(const std::string& line);

    KeptFile file;
    std::string failure; // the first write that failed
};

// Reads a blocks file. False with *error set (naming the line) when it cannot be read or a
// line is not one of ours; *blocks is then empty. Only a regular file of at most
// maxAudioBlocksBytes is read: a FIFO or a device is refused at once, without waiting for a
// writer or reading without end.
bool ReadAudioBlocks(const std::string& path, std::vector<AudioBlock>* blocks, std::string* error);
