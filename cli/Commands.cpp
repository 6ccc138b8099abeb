// Commands.cpp: check, report, measure and log over the program's core libraries.
#include "Commands.h"

#include "AudioMeasure.h"
#include "AudioSession.h"
#include "CollectionCycle.h"
#include "Configuration.h"
#include "InputFile.h"
#include "OutputFile.h"
#include "PeakReport.h"
#include "PeakTable.h"
#include "PointTableLoader.h"
#include "Recorder.h"
#include "ReportSession.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <pthread.h>
#include <thread>

namespace
{

const char* const settingsFile = "default.cfg";

std::string Plural(long n, const char* word)
{
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// Writes text to stdout and pushes it out; false (with a message) when that fails.
bool PrintOut(const std::string& text)
{
    errno = 0;
    const bool ok =
        std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
    if (!ok)
        PrintError("standard output",
                   std::string("write failed: ") + (errno ? std::strerror(errno) : "short write"));
    return ok;
}

// The rows of a loaded table, freed with it.
struct OwnedTable {
    PointTable rows = nullptr;
    int count = 0;
    OwnedTable(PointTable table, int n) : rows(table), count(n) {}
    ~OwnedTable() { FreePointTable(rows, count); }
    OwnedTable(const OwnedTable&) = delete;
    OwnedTable& operator=(const OwnedTable&) = delete;
};

// "2024-05-01T12:00:00.123Z"
std::string UtcTimestamp(std::chrono::system_clock::time_point when)
{
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(when.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + n, sizeof text - n, ".%03dZ", static_cast<int>(ms % 1000));
    return text;
}

std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void OnStopSignal(int) { stopRequested.store(true); }

// Keeps SIGINT and SIGTERM away from the calling thread, and so from every thread it starts,
// until Release(): the audio library's threads must never take them, or an interrupted wait
// there can end the input stream.
class StopSignalsBlocked
{
public:
    StopSignalsBlocked()
    {
        sigset_t stopSignals;
        sigemptyset(&stopSignals);
        sigaddset(&stopSignals, SIGINT);
        sigaddset(&stopSignals, SIGTERM);
        blocked = pthread_sigmask(SIG_BLOCK, &stopSignals, &previous) == 0;
    }
    ~StopSignalsBlocked() { Release(); }
    StopSignalsBlocked(const StopSignalsBlocked&) = delete;
    StopSignalsBlocked& operator=(const StopSignalsBlocked&) = delete;
    void Release()
    {
        if (blocked)
            pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        blocked = false;
    }

private:
    sigset_t previous;
    bool blocked = false;
};

} // namespace

void PrintError(const std::string& subject, const std::string& problem)
{
    std::fprintf(stderr, "quorvex-cli: %s: %s\n", subject.c_str(), problem.c_str());
    std::fflush(stderr);
}

int RunCheck(const CheckOptions& options)
{
    const ScopedCNumericLocale numbers;
    bool allValid = true;
    for (const std::string& file : options.files) {
        if (!CheckDataFile(file)) { // it has printed why
            allValid = false;
            continue;
        }
        PointTableLoader loader;
        if (!loader.Load(file.c_str())) {
            allValid = false;
            continue;
        }
        const std::vector<Finding> findings = ScanRows(loader.GetRows(), loader.GetPointCount(),
                                                       loader.GetChannels(), options.limits);
        std::string out = file + ": valid, " + Plural(loader.GetPointCount(), "row") + ", " +
                          Plural(loader.GetChannels(), "channel") + ", " +
                          Plural(static_cast<long>(findings.size()), "finding") + "\n";
        for (const Finding& f : findings)
            out += FormatFinding(file, f);
        if (!PrintOut(out))
            return 1;
    }
    return allValid ? 0 : 1;
}

int RunReport(const ReportOptions& options)
{
    const ScopedCNumericLocale numbers;
    if (options.files.size() > 1 &&
        (!options.reportPath.empty() || !options.processedPath.empty())) {
        PrintError("report", "--report and --processed take one FILE; --csv takes several");
        return 1;
    }
    const OutputClash clash = FindOutputClash(
        options.files, {options.reportPath, options.processedPath, options.csvPath});
    if (!clash.output.empty()) {
        PrintError(clash.output, clash.problem + "; nothing was written");
        return 1;
    }
    int defaultThreshold = 0;
    if (!options.hasThreshold)
        defaultThreshold = Configuration(settingsFile).peak_threshold;

    bool failed = false;
    std::string csv = PeakCsvHeader();
    std::string reports;
    std::string reportText;
    std::string processedText;
    for (const std::string& file : options.files) {
        if (!CheckDataFile(file)) { // it has printed why
            failed = true;
            continue;
        }
        PointTableLoader loader;
        if (!loader.Load(file.c_str())) {
            failed = true;
            continue;
        }
        const int rowCount = loader.GetPointCount();
        const int channels = loader.GetChannels();
        if (rowCount < 2) {
            PrintError(file,
                       "a report needs at least 2 rows, the file has " + std::to_string(rowCount));
            failed = true;
            continue;
        }
        OwnedTable table(loader.ReleaseTable(), rowCount);
        const ReportSession session(table.rows, rowCount, channels, defaultThreshold);
        ReportSelection s = session.GetStart().selection;
        if (options.hasBaseline)
            s.baseline = static_cast<float>(options.baseline);
        if (options.hasThreshold)
            s.threshold = options.threshold;
        if (options.hasOffset && channels == 2)
            s.offset = static_cast<float>(options.offset);
        s.start = options.start;
        s.width = options.hasWidth ? options.width : rowCount - options.start;
        if (!session.Fits(s)) {
            const long long last = static_cast<long long>(s.start) + s.width - 1;
            PrintError(file, "the selection of rows " + std::to_string(s.start) + "-" +
                                 std::to_string(last) + " does not fit rows 0-" +
                                 std::to_string(rowCount - 1) +
                                 " (a report needs at least 2 rows)");
            failed = true;
            continue;
        }
        const std::unique_ptr<PeakReport> made(session.MakeReport(s));
        if (!made) {
            PrintError(file, "too large to report (" + Plural(s.width, "row") + ")");
            failed = true;
            continue;
        }
        const PeakReport& report = *made;
        const std::string& text = report.text;
        csv += PeakCsvLines(file, PeakRows(report), s);
        reportText = text;
        processedText = report.ProcessedDataText();
        if (options.files.size() > 1)
            reports += "==> " + file + " <==\n";
        reports += text + "\n";
    }
    if (failed)
        return 1;

    std::vector<std::pair<std::string, std::string>> outputs;
    if (!options.reportPath.empty())
        outputs.emplace_back(options.reportPath, reportText);
    if (!options.processedPath.empty())
        outputs.emplace_back(options.processedPath, processedText);
    if (!options.csvPath.empty())
        outputs.emplace_back(options.csvPath, csv);
    if (outputs.empty())
        return PrintOut(reports) ? 0 : 1;
    return WriteAllOrNone(outputs) ? 0 : 1;
}

int RunMeasure(const MeasureOptions& options)
{
    const ScopedCNumericLocale numbers;
    std::string error;
    if (!RefuseFolder(options.audioPath))
        return 1;
    std::unique_ptr<FrameSource> source = OpenAudioFile(options.audioPath, &error);
    if (!source) {
        PrintError(options.audioPath, error);
        return 1;
    }
    MeasureSettings settings;
    settings.channels = options.channels;
    if (settings.channels == 0) {
        if (source->GetChannels() > 2) {
            PrintError(options.audioPath, "has " + Plural(source->GetChannels(), "channel") +
                                              "; choose the first one or two with --channels");
            return 1;
        }
        settings.channels = source->GetChannels();
    } else if (settings.channels > source->GetChannels()) {
        PrintError(options.audioPath, "has " + Plural(source->GetChannels(), "channel") +
                                          ", --channels asks for " +
                                          std::to_string(settings.channels));
        return 1;
    }
    if (!options.hasPeriod || !options.hasPointsAvg) {
        const Configuration config(settingsFile);
        settings.periodMs = config.period;
        settings.pointsAvg = config.points_avg;
    }
    if (options.hasPeriod)
        settings.periodMs = options.periodMs;
    if (options.hasPointsAvg)
        settings.pointsAvg = options.pointsAvg;

    std::string lines;
    if (!MeasureRecording(*source, settings, &lines, &error)) {
        PrintError(options.audioPath, error);
        return 1;
    }
    return PrintOut(lines) ? 0 : 1;
}

int RunLog(const LogOptions& options, const std::atomic<bool>& stop)
{
    using Clock = std::chrono::steady_clock;
    const ScopedCNumericLocale numbers;
    const Configuration config(settingsFile);
    const int channels = options.channels;

    // Both files exist before any audio runs; a failed start leaves the targets untouched.
    OutputFile raw(options.rawPath);
    if (!raw.Open()) {
        PrintError(options.rawPath, raw.GetError());
        return 1;
    }
    std::unique_ptr<OutputFile> times;
    if (!options.timesPath.empty()) {
        times = std::make_unique<OutputFile>(options.timesPath);
        if (!times->Open() || !times->Write("index,utc,elapsed_ms\n") || !times->Flush()) {
            PrintError(options.timesPath, times->GetError());
            return 1;
        }
    }

    bool failed = false;
    {
        StopSignalsBlocked signalsBlocked; // while PortAudio starts its threads
        AudioSession session;
        Recorder recorder(channels);
        if (!recorder.Start(session, config.sample_rate)) {
            const char* why = recorder.GetErrorText();
            std::fprintf(stderr, "Error opening recording stream: %s\n", why ? why : "");
            std::fflush(stderr);
            recorder.Close(); // before the session ends PortAudio
            return 1;
        }
        signalsBlocked.Release();
        CollectionCycle cycle(config.period, config.points_avg, channels);
        float lastFrequencies[2] = {0.0f, 0.0f};
        const Clock::time_point started = Clock::now();
        const bool timed = options.durationS > 0.0;
        const Clock::time_point end =
            started + std::chrono::duration_cast<Clock::duration>(
                          std::chrono::duration<double>(timed ? options.durationS : 0.0));
        Clock::time_point next = started + std::chrono::milliseconds(cycle.Begin());
        long pointIndex = 0;
        for (;;) {
            // Short sleeps, so that a stop request or the time limit is seen at once whichever
            // thread the signal interrupted.
            bool over = false;
            for (;;) {
                const Clock::time_point now = Clock::now();
                if (stop.load() || (timed && now >= end)) {
                    over = true;
                    break;
                }
                if (now >= next)
                    break;
                Clock::time_point wake = std::min(next, now + std::chrono::milliseconds(20));
                if (timed)
                    wake = std::min(wake, end);
                std::this_thread::sleep_until(wake);
            }
            if (over)
                break;
            if (!recorder.IsActive() && !stop.load()) {
                PrintError(options.rawPath, "the input stream stopped after " +
                                                Plural(pointIndex, "line") + "; those are kept");
                failed = true;
                break;
            }
            double average[2] = {0.0, 0.0};
            if (RunCollectionTick(cycle, recorder, lastFrequencies, average)) {
                const off_t rawBefore = raw.GetBytesWritten();
                const off_t timesBefore = times ? times->GetBytesWritten() : 0;
                const auto elapsed =
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
                const std::string line =
                    FormatPointLine(static_cast<int>(pointIndex), average, channels);
                OutputFile* failing = nullptr;
                if (!raw.Write(line) || !raw.Flush())
                    failing = &raw;
                else if (times && (!times->Write(std::to_string(pointIndex) + "," +
                                                 UtcTimestamp(std::chrono::system_clock::now()) +
                                                 "," + std::to_string(elapsed.count()) + "\n") ||
                                   !times->Flush()))
                    failing = times.get();
                if (failing) {
                    // Both files keep exactly the lines completed before this one.
                    PrintError(failing->GetPath(), failing->GetError() + "; stopped after " +
                                                       Plural(pointIndex, "line"));
                    failed = true;
                    if (!raw.TruncateTo(rawBefore)) {
                        PrintError(options.rawPath, raw.GetError());
                        raw.Abandon();
                    }
                    if (times && !times->TruncateTo(timesBefore)) {
                        PrintError(options.timesPath, times->GetError());
                        times->Abandon();
                    }
                    break;
                }
                ++pointIndex;
                if (options.points > 0 && pointIndex >= options.points)
                    break;
            }
            // One-shot, restarted after the tick, as the collection window's timer.
            next = Clock::now() + std::chrono::milliseconds(cycle.NextIntervalMs());
        }
        recorder.Close(); // the stream ends before PortAudio does, with the session
    }

    if (!raw.GetTempPath().empty() && !raw.Commit()) {
        PrintError(options.rawPath, raw.GetError());
        failed = true;
    }
    if (times && !times->GetTempPath().empty() && !times->Commit()) {
        PrintError(options.timesPath, times->GetError());
        failed = true;
    }
    return failed ? 1 : 0;
}

const std::atomic<bool>& InstallStopHandlers()
{
    struct sigaction action {
    };
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND; // a second signal ends the process the usual way
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    return stopRequested;
}
