// LineReader.cpp: line-at-a-time reading into a fixed buffer, with CR LF taken as one line end.
#include "LineReader.h"

#include <cstring>
#include <new>

LineReader::LineReader(const char* path, int capacity) : LineReader(std::fopen(path, "r"), capacity)
{
    if (!file)
        std::fprintf(stderr, "Error opening file %s.\n", path);
}

LineReader::LineReader(FILE* file, int capacity) : file(file)
{
    if (capacity > 0) {
        buffer = new (std::nothrow) char[capacity];
        if (buffer) {
            this->capacity = static_cast<unsigned int>(capacity);
            std::memset(buffer, 0, this->capacity);
        }
    }
    lineLength = 0;
}

LineReader::~LineReader()
{
    if (file)
        std::fclose(file);
    delete[] buffer;
}

bool LineReader::IsOpen() const { return file != nullptr && buffer != nullptr && capacity > 1; }

bool LineReader::AtEnd()
{
    if (!file) // nothing can be read from a reader that never opened
        return true;
    // Peek with a pushed-back character rather than saving and restoring the position: the
    // same answer without a seek per line, which a million-line file would otherwise pay for.
    const int c = std::fgetc(file);
    if (c == EOF) {
        std::clearerr(file); // as a restored position would: a file still growing reads on
        return true;
    }
    std::ungetc(c, file);
    return false;
}

void LineReader::ReadLine()
{
    if (buffer)
        std::memset(buffer, 0, capacity);
    lineLength = -1;
    if (!IsOpen())
        return;

    std::fgets(buffer, static_cast<int>(capacity), file);
    buffer[capacity - 1] = '\0'; // a read error leaves the buffer's contents undefined

    // fopen's "r" does not translate line ends on this platform, so a CR LF pair is folded into
    // one line end here; a CR that is not followed by LF stays an ordinary character.
    const unsigned int last = capacity - 2; // index of the last byte a full read stores
    char* lf = static_cast<char*>(std::memchr(buffer, '\n', capacity - 1));
    if (lf) {
        if (lf > buffer && lf[-1] == '\r')
            lf[-1] = '\0';
    } else if (buffer[last] == '\r') {
        // The buffer filled up with a CR as its last byte (the buffer was zeroed, so a shorter
        // read cannot leave a CR there). If its LF comes next, the pair ends this line: take
        // the LF too, so it does not read as a further, empty line.
        fpos_t mark;
        if (std::fgetpos(file, &mark) == 0) {
            const int c = std::fgetc(file);
            if (c == '\n')
                buffer[last] = '\0';
            else
                std::fsetpos(file, &mark);
        }
    }

    // fgets stops after the first LF, so lf is the only one the buffer can hold.
    if (lf)
        *lf = '\0';
    lineLength = static_cast<int>(std::strlen(buffer)); // fgets always stores a terminating NUL
}

void LineReader::Rewind()
{
    if (file)
        std::rewind(file);
}
