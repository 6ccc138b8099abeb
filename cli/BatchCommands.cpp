// BatchCommands.cpp: batch over the sequence's runs: the integration shared out over worker
// processes (each its own standard error, so that a refusal stays one line), the results
// passed back as the result files' text, and the calibration and amounts made from them as
// calibrate and quant make theirs.
#include "BatchCommands.h"

#include "BatchWork.h"
#include "CalibrationFile.h"
#include "CollectCommands.h"
#include "Diagnostics.h"
#include "FileIdentity.h"
#include "InputFile.h"
#include "QuantCommands.h"
#include "QuantTables.h"
#include "RowTimes.h"
#include "RunRecord.h"
#include "RunResult.h"
#include "SequenceCalibration.h"
#include "SmallFile.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace
{

// A result file is a few kilobytes; anything far larger is not one.
const size_t largestResultFile = 16 << 20;

// One run integrated: its peaks and identity, or false with the reason printed (one line).
bool IntegrateOne(const std::string& path, const std::string& name, const QuantMethod& method,
                  const TimeOptions& times, RunResult* result, std::vector<std::string>* notes)
{
    // Filled locally and copied to *result at the end, so a run that fails part-way leaves the
    // caller's entry as it was.
    RunResult r;
    r.file = name;
    if (!MeasureRun(path, method, times, &r.peaks, notes))
        return false;
    FileIdentity identity;
    std::string error;
    if (!ReadFileIdentity(path, &identity, &error)) {
        PrintError(path, error);
        return false;
    }
    r.size = identity.size;
    r.sha256 = identity.sha256;
    *result = r;
    return true;
}

// Writes the whole string, however many calls that takes: write may accept just part of it on a
// pipe, so done moves on by what was taken. A call interrupted by a signal is repeated; another
// error, or a write of nothing, gives false.
bool WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// A worker process's share: runs first, first + step, ... each sent to fd as
// "<index> <0 ok | 1 failed> <length> <notes' length>\n", the result file's text or the line
// it printed, and its notes, one a line.
[[noreturn]] void Work(const QuantMethod& method, const std::vector<std::string>& paths,
                       const std::vector<std::string>& names, const std::vector<TimeOptions>& times,
                       size_t first, size_t step, int fd)
{
    // From here on what this process prints to standard error lands in a temporary file, from
    // which the line of a failed run is read back and sent to the parent. If no temporary file can
    // be made, standard error stays the parent's and the failure goes out with an empty payload.
    FILE* printed = std::tmpfile();
    if (printed)
        dup2(fileno(printed), STDERR_FILENO);
    // The runs are dealt out by stride, so no two workers share one: with 8 runs and 3 workers,
    // worker 0 takes 0, 3, 6, worker 1 takes 1, 4, 7 and worker 2 takes 2, 5.
    for (size_t i = first; i < paths.size(); i += step) {
        RunResult r;
        std::vector<std::string> notes;
        const bool ok = IntegrateOne(paths[i], names[i], method, times[i], &r, &notes);
        std::string payload, told;
        for (const std::string& note : notes)
            told += note + "\n";
        if (ok) {
            payload = RunResultJson(method, ProgramVersionText(), r);
        } else if (printed) {
            std::fflush(stderr);
            // Descriptor 2 duplicates the temporary file's descriptor and so shares its offset:
            // once stderr is flushed, the position is the length of what was printed. A failing
            // ftell (-1) counts as 0 below.
            const long length = std::ftell(printed);
            payload.resize(static_cast<size_t>(std::max(0L, length)));
            std::rewind(printed);
            payload.resize(std::fread(payload.data(), 1, payload.size(), printed));
            std::rewind(printed);
            if (ftruncate(fileno(printed), 0) != 0)
                payload += "";
        }
        // The lengths go ahead of the text because payload and notes may hold newlines themselves.
        // The index goes along because the parent receives the workers' messages in no fixed
        // order.
        const std::string head = std::to_string(i) + (ok ? " 0 " : " 1 ") +
                                 std::to_string(payload.size()) + " " +
                                 std::to_string(told.size()) + "\n";
        if (!WriteAll(fd, head + payload + told))
            _exit(1);
        // The later runs of this share have higher indices, so none of them could become the
        // lowest failure, which is the one the parent reports.
        if (!ok)
            break;
    }
    close(fd);
    // _exit and not exit: the child must not run the exit handlers or flush the stdio buffers it
    // inherited from the parent.
    _exit(0);
}

// The parent's view of one child: fd is the read end of its pipe, and goes back to -1 once the
// child's stream has ended, which takes it out of the polling.
struct Worker {
    pid_t pid = -1;
    int fd = -1;
    std::string pending; // bytes read and not yet a whole message
};

// Integrates every run with up to `jobs` worker processes. False with the failure of the
// lowest run that failed printed (that run's one line), once every run before it is done.
bool IntegrateAll(const QuantMethod& method, const std::vector<std::string>& paths,
                  const std::vector<std::string>& names, const std::vector<TimeOptions>& times,
                  int jobs, std::vector<RunResult>* results, std::vector<std::string>* notes)
{
    // One slot per run in sequence order, so results can be stored by index in whatever order they
    // arrive.
    results->assign(paths.size(), RunResult());
    // At least one job and no more workers than runs: 8 jobs for 3 runs make 3 workers, and 0 or
    // negative jobs make 1. With no runs this is 0, which the branch below handles as well.
    const size_t workers = std::min(paths.size(), static_cast<size_t>(std::max(1, jobs)));
    if (workers <= 1) {
        // Without workers the runs go in order in this process, so the first failure is also the
        // lowest one and its line goes straight to standard error.
        for (size_t i = 0; i < paths.size(); ++i)
            if (!IntegrateOne(paths[i], names[i], method, times[i], &(*results)[i], notes))
                return false;
        return true;
    }
    // Emptied before fork, since a child gets a copy of whatever is still buffered and could write
    // it a second time.
    std::fflush(stdout);
    std::fflush(stderr);
    std::vector<Worker> pool(workers);
    for (size_t w = 0; w < workers; ++w) {
        int ends[2];
        if (pipe(ends) != 0) {
            PrintError("batch", std::string("no pipe to a worker: ") + std::strerror(errno));
            return false;
        }
        const pid_t pid = fork();
        if (pid == 0) {
            // The child keeps just its own write end; the read ends it inherited, its own and
            // those of the workers started before it, belong to the parent.
            close(ends[0]);
            for (size_t v = 0; v < w; ++v)
                close(pool[v].fd);
            Work(method, paths, names, times, w, workers, ends[1]);
        }
        // Closed before the next fork, so that later workers don't inherit it. The parent sees the
        // end of a pipe when its last write end is closed, so a copy left open here would keep
        // read from ever returning 0.
        close(ends[1]);
        if (pid < 0) {
            close(ends[0]);
            PrintError("batch", std::string("no worker process: ") + std::strerror(errno));
            // The workers already started are stopped and reaped, so none goes on integrating for
            // a batch that has given up.
            for (size_t v = 0; v < w; ++v) {
                kill(pool[v].pid, SIGTERM);
                waitpid(pool[v].pid, nullptr, 0);
                close(pool[v].fd);
            }
            return false;
        }
        pool[w].pid = pid;
        pool[w].fd = ends[0];
    }

    std::vector<char> done(paths.size(), 0);
    std::vector<std::string> told(paths.size()); // each run's notes, one a line
    // paths.size() stands for no failure, which makes settled() wait for every run until one
    // fails.
    size_t failedAt = paths.size();
    std::string failure;
    bool broken = false; // a worker ended without telling what became of its runs
    // True once each run below the lowest known failure has reported. With 6 runs on 3 workers, a
    // failure of run 3 still waits for 0, 1 and 2; if 2 then fails as well, failedAt drops to 2
    // and just 0 and 1 matter. This keeps the reported failure the same whichever worker is
    // faster.
    const auto settled = [&] {
        for (size_t i = 0; i < failedAt; ++i)
            if (!done[i])
                return false;
        return true;
    };
    size_t open = workers;
    while (open > 0 && !settled() && !broken) {
        // Built anew each round, because workers whose pipe has ended must no longer be polled.
        std::vector<pollfd> fds;
        for (const Worker& w : pool)
            if (w.fd >= 0)
                fds.push_back({w.fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            broken = true;
            break;
        }
        for (const pollfd& p : fds) {
            // A hang-up is handled by reading too: what the worker wrote before it ended is still
            // in the pipe and comes out before read returns 0.
            if (!(p.revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            Worker& w = *std::find_if(pool.begin(), pool.end(),
                                      [&](const Worker& x) { return x.fd == p.fd; });
            char buffer[65536];
            const ssize_t n = read(w.fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            // The end of this worker's stream. Runs it did not report keep done at 0 and are
            // caught after the loop.
            if (n <= 0) {
                close(w.fd);
                w.fd = -1;
                --open;
                continue;
            }
            w.pending.append(buffer, static_cast<size_t>(n));
            for (;;) { // every whole message in what has come
                const size_t eol = w.pending.find('\n');
                if (eol == std::string::npos)
                    break;
                std::istringstream head(w.pending.substr(0, eol));
                size_t index = 0, length = 0, notesLength = 0;
                int status = 0;
                if (!(head >> index >> status >> length >> notesLength) || index >= paths.size()) {
                    broken = true;
                    break;
                }
                // The body has not fully arrived, so the header stays in pending and is parsed
                // again after the next read. For "2 0 900 40" the newline is at 10, and 10 + 1 +
                // 900 + 40 = 951 bytes are needed.
                if (w.pending.size() < eol + 1 + length + notesLength)
                    break;
                const std::string payload = w.pending.substr(eol + 1, length);
                told[index] = w.pending.substr(eol + 1 + length, notesLength);
                w.pending.erase(0, eol + 1 + length + notesLength);
                done[index] = 1;
                std::string error;
                if (status == 0 && !ParseRunResult(payload, method, &(*results)[index], &error)) {
                    broken = true;
                    break;
                }
                // A later message replaces the failure just when its run comes earlier in the
                // sequence.
                if (status != 0 && index < failedAt) {
                    failedAt = index;
                    failure = payload;
                }
            }
        }
    }
    // Workers may still be busy with runs after the failed one, whose results are not wanted; they
    // are stopped. Each child is then waited for, so none is left as a zombie.
    for (Worker& w : pool) {
        if (w.fd >= 0) {
            kill(w.pid, SIGTERM);
            close(w.fd);
        }
        int status = 0;
        while (waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (failedAt < paths.size()) {
        std::fputs(failure.c_str(), stderr);
        std::fflush(stderr);
        return false;
    }
    // Notes are handed on here and not on arrival, so they come out in the order of the sequence.
    for (size_t i = 0; i < paths.size(); ++i) {
        if (!done[i]) {
            PrintError(paths[i], "its worker process ended before it was integrated");
            return false;
        }
        std::istringstream lines(told[i]);
        for (std::string note; std::getline(lines, note);)
            notes->push_back(note);
    }
    return true;
}

bool ReadSmallText(const std::string& path, std::string* text)
{
    // A device such as /dev/zero never ends and a FIFO nothing writes into would hold the
    // batch: both are refused as any small file's reader refuses them; a pipe is read once.
    SmallFileRules rules;
    rules.what = "a run result";
    rules.maxBytes = largestResultFile;
    rules.streams = true;
    std::string error;
    if (ReadSmallFile(path, rules, text, &error))
        return true;
    PrintError(path, error);
    return false;
}

// The results named on the command line, one per run of the sequence, matched by the run's
// file as the sequence or the batch names it.
bool ReadResults(const BatchOptions& options, const QuantMethod& method, const Sequence& sequence,
                 std::vector<RunResult>* results)
{
    results->assign(sequence.runs.size(), RunResult());
    // The result file that filled each run's slot; empty means none yet. It serves to refuse a
    // second result for a run and, at the end, to find runs without one.
    std::vector<std::string> from(sequence.runs.size());
    for (const std::string& path : options.fromResults) {
        std::string text, error;
        RunResult r;
        if (!ReadSmallText(path, &text))
            return false;
        if (!ParseRunResult(text, method, &r, &error)) {
            PrintError(path, error);
            return false;
        }
        int index = sequence.Find(r.file);
        // The fallback for a result that carries the run's path and not its name in the sequence:
        // IntegrateOnly stores the path as it was given on the command line.
        for (size_t i = 0; index < 0 && i < sequence.runs.size(); ++i)
            if (RunPath(options.input, sequence.runs[i].file) == r.file)
                index = static_cast<int>(i);
        if (index < 0) {
            PrintError(path, "its run " + r.file + " is no run of " + options.input);
            return false;
        }
        if (!from[index].empty()) {
            PrintError(path,
                       "a second result of " + r.file + " (the first is " + from[index] + ")");
            return false;
        }
        from[index] = path;
        (*results)[index] = r;
    }
    for (size_t i = 0; i < sequence.runs.size(); ++i) {
        if (from[i].empty()) {
            PrintError(options.input, "row " + std::to_string(sequence.runs[i].row) +
                                          ": no result of " + sequence.runs[i].file +
                                          " among --from-results");
            return false;
        }
    }
    return true;
}

// Here options.input is a single run and not a sequence. The text written is in the form
// ReadResults takes back, so runs can be integrated separately and joined later.
int IntegrateOnly(const BatchOptions& options, const QuantMethod& method)
{
    std::vector<TimeOptions> timing;
    if (!TimesOfRuns(options, {options.input}, {options.input}, &timing))
        return 1;
    std::vector<NamedFile> inputs = MeasuredInputs({options.input}, timing);
    inputs.emplace_back(options.methodPath);
    // Checked before integrating, so a clash costs no work and nothing has been written yet.
    if (!RefuseClashes(inputs, {options.outPath}))
        return 1;
    RunResult r;
    std::vector<std::string> notes;
    if (!IntegrateOne(options.input, options.input, method, timing[0], &r, &notes))
        return 1;
    if (!WriteOutputs({{options.outPath, RunResultJson(method, ProgramVersionText(), r)}}))
        return 1;
    PrintNotes(notes);
    return 0;
}

} // namespace

// Returns the exit status: 0, or 1 once a step has failed. The steps go from reading and checking,
// through integrating or reading results, to composing and then writing.
int RunBatch(const BatchOptions& options)
{
    const ScopedCNumericLocale numbers;
    QuantMethod method;
    std::string methodSha256; // of the bytes read: a method through a pipe is read once
    if (!ReadMethodFile(options.methodPath, &method, &methodSha256))
        return 1;
    if (options.integrateOnly)
        return IntegrateOnly(options, method);

    Sequence sequence;
    if (!ReadSequenceFile(options.input, method, &sequence))
        return 1;
    // paths, names, timing, named and results all run parallel to sequence.runs: index i is the
    // same run in each.
    std::vector<std::string> paths, names;
    for (const SequenceRun& run : sequence.runs) {
        paths.push_back(RunPath(options.input, run.file));
        names.push_back(run.file);
    }
    if (!options.fromResults.empty() && (options.hasSecondsPerLine || !options.times.empty())) {
        PrintError("batch", "--times and --seconds-per-line time the runs integrated here; the "
                            "results were integrated with the times of their own run");
        return 1;
    }
    std::vector<TimeOptions> timing;
    if (!TimesOfRuns(options, names, paths, &timing))
        return 1;
    std::vector<NamedFile> inputs = {options.methodPath, options.input};
    // The run files count as inputs just when they are integrated here; with --from-results the
    // result files take their place.
    if (options.fromResults.empty())
        for (NamedFile& read : MeasuredInputs(paths, timing))
            inputs.push_back(std::move(read));
    for (const std::string& result : options.fromResults)
        inputs.push_back(result);
    if (!RefuseClashes(inputs, {options.outPath, options.csvPath, options.pdfPath}))
        return 1;
    // The same file twice is refused before any is integrated; a copy once its bytes are known.
    std::vector<NamedRun> named;
    for (size_t i = 0; i < sequence.runs.size(); ++i)
        named.push_back({paths[i], RunTypeName(sequence.runs[i].type),
                         names[i] + " (row " + std::to_string(sequence.runs[i].row) + ")"});

    std::vector<RunResult> results;
    std::vector<std::string> notes;
    if (options.fromResults.empty()) {
        if (!RefuseRepeatedRuns(named, false))
            return 1;
        // Without a job count there is one worker per processor online; if sysconf cannot tell
        // (-1), one.
        const int jobs = options.jobs > 0
                             ? options.jobs
                             : static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
        if (!IntegrateAll(method, paths, names, timing, jobs, &results, &notes))
            return 1;
    } else if (!ReadResults(options, method, sequence, &results)) {
        return 1;
    }
    BatchInput in;
    in.method = method;
    in.methodFile = options.methodPath;
    in.sequence = sequence;
    in.sequenceFile = options.input;
    in.results = results;
    in.paths = paths;
    in.calibrationFile = options.outPath;
    in.pdf = !options.pdfPath.empty();
    in.programVersion = ProgramVersionText();
    in.madeUtc = CurrentUtcText();
    if (in.pdf)
        in.methodSha256 = methodSha256;
    BatchOutputs made;
    Problem problem;
    // The calibration, the amounts and the PDF are all composed in memory before the first output
    // is written, so a batch that cannot be calculated leaves no files behind.
    if (!ComposeBatch(in, &made, &problem)) {
        PrintError(problem);
        return 1;
    }
    std::vector<std::pair<std::string, std::string>> outputs = {
        {options.outPath, made.calibrationJson}};
    if (!options.csvPath.empty())
        outputs.push_back({options.csvPath, made.amountsCsv});
    if (in.pdf)
        outputs.push_back({options.pdfPath, made.pdf});
    if (!WriteOutputs(outputs))
        return 1;
    // When an output goes to standard output, the summary moves to standard error so that it does
    // not mix with the data.
    const bool toStdout = NamesStandardOutput(options.outPath) ||
                          NamesStandardOutput(options.csvPath) ||
                          NamesStandardOutput(options.pdfPath);
    TellCurves(method, made.curves, !toStdout, notes);
    const std::string summary = made.summary + "\n";
    if (toStdout) {
        std::fputs(("quorvex-cli: " + summary).c_str(), stderr);
        std::fflush(stderr);
        return 0;
    }
    // A summary that cannot be printed makes the exit status 1, although the output files are
    // already written.
    return PrintOut(summary) ? 0 : 1;
}
