// AudioSession.h: holds the PortAudio library initialisation for as long as the object lives.
// GUI thread only.
#pragma once

class AudioSession
{
public:
    // Initialises PortAudio; GetInitResult() tells whether that worked.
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
