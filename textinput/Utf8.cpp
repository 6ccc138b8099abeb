// Utf8.cpp: one decoder of a sequence's length for the check and the replacement.
#include "Utf8.h"

namespace
{

// The bytes of the well-formed sequence at p, or 0 when none starts there; *maximal is set to
// how many bytes from p belong to the longest start of one (at least 1), which a replacement
// character then stands for.
size_t SequenceAt(const unsigned char* p, const unsigned char* end, size_t* maximal)
{
    *maximal = 1;
    const unsigned c = *p;
    if (c < 0x80)
        return 1;
    size_t more = 0;
    unsigned low = 0x80, high = 0xBF; // the range of the byte after the first
    if (c >= 0xC2 && c <= 0xDF) {
        more = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        more = 2;
        low = c == 0xE0 ? 0xA0 : 0x80;
        high = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
        more = 3;
        low = c == 0xF0 ? 0x90 : 0x80;
        high = c == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    for (size_t k = 1; k <= more; ++k) {
        if (p + k >= end || p[k] < (k == 1 ? low : 0x80) || p[k] > (k == 1 ? high : 0xBF))
            return 0;
        *maximal = k + 1;
    }
    return more + 1;
}

} // namespace

bool IsWellFormedUtf8(const std::string& text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    size_t maximal = 0;
    while (p < end) {
        const size_t n = SequenceAt(p, end, &maximal);
        if (n == 0)
            return false;
        p += n;
    }
    return true;
}

std::string Utf8Shown(const std::string& text)
{
    if (IsWellFormedUtf8(text))
        return text;
    std::string shown;
    shown.reserve(text.size() + 8);
    const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = begin + text.size();
    size_t maximal = 0;
    for (const auto* p = begin; p < end;) {
        const size_t n = SequenceAt(p, end, &maximal);
        if (n > 0) {
            shown.append(text, static_cast<size_t>(p - begin), n);
            p += n;
        } else {
            shown += "\xEF\xBF\xBD";
            p += maximal;
        }
    }
    return shown;
}
