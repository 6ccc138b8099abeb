// AudioKeeper.h: keeps every frame a recording takes in a lossless audio file (FLAC, 24 bits a
// sample), written as it comes so that a crash keeps what was recorded. The audio thread hands
// frames over without a lock; a thread of the keeper's own encodes them and writes them out.
// The file is a KeptFile: locked while open, and a file it replaces stays until Commit().
#pragma once

#include "KeptFile.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

class AudioKeeper
{
public:
    // The file's sample resolution. A sample of a 16- or 24-bit sound card is kept exactly; a
    // sample beyond full scale is kept at full scale.
    static constexpr int bitsPerSample = 24;
    // How often the writer looks for frames, ms; the queue holds ten seconds of them.
    static constexpr int pollMs = 20;

    // x on the file's grid (n / 2^23, within -1 .. 1 - 2^-23; 0 for a NaN): what the file
    // keeps of it. A recorder that keeps its audio measures these values, so that the kept
    // audio holds exactly what was measured, whatever the card or sound server delivers.
    static float Quantize(float x);

    AudioKeeper() = default;
    // Close() first to hear about a failure; a keeper still open is closed here all the same.
    ~AudioKeeper();
    AudioKeeper(const AudioKeeper&) = delete;
    AudioKeeper& operator=(const AudioKeeper&) = delete;

    // Creates the FLAC file at path for channels (1 or 2) at rate Hz and starts the writer. An
    // existing file is refused unless replace, and then stays until Commit(); see KeptFile for
    // the other refusals. The file holds a FLAC header from the start, so that it reads as
    // audio (of no frames) even when no frame ever comes. False with *error set; nothing on
    // disk has changed then.
    bool Open(const std::string& path, int channels, double rate, bool replace, std::string* error);
    // Puts the file in the place of the one it replaces (KeptFile::Commit).
    bool Commit(std::string* error) { return file.Commit(error); }
    // The audio thread's hand-over: count frames, channelFrames[c] pointing at channel c's
    // first one. Never blocks, allocates or locks; frames that find the queue full are counted
    // as lost (the writer has fallen ten seconds behind).
    void Push(const float* const* channelFrames, int count);
    // The audio thread's note, before its first Push: the file begins with frames frames of
    // silence (the time before the input's first frames). Never blocks.
    void Lead(long long frames) { lead.store(frames, std::memory_order_relaxed); }
    // Writes what is still queued, finishes the file and stops the writer. False with *error
    // set when a write failed or frames were lost on the way. A replacement never committed is
    // dropped: the file it was to replace stays.
    bool Close(std::string* error);
    // A start that failed: stops the writer and removes the file (a file it was to replace
    // stays).
    void Discard();

    bool IsOpen() const { return writer.joinable(); }
    const std::string& GetPath() const { return path; }
    // Frames in the file so far (the writer's count), the lead of silence with them.
    long long GetFramesWritten() const
    {
        return written.load(std::memory_order_acquire) +
               leadWritten.load(std::memory_order_acquire);
    }
    long long GetFramesLost() const { return lost.load(std::memory_order_acquire); }

private:
    void Run();
    // Stops the writer and finishes the stream; false with *error set as for Close().
    bool Finish(std::string* error);
    // Encodes and writes the frames queued so far; false once a write has failed.
    bool WriteQueued();
    // Writes the lead of silence, once, before the first frames.
    bool WriteLead();

    std::string path;
    KeptFile file;
    void* sound = nullptr; // the SNDFILE, the writer's alone while it runs
    int channels = 1;
    long long capacity = 0;            // frames the queue holds
    std::vector<float> queue;          // capacity interleaved frames, a ring
    std::vector<float> scaled;         // the writer's copy in the file's integer scale
    std::atomic<long long> pushed{0};  // frames handed over (the audio thread's count)
    std::atomic<long long> written{0}; // frames taken from the queue by the writer
    std::atomic<long long> lost{0};
    std::atomic<long long> lead{0};        // published by the Push that follows it
    std::atomic<long long> leadWritten{0}; // the silence in the file
    bool leadDone = false;                 // the writer's alone
    std::atomic<bool> stopping{false};
    std::atomic<bool> failed{false};
    std::string writeError; // set by the writer before failed
    std::thread writer;
};
