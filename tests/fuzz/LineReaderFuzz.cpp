// LineReaderFuzz.cpp: arbitrary bytes as a text file, read line by line with a 128-byte buffer
// and split into tokens at spaces and tabs, as every reader of settings and data files does.
// Each line and token is checked against an independent model of the reading rules, and a
// second pass after Rewind must give the same lines again.
#include "FuzzSupport.h"
#include "LineReader.h"
#include "Tokenizer.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{

const int Capacity = 128;
const char Delimiters[] = {' ', '\t'};

struct ModelToken {
    std::string text;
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

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

// The tokens of one line under the scanning rules: token characters are counted, other
// characters skipped (a delimiter ends a token once something was counted), and the token's
// text is the slice of as many bytes as were counted, starting where the count last was one.
std::vector<ModelToken> ModelTokens(const std::string& line)
{
    std::vector<ModelToken> tokens;
    const int length = static_cast<int>(line.size());
    int position = 0;
    for (;;) {
        int count = 0;
        int start = -1;
        int kind = 0;
        bool done = false;
        while (position < length && !done) {
            const char c = line[position];
            if (c == '#') {
                if (count == 0) {
                    tokens.push_back({line.substr(position), Comment});
                    return tokens; // nothing follows a comment
                }
                --position;
                done = true;
            } else if (c == '.') {
                kind = (count > 0 && kind == Integer) ? Real : Malformed;
                ++count;
            } else if (IsDigit(c)) {
                kind = count == 0 ? Integer : kind;
                ++count;
            } else if (IsLetter(c)) {
                if (count == 0)
                    kind = Identifier;
                else if (kind != Identifier)
                    kind = Malformed;
                ++count;
            } else if ((c == ' ' || c == '\t') && count > 0) {
                done = true;
            }
            if (count == 1 && !done)
                start = position;
            ++position;
        }
        if (count == 0)
            return tokens;
        tokens.push_back({line.substr(start, count), kind});
    }
}

// Tokenizes text[0 .. length) and checks every token against the model, including that the
// scanner stays finished once it has returned null or a comment.
void CheckTokens(const char* text, int length)
{
    const std::vector<ModelToken> expected = ModelTokens(std::string(text, length));
    Tokenizer lexer(text, length, Delimiters, sizeof Delimiters);
    for (const ModelToken& want : expected) {
        Token* token = lexer.NextToken();
        FUZZ_REQUIRE(token != nullptr);
        FUZZ_REQUIRE(token->GetKind() == want.kind);
        FUZZ_REQUIRE(token->GetSize() == static_cast<int>(want.text.size()) + 1);
        FUZZ_REQUIRE(token->GetText() != nullptr);
        FUZZ_REQUIRE(std::memcmp(token->GetText(), want.text.data(), want.text.size()) == 0);
        FUZZ_REQUIRE(token->GetText()[want.text.size()] == '\0');

        // Copies own their text: each must match and free on its own.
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

// Reads every line of an open reader, checking each against the model lines.
void CheckPass(LineReader& reader, const std::vector<std::string>& expected)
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WriteScratch(data, size);
    const std::vector<std::string> expected = ModelLines(data, size);
    {
        LineReader reader(ScratchPath().c_str(), Capacity);
        FUZZ_REQUIRE(reader.IsOpen());
        CheckPass(reader, expected);
        reader.Rewind();
        CheckPass(reader, expected);
        // Past the end a read yields an empty line rather than stale text.
        reader.ReadLine();
        FUZZ_REQUIRE(reader.GetLineLength() == 0);
    }

    // The scanner takes any bytes, NUL included, when a caller hands them over directly.
    const int whole = size > 4096 ? 4096 : static_cast<int>(size);
    CheckTokens(reinterpret_cast<const char*>(data), whole);
    return 0;
}
