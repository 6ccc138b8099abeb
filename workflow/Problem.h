// Problem.h: why a piece of work could not be done, and what it was about, for whichever front
// end asked to tell it its own way: quorvex-cli prints "quorvex-cli: <subject>: <text>", a
// window puts it in its status line. No toolkit; any thread.
#pragma once

#include <string>

struct Problem {
    std::string subject; // the file (or option) it is about
    std::string text;    // what is wrong with it, for after its name
};
