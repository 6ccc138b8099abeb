// TracePlotTest.cpp: the report's picture: SVG that XML readers take and that names every peak,
// PNG of the asked size, PDF, and a decimated draw equal to the full one pixel for pixel.
#include "TracePlot.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <map>

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{

// A two-channel trace of `rows` rows with noise fast enough that every pixel column holds
// several ups and downs, a drifting baseline and a few peaks.
PlotInput MakeInput(int rows, bool timed)
{
    PlotInput in;
    // The title carries the characters XML reserves, so the SVG test can tell whether they are
    // escaped.
    in.title = "run <1> & \"2\".dat";
    in.subtitle = "baseline drift, threshold 30 Hz";
    // The trace starts at row 5 of its file. Peak rows below stay relative to the trace, while the
    // times further down include these 5 rows.
    in.firstRow = 5;
    in.threshold = 30;
    for (int c = 0; c < 2; ++c) {
        PlotChannel ch;
        ch.index = c;
        for (int i = 0; i < rows; ++i) {
            const double b = 1000.0 + 0.05 * i + 40.0 * c;
            // A sum of sines instead of random numbers keeps every run identical; the phase c
            // makes the two channels differ.
            const double noise = 6.0 * std::sin(i * 2.3) + 4.0 * std::sin(i * 0.77 + c);
            const double u1 = (i - rows * 0.3) / (rows * 0.02);
            const double u2 = (i - rows * 0.7) / (rows * 0.03);
            ch.baseline.push_back(b);
            ch.values.push_back(b + noise + 200.0 * std::exp(-0.5 * u1 * u1) +
                                120.0 * std::exp(-0.5 * u2 * u2));
        }
        // The order is start, end, apex, number, so the end at 35% comes before the apex at 30%.
        // For 3000 rows this is 750, 1050, 900.
        ch.peaks.push_back({static_cast<int>(rows * 0.25), static_cast<int>(rows * 0.35),
                            static_cast<int>(rows * 0.3), 1});
        ch.peaks.push_back({static_cast<int>(rows * 0.62), static_cast<int>(rows * 0.78),
                            static_cast<int>(rows * 0.7), 2});
        in.channels.push_back(ch);
    }
    // Without times the vector stays empty; otherwise it holds one entry per row, 0.25 s apart.
    if (timed)
        for (int i = 0; i < rows; ++i)
            in.seconds.push_back(0.25 * (5 + i + 1));
    return in;
}

std::string TempPath(const char* name)
{
    return testing::TempDir() + "quorvex_plot_" + std::to_string(getpid()) + "_" + name;
}

// The extension is matched without regard to case and only in the last path component: the dot in
// "a.b/" does not hide ".pdf", and "dir.svg/run" has no extension at all.
TEST(TracePlot, FormatFollowsTheExtension)
{
    const struct {
        const char* path;
        bool known;
        PlotFormat format;
    } cases[] = {
        {"run.svg", true, PlotFormat::Svg},     {"out/run.PNG", true, PlotFormat::Png},
        {"a.b/run.pdf", true, PlotFormat::Pdf}, {"run.bmp", false, PlotFormat::Svg},
        {"run", false, PlotFormat::Svg},        {"dir.svg/run", false, PlotFormat::Svg},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        PlotFormat format = PlotFormat::Svg;
        EXPECT_EQ(PlotFormatForPath(c.path, &format), c.known);
        if (c.known) {
            EXPECT_EQ(format, c.format);
        }
    }
}

TEST(TracePlot, SvgIsXmlAndNamesEveryPeak)
{
    const PlotInput in = MakeInput(3000, true);
    std::string svg, error;
    ASSERT_TRUE(RenderTracePlot(in, PlotFormat::Svg, 900, 500, &svg, &error)) << error;
    const std::string path = TempPath("plot.svg");
    std::ofstream(path, std::ios::binary) << svg;
    // An independent XML reader: a title with a "<" or "&" left raw would fail here.
    EXPECT_EQ(std::system(("xmllint --noout " + path).c_str()), 0);
    std::remove(path.c_str());

    EXPECT_NE(svg.find("<title>run &lt;1&gt; &amp; &quot;2&quot;.dat</title>"), std::string::npos);
    const std::vector<std::string> notes = PlotPeakNotes(in);
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_EQ(notes[0], "channel 1 peak 1: rows 750-1050, apex 900 (226.500 s)");
    for (const std::string& note : notes) {
        SCOPED_TRACE(note);
        EXPECT_NE(svg.find(note), std::string::npos);
    }
}

TEST(TracePlot, PngHasTheAskedSizeAndPdfIsAPdf)
{
    const PlotInput in = MakeInput(500, false);
    const struct {
        int width, height;
    } sizes[] = {{1200, 600}, {321, 207}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        std::string png, error;
        ASSERT_TRUE(RenderTracePlot(in, PlotFormat::Png, s.width, s.height, &png, &error));
        // A PNG opens with an 8-byte signature, then the IHDR chunk's length and type at 8 and 12,
        // then width and height at 16 and 20. The reads below therefore need 24 bytes.
        ASSERT_GT(png.size(), 24u);
        EXPECT_EQ(png.substr(1, 3), "PNG");
        // PNG integers are big-endian. The cast to unsigned char matters: 1200 is 0x04B0, and a
        // signed 0xB0 would extend its sign and spoil the result.
        const auto be32 = [&](size_t at) {
            const auto b = [&](size_t k) { return static_cast<unsigned char>(png[at + k]); };
            return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
        };
        EXPECT_EQ(png.substr(12, 4), "IHDR");
        EXPECT_EQ(be32(16), s.width);
        EXPECT_EQ(be32(20), s.height);
    }
    std::string pdf, error;
    ASSERT_TRUE(RenderTracePlot(in, PlotFormat::Pdf, 800, 400, &pdf, &error)) << error;
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
}

// The pixels of a draw on a fresh white image.
std::vector<unsigned char> Pixels(const PlotInput& in, int width, int height, bool decimate)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(s);
    DrawTracePlot(cr, in, width, height, decimate);
    // The context goes first, then the flush completes pending drawing before the memory is read
    // directly. The bytes belong to the surface, so they are copied before it is destroyed.
    cairo_destroy(cr);
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    std::vector<unsigned char> pixels(data, data + cairo_image_surface_get_stride(s) * height);
    cairo_surface_destroy(s);
    return pixels;
}

TEST(TracePlot, DecimatedDrawGivesTheFullDrawsPixels)
{
    const struct {
        const char* what;
        int rows;
        bool timed;
        int width;
    } cases[] = {
        {"a few rows per column", 1500, false, 400},
        {"many rows per column, time axis", 20000, true, 500},
        {"fewer rows than columns", 120, false, 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PlotInput in = MakeInput(c.rows, c.timed);
        // If the larger cases did not decimate, both draws would take the same path and the
        // comparison would prove nothing. They have 3.75 and 40 rows per column.
        if (c.rows > 1000) {
            EXPECT_TRUE(PlotDecimates(c.rows, c.width)); // the path a big file takes
        }
        const std::vector<unsigned char> full = Pixels(in, c.width, 300, false);
        const std::vector<unsigned char> fast = Pixels(in, c.width, 300, true);
        // Counting differing bytes makes a failure print one number instead of two whole images.
        // Both draws have the same size, so one index serves both.
        size_t differing = 0;
        for (size_t k = 0; k < full.size(); ++k)
            differing += full[k] != fast[k];
        EXPECT_EQ(differing, 0u);
    }
}

// One channel of rows on a 1000 Hz baseline with peaks: the tallest apex reaches the panel's
// top; a comb of small peaks spaced closer than their numbers are wide; numbered peaks on the
// flanks of a broad one, where a number would sit on the trace; and peaks at either edge.
PlotInput LabelFixture(const char* which)
{
    PlotInput in;
    in.title = "labels.dat";
    in.threshold = 0;
    PlotChannel ch;
    const std::string kind = which;
    const int rows = kind == "comb" ? 6000 : 1200;
    ch.baseline.assign(rows, 1000.0);
    ch.values.assign(rows, 1000.0);
    const auto addPeak = [&](int start, int apex, int end, double height) {
        for (int i = start; i <= end; ++i) {
            const double half = i <= apex ? apex - start : end - apex;
            const double u = half > 0 ? (i - apex) / half : 0.0;
            ch.values[i] = std::max(ch.values[i], 1000.0 + height * (1.0 - u * u));
        }
        ch.peaks.push_back({start, end, apex, static_cast<int>(ch.peaks.size()) + 1});
    };
    if (kind == "tallest at the top") {
        addPeak(100, 300, 500, 50.0);
        addPeak(600, 700, 800, 400.0); // sets the top of the panel
    } else if (kind == "comb") {
        for (int k = 0; k + 4 < rows; k += 4)
            addPeak(k, k + 2, k + 4, 5.0 + (k * 7919 % 97) / 10.0);
    } else if (kind == "on the flanks") {
        // Small bumps on the steep flanks of a tall peak: their numbers would cross its trace.
        addPeak(500, 600, 700, 300.0);
        const int bumps[] = {530, 560, 640, 670};
        for (int apex : bumps)
            ch.values[apex] += 2.0;
        for (int apex : bumps)
            ch.peaks.push_back({apex - 1, apex + 1, apex, static_cast<int>(ch.peaks.size()) + 1});
    } else { // at the edges
        addPeak(0, 0, 30, 80.0);
        addPeak(1169, 1199, 1199, 90.0);
        addPeak(500, 600, 700, 100.0);
    }
    in.channels.push_back(ch);
    return in;
}

PlotLayout DrawnLayout(const PlotInput& in, int width, int height)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(s);
    PlotLayout layout;
    DrawTracePlot(cr, in, width, height, PlotDecimates(in.channels[0].values.size(), width),
                  &layout);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return layout;
}

double Height(const PlotChannel& ch, int number)
{
    const PlotPeak& pk = ch.peaks[static_cast<size_t>(number - 1)];
    return ch.values[pk.apex] - ch.baseline[pk.apex];
}

// Every number drawn lies inside its panel's frame, clear of it and of every other number;
// the tallest peak is always numbered, and a peak whose number would not fit is left to the
// table.
TEST(TracePlot, PeakNumbersFitInsideTheFrameWithoutOverlapping)
{
    const struct {
        const char* what;
        int width, height;
        size_t fewest, most; // numbers expected on the plot
    } cases[] = {
        {"tallest at the top", 900, 400, 2, 2},
        {"comb", 900, 400, 10, 300},
        {"on the flanks", 900, 400, 1, 1},
        {"at the edges", 900, 400, 3, 3},
        {"comb", 250, 160, 3, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.width));
        const PlotInput in = LabelFixture(c.what);
        const PlotLayout layout = DrawnLayout(in, c.width, c.height);
        ASSERT_EQ(layout.frames.size(), 1u);
        const PlotBox& frame = layout.frames[0];
        EXPECT_GE(layout.labels.size(), c.fewest);
        EXPECT_LE(layout.labels.size(), c.most);
        for (size_t k = 0; k < layout.labels.size(); ++k) {
            const PlotBox& a = layout.labels[k].box;
            SCOPED_TRACE("peak " + std::to_string(layout.labels[k].number));
            EXPECT_GT(a.width, 0.0);
            EXPECT_GT(a.height, 0.0);
            // Inside the frame's line (1 unit wide, centred on the box's edges).
            EXPECT_GE(a.x, frame.x + 1.0);
            EXPECT_LE(a.x + a.width, frame.x + frame.width - 1.0);
            EXPECT_GE(a.y, frame.y + 1.0);
            EXPECT_LE(a.y + a.height, frame.y + frame.height - 1.0);
            for (size_t j = 0; j < k; ++j) {
                const PlotBox& b = layout.labels[j].box;
                const bool apart = a.x >= b.x + b.width || b.x >= a.x + a.width ||
                                   a.y >= b.y + b.height || b.y >= a.y + a.height;
                EXPECT_TRUE(apart) << "overlaps peak " << layout.labels[j].number;
            }
            // Served tallest first.
            if (k > 0) {
                EXPECT_GE(Height(in.channels[0], layout.labels[k - 1].number),
                          Height(in.channels[0], layout.labels[k].number));
            }
        }
        ASSERT_FALSE(layout.labels.empty());
        int tallest = 1;
        for (const PlotPeak& pk : in.channels[0].peaks)
            if (Height(in.channels[0], pk.number) > Height(in.channels[0], tallest))
                tallest = pk.number;
        EXPECT_EQ(layout.labels[0].number, tallest);
    }
}

// A report of a hundred thousand peaks still numbers a few, apart, and the draw reports them.
TEST(TracePlot, AHundredThousandPeaksGetAFewNumbers)
{
    PlotInput in;
    PlotChannel ch;
    const int rows = 200000;
    for (int i = 0; i < rows; ++i) {
        ch.values.push_back(1000.0 + (i % 2 ? 3.0 + (i * 7919 % 1000) / 100.0 : 0.0));
        ch.baseline.push_back(1000.0);
    }
    for (int k = 1; k + 1 < rows; k += 2)
        ch.peaks.push_back({k - 1, k + 1, k, static_cast<int>(ch.peaks.size()) + 1});
    in.channels.push_back(ch);
    const PlotLayout layout = DrawnLayout(in, 1200, 600);
    EXPECT_GT(layout.labels.size(), 10u);
    EXPECT_LT(layout.labels.size(), 400u);
}

// Each trace leaves the value range empty, zero or not finite in part, yet a picture must still
// come out; only success and some output are checked, not the pixels.
TEST(TracePlot, DegenerateTracesStillDraw)
{
    const double inf = HUGE_VAL;
    const struct {
        const char* what;
        std::vector<double> values;
    } cases[] = {
        {"no rows", {}},
        {"one row", {440.0}},
        {"all equal", {440.0, 440.0, 440.0}},
        {"not finite", {NAN, inf, -inf, 440.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlotInput in;
        in.title = "t";
        PlotChannel ch;
        ch.values = c.values;
        ch.baseline.assign(c.values.size(), 440.0);
        // The peak spans rows 0 to 2, so shorter traces go without one. In the case that is not
        // finite its start is NaN and its apex infinite.
        if (c.values.size() >= 3)
            ch.peaks.push_back({0, 2, 1, 1});
        in.channels.push_back(ch);
        std::string png, error;
        EXPECT_TRUE(RenderTracePlot(in, PlotFormat::Png, 300, 200, &png, &error)) << error;
        EXPECT_FALSE(png.empty());
    }
}

} // namespace

// A method's compounds name their peaks in place of the numbers; the other peaks keep their
// numbers, and a name takes the room its letters take.
TEST(TracePlot, CompoundsNameTheirPeaks)
{
    PlotInput in = LabelFixture("tallest at the top");
    in.channels[0].index = 1;
    in.peakNames = {{1, 2, "alpha"}, {0, 1, "on another channel"}};
    const PlotLayout layout = DrawnLayout(in, 1200, 500);
    ASSERT_EQ(layout.labels.size(), 2u);
    std::map<int, PlotLabel> drawn;
    for (const PlotLabel& label : layout.labels)
        drawn[label.number] = label;
    EXPECT_EQ(drawn.at(1).text, "1");
    EXPECT_EQ(drawn.at(2).text, "alpha");
    EXPECT_GT(drawn.at(2).box.width, 2.0 * drawn.at(1).box.width);
}
