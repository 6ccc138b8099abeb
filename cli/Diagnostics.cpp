// Diagnostics.cpp: the tool's lines on stderr and stdout.
#include "Diagnostics.h"

#include "OutputFile.h"
#include "RunRecord.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

// Carries what the commands have to say to the terminal: errors and notes go to stderr line by
// line, results to stdout. RefuseClashes and WriteOutputs wrap the output-file layer and print its
// refusal or failure themselves, so a caller that gets false need not add a message.
void PrintError(const std::string& subject, const std::string& problem)
{
    std::fprintf(stderr, "quorvex-cli: %s: %s\n", subject.c_str(), problem.c_str());
    std::fflush(stderr);
}

void PrintError(const Problem& problem) { PrintError(problem.subject, problem.text); }

void PrintNotes(const std::vector<std::string>& notes)
{
    for (const std::string& note : notes) {
        std::fprintf(stderr, "quorvex-cli: %s\n", note.c_str());
        std::fflush(stderr);
    }
}

bool PrintOut(const std::string& text)
{
    // Cleared first because a short write need not set errno, and a value left by an earlier call
    // would then be told as the reason.
    errno = 0;
    // The flush belongs to the test: text that fwrite took into the buffer can still fail on its
    // way out, as on a full disk.
    const bool ok =
        std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
    if (!ok)
        PrintError("standard output",
                   std::string("write failed: ") + (errno ? std::strerror(errno) : "short write"));
    return ok;
}

bool RefuseClashes(const std::vector<NamedFile>& inputs, const std::vector<NamedFile>& outputs)
{
    const OutputClash refusal = FindOutputRefusal(inputs, outputs);
    // An empty output name means that nothing was refused.
    if (refusal.output.empty())
        return true;
    PrintError(refusal.output, refusal.problem + "; nothing was written");
    return false;
}

NamedFile RecordBeside(const std::string& dataPath)
{
    if (dataPath.empty() || !KeepsRecordBeside(dataPath))
        return NamedFile(std::string());
    return {RunRecordPath(dataPath), "the run record of " + dataPath};
}

NamedFile RecordRead(const std::string& dataPath)
{
    return {RunRecordPath(dataPath), "the run record of " + dataPath};
}

bool NamesStandardOutput(const std::string& path)
{
    return path == "-" || DescriptorNamedBy(path) == STDOUT_FILENO;
}

bool WriteOutputs(const std::vector<std::pair<std::string, std::string>>& outputs)
{
    OutputFailure failure;
    if (WriteAllOrNone(outputs, &failure))
        return true;
    PrintError(failure.path, failure.problem);
    return false;
}
