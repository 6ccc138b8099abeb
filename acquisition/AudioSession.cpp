// AudioSession.cpp: PortAudio's initialisation and termination, paired by one object.
#include "AudioSession.h"

#include <portaudio.h>

AudioSession::AudioSession() : initResult(Pa_Initialize())
{
    ownsInitialisation = initResult == paNoError;
}

AudioSession::AudioSession(int result) : initResult(result) {}

AudioSession::~AudioSession()
{
    // PortAudio counts initialisations; terminating one it never granted would end another
    // session's.
    if (ownsInitialisation)
        Pa_Terminate();
}
