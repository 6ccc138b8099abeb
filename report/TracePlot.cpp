// TracePlot.cpp: layout, axes and the decimated traces of the report's picture.
#include "TracePlot.h"

#include "DataFormat.h"
#include "Utf8.h"
#include "ViewMargin.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <utility>

namespace
{

// Draws the report's chromatogram with Cairo, one stacked panel per channel over a shared time or
// row axis, and can return it as PNG, SVG or PDF bytes. RenderTracePlot creates the surface and
// decides on decimation; DrawTracePlot does the layout on whatever context it is given. Columns
// fixes the pixel column of each row once, Panel scales one channel's Hz to pixel rows, and
// DrawPanel joins the two through RowsToDraw and Polyline. The row count comes from the first
// channel, so no other channel may hold more values, and each channel needs a baseline entry for
// every value.
struct Rgb {
    double r, g, b;
};
// DrawPanel uses the second colour for channel index 1 and the first for any other index.
const Rgb channelColours[2] = {{0.0, 0.45, 0.0}, {0.0, 0.35, 0.65}};
const Rgb baselineColour = {0.85, 0.2, 0.2};
const Rgb thresholdColour = {0.95, 0.55, 0.0};
const Rgb axisColour = {0.2, 0.2, 0.2};
const Rgb gridColour = {0.88, 0.88, 0.88};

// The left margin holds tick labels and the rotated axis title, the top one the title, subtitle
// and legend, the bottom one the x labels. PlotDecimates subtracts the same left and right margins
// as DrawTracePlot, so that both reckon with one plot width.
const int marginLeft = 80;
const int marginRight = 24;
const int marginTop = 64;
const int marginBottom = 52;
const int panelGap = 28;

// Peak numbers: their size, the room between a number and its apex, between a number and the
// frame, and between two numbers.
const double labelSize = 11.0;
const double labelGap = 3.0;
const double labelInset = 2.0;
const double labelClearance = 4.0;
const double traceClearance = 1.0; // the trace's half width and its antialiased edge

void SetColour(cairo_t* cr, const Rgb& c, double alpha = 1.0)
{
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

// Cairo takes only UTF-8; a title names a file, whose name may be any bytes (shown with U+FFFD).
void ShowText(cairo_t* cr, double x, double y, const std::string& text, double alignX,
              double alignY)
{
    const std::string shown = Utf8Shown(text);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, shown.c_str(), &extents);
    cairo_move_to(cr, x - extents.x_bearing - alignX * extents.width,
                  y - extents.y_bearing - alignY * extents.height);
    cairo_show_text(cr, shown.c_str());
}

// Where rows go across the plot: one whole pixel column per row, in order.
class Columns
{
public:
    Columns(const PlotInput& input, int left, int columns)
    {
        const size_t n = input.channels.empty() ? 0 : input.channels[0].values.size();
        x.resize(n);
        // Times are used only when there is one for each row and the last is later than the first;
        // otherwise the axis counts rows from firstRow.
        timed = input.seconds.size() == n && n > 1 && input.seconds.back() > input.seconds[0];
        first = timed ? input.seconds[0] : input.firstRow;
        last = timed ? input.seconds.back() : input.firstRow + static_cast<double>(n) - 1.0;
        // A single row would leave a zero span, and ColumnOf and PixelOf divide by it.
        if (!(last > first))
            last = first + 1.0;
        this->left = left;
        this->columns = std::max(1, columns);
        // ColumnOf reads first, last, left and columns, so this loop has to follow their
        // assignment.
        for (size_t i = 0; i < n; ++i) {
            const double at = timed ? input.seconds[i] : input.firstRow + static_cast<double>(i);
            x[i] = ColumnOf(at);
        }
    }
    int ColumnOf(double at) const
    {
        // With left 80 and 896 columns, a point halfway along gives 447.5, truncated to 447, hence
        // column 527. Scaling by columns - 1 keeps the last row inside the plot.
        const double f = std::clamp((at - first) / (last - first), 0.0, 1.0);
        return left + TruncateToInt(f * (columns - 1));
    }
    double PixelOf(double at) const
    {
        return left + std::clamp((at - first) / (last - first), 0.0, 1.0) * (columns - 1);
    }
    // RowsToDraw groups neighbouring rows of equal column, so it relies on these values not going
    // back and forth.
    std::vector<int> x; // pixel column of each selection row
    bool timed = false;
    double first = 0.0; // axis value (s or row) at the left edge
    double last = 1.0;  // at the right edge
    int left = 0;
    int columns = 1;
};

// The rows from..to (either order) to draw: all of them, or per pixel column the first,
// lowest, highest and last in their order. Since every row of a column is drawn at the same
// x, the path between them runs up and down one vertical line and covers just the span from
// the lowest to the highest; the kept rows cover the same span and keep the segments that join
// one column to the next.
std::vector<int> RowsToDraw(const std::vector<int>& x, const std::function<double(int)>& y,
                            int from, int to, bool decimate)
{
    std::vector<int> kept;
    // Peaks are outlined by walking back along the baseline, hence the descending direction.
    const int step = from <= to ? 1 : -1;
    if (!decimate) {
        for (int i = from;; i += step) {
            kept.push_back(i);
            if (i == to)
                break;
        }
        return kept;
    }
    int i = from;
    for (;;) {
        const int column = x[i];
        // All four start on the column's first row, and the strict comparisons below keep the
        // earliest row walked among equal values.
        int firstRow = i, lowRow = i, highRow = i, lastRow = i;
        double low = y(i), high = low;
        // The test against `to` comes first, so that x is not read beyond the requested rows.
        while (i != to && x[i + step] == column) {
            i += step;
            const double v = y(i);
            if (v < low) {
                low = v;
                lowRow = i;
            }
            if (v > high) {
                high = v;
                highRow = i;
            }
            lastRow = i;
        }
        int group[4] = {firstRow, lowRow, highRow, lastRow};
        // The path must visit the kept rows in walking order, which is descending when step is -1.
        if (step > 0)
            std::sort(group, group + 4);
        else
            std::sort(group, group + 4, [](int a, int b) { return a > b; });
        // Sorting has put repeated rows side by side. A column of rows 10 to 19 with its lowest at
        // 10 and highest at 14 gives 10, 10, 14, 19 and keeps 10, 14, 19.
        for (int k = 0; k < 4; ++k)
            if (k == 0 || group[k] != group[k - 1])
                kept.push_back(group[k]);
        if (i == to)
            break;
        i += step;
    }
    return kept;
}

class Panel
{
public:
    // headroom: pixels kept free above the highest value (and the threshold), for the peak
    // numbers over the tallest apex.
    Panel(const PlotChannel& channel, double threshold, double top, double height, double headroom)
        : channel(channel), top(top), height(height)
    {
        lo = HUGE_VAL;
        hi = -HUGE_VAL;
        const auto include = [&](double v) {
            if (std::isfinite(v)) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        };
        for (double v : channel.values)
            include(v);
        for (double b : channel.baseline) {
            include(b);
            include(b + threshold);
        }
        if (!(lo <= hi)) {
            lo = 0.0;
            hi = 1.0;
        }
        if (hi - lo < 1e-9 * std::max(1.0, std::fabs(hi))) {
            lo -= 1.0;
            hi += 1.0;
        }
        const ViewSpan span = WithViewMargin(lo, hi);
        lo = span.bottom;
        hi = span.top;
        if (headroom > 0.0 && height > 2.0 * headroom)
            hi += (hi - lo) * headroom / (height - headroom);
    }
    // Pixel row of a value; beyond the panel it sticks to just outside its edges, a value
    // that does not compare to the baseline's, so no path ever holds a NaN or an infinity.
    double Y(double v, double fallback) const
    {
        if (std::isnan(v))
            v = fallback;
        const double bottom = top + height;
        if (v == HUGE_VAL)
            return top - 2.0;
        if (v == -HUGE_VAL)
            return bottom + 2.0;
        return std::clamp(bottom - (v - lo) / (hi - lo) * height, top - 2.0, bottom + 2.0);
    }

    const PlotChannel& channel;
    double top;
    double height;
    double lo, hi;
};

// How big a peak number is: digits are all equally wide in the fonts a plot is drawn with,
// and their ink lies between the same two heights, so a number's box follows from its count
// of digits without measuring each one.
struct LabelMetrics {
    double digitWidth = 0.0; // the widest digit's advance
    double inkTop = 0.0;     // above the baseline (negative, as Cairo counts)
    double inkBottom = 0.0;  // below it (0 for digits that sit on it)
    double Height() const { return inkBottom - inkTop; }
};

LabelMetrics MeasureLabels(cairo_t* cr)
{
    cairo_set_font_size(cr, labelSize);
    LabelMetrics m;
    const char digits[] = "0123456789";
    for (int k = 0; k < 10; ++k) {
        const char one[2] = {digits[k], '\0'};
        cairo_text_extents_t e;
        cairo_text_extents(cr, one, &e);
        m.digitWidth = std::max(m.digitWidth, std::max(e.x_advance, e.x_bearing + e.width));
    }
    cairo_text_extents_t e;
    cairo_text_extents(cr, digits, &e);
    m.inkTop = e.y_bearing;
    m.inkBottom = std::max(0.0, e.y_bearing + e.height);
    return m;
}

int DigitCount(int number)
{
    int digits = number < 0 ? 2 : 1;
    for (long long n = std::llabs(static_cast<long long>(number)); n >= 10; n /= 10)
        ++digits;
    return digits;
}

bool Overlap(const PlotBox& a, const PlotBox& b, double clearance)
{
    return a.x < b.x + b.width + clearance && b.x < a.x + a.width + clearance &&
           a.y < b.y + b.height + clearance && b.y < a.y + a.height + clearance;
}

// The pixel rows the drawn trace covers in one pixel column, its line's width aside.
struct ColumnSpan {
    double top = HUGE_VAL;
    double bottom = -HUGE_VAL;
    void Include(double y)
    {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
};

// What the trace covers in each pixel column: its rows there and, where a segment crosses
// columns between two rows, the stretch of it in each.
std::vector<ColumnSpan> TraceSpans(const Columns& cols, const std::function<double(int)>& y,
                                   int rows)
{
    std::vector<ColumnSpan> spans(static_cast<size_t>(cols.columns));
    const auto span = [&](int x) -> ColumnSpan& {
        return spans[static_cast<size_t>(std::clamp(x - cols.left, 0, cols.columns - 1))];
    };
    double previousY = 0.0;
    for (int i = 0; i < rows; ++i) {
        const double here = y(i);
        span(cols.x[i]).Include(here);
        if (i > 0 && cols.x[i] != cols.x[i - 1]) {
            const int x0 = cols.x[i - 1], x1 = cols.x[i];
            const int step = x1 > x0 ? 1 : -1;
            for (int x = x0; x != x1 + step; x += step) {
                // The segment's height at this column's two edges, within the segment.
                const auto at = [&](double edge) {
                    const double f =
                        std::clamp((edge - x0) / static_cast<double>(x1 - x0), 0.0, 1.0);
                    return previousY + f * (here - previousY);
                };
                span(x).Include(at(x - 0.5));
                span(x).Include(at(x + 0.5));
            }
        }
        previousY = here;
    }
    return spans;
}

// The numbers of one panel's peaks that fit, tallest first: each centred above its apex (moved
// sideways to stay inside the frame), kept only when it lies inside the frame, clear of the
// trace and of the numbers already placed. The placed boxes are kept in vertical strips one
// number wide, so a candidate meets only its neighbours: a million peaks are placed in time
// linear in their count, after the sort.
std::vector<PlotLabel> PlaceLabels(cairo_t* cr, const PlotChannel& ch,
                                   const std::vector<PeakName>& names, const Panel& p,
                                   const Columns& cols, const LabelMetrics& m,
                                   const std::function<double(int)>& apexY,
                                   const std::vector<ColumnSpan>& trace)
{
    std::vector<PlotLabel> placed;
    const int n = static_cast<int>(ch.values.size());
    std::vector<std::pair<double, size_t>> order; // height above the baseline, peak
    std::map<int, std::string> named; // this channel's peaks that carry a name, by number
    for (const PeakName& name : names)
        if (name.channel == ch.index)
            named[name.peak] = name.name;
    const auto text = [&](const PlotPeak& pk) {
        const auto found = named.find(pk.number);
        return found == named.end() ? std::to_string(pk.number) : Utf8Shown(found->second);
    };
    // A number is as wide as its digits; a name as Cairo sets it at the labels' size.
    const auto width = [&](const PlotPeak& pk) {
        if (named.find(pk.number) == named.end())
            return DigitCount(pk.number) * m.digitWidth;
        cairo_text_extents_t e;
        cairo_text_extents(cr, text(pk).c_str(), &e);
        return std::max(e.x_advance, e.x_bearing + e.width);
    };
    double widest = m.digitWidth;
    for (size_t k = 0; k < ch.peaks.size(); ++k) {
        const PlotPeak& pk = ch.peaks[k];
        if (pk.apex < 0 || pk.apex >= n)
            continue;
        const double height = ch.values[pk.apex] - ch.baseline[pk.apex];
        order.emplace_back(std::isnan(height) ? -HUGE_VAL : height, k);
        widest = std::max(widest, width(pk));
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    const double left = cols.left + labelInset;
    const double right = cols.left + cols.columns - 1 - labelInset;
    const double top = p.top + labelInset;
    const double bottom = p.top + p.height - labelInset;
    const double h = m.Height();
    const double strip = widest + labelClearance;
    std::vector<std::vector<size_t>> strips(
        static_cast<size_t>(std::max(1.0, std::ceil((right - left) / strip) + 1)));
    for (const auto& entry : order) {
        const PlotPeak& pk = ch.peaks[entry.second];
        PlotBox box;
        box.width = width(pk);
        box.height = h;
        box.y = apexY(pk.apex) - labelGap - h;
        box.x = std::clamp(cols.x[pk.apex] - box.width / 2, left, right - box.width);
        if (box.x < left || box.y < top || box.y + h > bottom)
            continue;
        const int firstColumn = std::max(0, TruncateToInt(std::floor(box.x)) - cols.left);
        const int lastColumn =
            std::min(cols.columns - 1, TruncateToInt(std::ceil(box.x + box.width)) - cols.left);
        bool crossesTrace = false;
        for (int c = firstColumn; c <= lastColumn && !crossesTrace; ++c) {
            const ColumnSpan& covered = trace[static_cast<size_t>(c)];
            crossesTrace =
                covered.top - traceClearance < box.y + h && covered.bottom + traceClearance > box.y;
        }
        if (crossesTrace)
            continue;
        const size_t at = std::min(strips.size() - 1, static_cast<size_t>((box.x - left) / strip));
        bool clear = true;
        for (size_t s = at == 0 ? 0 : at - 1; clear && s <= std::min(at + 1, strips.size() - 1);
             ++s)
            for (size_t index : strips[s])
                if (Overlap(box, placed[index].box, labelClearance)) {
                    clear = false;
                    break;
                }
        if (!clear)
            continue;
        strips[at].push_back(placed.size());
        placed.push_back({ch.index, pk.number, text(pk), box});
    }
    return placed;
}

// With continuePath the first row is joined to the current point instead of opening a new subpath;
// DrawPanel uses this to join a peak's baseline to its trace in one closed shape.
void Polyline(cairo_t* cr, const std::vector<int>& rows, const std::vector<int>& x,
              const std::function<double(int)>& y, bool continuePath)
{
    for (size_t k = 0; k < rows.size(); ++k) {
        if (k == 0 && !continuePath)
            cairo_move_to(cr, x[rows[k]], y(rows[k]));
        else
            cairo_line_to(cr, x[rows[k]], y(rows[k]));
    }
}

void DrawPanel(cairo_t* cr, const Panel& p, const Columns& cols, double threshold, bool decimate,
               bool withXLabels, const std::string& xLabel, const LabelMetrics& metrics,
               const std::vector<PeakName>& names, PlotLayout* layout)
{
    const PlotChannel& ch = p.channel;
    const int n = static_cast<int>(ch.values.size());
    const double left = cols.left, right = cols.left + cols.columns - 1;
    const double bottom = p.top + p.height;
    const Rgb colour = channelColours[ch.index == 1 ? 1 : 0];

    // Grid and the value axis.
    cairo_set_font_size(cr, 11.0);
    const double yStep = NiceStep(p.hi - p.lo, 6);
    cairo_set_line_width(cr, 1.0);
    for (double v = std::ceil(p.lo / yStep) * yStep; v <= p.hi; v += yStep) {
        const double y = std::floor(p.Y(v, v)) + 0.5;
        SetColour(cr, gridColour);
        cairo_move_to(cr, left, y);
        cairo_line_to(cr, right, y);
        cairo_stroke(cr);
        SetColour(cr, axisColour);
        ShowText(cr, left - 6, y, TickText(v, yStep), 1.0, 0.5);
    }
    const double xStep = NiceStep(cols.last - cols.first, 8);
    for (double t = std::ceil(cols.first / xStep) * xStep; t <= cols.last + xStep * 1e-9;
         t += xStep) {
        const double x = std::floor(cols.PixelOf(t)) + 0.5;
        SetColour(cr, gridColour);
        cairo_move_to(cr, x, p.top);
        cairo_line_to(cr, x, bottom);
        cairo_stroke(cr);
        if (withXLabels) {
            SetColour(cr, axisColour);
            ShowText(cr, x, bottom + 6, TickText(t, xStep), 0.5, 0.0);
        }
    }
    SetColour(cr, axisColour);
    cairo_rectangle(cr, left - 0.5, p.top - 0.5, right - left + 1, p.height + 1);
    cairo_stroke(cr);
    if (layout)
        layout->frames.push_back({left - 0.5, p.top - 0.5, right - left + 1, p.height + 1});
    cairo_save(cr);
    cairo_translate(cr, 16, p.top + p.height / 2);
    cairo_rotate(cr, -M_PI / 2);
    // Channels are named from 1, as in the windows; the report text counts them from 0.
    ShowText(cr, 0, 0, "Channel " + std::to_string(ch.index + 1) + " (Hz)", 0.5, 0.5);
    cairo_restore(cr);
    if (withXLabels)
        ShowText(cr, (left + right) / 2, bottom + 26, xLabel, 0.5, 0.0);
    if (n == 0)
        return;

    cairo_save(cr);
    cairo_rectangle(cr, left - 1, p.top - 1, right - left + 3, p.height + 3);
    cairo_clip(cr);
    const auto base = [&](int i) { return p.Y(ch.baseline[i], ch.baseline[i]); };
    const auto raised = [&](int i) {
        const double v = ch.values[i], b = ch.baseline[i];
        return p.Y(v > b ? v : b, b); // the report's processed value
    };
    const auto value = [&](int i) { return p.Y(ch.values[i], ch.baseline[i]); };
    const auto thresholdLine = [&](int i) {
        return p.Y(ch.baseline[i] + threshold, ch.baseline[i]);
    };

    // Shaded peaks: between the processed trace and the baseline, rows start .. end. The
    // pixel row is the value in screen space, where higher values are smaller, so the lowest
    // and highest a column keeps are swapped, which changes nothing in what is kept.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    SetColour(cr, colour, 0.25);
    for (const PlotPeak& pk : ch.peaks) {
        if (pk.start < 0 || pk.end >= n || pk.start > pk.end)
            continue;
        Polyline(cr, RowsToDraw(cols.x, raised, pk.start, pk.end, decimate), cols.x, raised, false);
        Polyline(cr, RowsToDraw(cols.x, base, pk.end, pk.start, decimate), cols.x, base, true);
        cairo_close_path(cr);
        cairo_fill(cr);
    }

    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 1.0);
    cairo_set_dash(cr, nullptr, 0, 0);
    SetColour(cr, thresholdColour);
    Polyline(cr, RowsToDraw(cols.x, thresholdLine, 0, n - 1, decimate), cols.x, thresholdLine,
             false);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 1.5);
    SetColour(cr, baselineColour);
    Polyline(cr, RowsToDraw(cols.x, base, 0, n - 1, decimate), cols.x, base, false);
    cairo_stroke(cr);
    SetColour(cr, colour);
    Polyline(cr, RowsToDraw(cols.x, value, 0, n - 1, decimate), cols.x, value, false);
    cairo_stroke(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_restore(cr);

    // Peak numbers (or names) above the apexes, where they fit.
    cairo_set_font_size(cr, labelSize);
    const std::vector<PlotLabel> labels =
        PlaceLabels(cr, ch, names, p, cols, metrics, raised, TraceSpans(cols, value, n));
    SetColour(cr, colour);
    for (const PlotLabel& label : labels) {
        cairo_move_to(cr, label.box.x, label.box.y - metrics.inkTop);
        cairo_show_text(cr, label.text.c_str());
    }
    if (layout)
        layout->labels.insert(layout->labels.end(), labels.begin(), labels.end());
}

// Laid out from the right edge leftwards, because label widths are known only once measured;
// walking the items backwards makes them read in array order. Each takes its label's advance, 22
// units for the 16-unit sample line and its gap, and 14 to the next item.
void DrawLegend(cairo_t* cr, double right, double y)
{
    const struct {
        const char* label;
        Rgb colour;
    } items[] = {
        {"trace", channelColours[0]}, {"baseline", baselineColour}, {"threshold", thresholdColour}};
    cairo_set_font_size(cr, 11.0);
    double x = right;
    for (int k = 2; k >= 0; --k) {
        cairo_text_extents_t e;
        cairo_text_extents(cr, items[k].label, &e);
        x -= e.x_advance;
        SetColour(cr, axisColour);
        ShowText(cr, x, y, items[k].label, 0.0, 0.5);
        x -= 22;
        SetColour(cr, items[k].colour);
        cairo_set_line_width(cr, 2.0);
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x + 16, y);
        cairo_stroke(cr);
        x -= 14;
    }
}

// Cairo's write callback: closure is the std::string given when the stream was set up, and output
// may arrive in several pieces.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

std::string XmlEscape(const std::string& text)
{
    std::string out;
    // Taken as unsigned so that the bytes of UTF-8 characters, 0x80 and up, pass through; as
    // negative chars they would fall under the control character test and become '?'.
    for (unsigned char ch : text) {
        switch (ch) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            // Control characters other than tab and line end are not allowed in XML text.
            if (ch < 0x20 && ch != '\t' && ch != '\n')
                out += '?';
            else
                out += static_cast<char>(ch);
        }
    }
    return out;
}

// Cairo draws text as glyph outlines; a title and a description make the picture's words
// readable to search, screen readers and the tests.
void AddSvgText(std::string& svg, const PlotInput& input)
{
    // Searching for the root element first skips the XML declaration, whose own '>' would
    // otherwise be found. Without a complete opening tag the picture is left as it is.
    const size_t open = svg.find("<svg");
    const size_t end = open == std::string::npos ? open : svg.find('>', open);
    if (end == std::string::npos)
        return;
    std::string text =
        "\n<title>" + XmlEscape(input.title) + "</title>\n<desc>" + XmlEscape(input.subtitle);
    for (const std::string& note : PlotPeakNotes(input))
        text += "\n" + XmlEscape(note);
    text += "</desc>";
    svg.insert(end + 1, text);
}

bool Fail(cairo_status_t status, std::string* error)
{
    if (error)
        *error = std::string("drawing failed: ") + cairo_status_to_string(status);
    return false;
}

} // namespace

// A step of 1, 2 or 5 times a power of ten that gives about `count` ticks over span.
double NiceStep(double span, int count)
{
    // Written as a negation so that NaN is caught too. The result must stay above 0, because the
    // tick loops advance by it and would otherwise never end.
    if (!(span > 0.0) || !std::isfinite(span))
        return 1.0;
    // For a span of 1234 and count 6, raw is 205.7, power 100 and fraction 2.06, which gives a
    // step of 200.
    const double raw = span / std::max(1, count);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double fraction = raw / power;
    const double nice = fraction < 1.5 ? 1.0 : fraction < 3.5 ? 2.0 : fraction < 7.5 ? 5.0 : 10.0;
    return nice * power;
}

std::string TickText(double value, double step)
{
    // Just enough decimals to tell neighbouring ticks apart: a step of 0.05 has a logarithm of
    // about -1.3, floor -2, so 2 decimals; a step of 200 gives -2, clamped to 0. The 1e-9 stops a
    // power of ten whose logarithm comes out a hair low from gaining a decimal.
    const int decimals = std::clamp(static_cast<int>(-std::floor(std::log10(step) + 1e-9)), 0, 6);
    // Ticks are reached by repeated addition, so the one at zero may arrive as a tiny residue. The
    // limit scales with step so that genuine small ticks survive.
    if (std::fabs(value) < step * 1e-6)
        value = 0.0; // no "-0"
    return FormatFixed(value, decimals);
}

bool PlotFormatForPath(const std::string& path, PlotFormat* format)
{
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a directory: "run.svg/plot" has no extension. *format
    // is left untouched whenever the result is false.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    std::string ext = path.substr(dot + 1);
    for (char& ch : ext)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (ext == "svg")
        *format = PlotFormat::Svg;
    else if (ext == "png")
        *format = PlotFormat::Png;
    else if (ext == "pdf")
        *format = PlotFormat::Pdf;
    else
        return false;
    return true;
}

std::vector<std::string> PlotPeakNotes(const PlotInput& input)
{
    std::vector<std::string> notes;
    for (const PlotChannel& ch : input.channels) {
        for (const PlotPeak& pk : ch.peaks) {
            std::string note = "channel " + std::to_string(ch.index + 1) + " peak " +
                               std::to_string(pk.number) + ": rows " + std::to_string(pk.start) +
                               "-" + std::to_string(pk.end) + ", apex " + std::to_string(pk.apex);
            if (pk.apex >= 0 && static_cast<size_t>(pk.apex) < input.seconds.size())
                note += " (" + FormatFixed(input.seconds[pk.apex], 3) + " s)";
            notes.push_back(note);
        }
    }
    return notes;
}

bool PlotDecimates(long long rows, int width)
{
    // Decimation keeps up to four rows per column, so it starts only above two rows per column: at
    // width 1000 there are 896 columns, and 1793 rows are the first to be thinned.
    return rows > 2LL * std::max(1, width - marginLeft - marginRight);
}

void DrawTracePlot(cairo_t* cr, const PlotInput& input, int width, int height, bool decimate,
                   PlotLayout* layout)
{
    if (layout)
        *layout = PlotLayout();
    cairo_save(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);

    SetColour(cr, axisColour);
    cairo_set_font_size(cr, 14.0);
    ShowText(cr, marginLeft, 10, input.title, 0.0, 0.0);
    cairo_set_font_size(cr, 11.0);
    ShowText(cr, marginLeft, 32, input.subtitle, 0.0, 0.0);
    DrawLegend(cr, width - marginRight, 18);

    const Columns cols(input, marginLeft, width - marginLeft - marginRight);
    const int panels = static_cast<int>(input.channels.size());
    const double usable = height - marginTop - marginBottom - panelGap * (panels - 1);
    const double panelHeight = panels > 0 ? std::max(10.0, usable / panels) : 0.0;
    const std::string xLabel = cols.timed ? "Time (s)" : "Row";
    const LabelMetrics metrics = MeasureLabels(cr);
    for (int k = 0; k < panels; ++k) {
        const PlotChannel& ch = input.channels[k];
        const double headroom =
            ch.peaks.empty() ? 0.0 : metrics.Height() + labelGap + labelInset + 1.0;
        const Panel panel(ch, input.threshold, marginTop + k * (panelHeight + panelGap),
                          panelHeight, headroom);
        DrawPanel(cr, panel, cols, input.threshold, decimate, k == panels - 1, xLabel, metrics,
                  input.peakNames, layout);
    }
    cairo_restore(cr);
}

bool RenderTracePlot(const PlotInput& input, PlotFormat format, int width, int height,
                     std::string* bytes, std::string* error)
{
    const size_t rows = input.channels.empty() ? 0 : input.channels[0].values.size();
    const bool decimate = PlotDecimates(static_cast<long long>(rows), width);
    bytes->clear();
    cairo_surface_t* surface = nullptr;
    switch (format) {
    case PlotFormat::Png:
        surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        break;
    case PlotFormat::Svg:
        surface = cairo_svg_surface_create_for_stream(AppendBytes, bytes, width, height);
        break;
    case PlotFormat::Pdf:
        surface = cairo_pdf_surface_create_for_stream(AppendBytes, bytes, width, height);
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE,
                                       Utf8Shown(input.title).c_str());
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_SUBJECT,
                                       Utf8Shown(input.subtitle).c_str());
        break;
    }
    cairo_status_t status = cairo_surface_status(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return Fail(status, error);
    }
    cairo_t* cr = cairo_create(surface);
    DrawTracePlot(cr, input, width, height, decimate);
    status = cairo_status(cr);
    cairo_destroy(cr);
    if (status == CAIRO_STATUS_SUCCESS && format == PlotFormat::Png)
        status = cairo_surface_write_to_png_stream(surface, AppendBytes, bytes);
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS)
        status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        bytes->clear();
        return Fail(status, error);
    }
    if (format == PlotFormat::Svg)
        AddSvgText(*bytes, input);
    return true;
}
