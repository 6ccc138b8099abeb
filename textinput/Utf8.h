// Utf8.h: whether bytes are well-formed UTF-8, and how to show those that are not. A file's
// name is bytes that a drawing library takes only as UTF-8 (Cairo refuses anything else), while
// the file itself opens by its bytes whatever they are.
#pragma once

#include <string>

// Well-formed UTF-8 as RFC 3629 has it: no overlong forms, no surrogates, nothing above
// U+10FFFF.
bool IsWellFormedUtf8(const std::string& text);

// text with each ill-formed part (each longest run of bytes that could start a well-formed
// sequence but does not end one, else a single byte) shown as U+FFFD; well-formed text
// unchanged.
std::string Utf8Shown(const std::string& text);
