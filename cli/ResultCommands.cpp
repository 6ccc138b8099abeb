// ResultCommands.cpp: plot and export over the report of one file.
#include "ResultCommands.h"

#include "AndiExport.h"
#include "Commands.h"
#include "OutputFile.h"
#include "PeakTable.h"
#include "TracePlot.h"

namespace
{

// The value the report measured channel c of table row r from: channel 2 with the offset
// added in single precision, as the report adds it.
double ReportedValue(const PreparedFile& p, int r, int c)
{
    const float v = p.table.get()[r][c].y;
    return c == 1 ? static_cast<double>(v + p.selection.offset) : static_cast<double>(v);
}

bool ClashesWithInput(const std::string& file, const std::string& out)
{
    const OutputClash clash = FindOutputClash({file}, {out});
    if (clash.output.empty())
        return false;
    PrintError(clash.output, clash.problem + "; nothing was written");
    return true;
}

PlotInput MakePlotInput(const PreparedFile& p, const SelectionOptions& options,
                        const std::string& file)
{
    PlotInput in;
    in.title = file;
    in.subtitle = ParametersText(p, options);
    in.firstRow = p.selection.start;
    in.threshold = p.selection.threshold;
    const int n = p.selection.width;
    if (p.times.Known())
        in.seconds.assign(p.times.seconds.begin() + p.selection.start,
                          p.times.seconds.begin() + p.selection.start + n);
    const std::vector<PeakRow> rows = PeakRows(*p.report);
    for (int c = 0; c < p.channels; ++c) {
        PlotChannel ch;
        ch.index = c;
        ch.values.resize(n);
        for (int i = 0; i < n; ++i)
            ch.values[i] = ReportedValue(p, p.selection.start + i, c);
        ch.baseline = p.baselines[c];
        for (const PeakRow& r : rows)
            if (r.channel == c)
                ch.peaks.push_back({r.start, r.end, r.apex, r.peak});
        in.channels.push_back(ch);
    }
    return in;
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
    if (!RenderTracePlot(MakePlotInput(prepared, options, options.file), format, options.width,
                         options.height, &bytes, &error)) {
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
    const int c = options.channel;
    const ReportSelection& s = p.selection;
    AndiInput in;
    for (int i = 0; i < s.width; ++i)
        in.ordinate.push_back(static_cast<float>(ReportedValue(p, s.start + i, c)));
    in.samplingInterval = p.times.interval;
    in.delay = p.times.seconds[s.start];
    if (!p.times.uniform)
        in.retention.assign(p.times.seconds.begin() + s.start,
                            p.times.seconds.begin() + s.start + s.width);
    in.injectionUtc = p.times.injectionUtc;
    in.datasetUtc = CurrentUtcText();
    in.programVersion = ProgramVersionText();
    in.sourceFile = options.file;
    in.title = options.file + ", channel " + std::to_string(c);
    in.processing = ParametersText(p, options);
    if (options.baselineMode == BaselineMode::Drift)
        in.processing += "; " + DriftMethodText(options.drift);
    in.channel = c;

    std::vector<PeakRow> rows;
    for (const PeakRow& r : PeakRows(*p.report))
        if (r.channel == c)
            rows.push_back(r);
    for (size_t k = 0; k < rows.size(); ++k) {
        const PeakRow& r = rows[k];
        const PeakTimes t = TimesOfPeak(p.times, s.start, r.start, r.apex, r.end, r.halfWidth);
        AndiPeak peak;
        peak.retention = t.apex;
        peak.start = t.start;
        peak.end = t.end;
        peak.width = t.width;
        peak.height = r.height;
        // The report integrates per row; the interchange file's areas are per second.
        peak.area = static_cast<double>(r.area) * p.times.interval;
        peak.areaPercent = r.share.known ? r.share.percent : 0.0;
        peak.baselineStart = p.baselines[c][r.start];
        peak.baselineStop = p.baselines[c][r.end];
        peak.startsAtValley = k > 0 && rows[k - 1].end == r.start;
        peak.endsAtValley = k + 1 < rows.size() && rows[k + 1].start == r.end;
        in.peaks.push_back(peak);
    }
    std::string bytes, error;
    if (!WriteAndiBytes(in, &bytes, &error)) {
        PrintError(options.andiPath, error);
        return 1;
    }
    return WriteAllOrNone({{options.andiPath, bytes}}) ? 0 : 1;
}
