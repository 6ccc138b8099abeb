// DataFileFuzz.cpp: arbitrary bytes as a data file, first through the check that guards the
// post-collection window, then through the loader, then through both in one reading
// (CheckAndLoad, as the windows and the tool read a file), all fed from memory. The model reads
// the same bytes by the rules of textinput/TextRules.h (through TextModel.h, written from them),
// and the check and the load by what DataFileCheck.h and PointTableLoader.h state, and
// everything must agree: the check's verdict and every diagnostic it prints, and for every file
// (also one that fails the check) every loaded value and the point and channel counts. For a
// file that passes, the values must also be what its lines say.
#include "BlockLineReader.h"
#include "DataFileCheck.h"
#include "FuzzSupport.h"
#include "PointTableLoader.h"
#include "TextModel.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

const char* const name = "fuzz.dat";

// One field of a line: whether it is a number, and its value as the loader converts it.
struct ModelToken {
    bool number;
    float value;
};

// The file's lines; each names its tokens in one list for the whole file, so that reading a
// file allocates nothing per line once the lists have grown.
struct ModelLine {
    size_t first;
    int count;
};

struct Lines {
    std::vector<ModelToken> tokens;
    std::vector<ModelLine> lines;

    size_t Count() const { return lines.size(); }
    int Tokens(size_t line) const { return lines[line].count; }
    const ModelToken& At(size_t line, int i) const { return tokens[lines[line].first + i]; }
};

// A number's value: what atof gives for its text (the fuzzer runs in the C locale), taken to
// single precision as every loaded value is.
float ValueOf(const char* text, size_t size)
{
    char copy[text_model::MostPerLine + 1];
    std::memcpy(copy, text, size);
    copy[size] = '\0';
    return ToFloat(std::atof(copy));
}

// The file's lines and fields by the text model.
void ReadLines(const uint8_t* data, size_t size, Lines& out)
{
    out.tokens.clear();
    out.lines.clear();
    size_t p = 0;
    while (p < size) {
        const text_model::Slice slice = text_model::NextLine(data, size, p);
        const char* text = reinterpret_cast<const char*>(data) + slice.first;
        text_model::Lexer lexer(text, slice.size);
        ModelLine line{out.tokens.size(), 0};
        text_model::Token token;
        while (lexer.Next(token)) {
            const bool number = token.kind == Integer || token.kind == Real;
            out.tokens.push_back({number, number ? ValueOf(text + token.first, token.size) : 0.0f});
            ++line.count;
        }
        out.lines.push_back(line);
    }
}

// What loading these lines gives, as PointTableLoader.h states it: a row per line, the
// channels from the last line that says them, and each column's missing values from the row
// before it, the first rows' from that column's last number in the file.
struct Loaded {
    int points = 0;
    int channels = 0;
    std::vector<float> x, ch1, ch2;
};

bool IsNumber(const Lines& lines, size_t n, int i)
{
    return i < lines.Tokens(n) && lines.At(n, i).number;
}

void LoadLines(const Lines& lines, Loaded& l)
{
    l.points = static_cast<int>(lines.Count());
    l.channels = l.points > 0 ? 1 : 0;
    for (size_t n = 0; n < lines.Count(); ++n) {
        if (lines.Tokens(n) < 3)
            l.channels = 1;
        else if (IsNumber(lines, n, 2))
            l.channels = 2;
    }
    std::vector<float>* const columns[] = {&l.x, &l.ch1, &l.ch2};
    for (int c = 0; c < 3; ++c) {
        std::vector<float>& column = *columns[c];
        column.clear();
        float carried = 0.0f; // the column's last number in the file, 0 without one
        for (size_t n = 0; n < lines.Count(); ++n)
            if (IsNumber(lines, n, c))
                carried = lines.At(n, c).value;
        for (size_t n = 0; n < lines.Count(); ++n) {
            if (IsNumber(lines, n, c))
                carried = lines.At(n, c).value;
            column.push_back(carried);
        }
    }
}

// The line (from 1) of the first row whose kept values are not all finite; 0 when none is.
long long FirstRowBeyondSinglePrecision(const Loaded& l)
{
    for (int r = 0; r < l.points; ++r)
        if (!std::isfinite(l.x[r]) || !std::isfinite(l.ch1[r]) ||
            (l.channels == 2 && !std::isfinite(l.ch2[r])))
            return r + 1LL;
    return 0;
}

// What the check must print for these lines: nothing for a good file, else the diagnostic of
// the first bad line and the closing line.
std::string Diagnostics(const Lines& lines)
{
    int expected = 0;
    for (size_t n = 0; n < lines.Count(); ++n) {
        const int tokens = lines.Tokens(n);
        int count = 0;
        std::string bad;
        for (int i = 0; i < tokens; ++i) {
            ++count;
            if (n == 0)
                expected = count;
            if (!lines.At(n, i).number) {
                bad = "Invalid token in line " + std::to_string(n + 1) + "\n";
                break;
            }
        }
        if (bad.empty() && expected != 2 && expected != 3)
            bad = "Invalid number of tokens in line " + std::to_string(n + 1) + " (" +
                  std::to_string(count) + " tokens found, must be 2 or 3)\n";
        if (bad.empty() && count != expected)
            bad = "Invalid number of tokens in line " + std::to_string(n + 1) + " (" +
                  std::to_string(count) + " tokens found, expected " + std::to_string(expected) +
                  ")\n";
        if (!bad.empty())
            return bad + "Input file " + name + " could not be loaded.\n\n";
    }
    return "";
}

// Runs the check over the input with the stdio stream stderr captured.
bool Check(const uint8_t* data, size_t size, std::string& printed)
{
    printed.clear();
    FILE* capture = OpenCapture(printed);
    FILE* const previous = stderr;
    stderr = capture;
    const bool valid = ValidateDataFile(OpenMemory(data, size), name);
    stderr = previous;
    std::fclose(capture);
    return valid;
}

bool Same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Bit for bit, so that a -0 where 0 belongs is a finding too.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void CheckLoadedAsSpecified(const PointTableLoader& loader, const Loaded& want)
{
    FUZZ_REQUIRE(loader.GetPointCount() == want.points);
    FUZZ_REQUIRE(loader.GetChannels() == want.channels);
    for (int r = 0; r < want.points; ++r) {
        const DataPoint* row = loader.GetRow(r);
        FUZZ_REQUIRE(SameBits(row[0].x, want.x[r]));
        FUZZ_REQUIRE(SameBits(row[0].y, want.ch1[r]));
        if (want.channels == 2) {
            FUZZ_REQUIRE(SameBits(row[1].x, want.x[r]));
            FUZZ_REQUIRE(SameBits(row[1].y, want.ch2[r]));
        }
    }
}

void CheckLoadedValid(const PointTableLoader& loader, const Lines& lines)
{
    // A valid file has only numbers, as many on every line as on the first.
    const int rows = static_cast<int>(lines.Count());
    FUZZ_REQUIRE(loader.GetPointCount() == rows);
    const int channels = rows == 0 ? 0 : lines.Tokens(0) - 1;
    FUZZ_REQUIRE(loader.GetChannels() == channels);
    if (rows == 0)
        return;

    for (int r = 0; r < rows; ++r) {
        const DataPoint* row = loader.GetRow(r);
        for (int c = 0; c < channels; ++c) {
            const float y = lines.At(r, 1 + c).value;
            FUZZ_REQUIRE(Same(row[c].x, lines.At(r, 0).value));
            FUZZ_REQUIRE(Same(row[c].y, y));
        }
    }
}

// The model's findings, kept from input to input so that their storage is reused (and the
// runs' allocations balance, which libFuzzer's leak watch relies on).
Lines modelLines;
Loaded modelLoad;
std::string printed;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SilenceDiagnostics();
    modelLines.tokens.reserve(4096);
    modelLines.lines.reserve(4096);
    modelLoad.x.reserve(4096);
    modelLoad.ch1.reserve(4096);
    modelLoad.ch2.reserve(4096);
    printed.reserve(4096);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Lines& lines = modelLines;
    ReadLines(data, size, modelLines);
    const bool valid = Check(data, size, printed);
    const std::string expected = Diagnostics(lines);
    FUZZ_REQUIRE(valid == expected.empty());
    FUZZ_REQUIRE(printed == expected);

    LoadLines(lines, modelLoad);
    // The first row that would hold a number beyond the single-precision range refuses the
    // file, with that line's number.
    const long long refused = FirstRowBeyondSinglePrecision(modelLoad);

    // Checked and loaded in one reading: the check's words for a file that fails it, else
    // what the load alone gives.
    {
        PointTableLoader checked;
        BlockLineReader reader(OpenMemory(data, size), LineCapacity);
        printed.clear();
        FILE* capture = OpenCapture(printed);
        const bool loaded = checked.CheckAndLoad(reader, name, nullptr, capture);
        std::fclose(capture);
        FUZZ_REQUIRE(printed == expected);
        if (!valid) {
            FUZZ_REQUIRE(!loaded && checked.GetFailure() == LoadFailure::Invalid);
        } else if (refused > 0) {
            FUZZ_REQUIRE(!loaded && checked.GetFailure() == LoadFailure::BeyondSinglePrecision);
            FUZZ_REQUIRE(checked.GetFailedLine() == refused);
        } else {
            FUZZ_REQUIRE(loaded && checked.GetFailure() == LoadFailure::None);
            CheckLoadedAsSpecified(checked, modelLoad);
            CheckLoadedValid(checked, lines);
        }
        if (!loaded)
            FUZZ_REQUIRE(checked.GetPointCount() == 0 && checked.GetRows() == nullptr);
    }

    PointTableLoader loader;
    const bool loaded = loader.Load(OpenMemory(data, size), name);
    if (refused > 0) {
        FUZZ_REQUIRE(!loaded);
        FUZZ_REQUIRE(loader.GetFailure() == LoadFailure::BeyondSinglePrecision);
        FUZZ_REQUIRE(loader.GetFailedLine() == refused);
        FUZZ_REQUIRE(loader.GetPointCount() == 0 && loader.GetRows() == nullptr);
        return 0;
    }
    FUZZ_REQUIRE(loaded);
    FUZZ_REQUIRE(loader.GetFailure() == LoadFailure::None);
    FUZZ_REQUIRE(loader.GetChannels() >= 0 && loader.GetChannels() <= 2);
    FUZZ_REQUIRE((loader.GetChannels() > 0) == (loader.GetPointCount() > 0));
    CheckLoadedAsSpecified(loader, modelLoad);
    if (valid)
        CheckLoadedValid(loader, lines);

    // The table survives being handed over.
    if (size % 2 == 1)
        FreePointTable(loader.ReleaseTable(), loader.GetPointCount());
    return 0;
}
