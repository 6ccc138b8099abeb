// DataFileCheck.h: decides whether a raw or processed data file may be loaded for processing.
#pragma once

#include "DataFormat.h"

#include <cstdio>

// Reads the named file line by line: every field must be a number (Integer or Real, no sign
// counted), line 1 must hold 2 or 3 fields, and every later line as many as line 1. An empty
// file is valid. Stops at the first bad line; on failure prints one diagnostic for it, then
// "Input file <name> could not be loaded." and an empty line, all on stderr, which is flushed
// in every case. Prints nothing for a valid file. With progress, the lines read are counted
// there, and a cancel seen there ends the check with false and no message. Any one thread.
bool ValidateDataFile(const char* fileName, LoadProgress* progress = nullptr);
// The same over an open stream (a memory stream in tests and fuzzers), which it closes; name
// is the file's name in the messages. A null stream is a file that did not open.
bool ValidateDataFile(FILE* stream, const char* name, LoadProgress* progress = nullptr);
