// ReportPdfTest.cpp: the PDF report read back by independent tools: pdftotext finds the file's
// name, size and SHA-256 (as sha256sum gives it), the run record, the parameters, every peak's
// area and the totals; pdftoppm renders pages that are not blank; a long table goes on over
// further numbered pages; a file that cannot be read gives no document.
#include "ReportPdf.h"
#include "DataFormat.h"
#include "ScratchDir.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

class ReportPdf : public ScratchDir
{
protected:
    // A two-channel data file of `peaks` Gaussian peaks a channel, each 40 rows apart, on a
    // 440 Hz (channel 2: 660 Hz) tone; the table holds the same values.
    void MakeRun(int peaks, int rows)
    {
        file = dir + "/run 1.dat";
        std::string text;
        values.assign(rows, std::vector<DataPoint>(2));
        for (int i = 0; i < rows; ++i) {
            double signal = 0.0;
            for (int k = 0; k < peaks; ++k) {
                const double u = (i - 30.0 - 40.0 * k) / 4.0;
                signal += (60.0 + 7.0 * k) * std::exp(-0.5 * u * u);
            }
            const float a = static_cast<float>(440.0 + signal);
            const float b = static_cast<float>(660.0 + 0.5 * signal);
            values[i][0] = {static_cast<float>(i), a};
            values[i][1] = {static_cast<float>(i), b};
            char line[96];
            std::snprintf(line, sizeof line, "%d\t%f\t%f\n", i, a, b);
            text += line;
        }
        std::ofstream(file, std::ios::binary) << text;
        pointers.clear();
        for (auto& row : values)
            pointers.push_back(row.data());
    }

    // The input for the report of every row, with a baseline of 441 Hz.
    PdfReportInput Input(bool timed, bool withRecord)
    {
        ReportSelection s;
        s.baseline = 441.0f;
        s.threshold = 10;
        s.offset = -220.0f;
        s.start = 0;
        s.width = static_cast<int>(values.size());
        report.reset(MakeReport(pointers.data(), 2, s));
        if (timed)
            times = TimeAxis::Nominal(0.25);
        PdfReportInput in;
        in.source.file = file;
        in.source.table = pointers.data();
        in.source.channels = 2;
        in.source.selection = s;
        in.source.report = report.get();
        in.source.times = timed ? &times : nullptr;
        in.hasRecord = withRecord;
        in.record.startUtc = "2024-05-01T12:00:00.000Z";
        in.record.sampleRate = 22050;
        in.record.channels = 2;
        in.record.periodMs = 125;
        in.record.pointsAvg = 2;
        in.record.estimator = "spectral";
        in.record.secondsPerLine = 0.25;
        in.record.inputDevice = "Built-in Audio Analog Stereo";
        in.madeUtc = "2026-01-02T03:04:05.678Z";
        in.programVersion = "quorvex 9.9";
        return in;
    }

    // Writes bytes as a PDF and returns pdftotext's reading of pages first .. last.
    std::string Text(const std::string& bytes, int first = 1, int last = 0)
    {
        const std::string pdf = dir + "/report.pdf";
        std::ofstream(pdf, std::ios::binary) << bytes;
        std::string range = " -f " + std::to_string(first);
        if (last > 0)
            range += " -l " + std::to_string(last);
        return CommandOutput("pdftotext -layout" + range + " " + Quoted(pdf) + " - 2>/dev/null");
    }
    int Pages(const std::string& bytes)
    {
        const std::string pdf = dir + "/report.pdf";
        std::ofstream(pdf, std::ios::binary) << bytes;
        const std::string info = CommandOutput("pdfinfo " + Quoted(pdf) + " 2>/dev/null");
        const size_t at = info.find("Pages:");
        return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
    }

    std::string file;
    std::vector<std::vector<DataPoint>> values;
    std::vector<DataPoint*> pointers;
    std::unique_ptr<PeakReport> report;
    TimeAxis times;
};

// The share of a page's pixels that are not white, from pdftoppm's grey PGM at 30 dpi.
double InkedShare(const std::string& pdf, int page)
{
    const std::string pgm =
        CommandOutput("pdftoppm -gray -r 30 -f " + std::to_string(page) + " -l " +
                      std::to_string(page) + " " + Quoted(pdf) + " 2>/dev/null");
    // "P5\n<w> <h>\n255\n" then w x h bytes.
    int width = 0, height = 0, maxValue = 0, consumed = 0;
    if (std::sscanf(pgm.c_str(), "P5 %d %d %d%n", &width, &height, &maxValue, &consumed) != 3 ||
        width <= 0 || height <= 0)
        return -1.0;
    const size_t start = static_cast<size_t>(consumed) + 1;
    const size_t n = static_cast<size_t>(width) * height;
    if (pgm.size() < start + n)
        return -1.0;
    size_t inked = 0;
    for (size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(pgm[start + i]) < 200)
            ++inked;
    return static_cast<double>(inked) / n;
}

} // namespace

TEST_F(ReportPdf, NamesTheFileItsRecordItsParametersAndEveryArea)
{
    MakeRun(3, 160);
    const PdfReportInput in = Input(true, true);
    std::string bytes, error;
    ASSERT_TRUE(MakePdfReport(in, &bytes, &error)) << error;
    ASSERT_EQ(bytes.rfind("%PDF-", 0), 0u);
    const std::string text = Text(bytes);

    // The identity as independent tools give it.
    const std::string sum = CommandOutput("sha256sum " + Quoted(file)).substr(0, 64);
    ASSERT_EQ(sum.size(), 64u);
    EXPECT_NE(text.find(sum), std::string::npos) << text;
    EXPECT_NE(text.find(file), std::string::npos);
    EXPECT_NE(text.find(std::to_string(ReadFile(file).size()) + " bytes"), std::string::npos);

    for (const char* expected :
         {"Peak Report", "2024-05-01T12:00:00.000Z", "22050 Hz", "125 ms", "spectral",
          "Built-in Audio Analog Stereo", "constant, 441.00 Hz", "10 Hz above the baseline",
          "-220.00 Hz", "rows 0-159 (160 rows)", "0.250-40.000 s", "split at every valley",
          "quorvex 9.9, report made 2026-01-02T03:04:05.678Z", "Page 1 of 1"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    }
    // Every peak with the report's two-decimal area and its apex in seconds, and the totals.
    const std::vector<PeakRow> rows = PeakRows(*report);
    ASSERT_EQ(rows.size(), 6u);
    for (const PeakRow& r : rows) {
        SCOPED_TRACE(r.peak);
        // In Hz x s, the rows' times being known.
        EXPECT_NE(text.find(" " + FormatFixed(AreaInHzS(r, *in.source.times, 0), 2) + " "),
                  std::string::npos);
        EXPECT_NE(text.find(FormatFixed((r.apex + 1) * 0.25, 3)), std::string::npos);
        EXPECT_NE(text.find(FormatFixed(r.share.percent, 2)), std::string::npos);
    }
    // The channels named from 1, as in the windows, the report's numbering told beside them.
    for (int c = 0; c < 2; ++c) {
        const std::string name = "Channel " + std::to_string(c + 1);
        double seconds = 0.0;
        for (const PeakRow& r : rows)
            if (r.channel == c)
                seconds += AreaInHzS(r, *in.source.times, 0);
        const size_t totals =
            text.find("3 peaks, total area " + FormatFixed(seconds, 2) + " Hz x s");
        ASSERT_NE(totals, std::string::npos) << text;
        EXPECT_EQ(text.rfind(name, totals), text.rfind("Channel ", totals)) << text; // its line's
    }
    EXPECT_NE(text.find("PEAKS FOR CHANNEL 0 is channel 1"), std::string::npos) << text;

    const std::string pdf = dir + "/report.pdf";
    EXPECT_GT(InkedShare(pdf, 1), 0.02); // text, two traces and a table
}

TEST_F(ReportPdf, WithoutRecordOrTimesItSaysSo)
{
    MakeRun(2, 120);
    PdfReportInput in = Input(false, false);
    std::vector<double> baselines[2];
    report.reset(
        MakeDriftReport(pointers.data(), 2, in.source.selection, DriftParameters(), baselines));
    ASSERT_NE(report, nullptr);
    in.source.mode = BaselineMode::Drift;
    in.source.report = report.get();
    in.source.baselines = baselines;
    std::string bytes, error;
    ASSERT_TRUE(MakePdfReport(in, &bytes, &error)) << error;
    const std::string text = Text(bytes);
    EXPECT_NE(text.find("no run record"), std::string::npos) << text;
    EXPECT_EQ(text.find("22050"), std::string::npos);
    EXPECT_NE(text.find("not known"), std::string::npos);
    EXPECT_NE(text.find("drift, asymmetric least"), std::string::npos) << text;
    EXPECT_NE(text.find("drifting baseline"), std::string::npos) << text; // the plot's subtitle
    EXPECT_EQ(text.find("Start s"), std::string::npos);                   // no seconds columns
}

TEST_F(ReportPdf, SignificantValleysAreStated)
{
    MakeRun(2, 120);
    PdfReportInput in = Input(true, true);
    ReportSelection s = in.source.selection;
    s.valleys = ValleyRule::Significant;
    report.reset(MakeReport(pointers.data(), 2, s));
    in.source.selection = s;
    in.source.report = report.get();
    std::string bytes, error;
    ASSERT_TRUE(MakePdfReport(in, &bytes, &error)) << error;
    const std::string text = Text(bytes);
    EXPECT_NE(text.find("significant, split only where"), std::string::npos) << text;
    EXPECT_NE(text.find("significant valleys only"), std::string::npos) << text;
    // Each channel's noise, the channels named as in the PDF's table (the report text counts
    // them from 0).
    EXPECT_NE(text.find("(channel 1: "), std::string::npos) << text;
    EXPECT_NE(text.find("channel 2: "), std::string::npos) << text;
    EXPECT_EQ(text.find("channel 0"), std::string::npos) << text;
}

TEST_F(ReportPdf, ALongTableGoesOnOverNumberedPages)
{
    MakeRun(150, 6100); // 300 peaks over both channels
    const PdfReportInput in = Input(true, true);
    std::string bytes, error;
    ASSERT_TRUE(MakePdfReport(in, &bytes, &error)) << error;
    const int pages = Pages(bytes);
    ASSERT_GE(pages, 3);
    const std::vector<PeakRow> rows = PeakRows(*report);
    ASSERT_EQ(rows.size(), 300u);
    const std::string all = Text(bytes);
    for (const PeakRow& r : rows)
        ASSERT_NE(all.find(" " + FormatFixed(AreaInHzS(r, *in.source.times, 0), 2) + " "),
                  std::string::npos)
            << r.peak;
    // The second page holds table rows under the headings again, and its own number.
    const std::string second = Text(bytes, 2, 2);
    EXPECT_NE(second.find("Half width"), std::string::npos) << second;
    EXPECT_NE(second.find("Page 2 of " + std::to_string(pages)), std::string::npos) << second;
    EXPECT_EQ(second.find("SHA-256"), std::string::npos);
    // The totals come after the table's last row, on the last page.
    const std::string last = Text(bytes, pages, pages);
    EXPECT_NE(last.find("150 peaks, total area"), std::string::npos) << last;
    EXPECT_NE(last.find("Page " + std::to_string(pages) + " of " + std::to_string(pages)),
              std::string::npos);
    EXPECT_GT(InkedShare(dir + "/report.pdf", 2), 0.01);
}

// The peak table's rows on each page (lines that start with a peak number and a channel, 1 or
// 2), and whether the page holds the totals.
struct TablePage {
    int rows = 0;
    bool totals = false;
};

std::vector<TablePage> TablePages(const std::string& text)
{
    std::vector<TablePage> pages(1);
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        for (const char ch : line)
            if (ch == '\f')
                pages.emplace_back();
        int peak = 0, channel = -1, start = 0, apex = 0, stop = 0;
        char extra = 0;
        const std::string plain = line.substr(line.find_last_of('\f') + 1);
        if (std::sscanf(plain.c_str(), " %d %d %d %d %d %c", &peak, &channel, &start, &apex, &stop,
                        &extra) == 6 &&
            (channel == 1 || channel == 2))
            ++pages.back().rows;
        if (plain.find("Totals") != std::string::npos)
            pages.back().totals = true;
    }
    while (!pages.empty() && pages.back().rows == 0 && !pages.back().totals)
        pages.pop_back(); // the page feed after the last page
    return pages;
}

// Every peak number of the chromatogram inside its panel's frame and clear of every other.
void ExpectNumbersApart(const PlotLayout& plot)
{
    EXPECT_EQ(plot.frames.size(), 2u);
    EXPECT_FALSE(plot.labels.empty());
    for (size_t k = 0; k < plot.labels.size(); ++k) {
        const PlotLabel& label = plot.labels[k];
        SCOPED_TRACE("channel " + std::to_string(label.channel + 1) + " peak " + label.text);
        ASSERT_LT(static_cast<size_t>(label.channel), plot.frames.size());
        const PlotBox& a = label.box;
        const PlotBox& frame = plot.frames[static_cast<size_t>(label.channel)];
        EXPECT_TRUE(a.x >= frame.x && a.y >= frame.y && a.x + a.width <= frame.x + frame.width &&
                    a.y + a.height <= frame.y + frame.height);
        for (size_t j = 0; j < k; ++j) {
            const PlotBox& b = plot.labels[j].box;
            EXPECT_TRUE(a.x >= b.x + b.width || b.x >= a.x + a.width || a.y >= b.y + b.height ||
                        b.y >= a.y + a.height)
                << "overlaps peak " << plot.labels[j].text;
        }
    }
}

// The peak table as the document laid it out, against its rules: rows apart from each other
// and above the page's foot; at least two rows at either side of every break; the totals under
// the last row, on its page; and a last page whose rows would not have fit under the last row
// of the page before, set as that page sets them. Returns the pages the table runs over.
int ExpectTableKeptTogether(const PdfLayout& layout)
{
    const std::vector<PdfLine>& rows = layout.peakRows;
    EXPECT_FALSE(rows.empty());
    if (rows.empty())
        return 0;
    std::vector<size_t> firstOfPage{0};
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i + 1) + " on page " + std::to_string(rows[i].page));
        EXPECT_LT(rows[i].top, rows[i].bottom);
        EXPECT_LE(rows[i].bottom, layout.contentBottom);
        if (i == 0)
            continue;
        if (rows[i].page == rows[i - 1].page) {
            EXPECT_GE(rows[i].top, rows[i - 1].bottom) << "overlaps the row above";
        } else {
            EXPECT_EQ(rows[i].page, rows[i - 1].page + 1);
            firstOfPage.push_back(i);
        }
    }
    firstOfPage.push_back(rows.size());
    const size_t pages = firstOfPage.size() - 1;
    for (size_t p = 0; pages > 1 && p < pages; ++p)
        EXPECT_GE(firstOfPage[p + 1] - firstOfPage[p], 2u) << "a lone row on page " << p + 1;
    if (pages > 1) {
        const size_t lastOfBefore = firstOfPage[pages - 1] - 1;
        const size_t tail = rows.size() - firstOfPage[pages - 1];
        const double pitch = rows[lastOfBefore].top - rows[lastOfBefore - 1].top;
        EXPECT_GT(rows[lastOfBefore].bottom + tail * pitch, layout.contentBottom)
            << "the last " << tail << " rows went over although the page before had room";
    }
    EXPECT_EQ(layout.totals.page, rows.back().page);
    EXPECT_GE(layout.totals.top, rows.back().bottom);
    EXPECT_GT(layout.totals.bottom, layout.totals.top);
    EXPECT_LE(layout.totals.bottom, layout.contentBottom);
    return static_cast<int>(pages);
}

// However many peaks fill the pages, the totals stay with the table's last rows, no page of the
// table holds a lone row at either side of a break, and its last rows never go over to a page
// of their own when the page before had room for them; the chromatogram's numbers stay inside
// its frames and clear of each other.
TEST_F(ReportPdf, TotalsStayWithTheEndOfTheirTable)
{
    int multiPage = 0, setCloser = 0, startedOnPage2 = 0;
    for (int peaks = 4; peaks <= 50; ++peaks) {
        SCOPED_TRACE(std::to_string(peaks) + " peaks a channel");
        MakeRun(peaks, 40 * peaks + 60);
        const PdfReportInput in = Input(false, true);
        std::string bytes, error;
        PdfLayout layout;
        ASSERT_TRUE(MakePdfReport(in, &bytes, &error, &layout)) << error;
        EXPECT_EQ(layout.peakRows.size(), static_cast<size_t>(2 * peaks));
        const int tablePages = ExpectTableKeptTogether(layout);
        ExpectNumbersApart(layout.chromatogram);
        // Which ways of keeping the end together the sweep goes through.
        const std::vector<PdfLine>& r = layout.peakRows;
        const size_t n = r.size();
        setCloser += n >= 3 && r[n - 1].page == r[n - 2].page && r[1].page == r[0].page &&
                     r[n - 1].top - r[n - 2].top < r[1].top - r[0].top - 0.5;
        startedOnPage2 += tablePages == 1 && r[0].page == 2;
        const std::vector<TablePage> pages = TablePages(Text(bytes));
        ASSERT_FALSE(pages.empty());
        int rows = 0, pagesRead = 0;
        for (size_t p = 0; p < pages.size(); ++p) {
            SCOPED_TRACE("page " + std::to_string(p + 1));
            rows += pages[p].rows;
            if (pages[p].rows > 0) {
                ++pagesRead;
                EXPECT_GE(pages[p].rows, 2);
            }
            if (pages[p].totals) {
                EXPECT_EQ(p + 1, pages.size()); // on the last page
                EXPECT_GE(pages[p].rows, 2);    // under the table's last rows
            }
        }
        EXPECT_EQ(rows, 2 * peaks);
        EXPECT_TRUE(pages.back().totals);
        EXPECT_EQ(pagesRead, tablePages);
        multiPage += tablePages > 1;
    }
    EXPECT_GT(multiPage, 10);     // the sweep crosses the first page's end
    EXPECT_GT(setCloser, 0);      // a last page set closer to keep its totals
    EXPECT_GT(startedOnPage2, 0); // a short table that would have left its totals alone
}

// A report of more peaks than a PDF lists is refused with the count, unless every peak is
// asked for; its chromatogram then numbers only the peaks whose numbers fit.
TEST_F(ReportPdf, TooManyPeaksAreRefusedUnlessAllAreAskedFor)
{
    file = dir + "/comb.dat";
    const int peaks = static_cast<int>(PdfPeakLimit) + 1;
    std::string text;
    values.assign(2 * peaks + 1, std::vector<DataPoint>(1));
    for (size_t i = 0; i < values.size(); ++i) {
        const float v = i % 2 ? 450.0f + (i * 7919 % 13) : 440.0f;
        values[i][0] = {static_cast<float>(i), v};
        text += std::to_string(i) + "\t" + FormatFixed(v, 6) + "\n";
    }
    std::ofstream(file, std::ios::binary) << text;
    pointers.clear();
    for (auto& row : values)
        pointers.push_back(row.data());
    ReportSelection s;
    s.baseline = 440.0f;
    s.threshold = 1;
    s.width = static_cast<int>(values.size());
    report.reset(MakeReport(pointers.data(), 1, s));
    ASSERT_EQ(PeakRows(*report).size(), static_cast<size_t>(peaks));
    PdfReportInput in;
    in.source.file = file;
    in.source.table = pointers.data();
    in.source.channels = 1;
    in.source.selection = s;
    in.source.report = report.get();
    in.madeUtc = "2026-01-02T03:04:05.678Z";
    in.programVersion = "quorvex 9.9";

    std::string bytes = "old", error;
    EXPECT_FALSE(MakePdfReport(in, &bytes, &error));
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(error, "the report has 10001 peaks, more than the 10000 a PDF lists (they would "
                     "take some 154 pages)");
    EXPECT_EQ(TooManyPeaksForPdf(in), error);

    in.allPeaks = true;
    EXPECT_EQ(TooManyPeaksForPdf(in), "");
    ASSERT_TRUE(MakePdfReport(in, &bytes, &error)) << error;
    const int pages = Pages(bytes);
    EXPECT_GE(pages, 150);
    EXPECT_LE(pages, 158);
    // Page 1's chromatogram: a few numbers, not one per peak.
    const std::string first = Text(bytes, 1, 1);
    const size_t from = first.find("Chromatogram"), to = first.find("Peaks");
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    int numbers = 0;
    std::istringstream words(first.substr(from, to - from));
    for (std::string word; words >> word;)
        numbers += word.find_first_not_of("0123456789") == std::string::npos;
    EXPECT_GT(numbers, 5);
    EXPECT_LT(numbers, 400);
}

TEST_F(ReportPdf, AFileThatCannotBeReadGivesNoDocument)
{
    MakeRun(1, 80);
    PdfReportInput in = Input(false, false);
    in.source.file = dir + "/missing.dat";
    std::string bytes = "old", error;
    EXPECT_FALSE(MakePdfReport(in, &bytes, &error));
    EXPECT_EQ(error, "cannot be read: No such file or directory");
    EXPECT_TRUE(bytes.empty());

    // The identity itself, against sha256sum, for an empty file too.
    for (const std::string& content : {std::string(), std::string("0\t440.000000\n")}) {
        const std::string path = dir + "/id.dat";
        std::ofstream(path, std::ios::binary) << content;
        FileIdentity identity;
        ASSERT_TRUE(ReadFileIdentity(path, &identity, &error)) << error;
        EXPECT_EQ(identity.size, static_cast<long long>(content.size()));
        EXPECT_EQ(identity.sha256, CommandOutput("sha256sum " + Quoted(path)).substr(0, 64));
    }
    // A stream has no bytes to give again: a pipe already read would give the digest of
    // nothing, a FIFO would wait for a writer, a device may never end.
    const std::string fifo = dir + "/fifo.dat";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    for (const std::string& stream :
         {fifo, std::string("/dev/zero"), "/proc/self/fd/" + std::to_string(ends[0])}) {
        SCOPED_TRACE(stream);
        FileIdentity identity;
        EXPECT_FALSE(ReadFileIdentity(stream, &identity, &error));
        EXPECT_EQ(error, "not a regular file: a stream gives its bytes once, so its size and "
                         "SHA-256 cannot be taken");
    }
    close(ends[0]);
    close(ends[1]);
}
