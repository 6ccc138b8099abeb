// Commands.cpp: check and report over the program's core libraries (measure and log are in
// CollectCommands.cpp).
#include "Commands.h"

#include "Configuration.h"
#include "InputFile.h"
#include "OutputFile.h"
#include "PeakReport.h"
#include "PeakTable.h"
#include "PointTableLoader.h"
#include "ReportSession.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace
{

const char* const settingsFile = "default.cfg";

// The rows of a loaded table, freed with it.
struct OwnedTable {
    PointTable rows = nullptr;
    int count = 0;
    OwnedTable(PointTable table, int n) : rows(table), count(n) {}
    ~OwnedTable() { FreePointTable(rows, count); }
    OwnedTable(const OwnedTable&) = delete;
    OwnedTable& operator=(const OwnedTable&) = delete;
};

} // namespace

void PrintError(const std::string& subject, const std::string& problem)
{
    std::fprintf(stderr, "quorvex-cli: %s: %s\n", subject.c_str(), problem.c_str());
    std::fflush(stderr);
}

std::string Plural(long n, const char* word)
{
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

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
