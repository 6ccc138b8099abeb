// PointTableLoader.cpp: one reading of a data file into the table, with or without the check.
#include "PointTableLoader.h"

#include "BlockLineReader.h"
#include "DataFileCheck.h"
#include "Plural.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <vector>

namespace
{

// The rows as they are read, in the table's blocks (DataFormat.h), so that the table is made
// without copying them once the file's length is known. The first block starts small and
// grows to a full one, so that a file of a few lines (a fuzzer's input) costs a few kilobytes.
class TableBuilder
{
public:
    // limit: the most bytes the table may take, its row pointers included (none when negative).
    explicit TableBuilder(long long limit) : limit(limit) {}
    ~TableBuilder() { Drop(); }

    // Every row holds this many points (set before the first row).
    void SetStride(int points) { stride = static_cast<size_t>(points); }
    // Room for the next row's points; null once memory has run out (and from then on).
    DataPoint* Next()
    {
        if (used == capacity && !Grow())
            return nullptr;
        DataPoint* row = blocks.back() + used * stride;
        ++used;
        return row;
    }
    // Row r (of those Next has given) again.
    DataPoint* Row(int r) const
    {
        return blocks[static_cast<size_t>(r / PointBlockRows)] +
               static_cast<size_t>(r % PointBlockRows) * stride;
    }
    bool OutOfMemory() const { return outOfMemory; }
    // Rows of `stride` points kept as rows of `points` (fewer), in place, block by block.
    void Narrow(int rows, int points)
    {
        const size_t narrow = static_cast<size_t>(points);
        for (int r = 0; r < rows; ++r) {
            DataPoint* block = blocks[static_cast<size_t>(r / PointBlockRows)];
            const size_t inBlock = static_cast<size_t>(r % PointBlockRows);
            for (size_t p = 0; p < narrow; ++p)
                block[inBlock * narrow + p] = block[inBlock * stride + p];
        }
        stride = narrow;
    }
    // The table of the rows given, which takes the blocks over; null when memory runs out.
    PointTable Finish(int rows, int channels)
    {
        PointTable table = AdoptPointBlocks(blocks.data(), rows, channels);
        if (table)
            blocks.clear();
        return table;
    }
    void Drop()
    {
        for (DataPoint* block : blocks)
            FreePointBlock(block);
        blocks.clear();
    }

private:
    bool Grow()
    {
        if (outOfMemory)
            return false;
        const size_t full = PointBlockRows;
        // A first block still short of a full one grows fourfold, with its rows copied; after
        // that every block is a new full one.
        const bool growFirst = blocks.size() == 1 && capacity < full;
        const size_t rows = blocks.empty() ? 1024 : growFirst ? std::min(capacity * 4, full) : full;
        const long long rowBytes =
            static_cast<long long>(stride * sizeof(DataPoint) + sizeof(void*));
        const long long before = growFirst ? 0 : static_cast<long long>(blocks.size() * full);
        if (limit >= 0 && (before + static_cast<long long>(rows)) * rowBytes > limit) {
            outOfMemory = true;
            Drop();
            return false;
        }
        DataPoint* block = AllocatePointBlock(rows * stride);
        if (!block) {
            outOfMemory = true;
            Drop();
            return false;
        }
        if (growFirst) {
            std::copy(blocks[0], blocks[0] + used * stride, block);
            FreePointBlock(blocks[0]);
            blocks[0] = block;
        } else {
            try {
                blocks.push_back(block);
            } catch (const std::bad_alloc&) {
                FreePointBlock(block);
                outOfMemory = true;
                Drop();
                return false;
            }
            used = 0;
        }
        capacity = rows;
        return true;
    }

    const long long limit;
    std::vector<DataPoint*> blocks;
    size_t stride = 1;
    size_t used = 0;     // rows of the last block given
    size_t capacity = 0; // rows the last block holds
    bool outOfMemory = false;
};

// What the system can give a table without swapping out what runs beside it or having this
// process killed for memory (bytes, MemAvailable and SwapFree); -1 when it does not say. A
// table is only ever touched as it is filled, so without this bound a file too large for
// memory would not fail its allocation but end the program at some row.
long long AvailableMemory()
{
    FILE* info = std::fopen("/proc/meminfo", "r");
    if (!info)
        return -1;
    long long total = 0;
    int found = 0;
    char line[256];
    while (std::fgets(line, sizeof line, info)) {
        long long kb = 0;
        if (std::sscanf(line, "MemAvailable: %lld kB", &kb) == 1 ||
            std::sscanf(line, "SwapFree: %lld kB", &kb) == 1) {
            total += kb * 1024;
            ++found;
        }
    }
    std::fclose(info);
    return found > 0 ? total : -1;
}

// Progress is published every this many lines: often enough for a dialog, rarely enough that
// the shared counter costs nothing next to the reading.
const int progressInterval = 4096;

// Counts a line into progress and tells whether the load should go on.
bool KeepGoing(LoadProgress* progress, long long& lines, const BlockLineReader& reader)
{
    ++lines;
    if (!progress || lines % progressInterval != 0)
        return true;
    progress->rowsRead.store(lines, std::memory_order_relaxed);
    progress->bytesRead.store(reader.GetConsumed(), std::memory_order_relaxed);
    return !progress->cancel.load(std::memory_order_relaxed);
}

bool Cancelled(LoadProgress* progress, long long lines, const BlockLineReader& reader)
{
    if (!progress)
        return false;
    progress->rowsRead.store(lines, std::memory_order_relaxed);
    progress->bytesRead.store(reader.GetConsumed(), std::memory_order_relaxed);
    return progress->cancel.load(std::memory_order_relaxed);
}

// The rows of a file that passes the check, as the check hands them on: every line holds the
// same numbers, so every value is its own line's.
class CheckedTable : public CountedRows
{
public:
    explicit CheckedTable(long long limit) : builder(limit) {}
    void Begin(int n) override
    {
        CountedRows::Begin(n);
        builder.SetStride(n);
    }

    TableBuilder builder;

private:
    void Keep(int count, const float* x, const float* const* y) override
    {
        const bool two = GetChannels() == 2;
        for (int i = 0; i < count; ++i) {
            DataPoint* row = builder.Next();
            if (!row)
                return; // memory ran out: the rows are only counted from here on
            row[0] = {x[i], y[0][i]};
            if (two)
                row[1] = {x[i], y[1][i]};
        }
    }
};

long long FileSize(FILE* stream)
{
    struct stat info {
    };
    return stream && fstat(fileno(stream), &info) == 0 && S_ISREG(info.st_mode) ? info.st_size : 0;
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
    case LoadFailure::TooLarge:
        return name + ": too large to load (" + (rowsBeyondCount ? "more than " : "") +
               Plural(rowsCounted, "row") + ")";
    case LoadFailure::BeyondSinglePrecision:
        return name + ": " + BeyondSinglePrecisionText(failedLine);
    case LoadFailure::None:
    case LoadFailure::Invalid:
    case LoadFailure::Cancelled:
    case LoadFailure::Unfinished:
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

bool PointTableLoader::PrintFailure(const char* name)
{
    if (failure == LoadFailure::OpenFailed)
        fprintf(stderr, "Error loading input file %s\n", name);
    else if (failure == LoadFailure::TooLarge)
        fprintf(stderr, "Error loading input file %s: too large to load (%s%s)\n", name,
                rowsBeyondCount ? "more than " : "", Plural(rowsCounted, "row").c_str());
    fflush(stderr);
    return false;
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
    if (progress)
        progress->totalBytes = FileSize(stream);
    BlockLineReader reader(stream, LineCapacity);
    return Read(reader, progress) || PrintFailure(name);
}

bool PointTableLoader::Read(BlockLineReader& reader, LoadProgress* progress)
{
    if (!reader.IsOpen())
        return Fail(LoadFailure::OpenFailed);

    // Every row is kept with room for two channels until the last line has said how many
    // there are.
    TableBuilder builder(memoryCeiling >= 0 ? memoryCeiling : AvailableMemory());
    builder.SetStride(2);
    float carried[3] = {0.0f, 0.0f, 0.0f}; // each column's value on the line before
    int first[3] = {-1, -1, -1};           // the row of each column's first number
    int beyond[3] = {-1, -1, -1};          // the first row where a number is beyond a float
    long long linesRead = 0;
    LineNumbers line;
    while (NextLineNumbers(reader, line)) {
        // A table needs an int per row index, so a file of more lines than that is too large
        // for any memory.
        if (pointCount == INT_MAX) {
            rowsCounted = INT_MAX;
            rowsBeyondCount = true; // this line is one more than an int can count
            return Fail(LoadFailure::TooLarge);
        }
        if (line.fields < 3)
            channels = 1;
        else if (line.number[2])
            channels = 2;
        for (int c = 0; c < 3; ++c) {
            if (!line.number[c])
                continue;
            carried[c] = ToFloat(line.value[c]);
            if (first[c] < 0)
                first[c] = pointCount;
            if (beyond[c] < 0 && !std::isfinite(carried[c]))
                beyond[c] = pointCount;
        }
        if (DataPoint* row = builder.Next()) {
            row[0] = {carried[0], carried[1]};
            row[1] = {carried[0], carried[2]};
        }
        ++pointCount;
        if (!KeepGoing(progress, linesRead, reader))
            break;
    }
    if (Cancelled(progress, linesRead, reader))
        return Fail(LoadFailure::Cancelled);
    rowsCounted = pointCount;
    if (builder.OutOfMemory())
        return Fail(LoadFailure::TooLarge);
    // Lines whose third column is never a number nor absent still carry channel 1; without
    // this the rows would have no room for it.
    if (pointCount > 0 && channels == 0)
        channels = 1;

    // The rows above a column's first number take its last one.
    for (int c = 0; c < 3; ++c) {
        const int above = first[c] < 0 ? pointCount : first[c];
        if (above > 0 && !std::isfinite(carried[c]))
            beyond[c] = 0;
        for (int r = 0; r < above; ++r) {
            DataPoint* row = builder.Row(r);
            if (c == 0)
                row[0].x = row[1].x = carried[0];
            else
                row[c - 1].y = carried[c];
        }
    }
    int refused = -1;
    for (int c = 0; c < (channels == 2 ? 3 : 2); ++c)
        if (beyond[c] >= 0 && (refused < 0 || beyond[c] < refused))
            refused = beyond[c];
    if (refused >= 0) {
        failedLine = refused + 1LL; // every line is a row
        return Fail(LoadFailure::BeyondSinglePrecision);
    }
    if (channels == 1)
        builder.Narrow(pointCount, 1);
    table = builder.Finish(pointCount, channels);
    if (!table)
        return Fail(LoadFailure::TooLarge);
    return true;
}

bool PointTableLoader::CheckAndLoad(const char* fileName, LoadProgress* progress)
{
    FILE* stream = fopen(fileName, "r");
    if (progress)
        progress->totalBytes = FileSize(stream);
    BlockLineReader reader(stream, LineCapacity);
    if (!stream)
        fprintf(stderr, "Error opening file %s.\n", fileName);
    if (CheckAndLoad(reader, fileName, progress, stderr))
        return true;
    if (failure == LoadFailure::Unfinished) {
        fprintf(stderr, "Error loading input file %s: read failed: %s\n", fileName,
                strerror(reader.GetReadError()));
        fflush(stderr);
    }
    return false;
}

bool PointTableLoader::CheckAndLoad(BlockLineReader& reader, const char* name,
                                    LoadProgress* progress, FILE* diagnostics)
{
    CheckedTable rows(memoryCeiling >= 0 ? memoryCeiling : AvailableMemory());
    switch (CheckDataLines(reader, name, progress, &rows, diagnostics)) {
    case CheckVerdict::Valid:
        break;
    case CheckVerdict::Invalid:
        return Fail(LoadFailure::Invalid);
    case CheckVerdict::Cancelled:
        return Fail(LoadFailure::Cancelled);
    case CheckVerdict::Unfinished:
        return Fail(LoadFailure::Unfinished);
    }
    rowsCounted = rows.GetRows();
    rowsBeyondCount = rows.IsBeyondCount();
    if (rowsBeyondCount || rows.builder.OutOfMemory()) {
        Fail(LoadFailure::TooLarge);
        return PrintFailure(name);
    }
    if (rows.GetFailedLine() > 0) {
        failedLine = rows.GetFailedLine();
        return Fail(LoadFailure::BeyondSinglePrecision);
    }
    table = rows.builder.Finish(rows.GetRows(), rows.GetChannels());
    if (!table) {
        Fail(LoadFailure::TooLarge);
        return PrintFailure(name);
    }
    pointCount = rows.GetRows();
    channels = rows.GetChannels();
    return true;
}
