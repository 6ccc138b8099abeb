// ReportCommands.cpp: report, plot and export: options in, files out, the work in workflow/.
#include "ReportCommands.h"

#include "Configuration.h"
#include "DataFormat.h"
#include "Diagnostics.h"
#include "FileReport.h"
#include "InputFile.h"
#include "ReportProducts.h"
#include "RowTimes.h"
#include "TracePlot.h"

#include <sys/stat.h>

namespace
{

// The settings, read the first time an option leaves a value to them and no more, so that a
// settings file with problems says so once.
class ToolSettings
{
public:
    const Configuration& Get()
    {
        if (!config)
            config = ReadToolSettings();
        return *config;
    }

private:
    std::unique_ptr<Configuration> config;
};

// The threshold for files when none is given: peak_threshold of the settings.
int DefaultThreshold(const SelectionOptions& options, ToolSettings& settings)
{
    return options.hasThreshold ? options.threshold : settings.Get().peak_threshold;
}

// The drift period of the settings (drift_period) where a drift baseline is asked for and
// neither its period nor its stiffness is given, as the post-collection window takes it.
template <class Options> Options WithSettingsDriftPeriod(Options options, ToolSettings& settings)
{
    if (options.baselineMode == BaselineMode::Drift && !options.hasDriftPeriod &&
        !options.hasDriftLambda)
        options.driftPeriodS = settings.Get().drift_period;
    return options;
}

// The report of one file for plot and export, which show no report text and want the times,
// once its one output out is known to land on none of the files read (the data file and the
// files that give its rows' times).
bool ReportOfFile(const std::string& file, const SelectionOptions& given, const std::string& out,
                  TimesNeed need, LoadedFile* loaded, FileReport* made)
{
    std::vector<NamedFile> inputs = RowTimesInputs(file, given.times);
    inputs.emplace(inputs.begin(), file);
    if (!RefuseClashes(inputs, {out}))
        return false;
    ToolSettings settings; // the settings first, as ever
    const SelectionOptions options = WithSettingsDriftPeriod(given, settings);
    const int defaultThreshold = DefaultThreshold(options, settings);
    if (!LoadDataFile(file, loaded))
        return false;
    ReportNeeds needs;
    needs.text = TextWanted::No;
    needs.timesNeed = need;
    Problem problem;
    if (MakeFileReport(file, loaded->Rows(), options, defaultThreshold, needs, made, &problem))
        return true;
    PrintError(problem);
    return false;
}

// The one product of plot or export written to path (or its making's error told), then the
// notes on the report it came from; the exit status.
int WriteProduct(bool made, const std::string& path, const std::string& bytes,
                 const std::string& error, const FileReport& report)
{
    if (!made)
        PrintError(path, error);
    if (!made || !WriteOutputs({{path, bytes}}))
        return 1;
    PrintNotes(report.notes);
    return 0;
}

// The data files as the tool reads them (a folder refused, a stream read once), each file's
// problem on stderr at once.
class ToolFiles : public RunFiles
{
public:
    bool Load(const std::string& file, LoadedRows* rows) override
    {
        loaded = LoadedFile();
        if (!LoadDataFile(file, &loaded))
            return false;
        *rows = loaded.Rows();
        return true;
    }
    void Tell(const Problem& problem) override { PrintError(problem); }

private:
    LoadedFile loaded;
};

} // namespace

int RunReport(const ReportOptions& given)
{
    const ScopedCNumericLocale numbers;
    ReportRun run;
    Problem problem;
    ToolSettings settings;
    const ReportOptions options = WithSettingsDriftPeriod(given, settings);
    if (!run.Begin(options, &problem)) {
        PrintError(problem);
        return 1;
    }
    if (!RefuseClashes(run.Inputs(), run.Outputs()))
        return 1;
    // A PDF names its data file by size and SHA-256, taken from the file once the report is
    // made: a stream has given its bytes by then (a FIFO would wait for a writer again).
    if (!options.pdfPath.empty())
        for (const std::string& file : options.files) {
            struct stat info {
            };
            if (::stat(file.c_str(), &info) == 0 && !S_ISREG(info.st_mode) &&
                !S_ISDIR(info.st_mode)) {
                PrintError(file, "not a regular file: a PDF report names the bytes of its data "
                                 "file by their SHA-256, and a stream gives them only once; give "
                                 "the file itself");
                return 1;
            }
        }
    ToolFiles inputs;
    if (!run.Run(inputs, DefaultThreshold(run.Selection(), settings)))
        return 1;
    const auto outputs = run.Files();
    if (outputs.empty() ? !PrintOut(run.StandardOutput()) : !WriteOutputs(outputs))
        return 1;
    PrintNotes(run.Notes());
    return 0;
}

int RunPlot(const PlotOptions& options)
{
    const ScopedCNumericLocale numbers;
    PlotFormat format = PlotFormat::Svg;
    // Standard output, or any descriptor named as /dev/fd/N, has no name to say the format;
    // --format does, and SVG, the text one, is what a pipe gets without it.
    const bool formatGiven = !options.formatName.empty();
    const bool stream = options.outPath == "-" || DescriptorNamedBy(options.outPath) >= 0;
    if (formatGiven)
        PlotFormatForPath("." + options.formatName, &format);
    else if (!stream && !PlotFormatForPath(options.outPath, &format)) {
        PrintError(options.outPath, "the picture's format follows its name: end it in .svg, "
                                    ".png or .pdf");
        return 1;
    }
    LoadedFile loaded;
    FileReport made;
    if (!ReportOfFile(options.file, options, options.outPath, TimesNeed::Optional, &loaded, &made))
        return 1;
    std::string bytes, error;
    return WriteProduct(
        MakePlotBytes(made.Source(), format, options.width, options.height, &bytes, &error),
        options.outPath, bytes, error, made);
}

int RunExport(const ExportOptions& options)
{
    const ScopedCNumericLocale numbers;
    LoadedFile loaded;
    FileReport made;
    if (!ReportOfFile(options.file, options, options.andiPath, TimesNeed::Required, &loaded, &made))
        return 1;
    if (options.channel >= made.rows.channels) {
        PrintError(options.file, "has 1 channel; --channel counts from 0");
        return 1;
    }
    std::string bytes, error;
    return WriteProduct(MakeAndiBytes(made.Source(), options.channel, &bytes, &error),
                        options.andiPath, bytes, error, made);
}
