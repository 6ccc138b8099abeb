// QuantifyWork.h: one run of the Quantify window's list integrated as batch integrates it:
// checked, loaded, reported as the method integrates it, searched for the compounds and named
// by its SHA-256. Needs no window; runs on the worker Calibrate hands its runs to.
#pragma once

#include "DataFormat.h"
#include "Problem.h"
#include "QuantMethod.h"
#include "RunResult.h"

#include <string>
#include <vector>

// The result of the data file at path, named `name` in it; what a user should know of it is
// added to *notes. progress->cancel stops the reading soon; false then without a problem, else
// false with *problem when the run cannot be read or reported. The data-file check prints its
// diagnostics on stderr, as it does for every window.
bool IntegrateRun(const QuantMethod& method, const std::string& path, const std::string& name,
                  LoadProgress* progress, RunResult* result, std::vector<std::string>* notes,
                  Problem* problem);
