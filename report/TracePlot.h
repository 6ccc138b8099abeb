// TracePlot.h: a picture of a report for people and papers: each channel's trace over the
// selection, the baseline it was measured from, the threshold, and every peak shaded and
// numbered, drawn with Cairo into SVG, PNG or PDF bytes. No toolkit; any thread.
#pragma once

#include <string>
#include <vector>

typedef struct _cairo cairo_t;

struct PlotPeak {
    int start = 0; // selection rows, as in the report
    int end = 0;
    int apex = 0;
    int number = 0; // 1, 2, ... within the channel, as in the report
};

struct PlotChannel {
    int index = 0;                // 0 or 1, as in the report
    std::vector<double> values;   // Hz per selection row (the second channel with its offset)
    std::vector<double> baseline; // Hz per selection row
    std::vector<PlotPeak> peaks;
};

// A name for peak `peak` of channel `channel` (the report's numbers), drawn in place of its
// number: a method's compound.
struct PeakName {
    int channel = 0;
    int peak = 0;
    std::string name;
};

struct PlotInput {
    std::string title;    // first line: the file
    std::string subtitle; // second line: the parameters
    int firstRow = 0;     // the table row of selection row 0, for an axis in rows
    // Seconds per selection row, non-decreasing; empty when the time of a row is not known.
    std::vector<double> seconds;
    double threshold = 0.0; // Hz above the baseline
    std::vector<PlotChannel> channels;
    std::vector<PeakName> peakNames; // peaks drawn by a name rather than their number
};

enum class PlotFormat { Svg, Png, Pdf };

// A step of 1, 2 or 5 times a power of ten that gives about `count` ticks over span.
double NiceStep(double span, int count);
// A tick's number with as many decimals as the step needs ("0", not "-0").
std::string TickText(double value, double step);

// The format named by a path's extension (.svg, .png, .pdf, in any case); false for others.
bool PlotFormatForPath(const std::string& path, PlotFormat* format);

// A rectangle in the plot's units (pixels or points), x and y its top left corner.
struct PlotBox {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};

// A peak number as drawn: the box its digits lie in.
struct PlotLabel {
    int channel = 0;  // the input's channel index (0 or 1)
    int number = 0;   // the peak's number
    std::string text; // what was drawn: the number, or the peak's name
    PlotBox box;
};

// Where a draw put its panels and peak numbers, for whoever needs to know (the tests).
struct PlotLayout {
    std::vector<PlotBox> frames;   // each panel's frame, in the input's channel order
    std::vector<PlotLabel> labels; // the numbers drawn, the tallest peaks' first
};

// Draws the plot on cr over width x height (pixels for PNG, points for SVG and PDF). With
// decimate, each pixel column draws only the first, lowest, highest and last value of the rows
// that fall in it, in their order: every row's x is snapped to its pixel column, so this path
// gives the same pixels as drawing every row, in time proportional to the columns.
// A peak's number goes above its apex only where it fits: inside its panel's frame and clear
// of every other number, the tallest peaks (by height above the baseline at the apex) served
// first; the others are left to the peak table. So a report of a million peaks draws a few
// hundred numbers, in time proportional to the peaks. layout, when given, receives where the
// panels and numbers went.
void DrawTracePlot(cairo_t* cr, const PlotInput& input, int width, int height, bool decimate,
                   PlotLayout* layout = nullptr);

// Whether a plot of rows values over width pixels takes the decimated path.
bool PlotDecimates(long long rows, int width);

// One line per peak for readers of the picture's words (the SVG's description), e.g.
// "channel 1 peak 2: rows 40-75, apex 51 (12.750 s)" (channels named from 1, as in the windows:
// that is the report's CHANNEL 0).
std::vector<std::string> PlotPeakNotes(const PlotInput& input);

// The whole file in the given format, width x height (each 100 .. 20000); false with a reason
// in *error when Cairo fails (out of memory).
bool RenderTracePlot(const PlotInput& input, PlotFormat format, int width, int height,
                     std::string* bytes, std::string* error);
