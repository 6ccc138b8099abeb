// DataFileProblem.h: what a data file's failed check or load printed, told for a notice: the
// file's name first, then what is wrong in words, then the check's own line for a reader who
// looks for it on standard error. No toolkit; any thread.
#pragma once

#include <string>

// "run.dat: line 2 holds something that is not a number (Invalid token in line 2)" for what
// the check printed about path; a line the check does not print comes after the name as it was
// printed, with the count of the lines after it. Empty when nothing was printed.
std::string DataFileProblemInWords(const std::string& path, const std::string& printed);
