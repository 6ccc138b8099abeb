// InputDevices.cpp: the listing, and a name matched the way users type one.
#include "InputDevices.h"

#include "AudioSession.h"

#include <portaudio.h>

#include <algorithm>
#include <cctype>

namespace
{

std::string Lower(const std::string& text)
{
    std::string lower = text;
    // Going through unsigned char matters: std::tolower is undefined for negative values other
    // than EOF, which the bytes of a non-ASCII name become where char is signed. The folding is
    // byte by byte.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

const char* const listingHint = "; quorvex-cli devices lists the input devices";

} // namespace

std::vector<InputDevice> ListInputDevices(const AudioSession& session)
{
    std::vector<InputDevice> devices;
    // PortAudio's device calls need an initialised library, so a failed session ends here with an
    // empty list.
    if (session.GetInitResult() != paNoError)
        return devices;
    const AudioProbe quiet;
    const PaDeviceIndex count = Pa_GetDeviceCount();
    const PaDeviceIndex defaultInput = Pa_GetDefaultInputDevice();
    // A negative count is PortAudio's error code; the loop then never runs and the list stays
    // empty.
    for (PaDeviceIndex i = 0; i < count; i++) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (!info || info->maxInputChannels < 1)
            continue;
        InputDevice device;
        // PortAudio's index, not the position in the list: with an output-only device 0 and an
        // input device 1, the first entry holds 1.
        device.index = i;
        device.name = info->name ? info->name : "";
        const PaHostApiInfo* host = Pa_GetHostApiInfo(info->hostApi);
        device.hostApi = host && host->name ? host->name : "";
        device.inputChannels = info->maxInputChannels;
        device.defaultRate = info->defaultSampleRate;
        // Without a default input, defaultInput is paNoDevice (-1), which equals no i, so no entry
        // is marked.
        device.isDefault = i == defaultInput;
        devices.push_back(device);
    }
    return devices;
}

bool ChooseInputDevice(const std::vector<InputDevice>& devices, const std::string& wanted,
                       InputDevice* chosen, std::string* problem)
{
    const std::string key = Lower(wanted);
    // These point into the caller's vector, so the match is copied out before returning.
    std::vector<const InputDevice*> exact, partial;
    for (const InputDevice& device : devices) {
        // Every name contains the empty string, so an empty key is kept out of the partial matches
        // and can only equal an empty name.
        const std::string name = Lower(device.name);
        if (name == key)
            exact.push_back(&device);
        else if (!key.empty() && name.find(key) != std::string::npos)
            partial.push_back(&device);
    }
    // One exact match wins over any number of partial ones: "usb" picks "USB" although "USB Mic"
    // contains it too. Two devices both named "USB" remain ambiguous and are refused below.
    const std::vector<const InputDevice*>& found = exact.empty() ? partial : exact;
    if (found.size() == 1) {
        *chosen = *found.front();
        return true;
    }
    if (found.empty()) {
        *problem = "no input device is named like \"" + wanted + "\"" + listingHint;
        return false;
    }
    std::string names;
    for (const InputDevice* device : found)
        names += (names.empty() ? "" : ", ") + ("\"" + device->name + "\"");
    *problem = "\"" + wanted + "\" names " + std::to_string(found.size()) + " input devices (" +
               names + ")" + listingHint;
    return false;
}

std::string DefaultInputName(const std::vector<InputDevice>& devices)
{
    for (const InputDevice& device : devices)
        if (device.isDefault)
            return device.name;
    return "";
}
