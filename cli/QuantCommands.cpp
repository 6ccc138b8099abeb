// QuantCommands.cpp: calibrate and quant over the report of each file, made with the method's
// settings.
#include "QuantCommands.h"

#include "CalibrationFile.h"
#include "CompoundPeaks.h"
#include "Diagnostics.h"
#include "FileIdentity.h"
#include "InputFile.h"
#include "OutputFile.h"
#include "QuantSetup.h"
#include "QuantTables.h"
#include "ReportInputs.h"
#include "RowTimes.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace
{

bool ReadMethod(const std::string& path, QuantMethod* method)
{
    Problem problem;
    if (ReadQuantMethod(path, method, &problem))
        return true;
    PrintError(problem.subject, problem.text);
    return false;
}

// The data-file check of a regular file with its diagnostics caught: false with the first of
// them in *reason, so that a refused standard or sample takes one line like every other
// refusal here. Anything else (a pipe is read once) is left to the report's own check.
bool CheckQuietly(const std::string& file, std::string* reason)
{
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *reason = std::strerror(errno);
        return false;
    }
    struct stat info {
    };
    const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    close(fd);
    if (!regular)
        return true;
    std::fflush(stderr);
    FILE* caught = std::tmpfile();
    const int saved = caught ? dup(STDERR_FILENO) : -1;
    if (saved < 0 || dup2(fileno(caught), STDERR_FILENO) < 0) {
        if (saved >= 0)
            close(saved);
        if (caught)
            std::fclose(caught);
        return true; // the report's check then prints its diagnostics as they are
    }
    const bool valid = DataFileInput(file).Check();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::rewind(caught);
    char line[512] = {};
    if (!std::fgets(line, sizeof line, caught))
        line[0] = '\0';
    std::fclose(caught);
    std::string first = line;
    if (!first.empty() && first.back() == '\n')
        first.pop_back();
    *reason = first.empty() ? "not a valid data file" : "not a valid data file (" + first + ")";
    return valid;
}

// The compounds' peaks in one file, or false with the reason printed (one line); the notes
// on its times go to *notes.
bool MeasureFile(const std::string& file, const QuantMethod& method,
                 std::vector<CompoundPeak>* peaks, std::vector<std::string>* notes)
{
    if (!RefuseFolder(file))
        return false;
    std::string reason;
    if (!CheckQuietly(file, &reason)) {
        PrintError(file, reason);
        return false;
    }
    const SelectionOptions s = MethodSelection(method);
    PreparedFile prepared;
    if (!PrepareFile(file, s, s.threshold, true, TimesNeed::ForRetentionWindows, &prepared))
        return false;
    *peaks = FindCompoundPeaks(method, PeakRows(*prepared.report), prepared.times,
                               prepared.selection.start);
    notes->insert(notes->end(), prepared.notes.begin(), prepared.notes.end());
    return true;
}

// The data files and every file that times their rows.
std::vector<NamedFile> MeasuredInputs(const std::vector<std::string>& files,
                                      const TimeOptions& times)
{
    std::vector<NamedFile> inputs;
    for (const std::string& file : files) {
        inputs.emplace_back(file);
        for (NamedFile& read : RowTimesInputs(file, times))
            inputs.push_back(std::move(read));
    }
    return inputs;
}

std::string Number(double v)
{
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 6);
    return std::string(text, r.ptr);
}

// FILE=AMOUNT, split at the last "=" so that a file name may hold one.
bool ParseStandard(const std::string& arg, std::string* file, double* amount)
{
    const size_t eq = arg.rfind('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == arg.size()) {
        PrintError(arg, "a standard is FILE=AMOUNT");
        return false;
    }
    *file = arg.substr(0, eq);
    const std::string number = arg.substr(eq + 1);
    const auto r = std::from_chars(number.data(), number.data() + number.size(), *amount);
    if (r.ec != std::errc() || r.ptr != number.data() + number.size() || !std::isfinite(*amount) ||
        *amount < 0.0 || *amount > 1e9) {
        PrintError(*file, "amount " + number + " is not a number from 0 to 1e9");
        return false;
    }
    return true;
}

} // namespace

bool RefuseRepeatedRuns(const std::vector<std::string>& files, const std::vector<std::string>& told,
                        const std::string& role)
{
    struct Seen {
        dev_t device;
        ino_t inode;
        std::string sha256;
    };
    std::vector<Seen> seen;
    for (size_t i = 0; i < files.size(); ++i) {
        struct stat info {
        };
        // A file that cannot be read is left to its reading, which says why.
        if (stat(files[i].c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            seen.push_back({0, 0, std::string()});
            continue;
        }
        FileIdentity identity;
        std::string error;
        const bool hashed = ReadFileIdentity(files[i], &identity, &error);
        for (size_t j = 0; j < i; ++j) {
            if (seen[j].inode != 0 && seen[j].device == info.st_dev &&
                seen[j].inode == info.st_ino) {
                PrintError(files[i], "the same file as the " + role + " " + told[j]);
                return false;
            }
            if (hashed && !seen[j].sha256.empty() && seen[j].sha256 == identity.sha256) {
                PrintError(files[i], "the same bytes as the " + role + " " + told[j] +
                                         " (a copy of one recording is not another " + role + ")");
                return false;
            }
        }
        seen.push_back({info.st_dev, info.st_ino, hashed ? identity.sha256 : std::string()});
    }
    return true;
}

int RunCalibrate(const CalibrateOptions& options)
{
    const ScopedCNumericLocale numbers;
    QuantMethod method;
    if (!ReadMethod(options.methodPath, &method))
        return 1;
    std::vector<std::string> files;
    std::vector<double> amounts;
    for (const std::string& arg : options.standards) {
        std::string file;
        double amount = 0.0;
        if (!ParseStandard(arg, &file, &amount))
            return 1;
        files.push_back(file);
        amounts.push_back(amount);
    }
    // One recording counted as several standards would fake the scatter the limits and
    // intervals stand on.
    if (!RefuseRepeatedRuns(files, options.standards, "standard"))
        return 1;
    std::vector<NamedFile> inputs = MeasuredInputs(files, TimeOptions());
    inputs.emplace_back(options.methodPath);
    if (!RefuseClashes(inputs, {options.outPath}))
        return 1;

    // responses[k][i]: compound k in standard i.
    std::vector<std::vector<double>> responses(method.compounds.size());
    std::vector<std::string> notes;
    for (size_t i = 0; i < files.size(); ++i) {
        std::vector<CompoundPeak> peaks;
        if (!MeasureFile(files[i], method, &peaks, &notes))
            return 1;
        for (size_t k = 0; k < method.compounds.size(); ++k) {
            const QuantCompound& c = method.compounds[k];
            if (!peaks[k].found) {
                PrintError(files[i], "no peak of " + c.name + " on channel " +
                                         std::to_string(c.channel) + " with its apex within " +
                                         Number(c.retentionS) + " +- " + Number(c.windowS) + " s");
                return 1;
            }
            if (!peaks[k].hasResponse) {
                PrintError(files[i], "the internal standard " + method.internalStandard +
                                         " gives no response to divide by");
                return 1;
            }
            responses[k].push_back(peaks[k].response);
        }
    }
    std::vector<CompoundCalibration> curves;
    for (size_t k = 0; k < method.compounds.size(); ++k) {
        const QuantCompound& c = method.compounds[k];
        if (c.name == method.internalStandard)
            continue;
        CompoundCalibration cc;
        cc.name = c.name;
        cc.channel = c.channel;
        cc.files = files;
        std::string why;
        if (!FitCalibration(amounts, responses[k], method.curve, &cc.curve, &why)) {
            PrintError(options.methodPath, "compound " + c.name + ": " + why);
            return 1;
        }
        curves.push_back(cc);
    }
    const std::string json =
        CalibrationJson(method, options.methodPath, ProgramVersionText(), curves);
    if (!WriteOutputs({{options.outPath, json}}))
        return 1;
    if (options.outPath != "-" && !PrintOut(CalibrationTable(method, curves)))
        return 1;
    PrintNotes(notes);
    for (const CompoundCalibration& cc : curves)
        if (method.curve.model == CurveModel::Linear && cc.curve.linearity.quadraticNeeded)
            PrintError(cc.name, "the response curves away from the line (Mandel's test, PG " +
                                    Number(cc.curve.linearity.statistic) + " > F " +
                                    Number(cc.curve.linearity.critical) +
                                    "): the method needs \"model\": \"quadratic\"");
    return 0;
}

int RunQuant(const QuantOptions& options)
{
    const ScopedCNumericLocale numbers;
    QuantMethod method;
    if (!ReadMethod(options.methodPath, &method))
        return 1;
    std::vector<CompoundCalibration> curves;
    Problem problem;
    if (!ReadCalibration(options.calibrationPath, method, &curves, &problem)) {
        PrintError(problem.subject, problem.text);
        return 1;
    }
    std::vector<NamedFile> inputs = MeasuredInputs(options.files, TimeOptions());
    inputs.emplace_back(options.methodPath);
    inputs.emplace_back(options.calibrationPath);
    const std::string out = options.csvPath.empty() ? "-" : options.csvPath;
    if (!RefuseClashes(inputs, {out}))
        return 1;
    Sequence unknowns;
    std::vector<std::vector<CompoundPeak>> peaks;
    std::vector<std::string> notes;
    for (const std::string& file : options.files) {
        SequenceRun run;
        run.file = file;
        run.amounts.assign(method.compounds.size(), NAN);
        unknowns.runs.push_back(run);
        peaks.emplace_back();
        if (!MeasureFile(file, method, &peaks.back(), &notes))
            return 1;
    }
    const std::string csv = AmountsCsv(method, AmountLines(method, curves, unknowns, peaks));
    if (!WriteOutputs({{out, csv}}))
        return 1;
    PrintNotes(notes);
    return 0;
}
