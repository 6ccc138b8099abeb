// DataFileFuzz.cpp: arbitrary bytes as a data file, first through the check that guards the
// post-collection window, then through the loader. The check's verdict is compared with the
// file's tokens; for a file that passes, every loaded value, the point and channel counts, the
// range and the first row's baseline and offset are compared with what the lines say. Files
// that fail are loaded as well: the loader must cope with them without harm.
#include "DataFileCheck.h"
#include "FuzzSupport.h"
#include "LineReader.h"
#include "PointTableLoader.h"
#include "Tokenizer.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{

const char Delimiters[] = {' ', '\t'};

struct Line {
    std::vector<float> values; // the numbers as the loader converts them
    bool allNumbers = true;
};

// The file's lines and tokens through the line reader and tokenizer, which have their own
// fuzz target; this one judges what the check and the loader make of them.
std::vector<Line> ReadLines(const char* path)
{
    std::vector<Line> lines;
    LineReader reader(path, 128);
    FUZZ_REQUIRE(reader.IsOpen());
    while (!reader.AtEnd()) {
        reader.ReadLine();
        Tokenizer lexer(reader.GetLine(), reader.GetLineLength(), Delimiters, sizeof Delimiters);
        Line line;
        while (Token* token = lexer.NextToken()) {
            if (token->GetKind() == Integer || token->GetKind() == Real)
                line.values.push_back(ToFloat(std::atof(token->GetText())));
            else
                line.allNumbers = false;
            delete token;
        }
        lines.push_back(line);
    }
    return lines;
}

bool ShouldPass(const std::vector<Line>& lines)
{
    for (const Line& line : lines)
        if (!line.allNumbers || line.values.size() != lines[0].values.size())
            return false;
    return lines.empty() || lines[0].values.size() == 2 || lines[0].values.size() == 3;
}

bool Same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

void CheckLoadedValid(const PointTableLoader& loader, const std::vector<Line>& lines)
{
    const int rows = static_cast<int>(lines.size());
    FUZZ_REQUIRE(loader.GetPointCount() == rows);
    const int channels = rows == 0 ? 0 : static_cast<int>(lines[0].values.size()) - 1;
    FUZZ_REQUIRE(loader.GetChannels() == channels);
    if (rows == 0)
        return;

    double lo = lines[0].values[1];
    double hi = 0.0;
    for (int r = 0; r < rows; ++r) {
        const std::vector<float>& v = lines[r].values;
        const DataPoint* row = loader.GetRow(r);
        for (int c = 0; c < channels; ++c) {
            FUZZ_REQUIRE(Same(row[c].x, v[0]));
            FUZZ_REQUIRE(Same(row[c].y, v[1 + c]));
            if (v[1 + c] > hi)
                hi = v[1 + c];
            if (v[1 + c] < lo)
                lo = v[1 + c];
        }
    }
    FUZZ_REQUIRE(Same(loader.GetLow(), lo));
    FUZZ_REQUIRE(Same(loader.GetHigh(), hi));
    const std::vector<float>& first = lines[0].values;
    const float firstLow = channels == 2 && first[2] < first[1] ? first[2] : first[1];
    FUZZ_REQUIRE(Same(loader.GetInitialBaseline(), firstLow));
    FUZZ_REQUIRE(Same(loader.GetFirstRowOffset(), channels == 2 ? first[2] - first[1] : 0.0f));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SilenceDiagnostics();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WriteScratch(data, size);
    const char* path = ScratchPath().c_str();
    const std::vector<Line> lines = ReadLines(path);
    const bool valid = ValidateDataFile(path);
    FUZZ_REQUIRE(valid == ShouldPass(lines));

    PointTableLoader loader;
    FUZZ_REQUIRE(loader.Load(path));
    FUZZ_REQUIRE(loader.GetPointCount() == static_cast<int>(lines.size()));
    FUZZ_REQUIRE(loader.GetChannels() >= 0 && loader.GetChannels() <= 2);
    FUZZ_REQUIRE((loader.GetChannels() > 0) == (loader.GetPointCount() > 0));
    if (valid)
        CheckLoadedValid(loader, lines);

    // What the window derives from the range for its slider and graph scale.
    volatile int bottom = TruncateToInt(loader.GetBottom());
    volatile int height = TruncateToInt(loader.GetTop() - loader.GetBottom());
    (void)bottom;
    (void)height;

    // Every row is readable, and the table survives being handed over.
    for (int r = 0; r < loader.GetPointCount(); ++r)
        for (int c = 0; c < loader.GetChannels(); ++c) {
            volatile float y = loader.GetRow(r)[c].y;
            (void)y;
        }
    if (size % 2 == 1) {
        PointTable table = loader.ReleaseTable();
        for (int r = 0; r < loader.GetPointCount(); ++r)
            delete[] table[r];
        delete[] table;
    }
    return 0;
}
