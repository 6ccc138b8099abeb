// StderrTee.h: keeps a copy of what the program writes to standard error for a while, so that
// the main menu can show on screen the same text a failure printed. Everything still reaches
// the real standard error at once: a crash in between loses nothing.
#pragma once

#include <string>
#include <thread>

class StderrTee
{
public:
    // Starts copying (file descriptor 2, so every thread's output and every writer's). When
    // the pipe cannot be made, nothing is copied and Finish returns an empty text.
    StderrTee();
    ~StderrTee(); // finishes if Finish was not called
    StderrTee(const StderrTee&) = delete;
    StderrTee& operator=(const StderrTee&) = delete;

    // Stops copying, puts standard error back and returns what was written meanwhile.
    std::string Finish();

private:
    void Pump(); // the copying thread: pipe to the real standard error and to `copy`

    int saved = -1;   // the real standard error
    int readEnd = -1; // the pipe's end the copying thread reads
    std::thread pump;
    std::string copy; // written by the copying thread, read after it has ended
};
