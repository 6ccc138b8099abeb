// CheckCommand.cpp: check over the desktop's data-file check and the scan of long logs, in one
// reading of each file that holds no table.
#include "CheckCommand.h"

#include "DataFileCheck.h"
#include "DataFormat.h"
#include "DataScan.h"
#include "Diagnostics.h"
#include "InputFile.h"
#include "PointTableLoader.h"

#include <cstdio>
#include <memory>

namespace
{

// The rows of one file as the check hands them on, scanned for findings as they come, so that
// the check holds no table whatever the file's size.
class ScannedRows : public CountedRows
{
public:
    explicit ScannedRows(const ScanLimits& limits) : limits(limits) {}
    void Begin(int n) override
    {
        CountedRows::Begin(n);
        scan = std::make_unique<RowScan>(n, limits);
    }
    // The findings, once the file has been read (none for an empty file).
    RowScan* Scan()
    {
        if (scan)
            scan->End();
        return scan.get();
    }

private:
    void Keep(int count, const float*, const float* const* y) override
    {
        for (int i = 0; i < count; ++i) {
            const float row[2] = {y[0][i], y[1][i]};
            scan->Add(row);
        }
    }

    ScanLimits limits;
    std::unique_ptr<RowScan> scan;
};

// The summary line and the findings of a file that passed, written out as they are merged.
bool PrintFindings(const std::string& file, const ScannedRows& rows, RowScan* scan)
{
    const long long count = scan ? scan->Count() : 0;
    std::string out = file + ": valid, " + Plural(rows.GetRows(), "row") + ", " +
                      Plural(rows.GetChannels(), "channel") + ", " +
                      Plural(static_cast<long>(count), "finding") + "\n";
    bool written = true;
    const bool merged = !scan || scan->Emit([&](const Finding& f) {
        out += FormatFinding(file, f);
        if (out.size() < (1 << 16))
            return true;
        written = PrintOut(out);
        out.clear();
        return written;
    });
    if (!written)
        return false;
    if (!merged) {
        PrintError(file, "the findings could not be read back from a temporary file");
        return false;
    }
    return PrintOut(out);
}

} // namespace

int RunCheck(const CheckOptions& options)
{
    const ScopedCNumericLocale numbers;
    bool allValid = true;
    for (const std::string& file : options.files) {
        DataFileInput input(file);
        ScannedRows rows(options.limits);
        if (!input.Check(rows)) { // it has printed why
            allValid = false;
            continue;
        }
        // What a load of the file would refuse, told as the other commands tell it.
        if (rows.IsBeyondCount()) {
            std::fprintf(stderr, "Error loading input file %s: too large to load (more than %s)\n",
                         file.c_str(), Plural(rows.GetRows(), "row").c_str());
            std::fflush(stderr);
            allValid = false;
            continue;
        }
        if (rows.GetFailedLine() > 0) {
            PrintError(file, BeyondSinglePrecisionText(rows.GetFailedLine()));
            allValid = false;
            continue;
        }
        if (!PrintFindings(file, rows, rows.Scan()))
            return 1;
    }
    return allValid ? 0 : 1;
}
