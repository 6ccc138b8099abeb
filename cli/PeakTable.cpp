// PeakTable.cpp: initial selection, per-peak measures and the CSV text.
#include "PeakTable.h"

#include "PointTableLoader.h"

#include <algorithm>
#include <cmath>

namespace
{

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

ReportSelection InitialSelection(const PointTableLoader& loader, int peakThreshold)
{
    // The slider's range and value are whole Hz, truncated; the graph takes the slider's value.
    const int bottom = TruncateToInt(loader.GetBottom());
    const int top = std::max(bottom, TruncateToInt(loader.GetTop()));
    ReportSelection s;
    s.baseline =
        static_cast<float>(std::clamp(TruncateToInt(loader.GetInitialBaseline()), bottom, top));
    s.threshold = peakThreshold;
    s.offset = loader.GetChannels() == 2 ? loader.GetFirstRowOffset() : 0.0f;
    s.start = 0;
    s.width = loader.GetPointCount();
    return s;
}

std::vector<PeakRow> PeakRows(const PeakReport& report)
{
    std::vector<PeakRow> rows;
    if (!report.peakLists)
        return rows;
    const double baseline = report.baseline;
    for (int c = 0; c < report.channels; ++c) {
        const auto value = [&](int i) { return static_cast<double>(report.processed[i][c].y); };
        const float total = report.totalAreas[c];
        int number = 0;
        for (const PeakRecord* p = report.peakLists[c]; p; p = p->next) {
            PeakRow row;
            row.channel = c;
            row.peak = ++number;
            row.start = p->start;
            row.end = p->end;
            row.apex = p->start;
            for (int i = p->start + 1; i <= p->end; ++i)
                if (value(i) > value(row.apex))
                    row.apex = i;
            row.height = value(row.apex) - baseline;
            const double half = baseline + row.height / 2.0;
            double left = p->start;
            for (int i = row.apex - 1; i >= p->start; --i) {
                if (value(i) <= half) { // value(i + 1) lies above half
                    left = i + (half - value(i)) / (value(i + 1) - value(i));
                    break;
                }
            }
            double right = p->end;
            for (int i = row.apex + 1; i <= p->end; ++i) {
                if (value(i) <= half) {
                    right = i - (half - value(i)) / (value(i - 1) - value(i));
                    break;
                }
            }
            row.halfWidth = right - left;
            row.area = p->area;
            // The report's own share: 0 when the whole channel has no area, none when the
            // total overflowed.
            if (total == 0.0f)
                row.percent = 0.0f;
            else if (!std::isfinite(total))
                row.hasPercent = false;
            else
                row.percent = p->area / total * 100;
            rows.push_back(row);
        }
    }
    return rows;
}

std::string PeakCsvHeader()
{
    return "file,channel,peak,start_row,end_row,apex_row,height,half_height_width,area,"
           "area_percent,baseline,threshold,offset,selection_start,selection_width\n";
}

std::string PeakCsvLines(const std::string& file, const std::vector<PeakRow>& rows,
                         const ReportSelection& s)
{
    const std::string parameters = FormatFixed(s.baseline, 6) + "," + std::to_string(s.threshold) +
                                   "," + FormatFixed(s.offset, 6) + "," + std::to_string(s.start) +
                                   "," + std::to_string(s.width) + "\n";
    const std::string name = CsvField(file);
    std::string out;
    for (const PeakRow& r : rows) {
        out += name + "," + std::to_string(r.channel) + "," + std::to_string(r.peak) + "," +
               std::to_string(r.start) + "," + std::to_string(r.end) + "," +
               std::to_string(r.apex) + "," + FormatFixed(r.height, 6) + "," +
               FormatFixed(r.halfWidth, 6) + "," + FormatFixed(r.area, 6) + "," +
               (r.hasPercent ? FormatFixed(r.percent, 6) : "") + "," + parameters;
    }
    return out;
}
