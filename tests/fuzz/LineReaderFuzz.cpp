// LineReaderFuzz.cpp: arbitrary bytes as a text file, read line by line with a 128-byte buffer
// and split into tokens at spaces and tabs, as every reader of settings and data files does,
// both by the line reader and tokenizer and by the block reader the data files are loaded
// with. Each line and token is checked against a model written from the reading rules (not
// from the code), and a second pass after a rewind must give the same lines again.
#include "FuzzSupport.h"
#include "LineReader.h"
#include "Tokenizer.h"

#include "BlockLineReader.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{

const int Capacity = 128;
const char Delimiters[] = {' ', '\t'};

// A token as the model finds it: its kind and where its text lies in the line.
struct ModelToken {
    size_t first;
    size_t size;
    int kind;
};

// Lines as the reader must deliver them: at most Capacity - 1 bytes per read, a line ends at
// LF, a CR right before its LF belongs to the line end (also when the read stopped between
// the two), and a NUL ends the line's text.
std::vector<std::string> ModelLines(const uint8_t* data, size_t size)
{
    const size_t most = Capacity - 1;
    std::vector<std::string> lines;
    size_t p = 0;
    while (p < size) {
        size_t take = 0;
        bool ended = false;
        while (take < most && p + take < size) {
            if (data[p + take++] == '\n') {
                ended = true;
                break;
            }
        }
        std::string line(reinterpret_cast<const char*>(data + p), take);
        p += take;
        if (ended) {
            line.pop_back();
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
        } else if (line.size() == most && line.back() == '\r' && p < size && data[p] == '\n') {
            line.pop_back();
            ++p;
        }
        lines.push_back(line.substr(0, line.find('\0')));
    }
    return lines;
}

// The token rules, as the tokenizer's header states them: '.', digits, letters and '_' are token
// characters and are counted; a space or tab ends a token once something was counted; '#'
// begins a comment (the rest of the line) where no token has begun, and ends the token before
// it otherwise; every other character is passed over without ending the token. A token's
// kind follows from its counted characters alone, and its text is the slice of as many bytes
// as were counted, starting at the first counted character, except that while only one
// character has been counted every passed-over character moves the start onto itself.
bool Counted(char c)
{
    return c == '.' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           c == '_';
}

// What a token's counted characters make of it: their first character, how many points
// there are, and whether a letter or '_' is among them.
int KindOf(char firstCounted, int points, bool letters)
{
    const bool digitFirst = firstCounted >= '0' && firstCounted <= '9';
    if (digitFirst && !letters && points == 0)
        return Integer;
    if (digitFirst && !letters && points == 1)
        return Real;
    if (!digitFirst && firstCounted != '.' && points == 0)
        return Identifier; // a letter or '_' first, then letters, digits and '_'
    return Malformed;
}

std::vector<ModelToken> ModelTokens(const char* line, size_t length)
{
    std::vector<ModelToken> tokens;
    size_t p = 0;
    while (p < length) {
        // Where no token has begun yet: a comment takes the rest, delimiters and other
        // characters are passed over.
        if (line[p] == '#') {
            tokens.push_back({p, length - p, Comment});
            break;
        }
        if (!Counted(line[p])) {
            ++p;
            continue;
        }
        // A token: its counted characters up to a delimiter, a '#' or the end.
        size_t count = 0;
        size_t second = 0; // position of the second counted character
        int points = 0;
        bool letters = false;
        size_t q = p;
        for (; q < length && line[q] != ' ' && line[q] != '\t' && line[q] != '#'; ++q) {
            if (!Counted(line[q]))
                continue;
            if (++count == 2)
                second = q;
            points += line[q] == '.';
            letters = letters || (line[q] != '.' && !(line[q] >= '0' && line[q] <= '9'));
        }
        // With a second counted character the start is the position just before it (every
        // position from the first up to there moved it); with one, the last position the
        // token covers.
        const size_t start = count >= 2 ? second - 1 : q - 1;
        tokens.push_back({start, count, KindOf(line[p], points, letters)});
        p = q < length && line[q] != '#' ? q + 1 : q; // a delimiter is used up
    }
    return tokens;
}

// Tokenizes text[0 .. length) and checks every token against the model, including that the
// scanner stays finished once it has returned null or a comment; the block reader's scanner
// must find the same tokens.
void CheckTokens(const char* text, int length)
{
    const std::vector<ModelToken> expected = ModelTokens(text, static_cast<size_t>(length));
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
    bool copied = false;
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
        // Copies own their text: each must match and free on its own (one token a line is
        // enough to show it, and keeps the runs fast).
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

// Reads every line of an open reader, checking each against the model lines, and with
// withTokens their tokens too (once is enough: the tokens depend on the line alone).
void CheckPass(LineReader& reader, const std::vector<std::string>& expected, bool withTokens)
{
    size_t lines = 0;
    while (!reader.AtEnd()) {
        // A read that consumed nothing would loop for ever; the model bounds the count.
        FUZZ_REQUIRE(lines < expected.size());
        reader.ReadLine();
        const int length = reader.GetLineLength();
        FUZZ_REQUIRE(length >= 0 && length < Capacity);
        FUZZ_REQUIRE(std::strlen(reader.GetLine()) == static_cast<size_t>(length));
        FUZZ_REQUIRE(expected[lines] == std::string(reader.GetLine(), length));
        if (withTokens)
            CheckTokens(reader.GetLine(), length);
        ++lines;
    }
    FUZZ_REQUIRE(lines == expected.size());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SilenceDiagnostics();
    return 0;
}

// The block reader's lines over both passes.
void CheckBlockPass(BlockLineReader& reader, const std::vector<std::string>& expected)
{
    size_t lines = 0;
    const char* text;
    int length;
    while (reader.Next(text, length)) {
        FUZZ_REQUIRE(lines < expected.size());
        FUZZ_REQUIRE(expected[lines] == std::string(text, length));
        ++lines;
    }
    FUZZ_REQUIRE(lines == expected.size());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<std::string> expected = ModelLines(data, size);
    {
        LineReader reader(OpenMemory(data, size), Capacity);
        FUZZ_REQUIRE(reader.IsOpen());
        CheckPass(reader, expected, true);
        reader.Rewind();
        CheckPass(reader, expected, false);
        // Past the end a read yields an empty line rather than stale text.
        reader.ReadLine();
        FUZZ_REQUIRE(reader.GetLineLength() == 0);
    }
    {
        // A block of one piece up to two, chosen by the input's size, so that its lines fall
        // across refills at every offset.
        BlockLineReader reader(OpenMemory(data, size), Capacity, Capacity + size % Capacity);
        FUZZ_REQUIRE(reader.IsOpen());
        CheckBlockPass(reader, expected);
        reader.Rewind();
        CheckBlockPass(reader, expected);
    }

    // The scanner takes any bytes, NUL included, when a caller hands them over directly.
    const int whole = size > 4096 ? 4096 : static_cast<int>(size);
    CheckTokens(reinterpret_cast<const char*>(data), whole);
    return 0;
}
