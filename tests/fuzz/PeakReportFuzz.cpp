// PeakReportFuzz.cpp: peak detection, areas and the report text over tables and selections
// decoded from the input: any row count up to a bound, one or two channels, any selection
// within the table, and values that include NaN, infinities, huge, negative and baseline-equal
// numbers, with any threshold and offset. The results must keep their promises: peaks inside
// the selection in ascending order, each one reaching the threshold, every row that reaches it
// inside a peak or the region noted open at the end, areas by the trapezoidal rule as the header
// states it, totals that are the sums of the areas, a report that lists exactly the recorded peaks,
// the same text on a rerun, and processed data that reads back as a data file, and a fitted view
// that shows every value. Under the significant valley rule, peaks meet only at valleys deeper than
// the limit, every peak of the rule of every valley lies inside one of them, and without noise
// the rule is that of every valley.
#include "DataFileCheck.h"
#include "FuzzSupport.h"
#include "PeakReport.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{

// Bounds the table so that one input cannot ask for gigabytes and a long run stays near a
// millisecond with the sanitizers. A long table reaches nothing a shorter one does not: beyond
// the thousand rows that give four-digit indices no branch of the report depends on the
// length (the next width, five digits, would need ten thousand rows), and a selection long
// enough to freeze the report with many peaks is the unit tests' matter, not the fuzzer's.
// Yet each of its executions costs as much as a hundred short ones.
const int MaxRows = 1 << 11;

// The flags that ask for a long table: two of them, so that a quarter of the inputs do, not
// half, and most of the run's time goes to the short inputs that vary the most per row.
const uint32_t LongTable = 8 | 16;

// Reads the input front to back; once it is used up every read yields 0.
class Decoder
{
public:
    Decoder(const uint8_t* data, size_t size) : data(data), size(size) {}

    uint32_t Bytes(int n)
    {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v = v << 8 | (used < size ? data[used++] : 0);
        return v;
    }
    bool Empty() const { return used >= size; }

    // A float that is often one of the values that matter (the baseline itself, NaN, the
    // infinities, the largest finite values) and otherwise small, negative or any bit pattern.
    float Value(float baseline)
    {
        const uint32_t tag = Bytes(1);
        switch (tag % 10) {
        case 0:
            return baseline;
        case 1:
            return baseline + static_cast<float>(Bytes(1));
        case 2:
            return std::numeric_limits<float>::quiet_NaN();
        case 3:
            return (tag & 0x80) ? -std::numeric_limits<float>::infinity()
                                : std::numeric_limits<float>::infinity();
        case 4:
            return (tag & 0x80) ? -std::numeric_limits<float>::max()
                                : std::numeric_limits<float>::max();
        case 5:
            return -static_cast<float>(Bytes(1));
        case 6: {
            const uint32_t bits = Bytes(4);
            float f;
            std::memcpy(&f, &bits, sizeof f);
            return f;
        }
        default:
            return static_cast<float>(Bytes(2)) / 16.0f;
        }
    }

    int Threshold()
    {
        const uint32_t tag = Bytes(1);
        switch (tag % 4) {
        case 0:
            return static_cast<int>(static_cast<int8_t>(Bytes(1)));
        case 1:
            return (tag & 0x80) ? INT_MIN : INT_MAX;
        case 2:
            return static_cast<int>(Bytes(4));
        default:
            return static_cast<int>(Bytes(2));
        }
    }

private:
    const uint8_t* data;
    size_t size;
    size_t used = 0;
};

bool SameFloat(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

// The text searches below compare byte by byte rather than through std::string::find: that
// calls memcmp for every candidate position, and under the fuzzer each of those calls is
// intercepted and traced, which made them the costliest part of a run over a long report.
size_t Find(const std::string& text, const std::string& what, size_t from)
{
    if (what.empty() || text.size() < what.size())
        return what.empty() && from <= text.size() ? from : std::string::npos;
    const char* t = text.data();
    const char* w = what.data();
    for (size_t i = from; i + what.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < what.size() && t[i + k] == w[k])
            ++k;
        if (k == what.size())
            return i;
    }
    return std::string::npos;
}

// Whether bytes first .. last - 1 of text contain what.
bool Contains(const char* first, const char* last, const std::string& what)
{
    const size_t n = what.size();
    for (const char* p = first; p + n <= last; ++p) {
        size_t k = 0;
        while (k < n && p[k] == what[k])
            ++k;
        if (k == n)
            return true;
    }
    return false;
}

// A peak's area as PeakReport.h states the rule, worked out here rather than asked of the
// code under test.
float StatedArea(const PeakReport& report, int start, int end, int c)
{
    if (start == end)
        return 0.0f;
    float sum = 0.0f;
    for (int i = start; i <= end; ++i) {
        const float height = report.Value(i, c) - report.baseline;
        sum = sum + (i == start || i == end ? height : 2.0f * height);
    }
    if (!std::isinf(sum))
        return sum / 2.0f;
    // The sum left the float range on the way: the same sum in double, +infinity beyond it.
    double wide = 0.0;
    for (int i = start; i <= end; ++i) {
        const double height = static_cast<double>(report.Value(i, c)) - report.baseline;
        wide += i == start || i == end ? height : 2.0 * height;
    }
    wide /= 2.0;
    if (std::fabs(wide) > FLT_MAX)
        return std::copysign(std::numeric_limits<float>::infinity(), static_cast<float>(wide));
    return static_cast<float>(wide);
}

// Every row that reaches the threshold lies in a recorded peak or in the region noted open at
// the selection's end: whichever valleys split a region, under either rule, the piece holding
// such a row reaches the threshold too, and the open rest is noted when it does.
void CheckEveryQualifyingRowIsInAPeak(const PeakReport& report, int c,
                                      std::vector<unsigned char>& covered)
{
    if (!report.IsComplete() || report.rowCount < 2)
        return; // a record that could not be allocated is missing on purpose
    covered.assign(static_cast<size_t>(report.rowCount), 0);
    for (const PeakRecord* p = report.peakLists[c]; p; p = p->next)
        for (int i = p->start; i <= p->end; ++i)
            covered[static_cast<size_t>(i)] = 1;
    const OpenRegion& open = report.OpenEnd(c);
    if (open.open) {
        FUZZ_REQUIRE(open.end == report.rowCount - 1 && open.start < open.end);
        FUZZ_REQUIRE(SameFloat(open.area, StatedArea(report, open.start, open.end, c)));
        for (int i = open.start; i <= open.end; ++i)
            covered[static_cast<size_t>(i)] = 1;
    }
    // Rows at the baseline belong to no region (a threshold below 0 is reached by them too).
    for (int i = 0; i < report.rowCount; ++i)
        if (report.Value(i, c) != report.baseline &&
            static_cast<double>(report.Value(i, c)) - report.baseline >= report.threshold)
            FUZZ_REQUIRE(covered[static_cast<size_t>(i)]);
}

// Under the significant rule valleys only merge: every peak of the rule of every valley lies
// inside one of the significant rule's, and both leave the same region open.
void CheckMergedNotDropped(const PeakReport& significant, const PeakReport& every)
{
    if (!significant.IsComplete() || !every.IsComplete())
        return;
    for (int c = 0; c < every.channels; ++c) {
        const PeakRecord* q = significant.peakLists[c];
        for (const PeakRecord* p = every.peakLists[c]; p; p = p->next) {
            while (q && q->end < p->end)
                q = q->next;
            FUZZ_REQUIRE(q && q->start <= p->start && p->end <= q->end);
        }
        FUZZ_REQUIRE(significant.OpenEnd(c).open == every.OpenEnd(c).open);
        FUZZ_REQUIRE(significant.OpenEnd(c).start == every.OpenEnd(c).start);
    }
}

std::vector<unsigned char> coveredRows; // reused from input to input

void CheckPeaks(const PeakReport& report, const std::string& text)
{
    const std::string marker = " - Peak found between ";
    for (int c = 0; c < report.channels; ++c) {
        float total = 0.0f;
        double wideTotal = 0.0;
        int count = 0;
        int previousEnd = 0;
        std::string block;
        for (const PeakRecord* p = report.peakLists[c]; p; p = p->next) {
            ++count;
            FUZZ_REQUIRE(p->start >= previousEnd);
            FUZZ_REQUIRE(p->start < p->end);
            FUZZ_REQUIRE(p->end < report.rowCount);
            previousEnd = p->end;
            double m = -std::numeric_limits<double>::infinity();
            for (int i = p->start; i <= p->end; ++i)
                m = std::fmax(m, report.Value(i, c));
            FUZZ_REQUIRE(m - report.baseline >= report.threshold);
            FUZZ_REQUIRE(SameFloat(p->area, StatedArea(report, p->start, p->end, c)));
            // Under the significant rule two peaks meet above the baseline (rather than where
            // one closed and the next opened) only at a valley that lies deeper than the limit
            // below both of them.
            if (report.valleys == ValleyRule::Significant && p->next && p->next->start == p->end &&
                report.Value(p->end, c) > report.baseline) {
                const double limit = SignificantValleyFactor * (c < 2 ? report.noise[c] : 0.0);
                double right = -std::numeric_limits<double>::infinity();
                for (int i = p->next->start; i <= p->next->end; ++i)
                    right = std::fmax(right, report.Value(i, c));
                FUZZ_REQUIRE(std::fmin(m, right) - report.Value(p->end, c) > limit);
            }
            total += p->area;
            wideTotal += p->area;
            // An area beyond the float range refuses the report (the first such, unless a value
            // refused it before).
            if (std::isinf(p->area))
                FUZZ_REQUIRE(report.GetRefusal().refused);
            block += std::to_string(count);
            block += marker;
            block += std::to_string(p->start);
            block += ' ';
            block += std::to_string(p->end);
            block += '\n';
        }
        // In single precision, unless that sum leaves the float range: then in double.
        const double want = std::isinf(total) ? wideTotal : static_cast<double>(total);
        FUZZ_REQUIRE(report.totalAreas[c] == want ||
                     (std::isnan(report.totalAreas[c]) && std::isnan(want)));
        CheckEveryQualifyingRowIsInAPeak(report, c, coveredRows);

        // The channel's block names its peaks in order and ends with their number: the lines
        // between its head and that count that hold the marker are exactly the expected ones.
        const std::string head = "\nPEAKS FOR CHANNEL " + std::to_string(c) + " ";
        const size_t at = Find(text, head, 0);
        FUZZ_REQUIRE(at != std::string::npos);
        const std::string tail = "\n" + std::to_string(count) + " peaks found\n";
        const size_t end = Find(text, tail, at);
        FUZZ_REQUIRE(end != std::string::npos);
        const char* const bodyEnd = text.data() + end;
        size_t matched = 0; // bytes of block met so far
        for (const char* line = text.data() + at; line < bodyEnd;) {
            const char* lineEnd = line;
            while (lineEnd < bodyEnd && *lineEnd != '\n')
                ++lineEnd;
            if (lineEnd < bodyEnd)
                ++lineEnd; // with its line end
            if (Contains(line, lineEnd, marker)) {
                const size_t n = static_cast<size_t>(lineEnd - line);
                FUZZ_REQUIRE(matched + n <= block.size());
                for (size_t k = 0; k < n; ++k)
                    FUZZ_REQUIRE(line[k] == block[matched + k]);
                matched += n;
            }
            line = lineEnd;
        }
        FUZZ_REQUIRE(matched == block.size());
    }
}

// The fitted view shows every processed value with a twentieth of their range (taken from 0
// up, as the window's graph does) below and above; its edges are whole Hz, cut toward zero,
// however far beyond an int's range they lie, and finite.
void CheckView(const PeakReport& report)
{
    const GraphView view = report.FitView();
    bool finite = true;
    double lo = 0.0;
    double hi = 0.0;
    for (int i = 0; i < report.rowCount; ++i)
        for (int c = 0; c < report.channels; ++c) {
            const double v = report.Value(i, c);
            finite = finite && std::isfinite(v);
            lo = (i == 0 && c == 0) ? v : std::fmin(lo, v);
            hi = std::fmax(hi, v);
        }
    if (report.rowCount == 0) {
        FUZZ_REQUIRE(view.y0 == 0 && view.height == 0);
        return;
    }
    FUZZ_REQUIRE(std::isfinite(view.y0) && std::isfinite(view.height));
    FUZZ_REQUIRE(view.y0 == std::trunc(view.y0) && view.height == std::trunc(view.height));
    FUZZ_REQUIRE(view.height >= 0);
    if (!finite)
        return; // whatever it shows, the sanitizers check that it got there defined
    const double bottom = lo - (hi - lo) / 20.0;
    const double top = hi + (hi - lo) / 20.0;
    // The margin is computed as (hi - lo) * 0.05, which may differ from a twentieth in the
    // last bits: allow the cut to land one either side of an exact integer, and the rounding of
    // numbers that large.
    const double slack = 1.0 + (std::fabs(bottom) + std::fabs(top)) * 1e-15;
    FUZZ_REQUIRE(std::fabs(view.y0 - std::trunc(bottom)) <= slack);
    FUZZ_REQUIRE(std::fabs(view.height - std::trunc(top - bottom)) <= slack);
    // Every value lies inside the view, give or take the cut toward zero.
    FUZZ_REQUIRE(view.y0 <= lo + slack);
    FUZZ_REQUIRE(view.y0 + view.height >= hi - 2.0 * slack);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SilenceDiagnostics();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Decoder in(data, size);
    const uint32_t flags = in.Bytes(1);
    const int channels = 1 + static_cast<int>(flags & 1);
    // Most inputs describe short tables, which run fast; flags 8 and 16 ask for a long one.
    const bool longTable = (flags & LongTable) == LongTable;
    const int rows = static_cast<int>(longTable ? in.Bytes(3) % (MaxRows + 1) : in.Bytes(1));
    const int startX = rows == 0 ? 0 : static_cast<int>(in.Bytes(3) % (rows + 1));
    const int graphWidth = static_cast<int>(in.Bytes(3) % (rows - startX + 1));
    const float baseline = (flags & 2) ? in.Value(0.0f) : static_cast<float>(in.Bytes(2));
    const int threshold = in.Threshold();
    const float offset = (flags & 4) ? in.Value(0.0f) : -static_cast<float>(in.Bytes(1));

    // The values decoded from the rest of the input repeat to fill the table, so a short
    // input can describe a long periodic trace.
    std::vector<DataPoint> pattern;
    while (!in.Empty() && pattern.size() < static_cast<size_t>(MaxRows) * 2) {
        const float y = in.Value(baseline);
        pattern.push_back({static_cast<float>(pattern.size()), y});
    }
    if (pattern.empty())
        pattern.push_back({0.0f, baseline});
    std::vector<DataPoint> storage(static_cast<size_t>(rows) * channels);
    std::vector<DataPoint*> table(rows);
    for (int r = 0; r < rows; ++r) {
        table[r] = &storage[static_cast<size_t>(r) * channels];
        for (int c = 0; c < channels; ++c)
            table[r][c] = pattern[(static_cast<size_t>(r) * channels + c) % pattern.size()];
    }

    PeakReport report(table.data(), channels, startX, graphWidth, baseline, threshold, offset);
    FUZZ_REQUIRE(report.rowCount == graphWidth);
    FUZZ_REQUIRE(report.channels == channels);
    // The first value that is an infinity once processed refuses the report, and only that.
    bool infinite = false;
    for (int i = 0; i < report.rowCount; ++i)
        for (int c = 0; c < channels; ++c) {
            const float y = report.Value(i, c);
            FUZZ_REQUIRE(y > baseline || SameFloat(y, baseline));
            const float v = ReportedValue(table[startX + i][c].y, c, offset);
            if (std::isinf(v) && !infinite) {
                infinite = true;
                const ReportRefusal& r = report.GetRefusal();
                FUZZ_REQUIRE(r.refused && r.peak == 0 && r.row == i && r.channel == c);
            }
        }
    FUZZ_REQUIRE(infinite == report.GetRefusal().refused);

    // Flag 64 asks for the significant valley rule, with the trace's own noise or, with flag
    // 128 as well, none, which must give the report of every valley.
    const bool significant = flags & 64;
    const bool noiseless = significant && (flags & 128);
    if (significant) {
        report.valleys = ValleyRule::Significant;
        for (int c = 0; c < channels; ++c) {
            const double noise =
                TraceNoise(table.data(), c, startX, graphWidth, c == 1 ? offset : 0.0f);
            FUZZ_REQUIRE(std::isfinite(noise) && noise >= 0.0);
            report.noise[c] = noiseless ? 0.0 : noise;
        }
    }

    const std::string text = report.BuildPeakReport();
    if (significant) {
        PeakReport every(table.data(), channels, startX, graphWidth, baseline, threshold, offset);
        const std::string everyText = every.BuildPeakReport();
        FUZZ_REQUIRE(!noiseless || everyText == text);
        CheckMergedNotDropped(report, every);
    }
    const std::string begin = "--------------- BEGIN PEAK REPORT ---------------";
    const std::string end = "---------------- END PEAK REPORT ----------------";
    FUZZ_REQUIRE(text.compare(0, begin.size(), begin) == 0);
    FUZZ_REQUIRE(text.size() >= begin.size() + end.size() &&
                 text.compare(text.size() - end.size(), end.size(), end) == 0);
    CheckPeaks(report, text);
    FUZZ_REQUIRE(report.BuildPeakReport() == text); // a rerun replaces, not adds

    // The processed data file is read back like a raw one; with finite values it must pass the
    // same check (infinities and NaN have no number syntax there). Every short table's text is
    // read back. A long one's lines have the shapes of a short one's, with longer indices, and
    // reading back was the costliest part of a run: it is read back only when flag 32 asks,
    // and up to a thousand rows (the text then still spans more than one of the reader's
    // blocks when its values are wide).
    const std::string processed = report.ProcessedDataText();
    size_t lines = 0;
    for (char ch : processed)
        lines += ch == '\n';
    FUZZ_REQUIRE(lines == static_cast<size_t>(report.rowCount));
    bool finite = true;
    for (int i = 0; i < report.rowCount; ++i)
        for (int c = 0; c < channels; ++c)
            finite = finite && std::isfinite(report.Value(i, c));
    if (finite && (!longTable || ((flags & 32) && report.rowCount <= 1000))) {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(processed.data());
        FUZZ_REQUIRE(ValidateDataFile(OpenMemory(bytes, processed.size()), "processed.dat"));
    }
    CheckView(report);
    return 0;
}
