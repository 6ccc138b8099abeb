// ResultCommands.cpp: plot and export over the report of one file.
#include "ResultCommands.h"

#include "AndiExport.h"
#include "Diagnostics.h"
#include "RowTimes.h"
#include "RunRecord.h"
#include "TracePlot.h"

namespace
{

// The data file and the files that give its rows' times are all read.
bool ClashesWithInput(const std::string& file, const SelectionOptions& options,
                      const std::string& out)
{
    std::vector<NamedFile> inputs = RowTimesInputs(file, options.times);
    inputs.emplace(inputs.begin(), file);
    // The sense is inverted: RefuseClashes gives false on a clash, so true here tells the caller
    // to stop.
    return !RefuseClashes(inputs, {out});
}

} // namespace

int RunPlot(const PlotOptions& options)
{
    const ScopedCNumericLocale numbers;
    PlotFormat format = PlotFormat::Svg;
    // Standard output has no name to say the format; --format does, and SVG, the text one,
    // is what a pipe gets without it.
    const bool formatGiven = !options.formatName.empty();
    // A format given wins over the ending of outPath, which is then not looked at. The added dot
    // lets the lookup by path serve a bare name: png becomes .png.
    if (formatGiven)
        PlotFormatForPath("." + options.formatName, &format);
    else if (options.outPath != "-" && !PlotFormatForPath(options.outPath, &format)) {
        PrintError(options.outPath, "the picture's format follows its name: end it in .svg, "
                                    ".png or .pdf");
        return 1;
    }
    if (ClashesWithInput(options.file, options, options.outPath))
        return 1;
    PreparedFile prepared;
    // With Optional times, a run that nothing times is still plotted, and the reason waits in
    // prepared.notes.
    if (!PrepareFile(options.file, options, DefaultThreshold(options), true, TimesNeed::Optional,
                     &prepared))
        return 1;
    std::string bytes, error;
    // SourceOf lends pointers to the table, report and times inside prepared, so prepared must
    // outlive the source. The picture is made in memory first, so a failed rendering leaves
    // outPath untouched.
    if (!RenderTracePlot(MakePlotInput(SourceOf(prepared, options, options.file)), format,
                         options.width, options.height, &bytes, &error)) {
        PrintError(options.outPath, error);
        return 1;
    }
    if (!WriteOutputs({{options.outPath, bytes}}))
        return 1;
    PrintNotes(prepared.notes);
    return 0;
}

int RunExport(const ExportOptions& options)
{
    const ScopedCNumericLocale numbers;
    if (ClashesWithInput(options.file, options, options.andiPath))
        return 1;
    PreparedFile p;
    // Required makes missing times an error, already printed by PrepareFile, where a plot would go
    // on with a note.
    if (!PrepareFile(options.file, options, DefaultThreshold(options), true, TimesNeed::Required,
                     &p))
        return 1;
    // The channel count is known only once the file is loaded. With one channel, --channel 1 is
    // refused (1 >= 1); with two, 0 and 1 both pass.
    if (options.channel >= p.channels) {
        PrintError(options.file, "has 1 channel; --channel counts from 0");
        return 1;
    }
    const AndiInput in = MakeAndiInput(SourceOf(p, options, options.file), options.channel,
                                       CurrentUtcText(), ProgramVersionText());
    std::string bytes, error;
    if (!WriteAndiBytes(in, &bytes, &error)) {
        PrintError(options.andiPath, error);
        return 1;
    }
    if (!WriteOutputs({{options.andiPath, bytes}}))
        return 1;
    PrintNotes(p.notes);
    return 0;
}
