// CheckCommand.cpp: check over the desktop's data-file check and the scan of long logs.
#include "CheckCommand.h"

#include "DataFormat.h"
#include "Diagnostics.h"
#include "InputFile.h"
#include "PointTableLoader.h"

int RunCheck(const CheckOptions& options)
{
    const ScopedCNumericLocale numbers;
    bool allValid = true;
    for (const std::string& file : options.files) {
        DataFileInput input(file);
        if (!input.Check()) { // it has printed why
            allValid = false;
            continue;
        }
        PointTableLoader loader;
        if (!input.Load(loader)) {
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
