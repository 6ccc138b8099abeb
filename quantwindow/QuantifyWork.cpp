// QuantifyWork.cpp: a run, read in one pass and integrated.
#include "QuantifyWork.h"

#include "FileIdentity.h"
#include "MethodReport.h"
#include "PointTableLoader.h"

#include <sys/stat.h>

// Turns one data file into a RunResult. The points are loaded into a table, MakeMethodReport
// integrates them by the method, and the peaks are taken from that report before the file's size
// and SHA-256 are added. *result is assigned only as the last step, so a failure or a cancel
// leaves it as it was.
bool IntegrateRun(const QuantMethod& method, const std::string& path, const std::string& name,
                  LoadProgress* progress, RunResult* result, std::vector<std::string>* notes,
                  Problem* problem)
{
    struct stat info {
    };
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        *problem = {path, "a folder, not a data file"};
        return false;
    }
    // Checked and loaded in one reading, as the menu opens a file.
    PointTableLoader loader;
    if (!loader.CheckAndLoad(path.c_str(), progress)) {
        if (!progress->cancel)
            *problem = {path, loader.GetFailure() == LoadFailure::Invalid
                                  ? std::string("not a valid data file")
                              : loader.GetFailure() == LoadFailure::BeyondSinglePrecision
                                  ? BeyondSinglePrecisionText(loader.GetFailedLine())
                                  : std::string("could not be loaded")};
        return false;
    }
    const int rows = loader.GetPointCount();
    const int channels = loader.GetChannels();
    // ReleaseTable hands the table to this function, so both outcomes of the report below must
    // reach FreePointTable, which needs rows again.
    PointTable table = loader.ReleaseTable();
    FileReport made;
    const bool reported = MakeMethodReport(path, LoadedRows{table, rows, channels}, method,
                                           TimeOptions(), TextWanted::No, &made, problem);
    RunResult r;
    if (reported) {
        r.file = name;
        r.peaks = MethodPeaks(method, made);
        notes->insert(notes->end(), made.notes.begin(), made.notes.end());
    }
    // Done whether or not the report was made, which is why the failure return waits until after
    // it; the peaks and notes have already been taken from made.
    made.report.reset();
    FreePointTable(table, rows);
    if (!reported)
        return false;
    FileIdentity identity;
    std::string error;
    if (!ReadFileIdentity(path, &identity, &error)) {
        *problem = {path, error};
        return false;
    }
    r.size = identity.size;
    r.sha256 = identity.sha256;
    *result = r;
    return true;
}
