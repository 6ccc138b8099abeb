// DataFileFuzz.cpp: arbitrary bytes as a data file, first through the check that guards the
// post-collection window, then through the loader. The check's verdict and every diagnostic
// it prints are compared with the file's tokens; for a file that passes, every loaded value,
// the point and channel counts, the range and the first row's baseline and offset are compared
// with what the lines say. Files that fail are loaded as well: the loader must cope with them
// without harm.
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
    std::vector<float> values;  // the numbers as the loader converts them
    std::vector<bool> isNumber; // per token, in line order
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
            const bool number = token->GetKind() == Integer || token->GetKind() == Real;
            if (number)
                line.values.push_back(ToFloat(std::atof(token->GetText())));
            line.isNumber.push_back(number);
            line.allNumbers = line.allNumbers && number;
            delete token;
        }
        lines.push_back(line);
    }
    return lines;
}

// What the check must print for these lines: nothing for a good file, else the diagnostic of
// the first bad line and the closing line.
std::string Diagnostics(const std::vector<Line>& lines, const char* path)
{
    int expected = 0;
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string number = std::to_string(n + 1);
        const std::vector<bool>& tokens = lines[n].isNumber;
        int count = 0;
        std::string bad;
        for (bool isNumber : tokens) {
            ++count;
            if (n == 0)
                expected = count;
            if (!isNumber) {
                bad = "Invalid token in line " + number + "\n";
                break;
            }
        }
        if (bad.empty() && expected != 2 && expected != 3)
            bad = "Invalid number of tokens in line " + number + " (" + std::to_string(count) +
                  " tokens found, must be 2 or 3)\n";
        if (bad.empty() && count != expected)
            bad = "Invalid number of tokens in line " + number + " (" + std::to_string(count) +
                  " tokens found, expected " + std::to_string(expected) + ")\n";
        if (!bad.empty())
            return bad + "Input file " + path + " could not be loaded.\n\n";
    }
    return "";
}

// Runs the check with the stdio stream stderr captured.
bool Check(const char* path, std::string& printed)
{
    char* buffer = nullptr;
    size_t length = 0;
    FILE* capture = open_memstream(&buffer, &length);
    FUZZ_REQUIRE(capture != nullptr);
    FILE* const previous = stderr;
    stderr = capture;
    const bool valid = ValidateDataFile(path);
    stderr = previous;
    std::fclose(capture);
    printed.assign(buffer, length);
    std::free(buffer);
    return valid;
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
    std::string printed;
    const bool valid = Check(path, printed);
    const std::string expected = Diagnostics(lines, path);
    FUZZ_REQUIRE(valid == expected.empty());
    FUZZ_REQUIRE(printed == expected);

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
        FreePointTable(loader.ReleaseTable(), loader.GetPointCount());
    }
    return 0;
}
