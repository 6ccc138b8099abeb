// Diagnostics.h: how quorvex-cli speaks: one error line naming its subject, counts in words
// (Plural.h), results on standard output, and the outputs' refusals and failures told in
// those lines. Main thread only.
#pragma once

#include "OutputFile.h"
#include "Plural.h"
#include "Problem.h"

#include <string>
#include <utility>
#include <vector>

// "quorvex-cli: <subject>: <problem>" and a line end on stderr.
void PrintError(const std::string& subject, const std::string& problem);
// The same of a problem the work below the tool found.
void PrintError(const Problem& problem);
// "quorvex-cli: <note>" on stderr for each note, once the command has done its work.
void PrintNotes(const std::vector<std::string>& notes);
// Writes text to stdout and pushes it out; false (with a message) when that fails.
bool PrintOut(const std::string& text);

// FindOutputRefusal: false, with "quorvex-cli: <output>: <problem>; nothing was written"
// printed, when an output would land on an input or an earlier output, or a file named after
// another holds something other than a regular file; true when every output may be written.
bool RefuseClashes(const std::vector<NamedFile>& inputs, const std::vector<NamedFile>& outputs);
// The run record beside a raw data file at dataPath, named for the same-file refusal; an empty
// name (none) where the file keeps no record (standard output, a FIFO, a device).
NamedFile RecordBeside(const std::string& dataPath);
// The run record that the times of a data file are read from, named for the same refusal.
NamedFile RecordRead(const std::string& dataPath);

// Whether an output named path is the tool's standard output: "-", or a name of its descriptor
// 1 (/dev/stdout, /dev/fd/1, /proc/self/fd/1, a link to one), which the output is written
// through; what the tool would print there besides goes to stderr or nowhere.
bool NamesStandardOutput(const std::string& path);

// Writes every (path, text) pair or none; false with the failure printed.
bool WriteOutputs(const std::vector<std::pair<std::string, std::string>>& outputs);
