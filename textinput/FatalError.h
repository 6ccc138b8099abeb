// FatalError.h: the one way the text input layer and its callers end the program when memory
// runs out; there is nothing sensible left to do with a half-read file.
#pragma once

// Writes message to stderr as given (it carries its own line end) and exits with status 1.
[[noreturn]] void ExitWithMessage(const char* message);
