// CheckCommand.h: check, the data-file check and the scan of what the files hold. Returns the
// process's exit status; diagnostics go to stderr, the summaries and findings to stdout. Main
// thread only.
#pragma once

#include "DataScan.h"

#include <string>
#include <vector>

struct CheckOptions {
    std::vector<std::string> files;
    ScanLimits limits;
};
// The data-file check of each file (its diagnostics on stderr, as the desktop program prints
// them), then for each valid file a summary line and its findings on stdout. 0 when every
// file is valid, whatever was found in them.
int RunCheck(const CheckOptions& options);
