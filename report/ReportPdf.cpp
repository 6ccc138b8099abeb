// ReportPdf.cpp: layout and drawing of the PDF report. The document is laid out twice with the
// same code: once to count its pages, once to draw them with "Page k of N" in each footer.
#include "ReportPdf.h"
#include "PdfPen.h"

#include "DataFormat.h" // FormatFixed
#include "PeakTable.h"
#include "Plural.h"
#include "Utf8.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace
{

using pdf::bodyLine;
using pdf::bodySize;
using pdf::contentBottom;
using pdf::margin;
using pdf::monoFont;
using pdf::pageHeight;
using pdf::pageWidth;
using pdf::sansFont;
using pdf::textWidth;

const double tableSize = 8.0;
const double tableLine = 11.0;
const int plotDrawWidth = 800; // the plot's own units, scaled to textWidth
const double plotHeight = 280.0;
const double headingHeight = 8.0 + 16.0;
const double tableHeadingsHeight = tableLine + 2.0;
// Rows of a table kept together at either side of a page break.
const size_t keptRows = 2;
// The closest a table's rows are set, on the page where it ends, so that what follows it (its
// totals) fits there too: 8-point figures stay clear of each other on 9.5 points.
const double tightestTableLine = 9.5;

// A number of Hz or similar without a fraction when it has none ("22050", "0.5").
std::string Plain(double value)
{
    // Whole numbers are printed without a point. isfinite keeps infinities and NaN out of this
    // branch, and values of 1e15 or more take the path below as well.
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return FormatFixed(value, 0);
    std::string text = FormatFixed(value, 6);
    // Zeros are cut only behind a decimal point, so digits that belong to a whole number are not
    // lost. "0.500000" becomes "0.5", and a tiny value printed as "0.000000" shrinks to "0." and
    // then to "0".
    if (text.find('.') != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.')
            text.pop_back();
    }
    return text;
}

// One column of the peak table, its cells right-aligned.
struct Column {
    std::string heading;
    double width = 0.0; // points, once measured
};

class Document : private PdfPen
{
public:
    Document(cairo_t* cr, const PdfReportInput& input, const FileIdentity& identity, bool drawing,
             int pages, PdfLayout* layout = nullptr)
        : PdfPen(cr, drawing), in(input), identity(identity), pages(pages), layout(layout)
    {
        if (layout)
            *layout = PdfLayout();
    }

    // Lays out (and when drawing, draws) the whole document; the number of pages it took.
    int Run()
    {
        page = 1;
        y = margin;
        Header();
        RecordAndParameters();
        Chromatogram();
        PeakTable();
        Totals();
        for (const PdfTable& table : in.tables)
            TextTable(table);
        EndPage();
        if (layout)
            layout->contentBottom = contentBottom;
        return page;
    }

private:
    const PdfReportInput& in;
    const FileIdentity& identity;
    int pages;         // known when drawing
    PdfLayout* layout; // where the rows and totals went, when asked (when drawing)
    int page = 1;
    double y = margin; // top of the next line
    // The peak table's rows, open regions included, as PeakTable made them; the totals sum
    // their closed ones rather than shaping every peak again.
    std::vector<PeakRow> tableRows;

    void EndPage() { Footer(in.programVersion + ", report made " + in.madeUtc, page, pages, true); }
    void NewPage()
    {
        EndPage();
        ++page;
        y = margin;
    }
    // Room for height points more on this page, or a new page.
    void Need(double height)
    {
        if (y + height > contentBottom)
            NewPage();
    }

    // "Label: value", the value wrapped under itself, in a column at x of width points.
    void Field(const std::string& label, const std::string& value, const char* valueFont = sansFont,
               double x = margin, double width = textWidth, double labelWidth = 118.0)
    {
        Font(valueFont, bodySize);
        const std::vector<std::string> lines = Wrap(value, width - labelWidth);
        for (size_t k = 0; k < lines.size(); ++k) {
            Need(bodyLine);
            const double baseline = y + bodySize;
            if (k == 0) {
                Font(sansFont, bodySize, true);
                Show(x, baseline, label);
            }
            Font(valueFont, bodySize);
            Show(x + labelWidth, baseline, lines[k]);
            y += bodyLine;
        }
    }
    // A heading, on the page where the keepWith points that follow it fit as well: a heading
    // never ends a page.
    void Heading(const std::string& text, double x = margin, double keepWith = bodyLine)
    {
        Need(headingHeight + keepWith);
        y += 8.0;
        Font(sansFont, 11.5, true);
        Show(x, y + 11.5, text);
        y += 16.0;
    }

    void Header()
    {
        Font(sansFont, 18.0, true);
        Show(margin, y + 18.0, "Peak Report");
        y += 30.0;
        Field("Data file", in.source.file);
        Field("Size", std::to_string(identity.size) + " bytes");
        Field("SHA-256", identity.sha256, monoFont);
    }

    // The run record on the left and the parameters on the right, side by side: both are a
    // few short lines, and the first page keeps room for the chromatogram and the table.
    void RecordAndParameters()
    {
        const double top = y;
        RunRecordBlock(margin, textWidth / 2 - 8.0);
        const double left = y;
        y = top;
        ParametersBlock(margin + textWidth / 2 + 8.0, textWidth / 2 - 8.0);
        y = std::max(y, left);
        const ExportSource& src = in.source;
        if (src.TimesKnown() && !src.times->Uniform())
            Field("Times file", src.timesPath);
    }

    void RunRecordBlock(double x, double width)
    {
        // Half the text width less 8 points is about 241.6, so this label width leaves about 141.6
        // for the value, which wraps under itself.
        const double label = 100.0;
        Heading("Run record", x);
        if (!in.hasRecord) {
            Font(sansFont, bodySize);
            Show(x, y + bodySize, "no run record");
            y += bodyLine;
            return;
        }
        const auto field = [&](const char* name, const std::string& value) {
            Field(name, value, sansFont, x, width, label);
        };
        const RunRecord& r = in.record;
        field("Started", r.startUtc.empty() ? "not recorded" : r.startUtc);
        field("Sample rate", Plain(r.sampleRate) + " Hz");
        field("Channels", std::to_string(r.channels));
        field("Period", std::to_string(r.periodMs) + " ms");
        field("Points averaged", std::to_string(r.pointsAvg));
        field("Seconds per line", Plain(r.secondsPerLine) + " s");
        field("Estimator", r.estimator);
        field("Device", r.inputDevice.empty() ? "not recorded" : r.inputDevice);
        if (!r.programVersion.empty())
            field("Recorded by", r.programVersion);
        // The end time and the stop reason each bring their own comma, so an empty one leaves no
        // stray separator around the row count.
        if (r.finished)
            field("Ended", (r.endUtc.empty() ? std::string() : r.endUtc + ", ") +
                               Plural(r.lineCount, "row") +
                               (r.stopReason.empty() ? "" : ", " + r.stopReason));
    }

    void ParametersBlock(double x, double width)
    {
        const double label = 100.0;
        const auto field = [&](const char* name, const std::string& value) {
            Field(name, value, sansFont, x, width, label);
        };
        const ExportSource& src = in.source;
        const ReportSelection& s = src.selection;
        Heading("Parameters", x);
        if (src.mode == BaselineMode::Drift)
            field("Baseline",
                  "drift, " + DriftMethodText(src.drift) + "; heights and areas are above it");
        else
            field("Baseline", "constant, " + FormatFixed(s.baseline, 2) + " Hz");
        field("Threshold", std::to_string(s.threshold) + " Hz above the baseline");
        if (src.channels == 2)
            field("Channel 2 offset", FormatFixed(s.offset, 2) + " Hz");
        const long long last = static_cast<long long>(s.start) + s.width - 1;
        field("Selection", "rows " + std::to_string(s.start) + "-" + std::to_string(last) + " (" +
                               Plural(s.width, "row") + ")");
        if (src.TimesKnown()) {
            const TimeAxis& t = *src.times;
            field("Selection in time", FormatFixed(t.At(s.start), 3) + "-" +
                                           FormatFixed(t.At(static_cast<int>(last)), 3) + " s");
        } else {
            field("Selection in time", "not known");
        }
        if (src.report && src.report->valleys == ValleyRule::Significant) {
            std::string rule = ValleyRuleText(*src.report, 1); // the channels as in its table
            rule.erase(0, std::string("Valleys: ").size());
            field("Valleys", rule);
        } else {
            field("Valleys", "split at every valley");
        }
    }

    void Chromatogram()
    {
        Heading("Chromatogram", margin, plotHeight);
        if (drawing) {
            PlotInput plot = MakePlotInput(in.source);
            plot.peakNames = in.peakNames;
            const size_t rows = plot.channels.empty() ? 0 : plot.channels[0].values.size();
            // Drawn as plot draws a picture of plotDrawWidth points, then set to the page's
            // width: its labels stay in proportion to its panels.
            const double scale = textWidth / plotDrawWidth;
            const int drawHeight = static_cast<int>(plotHeight / scale);
            cairo_save(cr);
            cairo_translate(cr, margin, y);
            cairo_scale(cr, scale, scale);
            cairo_rectangle(cr, 0, 0, plotDrawWidth, drawHeight);
            cairo_clip(cr);
            DrawTracePlot(cr, plot, plotDrawWidth, drawHeight,
                          PlotDecimates(static_cast<long long>(rows), plotDrawWidth),
                          layout ? &layout->chromatogram : nullptr);
            cairo_restore(cr);
        }
        y += plotHeight;
    }

    // The table's headings; the seconds only when the rows' times are known.
    std::vector<Column> TableColumns()
    {
        std::vector<Column> columns;
        for (const char* heading : {"#", "Ch", "Start", "Apex", "End"})
            columns.push_back({heading, 0.0});
        if (in.source.TimesKnown())
            for (const char* heading : {"Start s", "Apex s", "End s"})
                columns.push_back({heading, 0.0});
        for (const char* heading :
             {"Height Hz", "Half width", in.source.TimesKnown() ? "Area Hz x s" : "Area Hz x rows",
              "Area %"})
            columns.push_back({heading, 0.0});
        if (in.source.selection.integration == IntegrationRule::Fit)
            columns.push_back({"Fit rms Hz", 0.0});
        for (const char* heading : {"Plates", "Tailing", "Asym.", "Res.", "S/N", "Closed"})
            columns.push_back({heading, 0.0});
        return columns;
    }
    // One peak's cells in the headings' order, made when needed: a long table's text would
    // take many times the memory of its peaks.
    void Cells(const PeakRow& r, std::vector<std::string>* cells) const
    {
        const ExportSource& src = in.source;
        cells->clear();
        cells->push_back(std::to_string(r.peak));
        cells->push_back(std::to_string(r.channel + 1)); // named from 1, as in the windows
        cells->push_back(std::to_string(r.start));
        cells->push_back(std::to_string(r.apex));
        cells->push_back(std::to_string(r.end));
        // Two decimals, as the report text gives them, in seconds where the times are known.
        double area = static_cast<double>(r.area);
        if (src.TimesKnown()) {
            const PeakTimes t =
                TimesOfPeak(*src.times, src.selection.start, r.start, r.apex, r.end, r.halfWidth);
            cells->push_back(FormatFixed(t.start, 3));
            cells->push_back(FormatFixed(t.apex, 3));
            cells->push_back(FormatFixed(t.end, 3));
            area = AreaInHzS(r, t);
        }
        cells->push_back(FormatFixed(r.height, 3));
        cells->push_back(FormatFixed(r.halfWidth, 3));
        cells->push_back(FormatFixed(area, 2));
        cells->push_back(!r.closed ? "" : r.share.known ? FormatFixed(r.share.percent, 2) : "n/a");
        const auto measure = [](double v, int digits) {
            return std::isfinite(v) ? FormatFixed(v, digits) : std::string();
        };
        if (src.selection.integration == IntegrationRule::Fit)
            cells->push_back(r.fitted ? measure(r.fitRmse, 3) : "");
        cells->push_back(measure(r.metrics.plates, 0));
        cells->push_back(measure(r.metrics.tailing, 2));
        cells->push_back(measure(r.metrics.asymmetry, 2));
        cells->push_back(measure(r.metrics.resolution, 2));
        cells->push_back(measure(r.metrics.signalToNoise, 1));
        cells->push_back(r.closed ? "yes" : "no");
    }

    // The table's font size and column widths: digits are all as wide as "0", so a column is
    // as wide as its longest cell or heading; a table wider than the page is set smaller.
    double MeasureColumns(std::vector<Column>& columns, const std::vector<PeakRow>& peaks)
    {
        // The longest text is kept as a length, not a measured width, which spares a cairo call
        // for each cell. A longest cell of "12345.678" counts as nine digits.
        std::vector<size_t> longest(columns.size(), 0);
        std::vector<std::string> cells;
        for (const PeakRow& r : peaks) {
            Cells(r, &cells);
            for (size_t k = 0; k < cells.size(); ++k)
                longest[k] = std::max(longest[k], cells[k].size());
        }
        const double gap = 8.0;
        Font(sansFont, tableSize);
        // The digit is measured in the regular font of the cells, and the headings after it in the
        // bold font they are drawn in.
        const double digit = Width("0");
        Font(sansFont, tableSize, true);
        double total = 0.0;
        for (size_t k = 0; k < columns.size(); ++k) {
            columns[k].width = std::max(Width(columns[k].heading), digit * longest[k]) + gap;
            total += columns[k].width;
        }
        // Columns and font shrink by the same factor, so the text still fits its column. A total
        // of 600 points gives about 0.832 and a font of about 6.66 points; a narrower table is not
        // stretched.
        const double scale = total > textWidth ? textWidth / total : 1.0;
        for (Column& column : columns)
            column.width *= scale;
        return tableSize * scale;
    }

    void TableHeadings(const std::vector<Column>& columns, double size)
    {
        Font(sansFont, size, true);
        double x = margin;
        for (const Column& column : columns) {
            x += column.width;
            Show(x - 4.0, y + size, column.heading, 1.0);
        }
        y += tableLine;
        if (drawing) {
            cairo_move_to(cr, margin, y - 2.0);
            cairo_line_to(cr, x, y - 2.0);
            cairo_set_line_width(cr, 0.5);
            cairo_stroke(cr);
        }
        y += 2.0;
    }

    // The room a table's start needs on its first page: its heading, its note's lines, its
    // column headings and the rows that must come with them. A table that would end on this
    // page, but without room under it for the after points that follow it however closely its
    // rows were set, starts on the next page instead: its last rows never go over alone.
    double TableStart(size_t noteLines, size_t rows, double after) const
    {
        const double top = noteLines * bodyLine + 4.0 + tableHeadingsHeight;
        const double room = contentBottom - (y + headingHeight + top) - 0.01; // as Rows has it
        const bool endsHere = rows * tableLine <= room;
        if (rows <= 2 * keptRows - 1 || (endsHere && rows * tableLine + after > room &&
                                         rows * tightestTableLine + after > room))
            return top + rows * tableLine + after;
        return top + keptRows * tableLine;
    }

    // Lays out rows 0 .. rows - 1 of a table, draw(i) showing row i at y, and the table's
    // headings again (headings()) on every page it runs onto. The rows that are left end on
    // this page when they fit there with the after points that follow the table (its totals),
    // set closer (down to tightestTableLine) when that is what it takes; otherwise the page
    // takes what fits, leaving at least keptRows rows on either side of the break. So the
    // totals always stand under the table's last rows, and the last page of a table never holds
    // only rows that the page before had room for.
    void Rows(size_t rows, double after, const std::function<void()>& headings,
              const std::function<void(size_t)>& draw)
    {
        size_t i = 0;
        while (i < rows) {
            const size_t left = rows - i;
            // A little short of the bottom, so that rounding never pushes what follows over.
            const double room = contentBottom - y - 0.01;
            double pitch = tableLine;
            size_t take = 0;
            if (left * tableLine + after <= room) {
                take = left;
            } else if (left * tightestTableLine + after <= room) {
                take = left;
                pitch = (room - after) / left;
            } else {
                size_t fit = 0;
                while (fit < left && (fit + 1) * tableLine <= room)
                    ++fit;
                take = fit;
                const size_t over = left - take; // to the next page
                if (over < keptRows)
                    take = take >= 2 * keptRows - over ? take - (keptRows - over) : 0;
                if (take == 0 && (y <= margin + tableHeadingsHeight + 0.5 || fit == 0))
                    take = std::max<size_t>(fit, 1); // a fresh page takes what it can
            }
            for (size_t k = 0; k < take; ++k, ++i) {
                draw(i);
                y += pitch;
            }
            if (i < rows) {
                NewPage();
                headings();
            }
        }
    }

    // The totals' height: their heading and one line per channel.
    double TotalsHeight() const
    {
        const ExportSource& src = in.source;
        const bool shown = src.report && src.report->totalAreas;
        return headingHeight + (shown ? src.channels * bodyLine : 0.0);
    }

    void PeakTable()
    {
        const std::string units =
            std::string(
                "Rows are counted from the selection's first row, as in the report; heights "
                "are Hz above the baseline at the apex, half widths are rows between the "
                "crossings of half the height, areas are ") +
            (in.source.TimesKnown() ? "Hz x s" : "Hz x rows") +
            " above the baseline. Channels are named 1 and 2, as in the windows; the report text "
            "and the peak table file count them from 0 (PEAKS FOR CHANNEL 0 is channel 1). Closed "
            "no: still above the baseline where the selection ends.";
        Font(sansFont, bodySize);
        const std::vector<std::string> unitLines = Wrap(units, textWidth);
        tableRows = in.source.report ? PeakTableRows(in.source) : std::vector<PeakRow>();
        const std::vector<PeakRow>& peaks = tableRows;
        const double start = peaks.empty()
                                 ? unitLines.size() * bodyLine + 4.0 + bodyLine
                                 : TableStart(unitLines.size(), peaks.size(), TotalsHeight());
        Heading("Peaks", margin, start);
        Font(sansFont, bodySize);
        for (const std::string& line : unitLines) {
            Show(margin, y + bodySize, line);
            y += bodyLine;
        }
        y += 4.0;
        if (peaks.empty()) {
            Font(sansFont, bodySize);
            Show(margin, y + bodySize, "No peaks were found.");
            y += bodyLine;
            return;
        }
        std::vector<Column> columns = TableColumns();
        const double size = MeasureColumns(columns, peaks);
        TableHeadings(columns, size);
        std::vector<std::string> cells;
        Rows(
            peaks.size(), TotalsHeight(), [&] { TableHeadings(columns, size); },
            [&](size_t i) {
                if (!drawing)
                    return;
                Cells(peaks[i], &cells);
                Font(sansFont, size);
                if (layout) {
                    cairo_font_extents_t font;
                    cairo_font_extents(cr, &font);
                    layout->peakRows.push_back(
                        {page, y + size - font.ascent, y + size + font.descent});
                }
                double x = margin;
                for (size_t k = 0; k < columns.size(); ++k) {
                    x += columns[k].width;
                    Show(x - 4.0, y + size, cells[k], 1.0);
                }
            });
    }

    // A table the caller made: as wide as its longest cells, set smaller when wider than the
    // page, its headings repeated on every page it runs onto.
    void TextTable(const PdfTable& table)
    {
        Font(sansFont, bodySize);
        const std::vector<std::string> noteLines = Wrap(table.note, textWidth);
        Heading(table.title, margin, TableStart(noteLines.size(), table.rows.size(), 0.0));
        Font(sansFont, bodySize);
        for (const std::string& line : noteLines) {
            Show(margin, y + bodySize, line);
            y += bodyLine;
        }
        y += 4.0;
        std::vector<Column> columns;
        for (const std::string& heading : table.headings)
            columns.push_back({heading, 0.0});
        std::vector<size_t> longest(columns.size(), 0);
        for (const std::vector<std::string>& row : table.rows)
            for (size_t k = 0; k < row.size() && k < columns.size(); ++k)
                longest[k] = std::max(longest[k], row[k].size());
        Font(sansFont, tableSize);
        const double digit = Width("0");
        Font(sansFont, tableSize, true);
        double total = 0.0;
        for (size_t k = 0; k < columns.size(); ++k) {
            columns[k].width = std::max(Width(columns[k].heading), digit * longest[k]) + 8.0;
            total += columns[k].width;
        }
        const double scale = total > textWidth ? textWidth / total : 1.0;
        for (Column& column : columns)
            column.width *= scale;
        const double size = tableSize * scale;
        TableHeadings(columns, size);
        Rows(
            table.rows.size(), 0.0, [&] { TableHeadings(columns, size); },
            [&](size_t i) {
                const std::vector<std::string>& row = table.rows[i];
                Font(sansFont, size);
                double x = margin;
                for (size_t k = 0; k < columns.size() && k < row.size(); ++k) {
                    x += columns[k].width;
                    Show(x - 4.0, y + size, row[k], 1.0);
                }
            });
    }

    void Totals()
    {
        const ExportSource& src = in.source;
        Heading("Totals", margin, TotalsHeight() - headingHeight);
        if (layout)
            layout->totals = {page, y - headingHeight + 8.0, y};
        if (!src.report || !src.report->totalAreas)
            return;
        // In the peak table's unit: each peak's area in seconds, summed, where times are known.
        std::vector<double> seconds(static_cast<size_t>(src.channels), 0.0);
        if (src.TimesKnown())
            for (const PeakRow& r : tableRows)
                if (r.closed)
                    seconds[r.channel] += AreaInHzS(r, *src.times, src.selection.start);
        for (int c = 0; c < src.channels; ++c) {
            int count = 0;
            for (const PeakRecord* p = src.report->peakLists[c]; p; p = p->next)
                ++count;
            Field("Channel " + std::to_string(c + 1),
                  std::to_string(count) + (count == 1 ? " peak" : " peaks") + ", total area " +
                      (src.TimesKnown()
                           ? FormatFixed(seconds[c], 2) + " Hz x s"
                           : FormatFixed(src.report->totalAreas[c], 2) + " Hz x rows"));
        }
        if (layout)
            layout->totals.bottom = y;
    }
};

// Returns false in every case, so a caller can set the message and leave in one statement.
bool Fail(cairo_status_t status, std::string* error)
{
    *error = std::string("the PDF could not be made: ") + cairo_status_to_string(status);
    return false;
}

} // namespace

std::string TooManyPeaksForPdf(const PdfReportInput& input)
{
    if (input.allPeaks || !input.source.report || !input.source.report->peakLists)
        return "";
    size_t peaks = 0;
    for (int c = 0; c < input.source.channels && c < 2; ++c)
        for (const PeakRecord* p = input.source.report->peakLists[c]; p; p = p->next)
            ++peaks;
    if (peaks <= PdfPeakLimit)
        return "";
    const double rowsPerPage =
        std::floor((contentBottom - margin - tableHeadingsHeight) / tableLine);
    const long long pages = static_cast<long long>(std::ceil(peaks / rowsPerPage));
    return "the report has " + std::to_string(peaks) + " peaks, more than the " +
           std::to_string(PdfPeakLimit) + " a PDF lists (they would take some " +
           std::to_string(pages) + " pages)";
}

bool MakePdfReport(const PdfReportInput& input, std::string* bytes, std::string* error,
                   PdfLayout* layout)
{
    bytes->clear();
    *error = TooManyPeaksForPdf(input);
    if (!error->empty())
        return false;
    FileIdentity identity;
    if (!ReadFileIdentity(input.source.file, &identity, error))
        return false;
    return MakePdfReport(input, identity, bytes, error, layout);
}

bool MakePdfReport(const PdfReportInput& input, const FileIdentity& identity, std::string* bytes,
                   std::string* error, PdfLayout* layout)
{
    bytes->clear();
    *error = TooManyPeaksForPdf(input);
    if (!error->empty())
        return false;
    // The count runs on a surface that keeps nothing, for the fonts' measures alone.
    cairo_surface_t* scratch = cairo_pdf_surface_create_for_stream(
        [](void*, const unsigned char*, unsigned int) { return CAIRO_STATUS_SUCCESS; }, nullptr,
        pageWidth, pageHeight);
    cairo_t* counting = cairo_create(scratch);
    const int pages = Document(counting, input, identity, false, 0).Run();
    cairo_status_t status = cairo_status(counting);
    cairo_destroy(counting);
    cairo_surface_destroy(scratch);
    if (status != CAIRO_STATUS_SUCCESS)
        return Fail(status, error);

    cairo_surface_t* surface =
        cairo_pdf_surface_create_for_stream(pdf::AppendBytes, bytes, pageWidth, pageHeight);
    status = cairo_surface_status(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        bytes->clear();
        return Fail(status, error);
    }
    const std::string title = Utf8Shown("Peak report of " + input.source.file);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR,
                                   input.programVersion.c_str());
    cairo_t* cr = cairo_create(surface);
    Document(cr, input, identity, true, pages, layout).Run();
    status = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS)
        status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        bytes->clear();
        return Fail(status, error);
    }
    return true;
}
