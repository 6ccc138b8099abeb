// ResultCommands.cpp: plot and export over the report of one file.
#include "ResultCommands.h"

#include "AndiExport.h"
#include "Commands.h"
#include "OutputFile.h"
#include "RunRecord.h"
#include "TracePlot.h"

namespace
{

bool ClashesWithInput(const std::string& file, const std::string& out)
{
    const OutputClash clash = FindOutputClash({file}, {out});
    if (clash.output.empty())
        return false;
    PrintError(clash.output, clash.problem + "; nothing was written");
    return true;
}

} // namespace

int RunPlot(const PlotOptions& options)
{
    const ScopedCNumericLocale numbers;
    PlotFormat format = PlotFormat::Svg;
    if (!PlotFormatForPath(options.outPath, &format)) {
        PrintError(options.outPath, "the picture's format follows its name: end it in .svg, "
                                    ".png or .pdf");
        return 1;
    }
    if (ClashesWithInput(options.file, options.outPath))
        return 1;
    PreparedFile prepared;
    if (!PrepareFile(options.file, options, DefaultThreshold(options), true, TimesNeed::Optional,
                     &prepared))
        return 1;
    std::string bytes, error;
    if (!RenderTracePlot(MakePlotInput(SourceOf(prepared, options, options.file)), format,
                         options.width, options.height, &bytes, &error)) {
        PrintError(options.outPath, error);
        return 1;
    }
    if (!WriteAllOrNone({{options.outPath, bytes}}))
        return 1;
    PrintNote(prepared.note);
    return 0;
}

int RunExport(const ExportOptions& options)
{
    const ScopedCNumericLocale numbers;
    if (ClashesWithInput(options.file, options.andiPath))
        return 1;
    PreparedFile p;
    if (!PrepareFile(options.file, options, DefaultThreshold(options), true, TimesNeed::Required,
                     &p))
        return 1;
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
    return WriteAllOrNone({{options.andiPath, bytes}}) ? 0 : 1;
}
