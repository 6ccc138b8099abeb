// InputDevices.h: the sound inputs PortAudio sees, and the one a user names. No toolkit; the
// thread that holds the AudioSession.
#pragma once

#include <string>
#include <vector>

class AudioSession;

struct InputDevice {
    int index = -1;           // PortAudio's device index
    std::string name;         // as PortAudio gives it
    std::string hostApi;      // "ALSA", "JACK Audio Connection Kit", ...
    int inputChannels = 0;    // at most this many channels can be recorded from it
    double defaultRate = 0.0; // Hz
    bool isDefault = false;   // the system's default input
};

// Every device with at least one input channel, in PortAudio's order; empty when the session
// did not initialise.
std::vector<InputDevice> ListInputDevices(const AudioSession& session);

// The device that `wanted` names among devices: the one whose name equals it (ignoring case),
// else the one whose name contains it (ignoring case). False with *problem set when none or
// several match; the text ends by pointing at the listing.
bool ChooseInputDevice(const std::vector<InputDevice>& devices, const std::string& wanted,
                       InputDevice* chosen, std::string* problem);

// The name of the system's default input among devices, for a run that names none (it records
// from PortAudio's default, so only the name is wanted, for its record); empty when none is.
std::string DefaultInputName(const std::vector<InputDevice>& devices);
