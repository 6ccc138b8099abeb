// ReportRun.h: quorvex-cli report composed below the tool: from its options to every output
// they name (or the reports for standard output), one data file at a time, making only what is
// asked: no report text without a report to show, no processed data, peak table, drift note
// or PDF unless named. The tool loads the files and writes what the run made. No toolkit; one
// thread.
#pragma once

#include "FileReport.h"
#include "OutputFile.h"
#include "Problem.h"
#include "QuantSetup.h"
#include "SelectionOptions.h"

#include <string>
#include <utility>
#include <vector>

struct ReportOptions : SelectionOptions {
    std::vector<std::string> files;
    std::string reportPath;    // empty: not written
    std::string processedPath; // empty: not written
    std::string csvPath;       // empty: not written
    std::string pdfPath;       // empty: not written
    // With both (and --pdf), the report is made with the method's integration and the PDF adds
    // the amounts of its compounds by the calibration.
    std::string methodPath;
    std::string calibrationPath;
    bool pdfAllPeaks = false; // the PDF lists every peak, even beyond PdfPeakLimit
};

// What a front end gives a run: each data file's rows, loaded its own way, and a place to tell a
// file's problem at once, so that it stands in order among the loader's own diagnostics.
class RunFiles
{
public:
    virtual ~RunFiles() = default;
    // The rows of file, kept until the next Load; false when it cannot be loaded (the front end
    // has told why).
    virtual bool Load(const std::string& file, LoadedRows* rows) = 0;
    virtual void Tell(const Problem& problem) = 0;
};

class ReportRun
{
public:
    // Takes the options, checked against one another, and reads a method and its calibration
    // (whose integration then replaces the options' own, so that the PDF's peaks are those its
    // amounts come from). False with *problem.
    bool Begin(const ReportOptions& options, Problem* problem);
    // The selection options in force: the method's where one was given.
    const SelectionOptions& Selection() const { return options; }

    // Every file the run reads (the data files, the files that time their rows where the times
    // are read, a method and its calibration) and every output it writes, for the refusal of
    // an output over one of them.
    std::vector<NamedFile> Inputs() const;
    std::vector<NamedFile> Outputs() const;

    // The reports of every file of the options, loaded by files, with defaultThreshold where
    // neither the options nor a method give one. A file that cannot be loaded or reported is
    // told and the others are still reported, so that every such file is told at once; a PDF
    // that cannot be made stops the run. True when every file was reported.
    bool Run(RunFiles& files, int defaultThreshold);

    // Each output named and its bytes, in the order they are written; none when the options
    // name no output, and then StandardOutput() holds the reports.
    std::vector<std::pair<std::string, std::string>> Files() const;
    const std::string& StandardOutput() const { return reports; }
    // What the user should know of the reports made, once the outputs are written.
    const std::vector<std::string>& Notes() const { return notes; }

private:
    ReportOptions options;
    bool amounts = false; // a method and calibration were given
    QuantSetup quant;
    ReportNeeds needs;
    std::string csv;                                      // the peak table so far
    std::string reports;                                  // for standard output
    std::string reportText, processedText, noteText, pdf; // of the one file they take
    std::vector<std::string> notes;

    enum class Added {
        Yes,         // the file's report went into the outputs
        FileRefused, // *problem: this file cannot be reported; the others still may be
        Stopped,     // *problem: the run cannot go on (the PDF could not be made)
    };
    Added Add(const std::string& file, const LoadedRows& rows, int defaultThreshold,
              Problem* problem);
    bool NoOutputNamed() const;
    bool MakePdf(const FileReport& made, Problem* problem);
};
