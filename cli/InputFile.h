// InputFile.h: what the tool adds to the data-file check before and after it runs: a folder
// is refused (the line reader would take it for an empty file), and a file that does not open
// gets the system's reason beside the check's own texts, which stay as the desktop prints them.
#pragma once

#include <string>

// "quorvex-cli: <path>: Is a directory" on stderr and false for a folder; true otherwise
// (a file that does not exist or cannot be read is left to the reader to report).
bool RefuseFolder(const std::string& path);

// RefuseFolder, then the data-file check (its diagnostics on stderr). A file that does not open
// gets "quorvex-cli: <path>: <the system's reason>" before the check's own texts. True when the
// file may be loaded.
bool CheckDataFile(const std::string& path);
