// BlockLineReader.cpp: the lines of TextRules.h from a large buffer, and the value of a number
// field.
#include "BlockLineReader.h"

#include <fast_float/fast_float.h>

#include <cerrno>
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
    consumedBefore = taken = 0;
    drained = overran = false;
    readError = 0;
    std::clearerr(file);
}

void BlockLineReader::Refill()
{
    // Keep the unread tail and top the block up behind it. A line's decision needs capacity
    // bytes (its longest piece and the byte after it), so refill until that many are there or
    // the stream is done; a short read is not the end while a further read still gives bytes.
    std::memmove(block, block + pos, end - pos);
    end -= pos;
    consumedBefore += static_cast<long long>(pos);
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
        errno = 0;
        const size_t got = std::fread(block + end, 1, blockSize - end, file);
        if (got == 0) {
            drained = true;
            if (std::ferror(file))
                readError = errno != 0 ? errno : EIO;
        }
        end += got;
        taken += static_cast<long long>(got);
        if (byteLimit >= 0 && taken > byteLimit)
            overran = drained = true;
    }
    filled = filled || end == blockSize;
}

bool BlockLineReader::Peek(const char*& bytes, size_t& available)
{
    if (!IsOpen() || overran)
        return false;
    if (end - pos < capacity && !drained)
        Refill();
    if (pos == end || overran)
        return false;
    bytes = block + pos;
    available = end - pos;
    return true;
}

bool BlockLineReader::Next(const char*& text, int& length)
{
    const char* line;
    size_t available;
    if (!Peek(line, available))
        return false;
    const LineCut cut = CutLine(line, available, capacity);
    pos += cut.consumed;
    text = line;
    length = static_cast<int>(cut.size);
    return true;
}

namespace
{

// The digits and at most one point from first on, as a double: when there are at most 19
// digits, their integer is at most 2^53 and the point has at most 22 digits after it, both the
// integer and the power of ten are exact doubles and the one rounding of their quotient is the
// correct one (Clinger's fast path), which is most of what a data file holds and costs a few
// cycles a digit; anything else goes to fast_float (correctly rounded too), which takes the
// same digits and point and nothing else (its fixed format: no sign, no exponent). Returns
// where the number ends, before limit; null when nothing was taken.
inline const char* ParseNumber(const char* first, const char* limit, double& value)
{
    static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    unsigned long long digits = 0;
    int count = 0;
    int decimals = -1; // digits after the point, -1 before it
    const char* p = first;
    for (; p < limit; ++p) {
        const unsigned d = static_cast<unsigned char>(*p) - '0';
        if (d <= 9) {
            digits = digits * 10 + d; // wraps past 19 digits, which are not taken here
            ++count;
            decimals += decimals >= 0;
        } else if (*p == '.' && decimals < 0) {
            decimals = 0;
        } else {
            break;
        }
    }
    if (count > 0 && count <= 19 && digits <= (1ull << 53) && decimals <= 22) {
        value = static_cast<double>(digits);
        if (decimals > 0)
            value /= powers[decimals];
        return p;
    }
    const auto read = fast_float::from_chars(first, limit, value, fast_float::chars_format::fixed);
    return read.ec == std::errc() ? read.ptr : nullptr;
}

} // namespace

const char* ReadPlainNumber(const char* first, const char* limit, double& value)
{
    return ParseNumber(first, limit, value);
}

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
    // strtod wants a digit or a point right after the sign; "+-5" converts nothing, and
    // neither does a point without digits.
    double value = 0.0;
    if (p == end || !((*p >= '0' && *p <= '9') || *p == '.') || !ReadPlainNumber(p, end, value))
        return 0.0;
    return negative ? -value : value;
}

bool NextLineNumbers(BlockLineReader& reader, LineNumbers& line)
{
    const char* bytes;
    size_t available;
    if (!reader.Peek(bytes, available))
        return false;
    const size_t capacity = reader.GetCapacity();
    LineCut cut;
    double* const values = line.value;
    const int plain = ReadPlainLine(
        bytes, available, capacity,
        [values](int index, const char* first, const char* limit) {
            double value;
            const char* const end = ParseNumber(first, limit, value);
            if (end && index < 3)
                values[index] = value;
            return end;
        },
        cut);
    if (plain >= 0) {
        line.fields = plain;
        line.firstOther = -1;
        for (int i = 0; i < 3; ++i)
            line.number[i] = i < plain;
        reader.Consume(cut.consumed);
        return true;
    }
    cut = CutLine(bytes, available, capacity);
    reader.Consume(cut.consumed);
    FieldScanner fields(bytes, static_cast<int>(cut.size));
    Field field;
    line.fields = 0;
    line.firstOther = -1;
    for (int i = 0; i < 3; ++i)
        line.number[i] = false;
    while (fields.Next(field)) {
        const bool number = field.kind == Integer || field.kind == Real;
        if (!number && line.firstOther < 0)
            line.firstOther = line.fields;
        if (number && line.fields < 3) {
            line.number[line.fields] = true;
            line.value[line.fields] = FieldValue(bytes, field);
        }
        ++line.fields;
    }
    return true;
}
