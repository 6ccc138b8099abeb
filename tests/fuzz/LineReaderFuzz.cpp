// LineReaderFuzz.cpp: arbitrary bytes as a text file, read line by line with a 128-byte buffer
// and split into tokens at spaces and tabs, as every reader of settings and data files does,
// both by the line reader and tokenizer and by the block reader the data files are loaded
// with. Each line and token is checked against TextModel.h, a model written from the rules
// textinput/TextRules.h states (not from the code), and a second pass after a rewind must give
// the same lines again; a third takes them as a data file's reader does, through the plain-line
// shortcut where it applies, with each number's value.
#include "FuzzSupport.h"
#include "LineReader.h"
#include "TextModel.h"
#include "Tokenizer.h"

#include "BlockLineReader.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

const int Capacity = 128;
static_assert(Capacity == text_model::MostPerLine + 1, "the model reads with the same buffer");
const char Delimiters[] = {' ', '\t'};

using text_model::Slice;
using ModelToken = text_model::Token;

// The model's findings, kept from input to input: storage that grew once is reused, and a run
// whose allocations do not balance sends libFuzzer looking for a leak.
std::vector<Slice> modelLines;
std::vector<ModelToken> modelTokens;

void ModelLines(const uint8_t* data, size_t size, std::vector<Slice>& lines)
{
    lines.clear();
    size_t p = 0;
    while (p < size)
        lines.push_back(text_model::NextLine(data, size, p));
}

void ModelTokens(const char* line, size_t length, std::vector<ModelToken>& tokens)
{
    tokens.clear();
    text_model::Lexer lexer(line, length);
    ModelToken token;
    while (lexer.Next(token))
        tokens.push_back(token);
}

// Tokenizes text[0 .. length) and checks every token against the model, including that the
// scanner stays finished once it has returned null or a comment; the block reader's scanner
// must find the same tokens. With withCopy, the first token's copies are checked too.
void CheckTokens(const char* text, int length, bool withCopy)
{
    std::vector<ModelToken>& expected = modelTokens;
    ModelTokens(text, static_cast<size_t>(length), expected);
    FieldScanner fields(text, length);
    Field field;
    for (const ModelToken& want : expected) {
        FUZZ_REQUIRE(fields.Next(field));
        FUZZ_REQUIRE(field.kind == want.kind);
        FUZZ_REQUIRE(field.first == static_cast<int>(want.first));
        FUZZ_REQUIRE(field.size == static_cast<int>(want.size));
    }
    FUZZ_REQUIRE(!fields.Next(field));
    Tokenizer lexer(text, length, Delimiters, sizeof Delimiters);
    bool copied = !withCopy;
    for (const ModelToken& want : expected) {
        Token* token = lexer.NextToken();
        FUZZ_REQUIRE(token != nullptr);
        FUZZ_REQUIRE(token->GetKind() == want.kind);
        FUZZ_REQUIRE(token->GetSize() == static_cast<int>(want.size) + 1);
        FUZZ_REQUIRE(token->GetText() != nullptr);
        FUZZ_REQUIRE(std::memcmp(token->GetText(), text + want.first, want.size) == 0);
        FUZZ_REQUIRE(token->GetText()[want.size] == '\0');
        if (copied) {
            delete token;
            continue;
        }
        // Copies own their text: each must match and free on its own (one token an input is
        // enough to show it, and a copy a token would double the allocations of a run).
        copied = true;
        Token copy(*token);
        Token assigned(nullptr, 0, -1, Integer);
        assigned = copy;
        const Token& same = assigned;
        assigned = same;
        FUZZ_REQUIRE(assigned.GetSize() == token->GetSize());
        FUZZ_REQUIRE(std::memcmp(assigned.GetText(), token->GetText(), token->GetSize()) == 0);
        delete token;
    }
    for (int i = 0; i < 2; ++i)
        FUZZ_REQUIRE(lexer.NextToken() == nullptr);
}

// Whether a line handed out holds the model line's bytes.
bool SameLine(const uint8_t* data, const Slice& want, const char* text, int length)
{
    return static_cast<size_t>(length) == want.size &&
           std::memcmp(text, data + want.first, want.size) == 0;
}

// Reads every line of an open reader, checking each against the model lines, and with
// withTokens their tokens too (once is enough: the tokens depend on the line alone).
void CheckPass(LineReader& reader, const uint8_t* data, const std::vector<Slice>& expected,
               bool withTokens)
{
    size_t lines = 0;
    while (!reader.AtEnd()) {
        // A read that consumed nothing would loop for ever; the model bounds the count.
        FUZZ_REQUIRE(lines < expected.size());
        reader.ReadLine();
        const int length = reader.GetLineLength();
        FUZZ_REQUIRE(length >= 0 && length < Capacity);
        FUZZ_REQUIRE(std::strlen(reader.GetLine()) == static_cast<size_t>(length));
        FUZZ_REQUIRE(SameLine(data, expected[lines], reader.GetLine(), length));
        if (withTokens)
            CheckTokens(reader.GetLine(), length, false);
        ++lines;
    }
    FUZZ_REQUIRE(lines == expected.size());
}

// The block reader's lines over one pass.
void CheckBlockPass(BlockLineReader& reader, const uint8_t* data,
                    const std::vector<Slice>& expected)
{
    size_t lines = 0;
    const char* text;
    int length;
    while (reader.Next(text, length)) {
        FUZZ_REQUIRE(lines < expected.size());
        FUZZ_REQUIRE(SameLine(data, expected[lines], text, length));
        ++lines;
    }
    FUZZ_REQUIRE(lines == expected.size());
}

// Whether the model's line at `first` is plain with every lexeme a number (TextRules.h P1):
// its LF within its first Capacity - 1 bytes, every byte before it but a CR right before it
// a digit, a point, a space or a tab, and every lexeme an Integer or a Real.
bool PlainNumberLine(const uint8_t* data, size_t size, size_t first,
                     const std::vector<ModelToken>& tokens)
{
    size_t lf = first;
    while (lf < size && lf - first < Capacity - 1 && data[lf] != '\n')
        ++lf;
    if (lf == size || lf - first == Capacity - 1)
        return false;
    const size_t textEnd = lf > first && data[lf - 1] == '\r' ? lf - 1 : lf;
    for (size_t p = first; p < textEnd; ++p) {
        const uint8_t c = data[p];
        if (!((c >= '0' && c <= '9') || c == '.' || c == ' ' || c == '\t'))
            return false;
    }
    for (const ModelToken& t : tokens)
        if (t.kind != Integer && t.kind != Real)
            return false;
    return true;
}

// The block reader's lines as a data file's reader takes them, through ReadPlainLine where P1
// allows it: the same lines, the same fields, and each number what atof reads of its text.
void CheckNumberPass(BlockLineReader& reader, const uint8_t* data, size_t size,
                     const std::vector<Slice>& expected)
{
    LineNumbers numbers;
    for (size_t n = 0; n < expected.size(); ++n) {
        const Slice& want = expected[n];
        const char* text = reinterpret_cast<const char*>(data) + want.first;
        ModelTokens(text, want.size, modelTokens);
        const size_t next = n + 1 < expected.size() ? expected[n + 1].first : size;

        LineCut cut{0, 0};
        const int plain = ReadPlainLine(
            text, size - want.first, Capacity,
            [](int, const char* first, const char* limit) {
                double value;
                return ReadPlainNumber(first, limit, value);
            },
            cut);
        FUZZ_REQUIRE((plain >= 0) == PlainNumberLine(data, size, want.first, modelTokens));
        if (plain >= 0) {
            FUZZ_REQUIRE(plain == static_cast<int>(modelTokens.size()));
            FUZZ_REQUIRE(cut.size == want.size && cut.consumed == next - want.first);
        }

        FUZZ_REQUIRE(NextLineNumbers(reader, numbers));
        FUZZ_REQUIRE(reader.GetConsumed() == static_cast<long long>(next));
        FUZZ_REQUIRE(numbers.fields == static_cast<int>(modelTokens.size()));
        int firstOther = -1;
        for (size_t i = 0; i < modelTokens.size(); ++i) {
            const ModelToken& t = modelTokens[i];
            const bool number = t.kind == Integer || t.kind == Real;
            if (!number && firstOther < 0)
                firstOther = static_cast<int>(i);
            if (i >= 3)
                continue;
            FUZZ_REQUIRE(numbers.number[i] == number);
            if (!number)
                continue;
            char copy[Capacity];
            std::memcpy(copy, text + t.first, t.size);
            copy[t.size] = '\0';
            const double want = std::atof(copy);
            FUZZ_REQUIRE(std::memcmp(&numbers.value[i], &want, sizeof want) == 0);
        }
        FUZZ_REQUIRE(numbers.firstOther == firstOther);
        for (size_t i = modelTokens.size(); i < 3; ++i)
            FUZZ_REQUIRE(!numbers.number[i]);
    }
    FUZZ_REQUIRE(!NextLineNumbers(reader, numbers));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SilenceDiagnostics();
    modelLines.reserve(4096);
    modelTokens.reserve(4096);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<Slice>& expected = modelLines;
    ModelLines(data, size, expected);
    {
        LineReader reader(OpenMemory(data, size), Capacity);
        FUZZ_REQUIRE(reader.IsOpen());
        CheckPass(reader, data, expected, true);
        reader.Rewind();
        CheckPass(reader, data, expected, false);
        // Past the end a read yields an empty line rather than stale text.
        reader.ReadLine();
        FUZZ_REQUIRE(reader.GetLineLength() == 0);
    }
    {
        // A block of one piece up to two, chosen by the input's size, so that its lines fall
        // across refills at every offset.
        BlockLineReader reader(OpenMemory(data, size), Capacity, Capacity + size % Capacity);
        FUZZ_REQUIRE(reader.IsOpen());
        CheckBlockPass(reader, data, expected);
        reader.Rewind();
        CheckBlockPass(reader, data, expected);
        reader.Rewind();
        CheckNumberPass(reader, data, size, expected);
    }

    // The scanners take any bytes, NUL and LF included, when a caller hands them over
    // directly. They keep no state but their position, and the lines above already went
    // through them, so a buffer's worth shows what a longer slice would.
    const int whole = size > Capacity ? Capacity : static_cast<int>(size);
    CheckTokens(reinterpret_cast<const char*>(data), whole, true);
    return 0;
}
