// AudioKeeper.cpp: the queue between the audio thread and the writer, and the FLAC file.
#include "AudioKeeper.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{

// The file's integer scale: full scale is 2^23, as libsndfile reads a 24-bit sample back
// (sample / 2^23), so that every 16- and 24-bit value comes back bit for bit; libsndfile's own
// float scaling writes with 2^23 - 1 and would not.
const float integerScale = 8388608.0f;
const float largest = 8388607.0f;

SNDFILE* Sound(void* file) { return static_cast<SNDFILE*>(file); }

} // namespace

float AudioKeeper::Quantize(float x)
{
    if (std::isnan(x))
        return 0.0f;
    const float scaled = std::clamp(x * integerScale, -integerScale, largest);
    return std::nearbyint(scaled) / integerScale;
}

AudioKeeper::~AudioKeeper()
{
    std::string ignored;
    Close(&ignored);
}

bool AudioKeeper::Open(const std::string& where, int channelCount, double rate, bool replace,
                       std::string* error)
{
    if (IsOpen() || file) {
        *error = "the audio file is open already";
        return false;
    }
    if (channelCount < 1 || channelCount > 2 || !(rate >= 1.0 && rate <= 655350.0)) {
        *error = "cannot keep audio of these channels or this rate";
        return false;
    }
    // Created here first, so that an existing file is refused without a race against
    // another writer; libsndfile then opens it by name.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (replace ? O_TRUNC : O_EXCL);
    const int fd = ::open(where.c_str(), flags, 0666);
    if (fd < 0) {
        *error = errno == EEXIST ? "already exists; --overwrite replaces it"
                                 : std::string(std::strerror(errno));
        return false;
    }
    ::close(fd);
    SF_INFO info{};
    info.samplerate = static_cast<int>(std::lround(rate));
    info.channels = channelCount;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
    SNDFILE* sound = sf_open(where.c_str(), SFM_WRITE, &info);
    if (!sound) {
        *error = std::string("cannot write FLAC: ") + sf_strerror(nullptr);
        ::unlink(where.c_str());
        return false;
    }
    // The samples come in the file's own scale (see integerScale).
    sf_command(sound, SFC_SET_NORM_FLOAT, nullptr, SF_FALSE);
    path = where;
    file = sound;
    channels = channelCount;
    capacity = static_cast<long long>(info.samplerate) * 10;
    queue.assign(static_cast<size_t>(capacity * channels), 0.0f);
    scaled.reserve(queue.size());
    pushed.store(0);
    written.store(0);
    lost.store(0);
    lead.store(0);
    leadWritten.store(0);
    leadDone = false;
    stopping.store(false);
    failed.store(false);
    writer = std::thread([this] { Run(); });
    return true;
}

void AudioKeeper::Push(const float* const* channelFrames, int count)
{
    if (count <= 0 || queue.empty())
        return;
    const long long head = pushed.load(std::memory_order_relaxed);
    // Acquire: the writer has read the frames it counts as taken before they are overwritten.
    const long long room = capacity - (head - written.load(std::memory_order_acquire));
    if (count > room) {
        lost.fetch_add(count, std::memory_order_acq_rel);
        return;
    }
    long long pos = head % capacity;
    for (int i = 0; i < count; i++) {
        float* frame = &queue[static_cast<size_t>(pos * channels)];
        for (int c = 0; c < channels; c++)
            frame[c] = channelFrames[c][i];
        if (++pos == capacity)
            pos = 0;
    }
    // Release: the samples are in the queue before the writer can count them.
    pushed.store(head + count, std::memory_order_release);
}

bool AudioKeeper::WriteQueued()
{
    const long long tail = written.load(std::memory_order_relaxed);
    const long long head = pushed.load(std::memory_order_acquire);
    if (head == tail)
        return true;
    // Frames have come, so the lead (noted before them) is known.
    if (!leadDone && !WriteLead())
        return false;
    const long long count = head - tail;
    scaled.resize(static_cast<size_t>(count * channels));
    long long pos = tail % capacity;
    for (long long i = 0; i < count; i++) {
        for (int c = 0; c < channels; c++) {
            const float x = queue[static_cast<size_t>(pos * channels + c)] * integerScale;
            // Beyond full scale (or not a number) the file holds full scale of that sign.
            scaled[static_cast<size_t>(i * channels + c)] =
                std::isnan(x) ? 0.0f : std::clamp(x, -integerScale, largest);
        }
        if (++pos == capacity)
            pos = 0;
    }
    written.store(head, std::memory_order_release); // the queue's frames are copied
    const sf_count_t done = sf_writef_float(Sound(file), scaled.data(), count);
    if (done != count) {
        writeError = std::string("cannot write it: ") + sf_strerror(Sound(file));
        failed.store(true, std::memory_order_release);
        return false;
    }
    return true;
}

bool AudioKeeper::WriteLead()
{
    leadDone = true;
    const long long frames = lead.load(std::memory_order_relaxed);
    const long long chunk = 4096;
    const std::vector<float> silence(static_cast<size_t>(chunk * channels), 0.0f);
    for (long long done = 0; done < frames;) {
        const long long n = std::min(chunk, frames - done);
        if (sf_writef_float(Sound(file), silence.data(), n) != n) {
            writeError = std::string("cannot write it: ") + sf_strerror(Sound(file));
            failed.store(true, std::memory_order_release);
            return false;
        }
        done += n;
        leadWritten.store(done, std::memory_order_release);
    }
    return true;
}

void AudioKeeper::Run()
{
    for (;;) {
        const bool last = stopping.load(std::memory_order_acquire);
        if (!WriteQueued())
            return;
        if (last)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    }
}

bool AudioKeeper::Close(std::string* error)
{
    if (!writer.joinable() && !file)
        return true;
    stopping.store(true, std::memory_order_release);
    if (writer.joinable())
        writer.join();
    bool ok = !failed.load(std::memory_order_acquire);
    if (!ok)
        *error = writeError;
    // Finishing writes the last encoded block and the stream's length into the header.
    if (file && sf_close(Sound(file)) != 0 && ok) {
        *error = "cannot finish it";
        ok = false;
    }
    file = nullptr;
    const long long missing = lost.load(std::memory_order_acquire);
    if (ok && missing > 0) {
        *error = std::to_string(missing) +
                 " frames could not be kept (the writer fell ten seconds behind); the audio has "
                 "gaps";
        ok = false;
    }
    queue.clear();
    queue.shrink_to_fit();
    return ok;
}
