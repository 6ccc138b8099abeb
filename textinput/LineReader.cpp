// LineReader.cpp: line-at-a-time reading into a fixed buffer, the lines cut by CutLine.
#include "LineReader.h"

#include "TextRules.h"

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

    // What CutLine needs to decide: the bytes up to a LF or a full piece, and after a full
    // piece the byte that follows it (L3's pair). The buffer has room for exactly that.
    const size_t longest = capacity - 1;
    size_t got = 0;
    int c = 0;
    while (got < longest && (c = std::getc(file)) != EOF) {
        buffer[got++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    bool peeked = false;
    if (got == longest && buffer[got - 1] != '\n' && (c = std::getc(file)) != EOF) {
        buffer[got++] = static_cast<char>(c);
        peeked = true;
    }
    lineLength = 0;
    if (got == 0)
        return; // past the end: an empty line
    const LineCut cut = CutLine(buffer, got, capacity);
    if (peeked && cut.consumed < got)
        std::ungetc(static_cast<unsigned char>(buffer[got - 1]), file); // the next line's
    std::memset(buffer + cut.size, 0, got - cut.size); // the line, then zeros as before it
    lineLength = static_cast<int>(cut.size);
}

void LineReader::Rewind()
{
    if (file)
        std::rewind(file);
}
