// PeakTable.cpp: the CSV text of a report's peaks.
#include "PeakTable.h"

#include "DataFormat.h" // FormatFixed

namespace
{

// Text without a comma, quote or line end is returned as it is; other text is wrapped in quotes
// with each inner quote doubled, so a"b,c becomes "a""b,c".
std::string CsvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char ch : text) {
        if (ch == '"')
            quoted += '"';
        quoted += ch;
    }
    return quoted + "\"";
}

} // namespace

std::string PeakCsvHeader()
{
    return "file,channel,peak,start_row,end_row,apex_row,height,half_height_width,area,"
           "area_percent,baseline,threshold,offset,selection_start,selection_width,start_s,apex_s,"
           "end_s,width_s,baseline_mode\n";
}

std::string PeakCsvLines(const std::string& file, const std::vector<PeakRow>& rows,
                         const ReportSelection& s, const TimeAxis& times, BaselineMode mode)
{
    // These columns hold the same text on each line, so they are built once. With a drift baseline
    // the baseline field stays empty, but its comma remains and keeps the later columns in place.
    const std::string parameters = (mode == BaselineMode::Drift ? "" : FormatFixed(s.baseline, 6)) +
                                   "," + std::to_string(s.threshold) + "," +
                                   FormatFixed(s.offset, 6) + "," + std::to_string(s.start) + "," +
                                   std::to_string(s.width) + ",";
    const std::string modeName = std::string(",") + BaselineModeName(mode) + "\n";
    const std::string name = CsvField(file);
    std::string out;
    for (const PeakRow& r : rows) {
        out += name + "," + std::to_string(r.channel) + "," + std::to_string(r.peak) + "," +
               std::to_string(r.start) + "," + std::to_string(r.end) + "," +
               std::to_string(r.apex) + "," + FormatFixed(r.height, 6) + "," +
               FormatFixed(r.halfWidth, 6) + "," + FormatFixed(r.area, 6) + "," +
               (r.share.known ? FormatFixed(r.share.percent, 6) : "") + "," + parameters;
        if (times.Known()) {
            // The peak's rows count from the selection's first row, so s.start goes along to place
            // them in the file.
            const PeakTimes t = TimesOfPeak(times, s.start, r.start, r.apex, r.end, r.halfWidth);
            out += FormatFixed(t.start, 6) + "," + FormatFixed(t.apex, 6) + "," +
                   FormatFixed(t.end, 6) + "," + FormatFixed(t.width, 6);
        } else {
            // Three commas make four empty fields; the comma before baseline_mode comes with
            // modeName.
            out += ",,,";
        }
        out += modeName;
    }
    return out;
}
