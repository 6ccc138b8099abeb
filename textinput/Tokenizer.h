// Tokenizer.h: splits one line into typed tokens (numbers, words, comments) by the lexeme
// rules of TextRules.h, for the settings file.
#pragma once

#include "TextRules.h" // the token kinds and the rules

#include <string>

// One lexeme; owns its text. An empty token has size 0, no text and kind 0.
class Token
{
public:
    // The characters source[first] .. source[last] inclusive.
    Token(const char* source, int first, int last, TokenKind kind);
    Token(const Token& other);
    Token& operator=(const Token& other);
    ~Token();

    const char* GetText() const { return text; }
    int GetSize() const { return size; }
    TokenKind GetKind() const { return kind; }

private:
    int size = 0;
    char* text = nullptr;
    TokenKind kind = static_cast<TokenKind>(0);
};

// Scanner over one line; owns copies of the line and of the delimiter set.
class Tokenizer
{
public:
    Tokenizer(const char* text, int length, const char* delimiters, int delimiterCount);
    ~Tokenizer();
    Tokenizer(const Tokenizer&) = delete;
    Tokenizer& operator=(const Tokenizer&) = delete;

    // The next token as a new heap object the caller deletes, or null when the line holds no
    // further token. After null or a Comment every later call returns null.
    Token* NextToken();
    bool IsDelimiter(char c) const;
    // The rest of the line as it stands, for a value that is free text (a device's name with
    // its spaces and signs): up to a '#', without the delimiters, CR and LF around it. Every
    // later NextToken returns null.
    std::string TakeRest();

private:
    char* text = nullptr;
    int length = 0;
    char* delimiters = nullptr;
    int delimiterCount = 0;
    int position = 0;
};
