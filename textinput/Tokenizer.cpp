// Tokenizer.cpp: splits one line into typed tokens, each a copy of the lexeme NextLexeme finds.
#include "Tokenizer.h"

#include "FatalError.h"

#include <cstring>
#include <new>

namespace
{

// A new array holding the size - 1 bytes at source and a terminating NUL.
char* CopyText(const char* source, int size)
{
    char* copy = new (std::nothrow) char[size];
    if (!copy)
        ExitWithMessage("Error allocating memory for lexeme.\n");
    std::memcpy(copy, source, static_cast<size_t>(size - 1));
    copy[size - 1] = '\0';
    return copy;
}

} // namespace

Token::Token(const char* source, int first, int last, TokenKind kind)
{
    // Both ends are inclusive and one byte is for the NUL, so first 3 and last 5 give 4. The sum
    // is done in long long because last + 2 could overflow an int.
    const long long wanted = static_cast<long long>(last) - first + 2;
    // A last just before first gives 1, room for the NUL alone, and counts as empty. Returning
    // here leaves the members at their defaults.
    if (!source || wanted <= 1 || first < 0)
        return; // the empty token
    size = static_cast<int>(wanted);
    text = CopyText(source + first, size);
    this->kind = kind;
}

Token::Token(const Token& other) : size(other.size), kind(other.kind)
{
    if (other.text)
        text = CopyText(other.text, size);
}

Token& Token::operator=(const Token& other)
{
    if (this == &other)
        return *this;
    // The copy is finished before the old text is released, and a null source text stays null, so
    // an empty token assigns as empty.
    char* copy = other.text ? CopyText(other.text, other.size) : nullptr;
    delete[] text;
    text = copy;
    size = other.size;
    kind = other.kind;
    return *this;
}

Token::~Token() { delete[] text; }

Tokenizer::Tokenizer(const char* text, int length, const char* delimiters, int delimiterCount)
{
    // A null text or a length of zero or less becomes an empty line. The array has no terminator,
    // so every scan must stop at length.
    this->length = (text && length > 0) ? length : 0;
    this->text = new (std::nothrow) char[this->length];
    if (!this->text)
        ExitWithMessage("Error allocating memory for lexer string.\n");
    // memcpy needs a valid pointer even for zero bytes, hence the "" in place of null.
    std::memcpy(this->text, text ? text : "", static_cast<size_t>(this->length));

    this->delimiterCount = (delimiters && delimiterCount > 0) ? delimiterCount : 0;
    this->delimiters = new (std::nothrow) char[this->delimiterCount];
    if (!this->delimiters)
        ExitWithMessage("Error allocating memory for lexer delimiters.\n");
    std::memcpy(this->delimiters, delimiters ? delimiters : "",
                static_cast<size_t>(this->delimiterCount));
}

Tokenizer::~Tokenizer()
{
    delete[] text;
    delete[] delimiters;
}

bool Tokenizer::IsDelimiter(char c) const
{
    // The set is searched by count, so a NUL can be a delimiter and an empty set matches nothing.
    for (int i = 0; i < delimiterCount; ++i)
        if (delimiters[i] == c)
            return true;
    return false;
}

std::string Tokenizer::TakeRest()
{
    int first = position;
    int end = first;
    while (end < length && text[end] != '#')
        ++end;
    // The position goes to the end of the line even when the scan stopped at a '#', so the comment
    // is used up too.
    position = length;
    const auto blank = [this](char c) { return IsDelimiter(c) || c == '\r' || c == '\n'; };
    while (first < end && blank(text[first]))
        ++first;
    // If everything was blank, first has already reached end and the result is empty. Blanks
    // between words stay: with space as delimiter, "  My Dev #x" gives "My Dev".
    while (end > first && blank(text[end - 1]))
        --end;
    return std::string(text + first, static_cast<size_t>(end - first));
}

Token* Tokenizer::NextToken()
{
    if (!text || !delimiters)
        return nullptr;
    const auto isDelimiter = [this](char c) { return IsDelimiter(c); };
    Lexeme lexeme;
    if (!NextLexeme(text, length, position, isDelimiter, lexeme))
        return nullptr;
    // Token takes an inclusive last index: a lexeme at 4 of size 3 is passed as 4 and 6.
    Token* token =
        new (std::nothrow) Token(text, lexeme.first, lexeme.first + lexeme.size - 1, lexeme.kind);
    if (!token)
        ExitWithMessage("Error allocating memory for lexeme.\n");
    return token;
}
