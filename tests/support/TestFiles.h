// TestFiles.h: reading back what the code under test wrote.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

// The whole file, byte for byte (empty when it cannot be read).
inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }
