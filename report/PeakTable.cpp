// PeakTable.cpp: the CSV text of a report's peaks.
#include "PeakTable.h"

#include "DataFormat.h" // FormatFixed

#include <cmath>
#include <limits>

namespace
{

// Turns a report's peaks into CSV text, one line per peak under a fixed header. PeakCsvLines
// quotes the file name through CsvField, then appends the fields PeakCsvFields makes for each row.
// Those fields are placed by their PeakField index, so the enum's order and the header's column
// names have to change together. Values that are not known leave an empty field, never a missing
// column.
std::string CsvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char ch : text) {
        // A quote inside the text is doubled: a"b,c becomes "a""b,c".
        if (ch == '"')
            quoted += '"';
        quoted += ch;
    }
    return quoted + "\"";
}

} // namespace

std::string PeakCsvHeader()
{
    // "file" has no PeakField, since PeakCsvLines writes it itself; the names after it follow the
    // enum one for one.
    return "file,channel,peak,start_row,end_row,apex_row,height,half_height_width,area,"
           "area_percent,baseline,threshold,offset,selection_start,selection_width,start_s,apex_s,"
           "end_s,width_s,baseline_mode,area_hz_s,fit_rmse,plates,tailing,asymmetry,resolution,"
           "signal_to_noise,closed\n";
}

std::vector<std::string> PeakCsvFields(const PeakRow& r, const ReportSelection& s,
                                       const TimeAxis& times, BaselineMode mode)
{
    // Every field starts empty, so one that is not set below still holds its column.
    std::vector<std::string> f(static_cast<size_t>(PeakField::Count));
    const auto set = [&](PeakField field, std::string text) {
        f[static_cast<size_t>(field)] = std::move(text);
    };
    set(PeakField::Channel, std::to_string(r.channel));
    set(PeakField::Peak, std::to_string(r.peak));
    set(PeakField::StartRow, std::to_string(r.start));
    set(PeakField::EndRow, std::to_string(r.end));
    set(PeakField::ApexRow, std::to_string(r.apex));
    set(PeakField::Height, FormatFixed(r.height, 6));
    set(PeakField::HalfHeightWidth, FormatFixed(r.halfWidth, 6));
    set(PeakField::Area, FormatFixed(r.area, 6));
    set(PeakField::AreaPercent, r.share.known ? FormatFixed(r.share.percent, 6) : "");
    set(PeakField::Baseline, mode == BaselineMode::Drift ? "" : FormatFixed(s.baseline, 6));
    set(PeakField::Threshold, std::to_string(s.threshold));
    set(PeakField::Offset, FormatFixed(s.offset, 6));
    set(PeakField::SelectionStart, std::to_string(s.start));
    set(PeakField::SelectionWidth, std::to_string(s.width));
    // Stays NaN when the times are unknown, which number() below turns into an empty field.
    double areaHzS = std::numeric_limits<double>::quiet_NaN();
    if (times.Known()) {
        // The peak's rows count from the selection's first row, so s.start goes along to place
        // them on the time axis.
        const PeakTimes t = TimesOfPeak(times, s.start, r.start, r.apex, r.end, r.halfWidth);
        set(PeakField::StartSeconds, FormatFixed(t.start, 6));
        set(PeakField::ApexSeconds, FormatFixed(t.apex, 6));
        set(PeakField::EndSeconds, FormatFixed(t.end, 6));
        set(PeakField::WidthSeconds, FormatFixed(t.width, 6));
        areaHzS = AreaInHzS(r, t);
    }
    set(PeakField::BaselineMode, BaselineModeName(mode));
    const auto number = [](double v) { return std::isfinite(v) ? FormatFixed(v, 6) : ""; };
    set(PeakField::AreaHzS, number(areaHzS));
    if (r.fitted)
        set(PeakField::FitRmse, number(r.fitRmse));
    set(PeakField::Plates, number(r.metrics.plates));
    set(PeakField::Tailing, number(r.metrics.tailing));
    set(PeakField::Asymmetry, number(r.metrics.asymmetry));
    set(PeakField::Resolution, number(r.metrics.resolution));
    set(PeakField::SignalToNoise, number(r.metrics.signalToNoise));
    set(PeakField::Closed, r.closed ? "yes" : "no");
    return f;
}

std::string PeakCsvLines(const std::string& file, const std::vector<PeakRow>& rows,
                         const ReportSelection& s, const TimeAxis& times, BaselineMode mode)
{
    const std::string name = CsvField(file);
    std::string out;
    for (const PeakRow& r : rows) {
        out += name;
        // These fields are joined as they are; one that could hold a comma, quote or line end
        // would need CsvField first.
        for (const std::string& field : PeakCsvFields(r, s, times, mode)) {
            // The comma goes before each field, so an empty one gives ",," and the line ends
            // without a spare comma.
            out += ',';
            out += field;
        }
        out += '\n';
    }
    return out;
}
