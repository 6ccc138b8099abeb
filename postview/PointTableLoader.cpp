// PointTableLoader.cpp: the two passes over a raw data file and the table they build.
#include "PointTableLoader.h"

#include <charconv>

#include "LineReader.h"
#include "Tokenizer.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace
{

const char delimiters[] = {' ', '\t'};
const int lineCapacity = 128;

locale_t CNumericLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

// The values a line sets; a column whose token is missing or not a number keeps what the
// previous line (of either pass) left there.
struct LineValues {
    float x = 0.0f;
    float ch1 = 0.0f;
    float ch2 = 0.0f;
};

bool IsNumber(const Token* token)
{
    return token && (token->GetKind() == Integer || token->GetKind() == Real);
}

// Reads the next line into values: always the first two columns, the third only when
// readThird. Returns what the third token was: -1 none, 0 not a number, 1 a number.
int ReadValues(LineReader& reader, LineValues& values, bool readThird)
{
    reader.ReadLine();
    Tokenizer tokenizer(reader.GetLine(), reader.GetLineLength(), delimiters, sizeof delimiters);
    float* const columns[] = {&values.x, &values.ch1, &values.ch2};
    const int wanted = readThird ? 3 : 2;
    int third = -1;
    for (int i = 0; i < wanted; ++i) {
        Token* token = tokenizer.NextToken();
        if (IsNumber(token))
            *columns[i] = ToFloat(atof(token->GetText()));
        if (i == 2)
            third = token ? (IsNumber(token) ? 1 : 0) : -1;
        const bool more = token != nullptr;
        delete token;
        if (!more)
            break; // the line holds no further token
    }
    return third;
}

} // namespace

ScopedCNumericLocale::ScopedCNumericLocale()
{
    if (CNumericLocale())
        previous = uselocale(CNumericLocale());
}

ScopedCNumericLocale::~ScopedCNumericLocale()
{
    if (previous)
        uselocale(previous);
}

int TruncateToInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}

float ToFloat(double value)
{
    const double largest = std::numeric_limits<float>::max();
    if (value > largest)
        return std::numeric_limits<float>::infinity();
    if (value < -largest)
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value); // NaN stays NaN
}

std::string FormatFixed(double value, int precision)
{
    char buffer[400]; // the widest double in fixed notation
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    return std::string(buffer, result.ptr);
}

PointTableLoader::~PointTableLoader() { FreeTable(); }

double PointTableLoader::GetBottom() const { return lo - (hi - lo) * 0.05; }

double PointTableLoader::GetTop() const { return hi + (hi - lo) * 0.05; }

PointTable PointTableLoader::ReleaseTable()
{
    PointTable released = table;
    table = nullptr;
    return released;
}

void PointTableLoader::FreeTable()
{
    if (!table)
        return;
    for (int r = 0; r < pointCount; ++r)
        delete[] table[r];
    delete[] table;
    table = nullptr;
}

bool PointTableLoader::Load(const char* fileName)
{
    LineReader reader(fileName, lineCapacity);
    if (!reader.IsOpen()) {
        fprintf(stderr, "Error loading input file %s\n", fileName);
        fflush(stderr);
        return false;
    }
    const ScopedCNumericLocale numbers;

    // First pass: count the lines and find the range. The minimum starts from the first line,
    // the maximum from 0, as the window's baseline slider expects. The count stops at the
    // largest int so that it cannot overflow; no table that size would fit in memory anyway.
    LineValues values;
    while (!reader.AtEnd() && pointCount < INT_MAX) {
        const int third = ReadValues(reader, values, true);
        if (third < 0)
            channels = 1;
        else if (third > 0)
            channels = 2;
        if (values.ch1 > hi)
            hi = values.ch1;
        if (channels == 2 && values.ch2 > hi)
            hi = values.ch2;
        if (values.ch1 < lo)
            lo = values.ch1;
        if (channels == 2 && values.ch2 < lo)
            lo = values.ch2;
        if (pointCount == 0) {
            lo = values.ch1;
            if (channels == 2 && values.ch2 < lo)
                lo = values.ch2;
            initialBaseline = ToFloat(lo);
        }
        ++pointCount;
    }
    // Lines whose third column is never a number nor absent still carry channel 1; without
    // this the rows would have no room for it.
    if (pointCount > 0 && channels == 0)
        channels = 1;

    // Second pass: fill the rows. The file may have been shortened in between; rows it no
    // longer reaches keep x = y = -1.
    reader.Rewind();
    table = new DataPoint*[pointCount];
    for (int r = 0; r < pointCount; ++r)
        table[r] = new DataPoint[channels];
    for (int r = 0; r < pointCount && !reader.AtEnd(); ++r) {
        ReadValues(reader, values, channels == 2);
        table[r][0] = {values.x, values.ch1};
        if (channels == 2) {
            table[r][1] = {values.x, values.ch2};
            if (r == 0)
                firstRowOffset = values.ch2 - values.ch1;
        }
    }
    return true;
}
