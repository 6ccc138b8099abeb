// BlockLineReader.cpp: the lines of TextRules.h from a large buffer, and the value of a number
// field.
#include "BlockLineReader.h"

#include <charconv>
#include <cstring>
#include <new>

namespace
{

// isspace in the C locale, which is what strtod skips before a number.
bool IsCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

BlockLineReader::BlockLineReader(const char* path, int capacity)
    : BlockLineReader(std::fopen(path, "r"), capacity)
{
    if (!file)
        std::fprintf(stderr, "Error opening file %s.\n", path);
}

BlockLineReader::BlockLineReader(FILE* file, int capacity, size_t blockBytes) : file(file)
{
    if (capacity > 1)
        this->capacity = static_cast<size_t>(capacity);
    // A refill must be able to hold a whole piece and the byte after it.
    fullBlock = blockBytes > this->capacity ? blockBytes : this->capacity;
    // Start with a small block and grow it once the stream has filled it: a short file (a
    // fuzzer's input, a few lines) costs a short buffer, a long recording reads full blocks
    // from its third refill on.
    blockSize = fullBlock < FirstBlockBytes ? fullBlock : FirstBlockBytes;
    if (file && this->capacity > 0)
        block = new (std::nothrow) char[blockSize];
}

BlockLineReader::~BlockLineReader()
{
    if (file)
        std::fclose(file);
    delete[] block;
}

void BlockLineReader::Close()
{
    if (file)
        std::fclose(file);
    file = nullptr;
}

void BlockLineReader::Rewind()
{
    if (!IsOpen())
        return;
    std::rewind(file);
    pos = end = 0;
    drained = false;
}

void BlockLineReader::Refill()
{
    // Keep the unread tail and top the block up behind it. A line's decision needs capacity
    // bytes (its longest piece and the byte after it), so refill until that many are there or
    // the stream is done; a short read is not the end while a further read still gives bytes.
    std::memmove(block, block + pos, end - pos);
    end -= pos;
    pos = 0;
    if (filled && blockSize < fullBlock) {
        // Without memory for a larger block this refill reads into the current one; the
        // next tries again.
        const size_t larger = blockSize < fullBlock / 4 ? blockSize * 4 : fullBlock;
        if (char* grown = new (std::nothrow) char[larger]) {
            std::memcpy(grown, block, end);
            delete[] block;
            block = grown;
            blockSize = larger;
        }
    }
    while (end < capacity && !drained) {
        const size_t got = std::fread(block + end, 1, blockSize - end, file);
        if (got == 0)
            drained = true;
        end += got;
    }
    filled = filled || end == blockSize;
}

bool BlockLineReader::Next(const char*& text, int& length)
{
    if (!IsOpen())
        return false;
    if (end - pos < capacity && !drained)
        Refill();
    if (pos == end)
        return false;

    const char* line = block + pos;
    const LineCut cut = CutLine(line, end - pos, capacity);
    pos += cut.consumed;
    text = line;
    length = static_cast<int>(cut.size);
    return true;
}

namespace
{

// The digits and point of p .. end as a double when that takes one exact division: the digits
// (at most 19, so they fit an integer) are below 2^53 and the power of ten is at most 10^22,
// so both are exact doubles and the one rounding of the division is the correct one.
bool ExactQuotient(const char* p, const char* end, double& value)
{
    static const double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    unsigned long long digits = 0;
    int count = 0;
    int decimals = -1; // digits after the point, -1 before it
    for (; p < end; ++p) {
        if (*p >= '0' && *p <= '9') {
            if (++count > 19)
                return false;
            digits = digits * 10 + static_cast<unsigned>(*p - '0');
            if (decimals >= 0)
                ++decimals;
        } else if (*p == '.' && decimals < 0) {
            decimals = 0;
        } else {
            break; // strtod stops at the first character that cannot continue the number
        }
    }
    if (count == 0 || digits > (1ull << 53) || decimals > 22)
        return false;
    value = static_cast<double>(digits);
    if (decimals > 0)
        value /= powers[decimals];
    return true;
}

} // namespace

double FieldValue(const char* line, const Field& field)
{
    const char* p = line + field.first;
    const char* const end = p + field.size;
    while (p < end && IsCSpace(*p))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // strtod wants a digit or a point right after the sign; "+-5" converts nothing.
    if (p == end || !((*p >= '0' && *p <= '9') || *p == '.'))
        return 0.0;
    // No exponent can be in the text (letters make a token Malformed), and 127 digits stay far
    // inside the double range, so from_chars cannot run out of range here. It rounds
    // correctly, as strtod does.
    double value = 0.0;
    if (!ExactQuotient(p, end, value) &&
        std::from_chars(p, end, value, std::chars_format::fixed).ec != std::errc())
        return 0.0; // nothing convertible, such as a point without digits
    return negative ? -value : value;
}
