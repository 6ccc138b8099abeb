// AudioSession.cpp: PortAudio's initialisation and termination, paired by one object, and the
// audio libraries' own messages kept quiet while PortAudio probes its devices.
#include "AudioSession.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <portaudio.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace
{

// How many AudioProbe scopes are open; the handlers below print only while none is.
std::atomic<int> probes{0};

// The ALSA library's own handler, but silent during a probe.
extern "C" void AlsaMessage(const char* file, int line, const char* function, int err,
                            const char* format, ...)
{
    if (probes.load(std::memory_order_acquire) > 0)
        return;
    std::fprintf(stderr, "ALSA lib %s:%i:(%s) ", file, line, function);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    if (err)
        std::fprintf(stderr, ": %s", snd_strerror(err));
    std::fputc('\n', stderr);
}

// The JACK client library's error and information output, likewise.
extern "C" void JackMessage(const char* text)
{
    if (probes.load(std::memory_order_acquire) == 0)
        std::fprintf(stderr, "%s\n", text);
}

} // namespace

AudioProbe::AudioProbe()
{
    // Installed once for the process: afterwards the libraries print as before, except while
    // a probe is open.
    static std::once_flag installed;
    std::call_once(installed, [] {
        snd_lib_error_set_handler(AlsaMessage);
        jack_set_error_function(JackMessage);
        jack_set_info_function(JackMessage);
    });
    probes.fetch_add(1, std::memory_order_acq_rel);
}

AudioProbe::~AudioProbe() { probes.fetch_sub(1, std::memory_order_acq_rel); }

AudioSession::AudioSession()
{
    const AudioProbe quiet;
    initResult = Pa_Initialize();
    ownsInitialisation = initResult == paNoError;
}

AudioSession::AudioSession(int result) : initResult(result) {}

AudioSession::~AudioSession()
{
    // PortAudio counts initialisations; terminating one it never granted would end another
    // session's.
    if (ownsInitialisation) {
        const AudioProbe quiet;
        Pa_Terminate();
    }
}
