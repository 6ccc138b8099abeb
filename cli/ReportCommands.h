// ReportCommands.h: the subcommands that report on a data file's selection: report (the report
// text, processed data, peak table and PDF), plot (its picture) and export (the chromatography
// interchange file), each composed below the tool (workflow/) and written here. Each returns
// the process's exit status; messages go to stderr. Main thread only.
#pragma once

#include "ReportRun.h"
#include "SelectionOptions.h"

#include <string>

// A report per file with the post-collection window's starting values where none are given.
// Writes every output or none; with no output named, prints the reports on stdout.
int RunReport(const ReportOptions& options);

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
