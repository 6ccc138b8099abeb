// DataFileProblem.cpp: the check's and the loader's texts in words.
#include "DataFileProblem.h"

#include "Plural.h"

#include <cstdio>
#include <sstream>
#include <vector>

namespace
{

std::string BaseName(const std::string& path)
{
    // Without a slash the whole path is the name; a path that ends in a slash gives an empty one.
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

std::string DataFileProblemInWords(const std::string& path, const std::string& printed)
{
    std::vector<std::string> lines;
    std::istringstream in(printed);
    std::string line;
    // Blank lines are dropped, so the empty line that ends the check's message neither becomes the
    // first line nor adds to the count of further lines.
    while (std::getline(in, line))
        if (line.find_first_not_of(" \t\r") != std::string::npos)
            lines.push_back(line);
    if (lines.empty())
        return "";
    const std::string& first = lines[0];
    const std::string name = BaseName(path);
    const auto told = [&](const std::string& words) {
        return name + ": " + words + " (" + first + ")";
    };

    // Each pattern ends in %n, which stores how many characters were matched but is not counted in
    // sscanf's result. Requiring used to equal the line's length rejects a line that differs after
    // its last number or has more text behind it.
    int row = 0, found = 0, expected = 0, used = 0;
    if (std::sscanf(first.c_str(), "Invalid token in line %d%n", &row, &used) == 1 &&
        used == static_cast<int>(first.size()))
        return told("line " + std::to_string(row) + " holds something that is not a number");
    used = 0;
    if (std::sscanf(first.c_str(),
                    "Invalid number of tokens in line %d (%d tokens found, must be 2 or 3)%n", &row,
                    &found, &used) == 2 &&
        used == static_cast<int>(first.size()))
        return told("line " + std::to_string(row) + " has " + Plural(found, "field") +
                    "; a data line holds its number and one or two frequencies");
    // Both field-count messages begin alike, so a line ending in "expected 3)" also gives 2 in the
    // scan above; only its used, still 0 because %n was never reached, sends it on to this one.
    // Hence the reset before each scan.
    used = 0;
    if (std::sscanf(first.c_str(),
                    "Invalid number of tokens in line %d (%d tokens found, expected %d)%n", &row,
                    &found, &expected, &used) == 3 &&
        used == static_cast<int>(first.size()))
        return told("line " + std::to_string(row) + " has " + Plural(found, "field") +
                    ", the lines before it " + std::to_string(expected));
    if (first == "Error opening file " + path + ".")
        return told("cannot be opened (it may have been moved or deleted, or may not be readable)");

    // Something else: as printed, the path given once, as the name.
    std::string rest = first;
    // A line such as "/tmp/a.dat: too large to load (5 rows)" becomes "a.dat: too large to load (5
    // rows)".
    if (StartsWith(rest, path + ": "))
        rest = rest.substr(path.size() + 2);
    std::string text = name + ": " + rest;
    const size_t more = lines.size() - 1;
    if (more == 1)
        text += " (1 more line on standard error)";
    else if (more > 1)
        text += " (" + std::to_string(more) + " more lines on standard error)";
    return text;
}
