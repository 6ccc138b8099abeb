// PointTableLoader.cpp: the two passes over a raw data file and the table they build.
#include "PointTableLoader.h"

#include "BlockLineReader.h"
#include "Plural.h"

#include <climits>
#include <cmath>
#include <cstdio>

namespace
{

// The values a line sets; a column whose token is missing or not a number keeps what the
// previous line (of either pass) left there.
struct LineValues {
    float x = 0.0f;
    float ch1 = 0.0f;
    float ch2 = 0.0f;
};

bool IsNumber(const Field& field) { return field.kind == Integer || field.kind == Real; }

// Reads one line's values: always the first two columns, the third only when readThird.
// Returns what the third token was: -1 none, 0 not a number, 1 a number.
int ReadValues(const char* line, int length, LineValues& values, bool readThird)
{
    FieldScanner fields(line, length);
    float* const columns[] = {&values.x, &values.ch1, &values.ch2};
    const int wanted = readThird ? 3 : 2;
    int third = -1;
    Field field;
    for (int i = 0; i < wanted && fields.Next(field); ++i) {
        const bool number = IsNumber(field);
        if (number)
            *columns[i] = ToFloat(FieldValue(line, field));
        if (i == 2)
            third = number ? 1 : 0;
    }
    return third;
}

// Progress is published every this many lines: often enough for a dialog, rarely enough that
// the shared counter costs nothing next to the reading.
const int progressInterval = 4096;

// Counts a line into progress and tells whether the load should go on.
bool KeepGoing(LoadProgress* progress, long long& lines)
{
    ++lines;
    if (!progress || lines % progressInterval != 0)
        return true;
    progress->rowsRead.store(lines, std::memory_order_relaxed);
    return !progress->cancel.load(std::memory_order_relaxed);
}

bool Cancelled(LoadProgress* progress, long long lines)
{
    if (!progress)
        return false;
    progress->rowsRead.store(lines, std::memory_order_relaxed);
    return progress->cancel.load(std::memory_order_relaxed);
}

} // namespace

PointTableLoader::~PointTableLoader() { FreeTable(); }

PointTable PointTableLoader::ReleaseTable()
{
    PointTable released = table;
    table = nullptr;
    return released;
}

std::string BeyondSinglePrecisionText(long long line)
{
    return "line " + std::to_string(line) + " holds a number " + BeyondFloatText;
}

std::string PointTableLoader::DescribeFailure(const std::string& name) const
{
    switch (failure) {
    case LoadFailure::OpenFailed:
        return name + ": could not be opened";
    case LoadFailure::Changed:
        return name + ": changed while it was being read";
    case LoadFailure::TooLarge:
        return name + ": too large to load (" + (rowsBeyondCount ? "more than " : "") +
               Plural(rowsCounted, "row") + ")";
    case LoadFailure::BeyondSinglePrecision:
        return name + ": " + BeyondSinglePrecisionText(failedLine);
    case LoadFailure::None:
    case LoadFailure::Cancelled:
        break;
    }
    return "";
}

bool PointTableLoader::Fail(LoadFailure why)
{
    FreeTable();
    pointCount = 0;
    channels = 0;
    failure = why;
    return false;
}

void PointTableLoader::FreeTable()
{
    FreePointTable(table, pointCount);
    table = nullptr;
}

bool PointTableLoader::Load(const char* fileName, LoadProgress* progress)
{
    FILE* stream = fopen(fileName, "r");
    if (!stream)
        fprintf(stderr, "Error opening file %s.\n", fileName);
    return Load(stream, fileName, progress);
}

bool PointTableLoader::Load(FILE* stream, const char* name, LoadProgress* progress)
{
    if (Read(stream, progress))
        return true;
    if (failure == LoadFailure::OpenFailed)
        fprintf(stderr, "Error loading input file %s\n", name);
    else if (failure == LoadFailure::Changed)
        fprintf(stderr, "Error loading input file %s: it changed while it was being read\n", name);
    else if (failure == LoadFailure::TooLarge)
        fprintf(stderr, "Error loading input file %s: too large to load (%s%s)\n", name,
                rowsBeyondCount ? "more than " : "", Plural(rowsCounted, "row").c_str());
    fflush(stderr);
    return false;
}

bool PointTableLoader::Read(FILE* stream, LoadProgress* progress)
{
    BlockLineReader reader(stream, LineCapacity);
    if (!reader.IsOpen())
        return Fail(LoadFailure::OpenFailed);

    // First pass: count the lines and the channels. A table needs an int per row index, so a
    // file of more lines than that is too large for any memory.
    LineValues values;
    long long linesRead = 0;
    const char* line;
    int length;
    while (reader.Next(line, length)) {
        if (pointCount == INT_MAX) {
            rowsCounted = INT_MAX;
            rowsBeyondCount = true; // this line is one more than an int can count
            return Fail(LoadFailure::TooLarge);
        }
        const int third = ReadValues(line, length, values, true);
        if (third < 0)
            channels = 1;
        else if (third > 0)
            channels = 2;
        ++pointCount;
        if (!KeepGoing(progress, linesRead))
            break;
    }
    if (Cancelled(progress, linesRead))
        return Fail(LoadFailure::Cancelled);
    rowsCounted = pointCount;
    // Lines whose third column is never a number nor absent still carry channel 1; without
    // this the rows would have no room for it.
    if (pointCount > 0 && channels == 0)
        channels = 1;

    table = AllocatePointTable(pointCount, channels);
    if (!table)
        return Fail(LoadFailure::TooLarge);

    // Second pass: fill the rows. The file must still hold the lines the first pass counted,
    // no fewer (cut short in between) and no more (still growing), or the table would hold
    // rows that are not the file's.
    reader.Rewind();
    for (int r = 0; r < pointCount; ++r) {
        if (!reader.Next(line, length))
            return Fail(LoadFailure::Changed);
        ReadValues(line, length, values, channels == 2);
        if (!std::isfinite(values.x) || !std::isfinite(values.ch1) ||
            (channels == 2 && !std::isfinite(values.ch2))) {
            failedLine = r + 1LL; // every line is a row
            return Fail(LoadFailure::BeyondSinglePrecision);
        }
        table[r][0] = {values.x, values.ch1};
        if (channels == 2)
            table[r][1] = {values.x, values.ch2};
        if (!KeepGoing(progress, linesRead))
            break;
    }
    if (Cancelled(progress, linesRead))
        return Fail(LoadFailure::Cancelled);
    if (reader.Next(line, length))
        return Fail(LoadFailure::Changed);
    return true;
}
