// InputDevicesTest.cpp: a device named the way users type it: the whole name or a unique part
// of it, in any case; none or several refused with the listing's name.
#include "InputDevices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Builds the list the tests search. The names overlap on purpose: "pulse" is a whole name and also
// the start of "pulse monitor", and "hw:" occurs in two entries. No entry is marked as the default
// here.
std::vector<InputDevice> Devices()
{
    std::vector<InputDevice> devices;
    int index = 0;
    for (const char* name : {"HDA Intel PCH: ALC3246 Analog (hw:0,0)", "USB Audio CODEC (hw:1,0)",
                             "pulse", "pulse monitor", "default"}) {
        InputDevice d;
        // Index and position in the vector stay equal, which the name test relies on when it looks
        // up the expected entry.
        d.index = index++;
        d.name = name;
        d.hostApi = "ALSA";
        d.inputChannels = 2;
        d.defaultRate = 44100.0;
        devices.push_back(d);
    }
    return devices;
}

} // namespace

TEST(InputDevices, ANameChoosesTheOneDeviceItNames)
{
    const struct {
        const char* wanted;
        int index; // -1: refused
        // Compared only when the row is refused; an accepted row must leave the problem text
        // empty.
        const char* says;
    } cases[] = {
        {"USB", 1, ""},
        {"usb audio", 1, ""},
        {"ALC3246", 0, ""},
        {"hw:1", 1, ""},
        {"pulse", 2, ""},         // the whole name wins over the longer one that holds it
        {"PULSE MONITOR", 3, ""}, // any case
        {"monitor", 3, ""},
        {"hw:", -1,
         "\"hw:\" names 2 input devices (\"HDA Intel PCH: ALC3246 Analog (hw:0,0)\", "
         "\"USB Audio CODEC (hw:1,0)\"); quorvex-cli devices lists the input devices"},
        {"Focusrite", -1,
         "no input device is named like \"Focusrite\"; quorvex-cli devices "
         "lists the input devices"},
        {"", -1,
         "no input device is named like \"\"; quorvex-cli devices lists the input "
         "devices"},
    };
    const std::vector<InputDevice> devices = Devices();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wanted);
        InputDevice chosen;
        std::string problem;
        const bool found = ChooseInputDevice(devices, c.wanted, &chosen, &problem);
        EXPECT_EQ(found, c.index >= 0);
        if (found) {
            EXPECT_EQ(chosen.index, c.index);
            // The name is checked as well as the index, so a result mixing two entries fails.
            EXPECT_EQ(chosen.name, devices[static_cast<size_t>(c.index)].name);
            EXPECT_TRUE(problem.empty());
        } else {
            EXPECT_EQ(problem, c.says);
        }
    }
}

TEST(InputDevices, NoDevicesMeansNoMatch)
{
    InputDevice chosen;
    std::string problem;
    EXPECT_FALSE(ChooseInputDevice({}, "USB", &chosen, &problem));
    // A failed search must leave -1, since 0 would read as the first device.
    EXPECT_EQ(chosen.index, -1);
    EXPECT_NE(problem.find("quorvex-cli devices"), std::string::npos);
}

// The default goes by the isDefault flag, not the name: the list holds an entry called "default",
// yet the result is empty until the entry at position 2 is flagged.
TEST(InputDevices, TheDefaultInputIsNamedForTheRecord)
{
    std::vector<InputDevice> devices = Devices();
    EXPECT_EQ(DefaultInputName(devices), "") << "no device is the default";
    devices[2].isDefault = true;
    EXPECT_EQ(DefaultInputName(devices), "pulse");
    EXPECT_EQ(DefaultInputName({}), "");
}
