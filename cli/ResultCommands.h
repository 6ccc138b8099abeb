// ResultCommands.h: the subcommands that hand a report to other tools: a picture of it (plot)
// and the chromatography interchange file (export). Each returns the process's exit status;
// messages go to stderr. Main thread only.
#pragma once

#include "ReportInputs.h"

#include <string>

struct PlotOptions : SelectionOptions {
    std::string file;
    std::string outPath;    // .svg, .png or .pdf, or "-" for standard output
    std::string formatName; // svg, png or pdf; empty: from outPath's name (SVG for "-")
    int width = 1200;       // pixels (PNG) or points (SVG, PDF)
    int height = 600;
};
// The report's picture of one data file, all of it or nothing.
int RunPlot(const PlotOptions& options);

struct ExportOptions : SelectionOptions {
    std::string file;
    std::string andiPath;
    int channel = 0; // 0 or 1
};
// One channel of one data file and its peaks as an ANDI chromatography file, or nothing.
int RunExport(const ExportOptions& options);
