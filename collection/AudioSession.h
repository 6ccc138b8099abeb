// AudioSession.h: holds the PortAudio library initialisation for as long as the object lives.
// GUI thread only.
#pragma once

// While one lives, the audio libraries under PortAudio (ALSA, the JACK client) keep their own
// messages to themselves: looking for devices they print dozens of lines about every card,
// plugin and server they try, which would bury the program's own diagnostics on stderr. A
// failure that matters still reaches the caller as PortAudio's error code and text. Outside
// a probe the libraries print as they always do (a device error while recording, say).
class AudioProbe
{
public:
    AudioProbe();
    ~AudioProbe();
    AudioProbe(const AudioProbe&) = delete;
    AudioProbe& operator=(const AudioProbe&) = delete;
};

class AudioSession
{
public:
    // Initialises PortAudio (inside an AudioProbe); GetInitResult() tells whether that worked.
    AudioSession();
    // A session that stands for an initialisation with the given result without touching
    // PortAudio: lets a caller (and the tests) meet a failed start on any machine.
    explicit AudioSession(int initResult);
    // Terminates PortAudio if this session initialised it. Every stream opened while the
    // session lived must have been closed before.
    ~AudioSession();
    AudioSession(const AudioSession&) = delete;
    AudioSession& operator=(const AudioSession&) = delete;

    // The PortAudio error code of the initialisation; 0 (paNoError) means success.
    int GetInitResult() const { return initResult; }

private:
    int initResult = 0;
    bool ownsInitialisation = false; // true when Pa_Initialize succeeded for this session
};
