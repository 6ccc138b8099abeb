// BatchPdf.cpp: layout and drawing of the batch report. The document is laid out twice by the
// same code, once to count its pages and once to draw them with "Page k of N" at their foot.
#include "BatchPdf.h"
#include "PdfPen.h"

#include "TracePlot.h" // NiceStep, TickText: the axes' steps as plot takes them

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>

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

// Table measures cells at this size first; a table wider than the page is then set smaller, in
// proportion.
const double cellSize = 7.5;
// The pitch of table rows. It stays the same when Table shrinks the text, so page breaks do not
// depend on the scale.
const double cellStep = 10.5;
const double panelH = 190.0;

// r2 as calibrate's table gives it: a good line's figure lies in its fifth and sixth decimals.
std::string SixDecimals(double v)
{
    // The largest double in fixed form has 309 digits before the point; with a sign, the point and
    // six decimals that makes 317 characters, so 400 hold any value. to_chars writes no
    // terminating null, hence the string made from the two pointers.
    char text[400];
    const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 6);
    return r.ec == std::errc() ? std::string(text, r.ptr) : std::string();
}

// Thrown out of the layout when the caller calls the document off between two pages.
struct Stopped {
};

// A table's column: its heading and width; cells are right-aligned but the first.
struct TableColumn {
    std::string heading;
    // Callers leave this 0; Table works it out from the headings and cells.
    double width = 0.0;
};

// Lays the report out from top to bottom with a cursor, y, that every block moves down by what it
// used. The counting and the drawing pass must move y and page alike, or the total in the footers
// would be wrong; so anything that depends on drawing may change what is put on the page but not
// y. An object is good for one Lay, as page and y are not reset.
class BatchDocument : private PdfPen
{
public:
    // The input and the callback are kept as references and must outlive the object. pages is the
    // total found by the counting pass, and 0 during that pass itself.
    BatchDocument(cairo_t* cr, const BatchPdfInput& in, bool drawing, int pages,
                  const PageDone& pageDone)
        : PdfPen(cr, drawing), in(in), pages(pages), pageDone(pageDone)
    {
    }

    // Returns the number of the last page, which is the page count. Room closes only the pages it
    // leaves, so the last one gets its footer and its callback here.
    int Lay()
    {
        Title();
        for (size_t k = 0; k < in.curves.size(); ++k)
            Compound(in.curves[k]);
        Amounts();
        Runs();
        Foot();
        Done();
        return page;
    }

private:
    const BatchPdfInput& in;
    const int pages;
    const PageDone& pageDone;
    int page = 1;
    // The top of the next block, in points from the top of the page. Text is placed by its
    // baseline, hence the y + size in the calls of Show.
    double y = margin;

    void Foot()
    {
        Footer(in.programVersion + ", batch report made " + in.madeUtc, page, pages, false);
    }
    // Room for h points below y, or the next page.
    void Room(double h)
    {
        // A block that ends exactly at contentBottom still fits. One taller than a whole page is
        // not split: it starts on a fresh page and runs on from there.
        if (y + h <= contentBottom)
            return;
        // Foot and Done both use page, so they come before it is counted up.
        Foot();
        Done();
        ++page;
        y = margin;
    }
    void Done()
    {
        // The total is passed as 0 while counting, which lets the callback tell the passes apart.
        // An empty callback never stops the layout; one that returns false ends it by an
        // exception, caught in MakeBatchPdf.
        if (pageDone && !pageDone(page, drawing ? pages : 0))
            throw Stopped();
    }

    void Paragraph(const std::string& s, const char* family = sansFont)
    {
        // Chosen before Wrap, which is given only the text and a width and so has to measure in
        // the pen's current font.
        Font(family, bodySize);
        for (const std::string& line : Wrap(s, textWidth)) {
            // Room is asked line by line, so a long paragraph may run over a page end.
            Room(bodyLine);
            // Set again because Room may have written a footer since the last line.
            Font(family, bodySize);
            Show(margin, y + bodySize, line);
            y += bodyLine;
        }
    }
    // "Name: value" with the value's lines under each other beside the name.
    void Pair(const std::string& name, const std::string& value, const char* family = sansFont)
    {
        // The width of the name column; values wrap in what is left of textWidth and keep this
        // indent on their further lines.
        const double indent = 130.0;
        Font(family, bodySize);
        const std::vector<std::string> lines = Wrap(value, textWidth - indent);
        for (size_t i = 0; i < lines.size(); ++i) {
            Room(bodyLine);
            if (i == 0) {
                // The name is bold sans even where the value has another family, such as the
                // monospaced checksums, so the value's font is chosen again below.
                Font(sansFont, bodySize, true);
                Show(margin, y + bodySize, name);
            }
            Font(family, bodySize);
            Show(margin + indent, y + bodySize, lines[i]);
            y += bodyLine;
        }
    }
    // A heading kept on the page of the `with` points that follow it.
    void Heading(const std::string& s, double size, double with)
    {
        // The 14 points are the 6 above and the 8 below the heading. A 13-point heading thus asks
        // for 27 points plus what must follow it.
        Room(size + 14.0 + with);
        y += 6.0;
        Font(sansFont, size, true);
        Show(margin, y + size, s);
        y += size + 8.0;
    }

    void Title()
    {
        Font(sansFont, 18.0, true);
        Show(margin, y + 18.0, "Batch Report");
        y += 30.0;
        Pair("Sequence", in.sequenceFile);
        Pair("Method", in.methodFile);
        Pair("Method SHA-256", in.methodSha256, monoFont);
        if (!in.calibrationFile.empty()) {
            Pair("Calibration", in.calibrationFile);
            Pair("Calibration SHA-256", in.calibrationSha256, monoFont);
        }
        Pair("Program", in.programVersion);
        // Indexed by the numeric value of the run type: 0 blank, 1 standard, 2 check, 3 unknown,
        // as the text below reads them. A type added to the enum needs a slot here and a word in
        // that text.
        int count[4] = {0, 0, 0, 0};
        for (const SequenceRun& r : in.sequence.runs)
            ++count[static_cast<int>(r.type)];
        Pair("Runs", std::to_string(in.sequence.runs.size()) + ": " + std::to_string(count[1]) +
                         " standards, " + std::to_string(count[0]) + " blanks, " +
                         std::to_string(count[2]) + " checks, " + std::to_string(count[3]) +
                         " unknowns");
        Pair("Checks", CheckSummary(in.method, in.lines) + " (tolerance " +
                           Significant(in.method.checkTolerancePct) + " % of the nominal amount)");
        Pair("Amount unit", in.method.amountUnit + "; responses in " + ResponseUnit(in.method));
    }

    // The compound's figures, its two plots side by side, and its standards.
    void Compound(const CompoundCalibration& cc)
    {
        const CalibrationCurve& c = cc.curve;
        // Channels count from 0 inside and from 1 in the report. The room asked for is a minimum:
        // the figures may wrap into more lines, so the plots ask for their own room further down.
        Heading(cc.name + " (channel " + std::to_string(cc.channel + 1) + ")", 13.0,
                6 * bodyLine + panelH);
        // Terms are joined by a plus and keep their own sign, so a negative quadratic coefficient
        // of -0.5 reads "+ -0.5 x^2". A curve through the origin has no constant term to show.
        std::string equation = "response = ";
        if (!c.settings.throughOrigin)
            equation += Significant(c.a) + " + ";
        equation += Significant(c.b) + " x";
        if (c.settings.model == CurveModel::Quadratic)
            equation += " + " + Significant(c.c) + " x^2";
        Pair("Model", std::string(CurveModelName(c.settings.model)) + ", weighting " +
                          WeightingName(c.settings.weighting) +
                          (c.settings.throughOrigin ? ", through the origin" : ", with intercept"));
        Pair("Curve", equation);
        // Through the origin the total sum of squares is taken about 0 rather than about the mean,
        // so the two kinds of r2 cannot be compared; the text says which one it is.
        Pair("r2",
             SixDecimals(c.r2) + (c.settings.throughOrigin ? " (uncentred: 1 - SS_res / sum w y^2)"
                                                           : " (1 - SS_res / SS_tot)"));
        Pair("Residual SD", Significant(c.residualSd) + " " + ResponseUnit(in.method) + ", " +
                                std::to_string(c.dof) + " degrees of freedom");
        Pair("Slope test", "t " + Significant(c.slopeT) + " > t(0.95; " + std::to_string(c.dof) +
                               ") " + Significant(c.slopeCritical));
        Pair("Range",
             Significant(c.low) + " - " + Significant(c.high) + " " + in.method.amountUnit);
        Pair("Limits", LimitsText(c));
        const LinearityTest& t = c.linearity;
        // The sign and the verdict both come from quadraticNeeded, so they cannot contradict each
        // other, even when the rounded figures look equal.
        Pair("Mandel's test",
             t.tested ? "PG " + Significant(t.statistic) + (t.quadraticNeeded ? " > " : " <= ") +
                            "F(0.99) " + Significant(t.critical) + ": " +
                            (t.quadraticNeeded ? "a quadratic model is needed"
                                               : "a line describes the response")
                      : "not tested (needs a standard more than a quadratic has parameters)");
        // Both plots are kept on one page, as they stand side by side at the same y.
        Room(panelH + 8.0);
        // Two halves and the 16 points between them fill textWidth exactly.
        const double half = (textWidth - 16.0) / 2.0;
        // The panels draw straight through cairo, so they are skipped while counting. y moves on
        // below in both passes.
        if (drawing) {
            CurvePanel(c, margin, y, half, panelH);
            ResidualPanel(c, margin + half + 16.0, y, half, panelH);
        }
        y += panelH + 8.0;
        std::vector<TableColumn> columns = {
            {"File", 0}, {"Amount", 0}, {"Response", 0}, {"Fitted", 0}, {"Residual %", 0}};
        std::vector<std::vector<std::string>> rows;
        // The file names are matched to the standards by index; a standard beyond the end of the
        // names gets an empty cell.
        for (size_t i = 0; i < c.amounts.size(); ++i)
            rows.push_back({i < cc.files.size() ? cc.files[i] : "", Significant(c.amounts[i]),
                            Significant(c.responses[i]), Significant(c.ResponseAt(c.amounts[i])),
                            Significant(c.ResidualPercent(i))});
        // Blanks follow the standards in the same table. They have a response but no amount,
        // fitted value or residual, so those cells stay empty.
        for (size_t i = 0; i < c.blanks.size(); ++i)
            rows.push_back({(i < cc.blankFiles.size() ? cc.blankFiles[i] : "") + " (blank)", "",
                            Significant(c.blanks[i]), "", ""});
        Table(columns, rows);
    }

    std::string LimitsText(const CalibrationCurve& c) const
    {
        const std::string unit = " " + in.method.amountUnit;
        // Tested first: without limits there are no figures for either rule to print.
        if (!c.hasLimits)
            return "none (the slope at amount 0 is not above 0)";
        if (c.settings.limits == LimitsRule::Din32645)
            return "DIN 32645, calibration-curve method (alpha = beta = 1 %, k = 3): decision "
                   "limit " +
                   Significant(c.decisionLimit) + unit + ", detection limit " + Significant(c.lod) +
                   unit + ", quantitation limit " + Significant(c.loq) + unit;
        // The limits are in the amount unit, but the SD they come from is one of responses and
        // carries the response unit.
        return "ICH Q2: lod " + Significant(c.lod) + unit + ", loq " + Significant(c.loq) + unit +
               " from " +
               (c.limitsFrom == LimitsSource::Blanks
                    ? "the SD of " + std::to_string(c.blanks.size()) + " blanks' responses"
                    : std::string("the residual SD at the lowest standard")) +
               ", " + Significant(c.noiseSd) + " " + ResponseUnit(in.method);
    }

    // A frame with axes: value ranges mapped to the box, ticks and their numbers.
    struct Frame {
        double x0, y0, w, h;       // the plotting area, points
        double xLo, xHi, yLo, yHi; // the values at its edges
        // Linear from value to points: with x0 100, w 200 and a range of 0 to 10, the value 5
        // lands at 200. Axes makes sure that the range is not empty, or this would divide by zero.
        double X(double v) const { return x0 + (v - xLo) / (xHi - xLo) * w; }
        // Turned over, as cairo's y grows downwards: with y0 50, h 100 and a range of 0 to 10, the
        // value 10 lands at 50 and 0 at 150.
        double Y(double v) const { return y0 + h - (v - yLo) / (yHi - yLo) * h; }
    };
    // Draws the box, ticks and titles inside the given rectangle and returns the mapping, with
    // which the panels then place their data.
    Frame Axes(double x, double top, double width, double height, double xLo, double xHi,
               double yLo, double yHi, const std::string& xTitle, const std::string& yTitle)
    {
        // Written as a negation so that an upper end that is NaN is replaced too, not only an
        // empty or reversed range.
        if (!(xHi > xLo))
            xHi = xLo + 1.0;
        if (!(yHi > yLo))
            yHi = yLo + 1.0;
        // Leaves 46 points on the left for the numbers and the turned title, 6 on the right, 4
        // above and 30 below. A panel 190 high has a plotting area of 156.
        const Frame f{x + 46.0, top + 4.0, width - 52.0, height - 34.0, xLo, xHi, yLo, yHi};
        cairo_set_line_width(cr, 0.6);
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        cairo_rectangle(cr, f.x0, f.y0, f.w, f.h);
        cairo_stroke(cr);
        Font(sansFont, 7.0);
        const double xs = NiceStep(xHi - xLo, 5), ys = NiceStep(yHi - yLo, 5);
        // Ticks lie on multiples of the step: from -3 with a step of 2 the first is ceil(-1.5) * 2
        // = -2. The small allowance keeps the last tick when the sum has drifted: 0.2 added three
        // times gives 0.6000000000000001, which would miss an end of 0.6.
        for (double v = std::ceil(xLo / xs) * xs; v <= xHi + xs * 1e-9; v += xs) {
            cairo_move_to(cr, f.X(v), f.y0 + f.h);
            cairo_line_to(cr, f.X(v), f.y0 + f.h + 3.0);
            cairo_stroke(cr);
            // The last argument aligns the text: 0 starts it at x, 0.5 centres it there and 1 ends
            // it there.
            Show(f.X(v), f.y0 + f.h + 11.0, TickText(v, xs), 0.5);
        }
        for (double v = std::ceil(yLo / ys) * ys; v <= yHi + ys * 1e-9; v += ys) {
            cairo_move_to(cr, f.x0 - 3.0, f.Y(v));
            cairo_line_to(cr, f.x0, f.Y(v));
            cairo_stroke(cr);
            Show(f.x0 - 5.0, f.Y(v) + 2.5, TickText(v, ys), 1.0);
        }
        Show(f.x0 + f.w / 2, f.y0 + f.h + 23.0, xTitle, 0.5);
        // The origin moves to the middle of the axis and turns a quarter, so that the title reads
        // upwards. The restore undoes both; without it all later drawing would be turned.
        cairo_save(cr);
        cairo_translate(cr, x + 8.0, f.y0 + f.h / 2);
        cairo_rotate(cr, -M_PI / 2);
        Show(0, 0, yTitle, 0.5);
        cairo_restore(cr);
        return f;
    }
    void Dot(const Frame& f, double vx, double vy)
    {
        // Without a new sub-path cairo would join the arc to the current point, and the fill would
        // take in that stray line.
        cairo_new_sub_path(cr);
        cairo_arc(cr, f.X(vx), f.Y(vy), 2.2, 0, 2 * M_PI);
        cairo_fill(cr);
    }

    void CurvePanel(const CalibrationCurve& c, double x, double top, double width, double height)
    {
        // The axis runs 5 % past the highest standard, so its dot does not sit on the frame: 100
        // gives 105.
        const double xHi = c.high * 1.05;
        // The range always takes in 0, the curve at both ends and each standard's response; 5 % of
        // the span is then added at the top.
        double yLo = std::min(0.0, c.ResponseAt(0.0)), yHi = c.ResponseAt(xHi);
        for (double r : c.responses) {
            yLo = std::min(yLo, r);
            yHi = std::max(yHi, r);
        }
        yHi += 0.05 * (yHi - yLo);
        const Frame f =
            Axes(x, top, width, height, 0.0, xHi, yLo, yHi, "amount (" + in.method.amountUnit + ")",
                 "response (" + std::string(ResponseUnit(in.method)) + ")");
        // Keeps the curve and the dots inside the frame, for instance where a quadratic curve
        // rises above the range between its ends.
        cairo_save(cr);
        cairo_rectangle(cr, f.x0, f.y0, f.w, f.h);
        cairo_clip(cr);
        cairo_set_source_rgb(cr, 0.0, 0.35, 0.65);
        cairo_set_line_width(cr, 1.0);
        // A hundred straight pieces stand in for the curve, which is enough for a quadratic one to
        // look smooth at this size.
        for (int i = 0; i <= 100; ++i) {
            const double v = xHi * i / 100.0;
            if (i == 0)
                cairo_move_to(cr, f.X(v), f.Y(c.ResponseAt(v)));
            else
                cairo_line_to(cr, f.X(v), f.Y(c.ResponseAt(v)));
        }
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.8, 0.2, 0.1);
        for (size_t i = 0; i < c.amounts.size(); ++i)
            Dot(f, c.amounts[i], c.responses[i]);
        cairo_set_source_rgb(cr, 0.4, 0.4, 0.4);
        // A blank has the amount 0, so its dot is centred on the left edge and the clip leaves its
        // right half.
        for (double r : c.blanks)
            Dot(f, 0.0, r);
        cairo_restore(cr);
        // The restore goes back to the colour in use before the save; black is set for what is
        // drawn next.
        cairo_set_source_rgb(cr, 0, 0, 0);
    }

    void ResidualPanel(const CalibrationCurve& c, double x, double top, double width, double height)
    {
        double extent = 0.0;
        for (size_t i = 0; i < c.amounts.size(); ++i)
            extent = std::max(extent, std::fabs(c.ResidualPercent(i)));
        // The same extent is used up and down, so zero lies in the middle: residuals of -4 and 2.5
        // % give an axis from -4.8 to 4.8. When all are zero the axis is -1 to 1 instead of empty.
        extent = extent > 0.0 ? extent * 1.2 : 1.0;
        // The amount axis has the same range as in CurvePanel, so a standard stands at the same
        // place in both plots.
        const Frame f = Axes(x, top, width, height, 0.0, c.high * 1.05, -extent, extent,
                             "amount (" + in.method.amountUnit + ")", "residual (%)");
        cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
        cairo_move_to(cr, f.x0, f.Y(0.0));
        cairo_line_to(cr, f.x0 + f.w, f.Y(0.0));
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.8, 0.2, 0.1);
        for (size_t i = 0; i < c.amounts.size(); ++i)
            Dot(f, c.amounts[i], c.ResidualPercent(i));
        cairo_set_source_rgb(cr, 0, 0, 0);
    }

    // A table over as many pages as it takes, its headings at the top of each; columns as wide
    // as their widest cell (set smaller when the table is wider than the page). The first
    // `left` columns (names) are left-aligned, the others (numbers) right-aligned.
    void Table(std::vector<TableColumn> columns, const std::vector<std::vector<std::string>>& rows,
               size_t left = 1)
    {
        // Headings are measured in bold, as they are drawn, and the cells in the regular face.
        Font(sansFont, cellSize, true);
        std::vector<double> widths;
        for (const TableColumn& c : columns)
            widths.push_back(Width(c.heading));
        Font(sansFont, cellSize);
        for (const std::vector<std::string>& row : rows)
            for (size_t k = 0; k < row.size() && k < widths.size(); ++k)
                widths[k] = std::max(widths[k], Width(row[k]));
        double total = 0.0;
        for (size_t k = 0; k < columns.size(); ++k) {
            // The 8 points are the gap between columns; right-aligned text ends 4 points short of
            // its column's edge.
            columns[k].width = widths[k] + 8.0;
            total += columns[k].width;
        }
        // Only ever shrinks. A total of 600 on a text width of 500 would give 0.833 and text of
        // 6.25 points; widths and text shrink together, so the cells still fit.
        const double scale = total > textWidth ? textWidth / total : 1.0;
        for (TableColumn& c : columns)
            c.width *= scale;
        const double size = cellSize * scale;
        // Writes the heading row at the current y and moves y below it. It holds references to the
        // columns and the size, which are final by now.
        const auto headings = [&] {
            Font(sansFont, size, true);
            double at = margin;
            for (size_t k = 0; k < columns.size(); ++k) {
                Show(k < left ? at : at + columns[k].width - 4.0, y + size, columns[k].heading,
                     k < left ? 0.0 : 1.0);
                at += columns[k].width;
            }
            // After the loop `at` is the table's right edge, where the rule ends. It is drawn
            // straight through cairo, so only in the drawing pass.
            if (drawing) {
                cairo_set_line_width(cr, 0.5);
                cairo_move_to(cr, margin, y + cellStep);
                cairo_line_to(cr, at, y + cellStep);
                cairo_stroke(cr);
            }
            y += cellStep + 2.0;
        };
        // A table starts where its headings and two rows (or all of a shorter one) fit.
        Room(cellStep + 2.0 + std::min<size_t>(rows.size(), 2) * cellStep);
        headings();
        for (size_t i = 0; i < rows.size(); ++i) {
            if (y + cellStep > contentBottom) {
                // Asking for contentBottom points below a y that is already down the page can
                // never fit, so this always turns the page.
                Room(contentBottom); // the next page
                headings();
            }
            // Chosen for each row, as the headings leave the bold face set.
            Font(sansFont, size);
            double at = margin;
            for (size_t k = 0; k < columns.size() && k < rows[i].size(); ++k) {
                Show(k < left ? at : at + columns[k].width - 4.0, y + size, rows[i][k],
                     k < left ? 0.0 : 1.0);
                at += columns[k].width;
            }
            y += cellStep;
        }
        y += 6.0;
    }

    void Amounts()
    {
        Heading("Amounts", 13.0, 3 * bodyLine);
        Paragraph("Every check, blank and unknown, and a replicate group's mean (k its runs) after "
                  "its last run. The amount is the curve's at the response, with its 95 % "
                  "interval (ISO 8466-1, with 1/k for the mean of k runs); replicate SD is the SD "
                  "of the group's own amounts. Flags: not_found, below_lod, below_loq, "
                  "below_range, above_range, ok; check_failed outside the tolerance, "
                  "blank_above_lod for a blank above the limit of detection.");
        y += 4.0;
        std::vector<TableColumn> columns = {{"File", 0},     {"Type", 0},    {"Compound", 0},
                                            {"Response", 0}, {"Amount", 0},  {"Low", 0},
                                            {"High", 0},     {"Nominal", 0}, {"k", 0},
                                            {"SD", 0},       {"Flag", 0}};
        std::vector<std::vector<std::string>> rows;
        for (const AmountLine& line : in.lines) {
            // The fields are picked by position, so the numbers below depend on the order
            // AmountFields gives them in: 9 is the type, 0 the compound, 8 the flag. A field put
            // in before them shifts them all, and the row must keep the order of the columns
            // above.
            const std::vector<std::string> f = AmountFields(in.method, line);
            // compound, channel, retention_s, response, amount, low, high, unit, flag, type,
            // nominal, replicates, replicate_sd, ...
            rows.push_back(
                {line.file, f[9], f[0], f[3], f[4], f[5], f[6], f[10], f[11], f[12], f[8]});
        }
        if (rows.empty())
            Paragraph("The sequence holds no check, blank or unknown.");
        else
            Table(columns, rows, 3);
    }

    void Runs()
    {
        Heading("Runs", 13.0, 3 * bodyLine);
        Paragraph("The data files in the sequence's order, each named by its size and SHA-256 "
                  "so that the report names exactly the bytes it was made from.");
        y += 4.0;
        std::vector<TableColumn> columns = {{"Row", 0},   {"File", 0},  {"Type", 0},
                                            {"Level", 0}, {"Bytes", 0}, {"SHA-256", 0}};
        // Row, file, type and level are left-aligned; the bytes and the checksum are
        // right-aligned.
        const size_t names = 4;
        std::vector<std::vector<std::string>> rows;
        for (size_t i = 0; i < in.sequence.runs.size(); ++i) {
            const SequenceRun& r = in.sequence.runs[i];
            // The identities run parallel to the sequence's runs. A run without one is listed with
            // the values of a default RunIdentity.
            const RunIdentity id = i < in.runs.size() ? in.runs[i] : RunIdentity();
            rows.push_back({std::to_string(r.row), r.file, RunTypeName(r.type), r.level,
                            std::to_string(id.size), id.sha256});
        }
        Table(columns, rows, names);
    }
};

// Always returns false, so that a caller can set the message and fail in one statement.
bool CairoFailed(cairo_status_t status, std::string* error)
{
    *error = std::string("the PDF could not be made: ") + cairo_status_to_string(status);
    return false;
}

} // namespace

// Returns true with the whole PDF in bytes, or false with a message in error and bytes empty.
// error is not touched on success.
bool MakeBatchPdf(const BatchPdfInput& input, std::string* bytes, std::string* error,
                  const PageDone& pageDone)
{
    bytes->clear();
    int pages = 0;
    for (int pass = 0; pass < 2; ++pass) {
        std::string out;
        // Declared after out, which cairo writes to until the surface is finished. If creation
        // fails cairo gives an object in an error state, not null, so the calls below do nothing
        // and the status checks report it.
        cairo_surface_t* surface =
            cairo_pdf_surface_create_for_stream(pdf::AppendBytes, &out, pageWidth, pageHeight);
        cairo_t* cr = cairo_create(surface);
        if (pass == 1) {
            cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, "Batch Report");
            cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR,
                                           input.programVersion.c_str());
        }
        try {
            // The first pass gets 0 pages and returns the count; the second is given that count
            // for its footers.
            pages = BatchDocument(cr, input, pass == 1, pages, pageDone).Lay();
        } catch (const Stopped&) {
            // Destroying the surface also finishes it and may still write to out, which is alive
            // until the pass ends. What it wrote is dropped.
            cairo_destroy(cr);
            cairo_surface_destroy(surface);
            *error = "the report was called off";
            return false;
        }
        // Read before the context is destroyed, as its error would be lost with it.
        const cairo_status_t drawn = cairo_status(cr);
        cairo_destroy(cr);
        // Writes the rest of the PDF to out, so it has to come before out is copied. Failures in
        // that writing show only in the surface's status, read next.
        cairo_surface_finish(surface);
        const cairo_status_t finished = cairo_surface_status(surface);
        cairo_surface_destroy(surface);
        if (drawn != CAIRO_STATUS_SUCCESS)
            return CairoFailed(drawn, error);
        if (finished != CAIRO_STATUS_SUCCESS)
            return CairoFailed(finished, error);
        // The counting pass makes a document too, but only the second has the right totals.
        if (pass == 1)
            *bytes = out;
    }
    return true;
}
