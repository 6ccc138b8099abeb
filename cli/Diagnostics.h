// Diagnostics.h: how quorvex-cli speaks: one error line naming its subject, counts in words
// (Plural.h), results on standard output, and the outputs' refusals and failures told in
// those lines. Main thread only.
#pragma once

#include "OutputFile.h"
#include "Plural.h"

#include <string>
#include <utility>
#include <vector>

// "quorvex-cli: <subject>: <problem>" and a line end on stderr.
void PrintError(const std::string& subject, const std::string& problem);
// Writes text to stdout and pushes it out; false (with a message) when that fails.
bool PrintOut(const std::string& text);

// FindOutputRefusal: false, with "quorvex-cli: <output>: <problem>; nothing was written"
// printed, when an output would land on an input or an earlier output, or a file named after
// another holds something other than a regular file; true when every output may be written.
bool RefuseClashes(const std::vector<NamedFile>& inputs, const std::vector<NamedFile>& outputs);
// Writes every (path, text) pair or none; false with the failure printed.
bool WriteOutputs(const std::vector<std::pair<std::string, std::string>>& outputs);
