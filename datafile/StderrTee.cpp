// StderrTee.cpp: standard error through a pipe whose reader passes everything on.
#include "StderrTee.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

StderrTee::StderrTee()
{
    int ends[2];
    std::fflush(stderr);
    if (pipe2(ends, O_CLOEXEC) != 0)
        return;
    saved = dup(STDERR_FILENO);
    if (saved < 0 || dup2(ends[1], STDERR_FILENO) < 0) {
        if (saved >= 0)
            close(saved);
        saved = -1;
        close(ends[0]);
        close(ends[1]);
        return;
    }
    close(ends[1]); // descriptor 2 is now the only writer, so putting it back ends the pipe
    readEnd = ends[0];
    pump = std::thread(&StderrTee::Pump, this);
}

StderrTee::~StderrTee() { Finish(); }

std::string StderrTee::Finish()
{
    if (saved < 0)
        return std::move(copy);
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO); // the pipe loses its last writer: the pump drains it and ends
    pump.join();
    close(saved);
    saved = -1;
    close(readEnd);
    readEnd = -1;
    return std::move(copy);
}

void StderrTee::Pump()
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(readEnd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        copy.append(buffer, static_cast<size_t>(n));
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(saved, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                break; // the real standard error is gone; the copy still keeps the text
            done += w;
        }
    }
}
