// QuantCommands.cpp: calibrate and quant over the report of each file, made with the method's
// settings.
#include "QuantCommands.h"

#include "CalibrationFile.h"
#include "CompoundPeaks.h"
#include "Diagnostics.h"
#include "FileIdentity.h"
#include "FileReport.h"
#include "InputFile.h"
#include "MethodReport.h"
#include "OutputFile.h"
#include "QuantSetup.h"
#include "QuantTables.h"
#include "RowTimes.h"
#include "SequenceCalibration.h"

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

// A name that is not UTF-8 would be kept in the calibration as another name: refused in one
// line, false.
bool RefuseUnkeepableName(const std::string& name)
{
    if (KeepableName(name))
        return true;
    PrintError(name, "the name is not UTF-8, and the calibration would keep another name for it; "
                     "rename the file");
    return false;
}

// Six significant digits, fixed or scientific as the size asks: 12.3456789 gives "12.3457".
// to_chars takes no notice of the locale, and 64 characters are more than this form can need.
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
    // Both sides must hold something: "a=b.csv=2.5" gives the file "a=b.csv" and the amount 2.5,
    // while "=2.5" and "a.csv=" are refused.
    if (eq == std::string::npos || eq == 0 || eq + 1 == arg.size()) {
        PrintError(arg, "a standard is FILE=AMOUNT");
        return false;
    }
    *file = arg.substr(0, eq);
    const std::string number = arg.substr(eq + 1);
    const auto r = std::from_chars(number.data(), number.data() + number.size(), *amount);
    // The pointer test refuses trailing text, so "5ppm" does not pass as 5. from_chars accepts
    // "nan" and "inf", hence the finiteness test. The error code comes first because *amount is
    // not set when the parse fails.
    if (r.ec != std::errc() || r.ptr != number.data() + number.size() || !std::isfinite(*amount) ||
        *amount < 0.0 || *amount > 1e9) {
        PrintError(*file, "amount " + number + " is not a number from 0 to 1e9");
        return false;
    }
    return true;
}

} // namespace

// Compares each run with all those before it, first as a file and then, if bytesToo is set, by the
// hash of its contents. The first repeat is printed and ends the search.
bool RefuseRepeatedRuns(const std::vector<NamedRun>& runs, bool bytesToo)
{
    // What is remembered of one run. Inode 0 or an empty hash means that there is nothing to
    // compare by that measure.
    struct Seen {
        dev_t device;
        ino_t inode;
        std::string sha256;
    };
    std::vector<Seen> seen;
    for (size_t i = 0; i < runs.size(); ++i) {
        struct stat info {
        };
        // A file that cannot be read is left to its reading, which says why.
        if (stat(runs[i].path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            // The empty entry keeps seen[j] in step with runs[j], whose role and text the messages
            // below quote.
            seen.push_back({0, 0, std::string()});
            continue;
        }
        FileIdentity identity;
        std::string error;
        // When the hash cannot be made, the run is still compared by device and inode.
        const bool hashed = bytesToo && ReadFileIdentity(runs[i].path, &identity, &error);
        for (size_t j = 0; j < i; ++j) {
            const std::string other = "the " + runs[j].role + " " + runs[j].told;
            // An inode number is unique only within its device, so both must agree. stat follows
            // links, so a symbolic or hard link to an earlier run is caught here.
            if (seen[j].inode != 0 && seen[j].device == info.st_dev &&
                seen[j].inode == info.st_ino) {
                PrintError(runs[i].path, "the same file as " + other);
                return false;
            }
            if (hashed && !seen[j].sha256.empty() && seen[j].sha256 == identity.sha256) {
                PrintError(runs[i].path, "the same bytes as " + other +
                                             " (a copy of one recording is not another " +
                                             runs[i].role + ")");
                return false;
            }
        }
        seen.push_back({info.st_dev, info.st_ino, hashed ? identity.sha256 : std::string()});
    }
    return true;
}

// Files in a sequence are named relative to the sequence's own folder: "runs/seq.csv" with "a.csv"
// gives "runs/a.csv", and "seq.csv" gives "a.csv". An absolute name, or one given without a
// sequence, stays as it is.
std::string RunPath(const std::string& sequencePath, const std::string& file)
{
    if (sequencePath.empty() || file.empty() || file[0] == '/')
        return file;
    const size_t slash = sequencePath.rfind('/');
    return slash == std::string::npos ? file : sequencePath.substr(0, slash + 1) + file;
}

bool ReadSequenceFile(const std::string& path, const QuantMethod& method, Sequence* sequence)
{
    Problem problem;
    if (ReadSequence(path, method, sequence, &problem))
        return true;
    PrintError(problem);
    return false;
}

// Loads one file, integrates it with the method's settings and takes the compounds' peaks from
// that report. *peaks is replaced but *notes is added to, so a caller can gather the notes of many
// runs in one list. Neither is touched on failure.
bool MeasureRun(const std::string& file, const QuantMethod& method, const TimeOptions& times,
                std::vector<CompoundPeak>* peaks, std::vector<std::string>* notes)
{
    // Must outlive the report's making: Rows() passes a bare pointer to the table that this object
    // frees.
    LoadedFile loaded;
    if (!LoadDataFile(file, &loaded))
        return false;
    FileReport made;
    Problem problem;
    if (!MakeMethodReport(file, loaded.Rows(), method, times, TextWanted::No, &made, &problem)) {
        PrintError(problem);
        return false;
    }
    *peaks = MethodPeaks(method, made);
    notes->insert(notes->end(), made.notes.begin(), made.notes.end());
    return true;
}

// Gives each run its own time options, in the order of names. names and paths must be of equal
// length, as index i means the same run in both. An argument finds its run by either spelling, the
// name as given or the resolved path.
bool TimesOfRuns(const RunTiming& timing, const std::vector<std::string>& names,
                 const std::vector<std::string>& paths, std::vector<TimeOptions>* perRun)
{
    TimeOptions every;
    every.hasSecondsPerLine = timing.hasSecondsPerLine;
    every.secondsPerLine = timing.secondsPerLine;
    // All runs start from the shared seconds per line; the loop then adds a times file to those
    // runs that have one.
    perRun->assign(names.size(), every);
    // The argument that timed each run, empty until there is one, so that a second can be refused
    // and the first quoted.
    std::vector<std::string> from(names.size());
    for (const std::string& arg : timing.times) {
        // RUN=TIMES.csv, split at the last "=" so that a run's name may hold one.
        const size_t eq = arg.rfind('=');
        std::string run = eq == std::string::npos ? std::string() : arg.substr(0, eq);
        const std::string file = eq == std::string::npos ? arg : arg.substr(eq + 1);
        int index = -1;
        // The first match wins, so a name listed twice times its earlier run.
        for (size_t i = 0; index < 0 && i < names.size(); ++i)
            if (!run.empty() && (names[i] == run || paths[i] == run))
                index = static_cast<int>(i);
        if (index < 0 && eq != std::string::npos && names.size() != 1) {
            PrintError(arg, "--times RUN=TIMES.csv: " + run + " is no run of the command");
            return false;
        }
        if (index < 0 && names.size() == 1) // one run: TIMES.csv alone, or a name with "="
            index = 0;
        if (index < 0) {
            PrintError(arg, "--times TIMES.csv times one run: give RUN=TIMES.csv (a run without "
                            "one takes NAME-times.csv beside it, else its run record)");
            return false;
        }
        // With a single run "a.csv", "a.csv=t.csv" gives the path "t.csv", but in "x=1.csv" the
        // part before "=" is no run, so the whole argument is the path. With several runs, index 0
        // is reached only by a match, and the part after "=" is taken.
        const std::string path =
            index == 0 && eq != std::string::npos && run != names[0] && run != paths[0] ? arg
                                                                                        : file;
        if (!from[index].empty()) {
            PrintError(arg, "a second --times for " + names[index] + " (the first is " +
                                from[index] + ")");
            return false;
        }
        from[index] = arg;
        (*perRun)[index].timesPath = path; // the command line takes no --seconds-per-line with it
    }
    return true;
}

// Lists each run's data file and the files its times may come from, for the clash test before
// anything is written. perRun must hold an entry for each path.
std::vector<NamedFile> MeasuredInputs(const std::vector<std::string>& paths,
                                      const std::vector<TimeOptions>& perRun)
{
    std::vector<NamedFile> inputs;
    for (size_t i = 0; i < paths.size(); ++i) {
        inputs.emplace_back(paths[i]);
        // The returned vector lives until the loop ends, so its elements can be moved out.
        for (NamedFile& read : RowTimesInputs(paths[i], perRun[i]))
            inputs.push_back(std::move(read));
    }
    return inputs;
}

bool ReadMethodFile(const std::string& path, QuantMethod* method, std::string* sha256)
{
    Problem problem;
    if (ReadQuantMethod(path, method, &problem, sha256))
        return true;
    PrintError(problem);
    return false;
}

// Called once the calibration is written: the table goes to stdout, then notes and advice to
// stderr. If the table cannot be printed, PrintOut has told why and the rest is left out.
void TellCurves(const QuantMethod& method, const std::vector<CompoundCalibration>& curves,
                bool table, const std::vector<std::string>& notes)
{
    if (table && !PrintOut(CalibrationTable(method, curves)))
        return;
    PrintNotes(notes);
    // Advice only, and only for a linear model, since a quadratic one already allows for the bend.
    for (const CompoundCalibration& cc : curves)
        if (method.curve.model == CurveModel::Linear && cc.curve.linearity.quadraticNeeded)
            PrintError(cc.name, "the response curves away from the line (Mandel's test, PG " +
                                    Number(cc.curve.linearity.statistic) + " > F " +
                                    Number(cc.curve.linearity.critical) +
                                    "): the method needs \"model\": \"quadratic\"");
}

// Gathers standards and blanks into one list, refuses what it can before the slow work, then
// measures each run, fits the curves and writes the calibration. A run that cannot be measured
// ends the command with no calibration written.
int RunCalibrate(const CalibrateOptions& options)
{
    if (options.standards.empty() && options.sequencePath.empty()) {
        PrintError("calibrate", "give the standards: --standard FILE=AMOUNT or --sequence "
                                "SEQUENCE.csv");
        return 1;
    }
    const ScopedCNumericLocale numbers;
    QuantMethod method;
    if (!ReadMethodFile(options.methodPath, &method))
        return 1;
    // The standards and blanks, from the options or from a sequence.
    Sequence runs;
    // Grows in step with runs.runs: index i is the same run in both, and in the paths, names,
    // timing and peaks made from them.
    std::vector<NamedRun> named;
    if (!options.sequencePath.empty()) {
        Sequence all;
        if (!ReadSequenceFile(options.sequencePath, method, &all))
            return 1;
        for (const SequenceRun& run : all.runs) {
            // Other runs of the sequence play no part in the curves.
            if (run.type != RunType::Standard && run.type != RunType::Blank)
                continue;
            runs.runs.push_back(run);
            named.push_back({RunPath(options.sequencePath, run.file), RunTypeName(run.type),
                             run.file + " (row " + std::to_string(run.row) + ")"});
        }
    }
    for (const std::string& arg : options.standards) {
        SequenceRun run;
        double amount = 0.0;
        if (!ParseStandard(arg, &run.file, &amount))
            return 1;
        run.type = RunType::Standard;
        // A single AMOUNT stands for every compound but the internal standard, in the method's
        // order. With compounds A, B and the internal standard C, "x.csv=5" gives 5, 5, NAN.
        for (const QuantCompound& c : method.compounds)
            run.amounts.push_back(c.name == method.internalStandard ? NAN : amount);
        runs.runs.push_back(run);
        named.push_back({run.file, "standard", arg});
    }
    for (const std::string& file : options.blanks) {
        SequenceRun run;
        run.file = file;
        run.type = RunType::Blank;
        // A blank states no amounts; the list still needs one entry for each compound.
        run.amounts.assign(method.compounds.size(), NAN);
        runs.runs.push_back(run);
        named.push_back({file, "blank", file});
    }
    // One recording counted as several standards would fake the scatter the limits and
    // intervals stand on.
    if (!RefuseRepeatedRuns(named))
        return 1;
    std::vector<std::string> paths, names;
    // paths are what is opened; names keep the spelling of the sequence or the option, so --times
    // can use either.
    for (size_t i = 0; i < named.size(); ++i) {
        paths.push_back(named[i].path);
        names.push_back(runs.runs[i].file);
    }
    std::vector<TimeOptions> timing;
    if (!TimesOfRuns(options, names, paths, &timing))
        return 1;
    // The calibration keeps the method's and each standard's name, as text.
    for (const std::string& name : paths)
        if (!RefuseUnkeepableName(name))
            return 1;
    if (!RefuseUnkeepableName(options.methodPath))
        return 1;
    std::vector<NamedFile> inputs = MeasuredInputs(paths, timing);
    inputs.emplace_back(options.methodPath);
    if (!options.sequencePath.empty())
        inputs.emplace_back(options.sequencePath);
    // Asked before measuring, so that a bad output name does not cost the whole run.
    if (!RefuseClashes(inputs, {options.outPath}))
        return 1;

    std::vector<std::vector<CompoundPeak>> peaks(runs.runs.size());
    std::vector<std::string> notes;
    for (size_t i = 0; i < runs.runs.size(); ++i)
        if (!MeasureRun(named[i].path, method, timing[i], &peaks[i], &notes))
            return 1;
    std::vector<CompoundCalibration> curves;
    std::string subject, error;
    if (!CalibrateSequence(method, options.methodPath, runs, peaks, &curves, &subject, &error)) {
        PrintError(subject, error);
        return 1;
    }
    const std::string json =
        CalibrationJson(method, options.methodPath, ProgramVersionText(), curves);
    if (!WriteOutputs({{options.outPath, json}}))
        return 1;
    // With the calibration itself on stdout the table is held back, so that a reader of the stream
    // gets JSON alone. The notes go to stderr either way.
    TellCurves(method, curves, !NamesStandardOutput(options.outPath), notes);
    return 0;
}

// Reads the method, the calibration and the runs, measures every run that is not a standard, and
// writes the amounts as one CSV to the named file or stdout. A run that fails stops the command
// before any output.
int RunQuant(const QuantOptions& options)
{
    if (options.files.empty() && options.sequencePath.empty()) {
        PrintError("quant", "give the runs: FILE... or --sequence SEQUENCE.csv");
        return 1;
    }
    const ScopedCNumericLocale numbers;
    QuantMethod method;
    if (!ReadMethodFile(options.methodPath, &method))
        return 1;
    std::vector<CompoundCalibration> curves;
    Problem problem;
    if (!ReadCalibration(options.calibrationPath, method, &curves, &problem)) {
        PrintError(problem);
        return 1;
    }
    // The runs: a sequence's (all but its standards are quantified), or the files as unknowns.
    Sequence runs;
    if (!options.sequencePath.empty() && !ReadSequenceFile(options.sequencePath, method, &runs))
        return 1;
    for (const std::string& file : options.files) {
        SequenceRun run;
        run.file = file;
        run.amounts.assign(method.compounds.size(), NAN);
        runs.runs.push_back(run);
    }
    std::vector<std::string> paths, names;
    // paths, names and timing leave the standards out, so their indexes differ from those of
    // runs.runs once a standard has been passed.
    for (const SequenceRun& run : runs.runs)
        if (run.type != RunType::Standard) {
            paths.push_back(RunPath(options.sequencePath, run.file));
            names.push_back(run.file);
        }
    std::vector<TimeOptions> timing;
    if (!TimesOfRuns(options, names, paths, &timing))
        return 1;
    std::vector<NamedFile> inputs = MeasuredInputs(paths, timing);
    inputs.emplace_back(options.methodPath);
    inputs.emplace_back(options.calibrationPath);
    if (!options.sequencePath.empty())
        inputs.emplace_back(options.sequencePath);
    // Settled here so that the clash test and the writing use the same name.
    const std::string out = options.csvPath.empty() ? "-" : options.csvPath;
    if (!RefuseClashes(inputs, {out}))
        return 1;
    // One slot for each run, standards included, so that peaks[i] belongs to runs.runs[i]; a
    // standard's slot stays empty.
    std::vector<std::vector<CompoundPeak>> peaks(runs.runs.size());
    std::vector<std::string> notes;
    // i walks all runs and measured only those in paths. For a standard, an unknown and a blank,
    // the unknown has i 1 and measured 0, the blank i 2 and measured 1.
    for (size_t i = 0, measured = 0; i < runs.runs.size(); ++i) {
        if (runs.runs[i].type == RunType::Standard)
            continue;
        if (!MeasureRun(paths[measured], method, timing[measured], &peaks[i], &notes))
            return 1;
        ++measured;
    }
    const std::string csv = AmountsCsv(method, AmountLines(method, curves, runs, peaks));
    if (!WriteOutputs({{out, csv}}))
        return 1;
    // Left until the write has succeeded, so a failed command ends with its error and not with
    // notes on results that nobody got.
    PrintNotes(notes);
    return 0;
}
