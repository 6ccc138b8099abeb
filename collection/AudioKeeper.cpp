// AudioKeeper.cpp: the queue between the audio thread and the writer, and the FLAC file.
#include "AudioKeeper.h"

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace
{

// The file's integer scale: full scale is 2^23, as libsndfile reads a 24-bit sample back
// (sample / 2^23), so that every 16- and 24-bit value comes back bit for bit; libsndfile's own
// float scaling writes with 2^23 - 1 and would not.
const float integerScale = 8388608.0f;
const float largest = 8388607.0f;

SNDFILE* Sound(void* sound) { return static_cast<SNDFILE*>(sound); }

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
    if (IsOpen() || sound || file.IsOpen()) {
        *error = "the audio file is open already";
        return false;
    }
    if (channelCount < 1 || channelCount > 2 || !(rate >= 1.0 && rate <= 655350.0)) {
        *error = "cannot keep audio of these channels or this rate";
        return false;
    }
    // The file is created (or its replacement made) and locked first, so that an existing or
    // busy file is refused without a race against another writer; libsndfile then writes
    // through its descriptor.
    if (!file.Open(where, replace, error))
        return false;
    SF_INFO info{};
    info.samplerate = static_cast<int>(std::lround(rate));
    info.channels = channelCount;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
    SNDFILE* opened = sf_open_fd(file.GetDescriptor(), SFM_WRITE, &info, SF_FALSE);
    // The header goes out at once: a run that ends before its first frames leaves a FLAC file
    // of no frames (which reads as such), not an empty file that is no audio at all.
    if (!opened || sf_command(opened, SFC_UPDATE_HEADER_NOW, nullptr, 0) != 0) {
        *error = std::string("cannot write FLAC: ") + sf_strerror(opened);
        if (opened)
            sf_close(opened);
        file.Discard();
        return false;
    }
    // The samples come in the file's own scale (see integerScale).
    sf_command(opened, SFC_SET_NORM_FLOAT, nullptr, SF_FALSE);
    path = where;
    sound = opened;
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
    const sf_count_t done = sf_writef_float(Sound(sound), scaled.data(), count);
    if (done != count) {
        writeError = std::string("cannot write it: ") + sf_strerror(Sound(sound));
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
        if (sf_writef_float(Sound(sound), silence.data(), n) != n) {
            writeError = std::string("cannot write it: ") + sf_strerror(Sound(sound));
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

bool AudioKeeper::Finish(std::string* error)
{
    stopping.store(true, std::memory_order_release);
    if (writer.joinable())
        writer.join();
    bool ok = !failed.load(std::memory_order_acquire);
    if (!ok)
        *error = writeError;
    // Finishing writes the last encoded block and the stream's length into the header.
    if (sound && sf_close(Sound(sound)) != 0 && ok) {
        *error = "cannot finish it";
        ok = false;
    }
    sound = nullptr;
    queue.clear();
    queue.shrink_to_fit();
    return ok;
}

void AudioKeeper::Discard()
{
    std::string ignored;
    Finish(&ignored);
    file.Discard();
}

bool AudioKeeper::Close(std::string* error)
{
    if (!writer.joinable() && !sound && !file.IsOpen())
        return true;
    bool ok = Finish(error);
    std::string closeError;
    if (!file.Close(&closeError) && ok) {
        *error = closeError;
        ok = false;
    }
    const long long missing = lost.load(std::memory_order_acquire);
    if (ok && missing > 0) {
        *error = std::to_string(missing) +
                 " frames could not be kept (the writer fell ten seconds behind); the audio has "
                 "gaps";
        ok = false;
    }
    return ok;
}
