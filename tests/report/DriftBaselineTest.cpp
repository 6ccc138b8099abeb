// DriftBaselineTest.cpp: synthetic chromatograms with known peak areas on flat, drifting and
// curved baselines, measured by the report's peak detection from the constant baseline and
// from the drifting one.
#include "DriftBaseline.h"
#include "PeakReport.h"
#include "ReportSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

const double pi = 3.14159265358979323846;
const int rows = 3000;
const double level = 1000.0; // Hz where the trace starts
const int threshold = 30;    // Hz

double Gaussian(double i, double apex, double height, double sigma)
{
    const double u = (i - apex) / sigma;
    return height * std::exp(-0.5 * u * u);
}

// An exponentially modified Gaussian: a Gaussian of width sigma smeared by a decay of tau
// rows, the usual model of a tailing peak. Scaled so that its highest point is near height.
double Tailing(double i, double apex, double height, double sigma, double tau)
{
    const double x = i - apex;
    const double arg = sigma / tau - x / sigma;
    const double value = 0.5 / tau * std::exp(0.5 * (sigma / tau) * (sigma / tau) - x / tau) *
                         std::erfc(arg / std::sqrt(2.0));
    return height * value * tau * 2.0;
}

struct Peak {
    const char* name;
    std::function<double(double)> shape; // Hz above the baseline at row i
    int first;                           // rows that hold (nearly all of) the peak
    int last;
};

// The three peaks of every trace: a Gaussian, a tailing peak, and a pair that overlaps so far
// that the trace does not come back to the baseline between them (counted as one entry, since
// the split at the valley is not where their own areas part).
const std::vector<Peak>& Peaks()
{
    static const std::vector<Peak> peaks = {
        {"Gaussian", [](double i) { return Gaussian(i, 700, 200, 15); }, 600, 800},
        {"tailing", [](double i) { return Tailing(i, 1500, 150, 12, 25); }, 1400, 1800},
        {"overlapping pair",
         [](double i) { return Gaussian(i, 2300, 180, 12) + Gaussian(i, 2345, 120, 12); }, 2200,
         2450},
    };
    return peaks;
}

// Its true area in Hz x rows: the peak's values summed over every row (the exact integral of
// such smooth shapes, to far better than the tolerances here).
double TrueArea(const Peak& p)
{
    double sum = 0.0;
    for (int i = 0; i < rows; ++i)
        sum += p.shape(i);
    return sum;
}

struct Baseline {
    const char* name;
    std::function<double(double)> at; // Hz at row i
    bool drifts;
};

const Baseline baselines[] = {
    {"flat", [](double) { return level; }, false},
    {"linear drift of 200 Hz", [](double i) { return level + 200.0 * i / rows; }, true},
    {"slow curve", [](double i) { return level + 150.0 * std::sin(pi * i / rows); }, true},
    {"falling quadratic drift", [](double i) { return level - 300.0 * (i / rows) * (i / rows); },
     true},
};

class Trace
{
public:
    explicit Trace(const Baseline& b) : points(rows), table(rows)
    {
        for (int i = 0; i < rows; ++i) {
            double v = b.at(i);
            for (const Peak& p : Peaks())
                v += p.shape(i);
            points[i] = {static_cast<float>(i), static_cast<float>(v)};
            table[i] = &points[i];
        }
    }
    DataPoint** Table() { return table.data(); }

private:
    std::vector<DataPoint> points;
    std::vector<DataPoint*> table;
};

// The summed area of the peaks whose highest row lies in first .. last; negative when none
// was found there.
double FoundArea(const PeakReport& report, const Peak& p)
{
    double area = 0.0;
    bool found = false;
    for (const PeakRecord* r = report.peakLists[0]; r; r = r->next) {
        int apex = r->start;
        for (int i = r->start; i <= r->end; ++i)
            if (report.Value(i, 0) > report.Value(apex, 0))
                apex = i;
        if (apex >= p.first && apex <= p.last) {
            area += r->area;
            found = true;
        }
    }
    return found ? area : -1.0;
}

TEST(DriftBaseline, RecoversKnownAreasWhereTheConstantBaselineCannot)
{
    // Tolerances: drift mode within 1 % of the true area on every baseline; constant mode
    // (from the trace's starting level, as the post-collection window starts) within 1 % on
    // the flat baseline and more than 10 % off (or not found at all) wherever it drifts. Both
    // modes also agree within 1 % of each other on the flat baseline.
    for (const Baseline& b : baselines) {
        Trace trace(b);
        PeakReport constant(trace.Table(), 1, 0, rows, static_cast<float>(level), threshold, 0.0f);
        constant.BuildPeakReport();
        DriftCorrection drift(trace.Table(), 1, 0, rows, 0.0f, DriftParameters());
        PeakReport above(drift.TakeAbove(), rows, 1, 0.0f, threshold);
        above.BuildPeakReport();
        for (const Peak& p : Peaks()) {
            SCOPED_TRACE(std::string(b.name) + ", " + p.name);
            const double truth = TrueArea(p);
            const double driftArea = FoundArea(above, p);
            const double constantArea = FoundArea(constant, p);
            EXPECT_NEAR(driftArea, truth, 0.01 * truth);
            if (b.drifts) {
                EXPECT_GT(std::fabs(constantArea - truth), 0.10 * truth) << constantArea;
            } else {
                EXPECT_NEAR(constantArea, truth, 0.01 * truth);
                EXPECT_NEAR(driftArea, constantArea, 0.01 * constantArea);
            }
        }
    }
}

TEST(DriftBaseline, FollowsTheDriftUnderThePeaks)
{
    // Away from and under the peaks alike, the estimate stays within 2 Hz (1 % of the tallest peak)
    // of the true drift (peaks of 120-200 Hz): the peaks do not lift it.
    for (const Baseline& b : baselines) {
        SCOPED_TRACE(b.name);
        Trace trace(b);
        DriftCorrection drift(trace.Table(), 1, 0, rows, 0.0f, DriftParameters());
        double worst = 0.0;
        for (int i = 0; i < rows; ++i)
            worst = std::max(worst, std::fabs(drift.Baseline(i, 0) - b.at(i)));
        EXPECT_LT(worst, 2.0);
    }
}

TEST(DriftBaseline, SelectionAndSecondChannelOffset)
{
    // Two channels over a selection that starts at row 10: the second channel's offset moves
    // its baseline by the same amount and leaves the values above it as they were, which are
    // those of the table's rows from 10 on.
    std::vector<DataPoint> points(2 * 400);
    std::vector<DataPoint*> table(400);
    for (int i = 0; i < 400; ++i) {
        table[i] = &points[2 * i];
        const float v = static_cast<float>(500.0 + 0.5 * i + Gaussian(i, 200, 80, 8));
        table[i][0] = {static_cast<float>(i), v};
        table[i][1] = {static_cast<float>(i), v};
    }
    DriftCorrection drift(table.data(), 2, 10, 380, 25.0f, DriftParameters());
    ASSERT_EQ(drift.GetRowCount(), 380);
    const std::unique_ptr<float[]> above = drift.TakeAbove();
    for (int i = 0; i < 380; i += 37) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(drift.Baseline(i, 1) - drift.Baseline(i, 0), 25.0, 1e-3);
        EXPECT_NEAR(above[2 * i + 1], above[2 * i], 1e-3);
    }
    int onThePeak = 0;
    for (int i = 0; i < 380; ++i) {
        if (above[2 * i] == 0.0f)
            continue;
        ++onThePeak;
        EXPECT_NEAR(drift.Baseline(i, 0) + above[2 * i], table[10 + i][0].y, 1e-3) << i;
    }
    EXPECT_GT(onThePeak, 0);
}

TEST(DriftBaseline, ShortAndDegenerateTraces)
{
    const double inf = HUGE_VAL;
    const struct {
        const char* what;
        std::vector<double> values;
        std::vector<double> expected; // empty: only that every value is finite
    } cases[] = {
        {"no rows", {}, {}},
        {"one row", {440.0}, {440.0}},
        {"two rows: the line through them", {440.0, 450.0}, {440.0, 450.0}},
        {"a straight line is its own baseline", {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
        {"no finite value", {NAN, inf}, {0.0, 0.0}},
        {"one finite value", {NAN, 300.0, inf}, {300.0, 300.0, 300.0}},
        {"infinities take no part", {100, 100, inf, 100, 100}, {100, 100, 100, 100, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<double> z = EstimateDriftBaseline(c.values, DriftParameters());
        ASSERT_EQ(z.size(), c.values.size());
        for (size_t i = 0; i < z.size(); ++i) {
            EXPECT_TRUE(std::isfinite(z[i])) << i;
            if (!c.expected.empty()) {
                EXPECT_NEAR(z[i], c.expected[i], 1e-6 * (1.0 + std::fabs(c.expected[i]))) << i;
            }
        }
    }
}

// However stiff the accepted stiffness, the baseline under a sawtooth of 440-539 Hz stays on
// its floor: the stiffest fit is the asymmetric straight line a little above 440 Hz, which
// rounding in the solve must not move (in double precision at lambda 1e15 it ran from 320 to
// 506 Hz and measured 217 Hz peaks).
TEST(DriftBaseline, TheStiffestAcceptedBaselineStaysOnTheFloor)
{
    for (int n : {1000, 10000, 100000}) {
        std::vector<double> sawtooth(n);
        for (int i = 0; i < n; ++i)
            sawtooth[i] = 440.0 + i % 100;
        for (double lambda : {1e7, 1e10, MaxDriftLambda}) {
            SCOPED_TRACE(std::to_string(n) + " rows, lambda " + std::to_string(lambda));
            DriftParameters p;
            p.lambda = lambda;
            const std::vector<double> z = EstimateDriftBaseline(sawtooth, p);
            const auto [low, high] = std::minmax_element(z.begin(), z.end());
            EXPECT_GE(*low, 440.0);
            EXPECT_LE(*high, 445.0);
            // Stiffer only straightens it: the spread under the teeth shrinks.
            EXPECT_LE(*high - *low, lambda >= 1e10 ? 1.5 : 3.0);
        }
    }
}

// The penalised solve in quadruple precision (no shortcut, no shift), as the reference the
// program's own solve is held to.
std::vector<double> ExactSolve(const std::vector<double>& y, double weight, double lambda)
{
    using Quad = __float128;
    const size_t n = y.size();
    std::vector<Quad> d(n, weight), e(n, 0), f(n, 0), z(n, 0);
    for (size_t k = 0; k + 2 < n; ++k) {
        d[k] += lambda;
        d[k + 1] += 4 * static_cast<Quad>(lambda);
        d[k + 2] += lambda;
        e[k + 1] -= 2 * static_cast<Quad>(lambda);
        e[k + 2] -= 2 * static_cast<Quad>(lambda);
        f[k + 2] += lambda;
    }
    for (size_t i = 0; i < n; ++i) {
        if (i >= 2) {
            f[i] /= d[i - 2];
            e[i] -= f[i] * d[i - 2] * e[i - 1];
        }
        if (i >= 1) {
            e[i] /= d[i - 1];
            d[i] -= e[i] * e[i] * d[i - 1];
        }
        if (i >= 2)
            d[i] -= f[i] * f[i] * d[i - 2];
    }
    for (size_t i = 0; i < n; ++i)
        z[i] = weight * static_cast<Quad>(y[i]) - (i >= 1 ? e[i] * z[i - 1] : 0) -
               (i >= 2 ? f[i] * z[i - 2] : 0);
    for (size_t i = 0; i < n; ++i)
        z[i] /= d[i];
    for (size_t i = n; i-- > 0;)
        z[i] -= (i + 1 < n ? e[i + 1] * z[i + 1] : 0) + (i + 2 < n ? f[i + 2] * z[i + 2] : 0);
    return std::vector<double>(z.begin(), z.end());
}

// One solve (every weight 1 - asymmetry) of traces on a drifting or curved floor at 440 Hz with
// peaks of 200 Hz, from a soft to the stiffest accepted lambda: within 1e-3 Hz of the exact
// solution at every row, though a stiff solve loses a part in 1e16 / lambda of what it solves.
TEST(DriftBaseline, TheSolveIsExactToAThousandthOfAHertzUpToTheStiffest)
{
    const int n = 20000;
    const struct {
        const char* what;
        std::function<double(int)> floor;
    } traces[] = {
        {"a slow rise", [](int i) { return 440.0 + 1e-4 * i; }},
        {"a slow curve", [](int i) { return 440.0 + 30.0 * std::sin(pi * i / n); }},
    };
    for (const auto& t : traces) {
        std::vector<double> values(n);
        for (int i = 0; i < n; ++i)
            values[i] = t.floor(i) + Gaussian(std::fmod(i, 2500.0), 1250, 200, 60);
        for (double lambda : {1e7, 1e10, MaxDriftLambda}) {
            SCOPED_TRACE(std::string(t.what) + ", lambda " + std::to_string(lambda));
            DriftParameters p;
            p.lambda = lambda;
            p.maxIterations = 1;
            const std::vector<double> z = EstimateDriftBaseline(values, p);
            const std::vector<double> exact = ExactSolve(values, 1.0 - p.asymmetry, lambda);
            const auto [low, high] = std::minmax_element(values.begin(), values.end());
            double worst = 0.0;
            for (int i = 0; i < n; ++i)
                worst = std::max(worst, std::fabs(z[i] - std::clamp(exact[i], *low, *high)));
            EXPECT_LT(worst, 1e-3);
        }
    }
}

// The penalty's solution overshoots where the data step or end; the baseline does not leave
// the values' range whatever the stiffness.
TEST(DriftBaseline, NeverLeavesTheRangeOfTheValues)
{
    std::vector<double> step(200, 400.0), spikeAtEnd(200, 400.0), ramp(200);
    for (int i = 100; i < 200; ++i)
        step[i] = 600.0;
    spikeAtEnd[199] = 900.0;
    for (int i = 0; i < 200; ++i)
        ramp[i] = i < 100 ? 400.0 : 400.0 + 5.0 * (i - 100);
    const struct {
        const char* what;
        const std::vector<double>& values;
    } cases[] = {{"a step", step}, {"a spike at the end", spikeAtEnd}, {"a bend", ramp}};
    for (const auto& c : cases) {
        for (double lambda : {MinDriftLambda, 1.0, 1e4, 1e7, MaxDriftLambda}) {
            for (double asymmetry : {1e-9, 0.001, 0.4999}) {
                SCOPED_TRACE(std::string(c.what) + ", lambda " + std::to_string(lambda) +
                             ", asymmetry " + std::to_string(asymmetry));
                DriftParameters p;
                p.lambda = lambda;
                p.asymmetry = asymmetry;
                const std::vector<double> z = EstimateDriftBaseline(c.values, p);
                const auto [low, high] = std::minmax_element(c.values.begin(), c.values.end());
                for (double b : z) {
                    ASSERT_GE(b, *low);
                    ASSERT_LE(b, *high);
                }
            }
        }
    }
}

} // namespace

namespace
{

// One physical run of 100 s sampled at secondsPerRow: a baseline that rises and bends by a few
// Hz, a large peak at 30 s and a small one at 65 s (Gaussians of 1.5 s). The areas in Hz x s
// of the peaks whose apex lies within 3 s of each, found above the drift baseline that
// `parameters` gives for this row rate.
std::vector<double> PhysicalAreas(double secondsPerRow,
                                  const std::function<DriftParameters(double)>& parameters)
{
    const int n = static_cast<int>(std::lround(100.0 / secondsPerRow));
    std::vector<DataPoint> points(n);
    std::vector<DataPoint*> table(n);
    for (int i = 0; i < n; ++i) {
        const double t = (i + 1) * secondsPerRow;
        const double v = level + 8.0 * std::sin(pi * t / 100.0) + 0.1 * t +
                         Gaussian(t, 30.0, 100.0, 1.5) + Gaussian(t, 65.0, 10.0, 1.5);
        points[i] = {static_cast<float>(i), static_cast<float>(v)};
        table[i] = &points[i];
    }
    ReportSelection s;
    s.threshold = 3;
    s.width = n;
    const std::unique_ptr<PeakReport> report(
        MakeDriftReport(table.data(), 1, s, parameters(secondsPerRow), nullptr));
    std::vector<double> areas = {0.0, 0.0};
    if (!report)
        return areas;
    for (const PeakRow& row : PeakRows(*report)) {
        const double apex = (row.apex + 1) * secondsPerRow;
        for (int k = 0; k < 2; ++k)
            if (std::fabs(apex - (k == 0 ? 30.0 : 65.0)) < 3.0)
                areas[k] += row.area * secondsPerRow;
    }
    return areas;
}

} // namespace

TEST(DriftBaseline, StiffnessInSecondsGivesOneBaselineAtEveryRowRate)
{
    // The same run as 1e3, 1e4 and 1e5 rows: the period-derived stiffness finds both areas
    // within 1 % of each other and within 2 % of the truth (100 and 10 Hz x 1.5 s x sqrt(2 pi)).
    const double truth[2] = {100.0 * 1.5 * std::sqrt(2.0 * pi), 10.0 * 1.5 * std::sqrt(2.0 * pi)};
    const auto byPeriod = [](double dt) { return DriftForPeriod(DefaultDriftPeriodS, dt); };
    const std::vector<double> reference = PhysicalAreas(0.1, byPeriod);
    for (double dt : {0.1, 0.01, 0.001}) {
        SCOPED_TRACE(dt);
        const std::vector<double> areas = PhysicalAreas(dt, byPeriod);
        for (int k = 0; k < 2; ++k) {
            EXPECT_NEAR(areas[k], reference[k], 0.01 * reference[k]) << "peak " << k;
            EXPECT_NEAR(areas[k], truth[k], 0.02 * truth[k]) << "peak " << k;
        }
    }
    // One lambda in rows^4 for all three, the old default, is a different baseline at each
    // rate: the small peak's area moves by far more than 1 % (of the asymmetric fit alone;
    // fitted again outside the peaks, it moves less).
    const auto fixed = [](double) {
        DriftParameters p;
        p.outsidePeaks = false;
        return p;
    };
    const double small = PhysicalAreas(0.1, fixed)[1];
    for (double dt : {0.01, 0.001}) {
        SCOPED_TRACE(dt);
        EXPECT_GT(std::fabs(PhysicalAreas(dt, fixed)[1] - small), 0.1 * small);
    }
}

TEST(DriftBaseline, PeriodGivesLambdaAndGroups)
{
    // lambda = (P / (2 pi dt))^4 while a period spans at most 100 rows; beyond, groups of
    // ceil(rows / 100) rows with the same formula on the groups.
    const struct {
        double period, dt;
        int bin;
        double lambda;
    } cases[] = {
        {20.0, 0.5, 1, std::pow(40.0 / (2.0 * pi), 4)},
        {20.0, 0.2, 1, std::pow(100.0 / (2.0 * pi), 4)},
        {20.0, 0.1, 2, std::pow(100.0 / (2.0 * pi), 4)},
        {20.0, 0.001, 200, std::pow(100.0 / (2.0 * pi), 4)},
        {30.0, 0.1, 3, std::pow(100.0 / (2.0 * pi), 4)},
        {25.0, 0.1, 3, std::pow(250.0 / 3.0 / (2.0 * pi), 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dt);
        const DriftParameters p = DriftForPeriod(c.period, c.dt);
        EXPECT_EQ(p.binRows, c.bin);
        EXPECT_NEAR(p.lambda, c.lambda, 1e-9 * c.lambda);
        EXPECT_EQ(p.periodS, c.period);
        EXPECT_EQ(p.asymmetry, DriftParameters().asymmetry);
    }
    DriftParameters p = DriftForPeriod(20.0, 0.1);
    EXPECT_EQ(DriftMethodText(p), "asymmetric least squares (Eilers and Boelens), following drift "
                                  "of 20 s and longer (lambda 64162 on means of 2 rows), "
                                  "asymmetry 0.001");
    EXPECT_EQ(DriftMethodText(DriftParameters()),
              "asymmetric least squares (Eilers and Boelens), lambda 10000000, asymmetry 0.001");
}

TEST(DriftBaseline, GroupedFitFollowsTheRowsAndSkipsGaps)
{
    // A straight drift is the baseline whatever the grouping, out to the first and last rows
    // (past the groups' centres, and past the last whole group: 1003 rows are 100 groups and
    // three rows), and rows that are not numbers (two whole groups of them) take no part.
    std::vector<double> values(1003);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = 500.0 + 0.25 * static_cast<double>(i);
    for (size_t i = 400; i < 420; ++i)
        values[i] = NAN;
    DriftParameters p;
    p.binRows = 10;
    p.lambda = 1e3;
    const std::vector<double> z = EstimateDriftBaseline(values, p);
    ASSERT_EQ(z.size(), values.size());
    for (size_t i = 0; i < z.size(); ++i)
        ASSERT_NEAR(z[i], 500.0 + 0.25 * static_cast<double>(i), 1e-6) << i;
}

namespace
{

// A run of runS seconds at secondsPerRow: a drift, noise of noiseHz (normal, fixed seed) and
// peaks of the given widths at half height (s), heights (Hz) and apexes (s).
struct RunPeak {
    double apexS;
    double widthS; // at half height
    double heightHz;
};

class SampledRun
{
public:
    SampledRun(double runS, double secondsPerRow, const std::function<double(double)>& drift,
               const std::vector<RunPeak>& peaks, double noiseHz, int zeroRows = 0)
        : secondsPerRow(secondsPerRow), peaks(peaks),
          rows(static_cast<int>(std::lround(runS / secondsPerRow))), points(rows), table(rows)
    {
        unsigned state = 99;
        const auto uniform = [&] {
            state = state * 1103515245u + 12345u;
            return ((state >> 8) + 0.5) / 16777216.0;
        };
        for (int i = 0; i < rows; ++i) {
            const double t = Seconds(i);
            const double gaussian =
                std::sqrt(-2 * std::log(uniform())) * std::cos(2 * pi * uniform());
            double v = drift(t) + noiseHz * gaussian;
            for (const RunPeak& p : peaks)
                v += Gaussian(t, p.apexS, p.heightHz, p.widthS / 2.3548);
            points[i] = {static_cast<float>(i), i < zeroRows ? 0.0f : static_cast<float>(v)};
            table[i] = &points[i];
        }
    }
    double Seconds(int row) const { return (row + 1) * secondsPerRow; }
    DataPoint** Table() { return table.data(); }
    TimeAxis Times() const { return TimeAxis::Nominal(secondsPerRow); }
    // The area (Hz x s) of the report's peaks whose apex lies within two widths of peak k's.
    double AreaOf(const std::vector<PeakRow>& found, size_t k) const
    {
        double area = 0.0;
        for (const PeakRow& row : found)
            if (std::fabs(Seconds(row.apex) - peaks[k].apexS) < 2.0 * peaks[k].widthS)
                area += row.area * secondsPerRow;
        return area;
    }
    double TrueArea(size_t k) const
    {
        return peaks[k].heightHz * peaks[k].widthS / 2.3548 * std::sqrt(2.0 * pi);
    }

    const double secondsPerRow;
    const std::vector<RunPeak> peaks;
    const int rows;

private:
    std::vector<DataPoint> points;
    std::vector<DataPoint*> table;
};

// What quant and report --valleys significant measure: the drift report of every row.
std::vector<PeakRow> DriftPeaks(SampledRun& run, const DriftParameters& parameters, int threshold,
                                DriftParameters* used = nullptr,
                                std::vector<double>* baselines = nullptr)
{
    ReportSelection s;
    s.threshold = threshold;
    s.width = run.rows;
    s.valleys = ValleyRule::Significant;
    std::vector<double> own[2];
    const std::unique_ptr<PeakReport> report(MakeDriftReport(run.Table(), 1, s, parameters,
                                                             baselines ? baselines : own, nullptr,
                                                             TextWanted::Yes, used));
    return report ? PeakRows(*report) : std::vector<PeakRow>();
}

} // namespace

// Peaks 1, 20 and 60 s wide at half height on a drift that bends over the run, at three row
// rates: with no period given the baseline follows a period chosen from the widest peak and
// takes none of them (each within 2 %, far better in fact), where the 20 s the baseline took
// before it chose its own rides up under the wide ones and takes them nearly whole.
TEST(DriftBaseline, AChosenPeriodKeepsWidePeaksWhole)
{
    const auto drift = [](double t) { return 1000.0 + 10.0 * std::sin(2.0 * pi * t / 1800.0); };
    const std::vector<RunPeak> peaks = {{300, 1, 300}, {700, 20, 150}, {1300, 60, 100}};
    for (double dt : {0.1, 0.25, 0.5}) {
        SCOPED_TRACE(dt);
        SampledRun run(1800.0, dt, drift, peaks, 0.05);
        DriftParameters used;
        const std::vector<PeakRow> chosen = DriftPeaks(run, DriftForRun(run.Times()), 30, &used);
        // The 60 s peak's base (a tenth of its height) is 110 s wide: three times that.
        EXPECT_NEAR(used.periodS, 3.0 * 60.0 * 1.8226, 20.0);
        EXPECT_NE(DriftMethodText(used).find("3 x the widest peak's"), std::string::npos)
            << DriftMethodText(used);
        const std::vector<PeakRow> twenty = DriftPeaks(run, DriftForRun(run.Times(), 20.0), 30);
        for (size_t k = 0; k < peaks.size(); ++k) {
            SCOPED_TRACE(peaks[k].widthS);
            EXPECT_NEAR(run.AreaOf(chosen, k), run.TrueArea(k), 0.02 * run.TrueArea(k));
        }
        EXPECT_LT(run.AreaOf(twenty, 2), 0.2 * run.TrueArea(2));
    }
}

TEST(DriftBaseline, ChoosesThePeriodFromTheWidestPeak)
{
    const double sigma = 10.0 / 2.3548;       // a peak 10 s wide at half height
    const double base = 2.0 * 2.1460 * sigma; // where it is a tenth of its height
    const auto trace = [](std::vector<std::pair<double, double>> peaks, double hump) {
        std::vector<double> values(2000); // 1000 s at 0.5 s a row
        for (size_t i = 0; i < values.size(); ++i) {
            const double t = (i + 1) * 0.5;
            values[i] = 1000.0 + hump * std::sin(pi * t / 1000.0);
            for (auto [apex, width] : peaks)
                values[i] += Gaussian(t, apex, 100.0, width / 2.3548);
        }
        return values;
    };
    const struct {
        const char* what;
        std::vector<double> values;
        double periodS;
    } cases[] = {
        {"one peak: three times its base", trace({{500, 10}}, 0), 3.0 * base},
        {"the wider of two decides", trace({{300, 10}, {700, 20}}, 0), 6.0 * base},
        {"a narrow peak keeps the shortest period", trace({{500, 2}}, 0), DefaultDriftPeriodS},
        {"a hump of the drift, even above the threshold, is no peak", trace({}, 50),
         DefaultDriftPeriodS},
        // Its base is where it crosses half its rise above the hump's feet, a quarter of its
        // own height, 1.41 times its width at half height: 1.82 times that is taken.
        {"nor does it widen a peak on it", trace({{500, 10}}, 50), 3.0 * 1.8226 * 14.1},
        {"nothing to see", std::vector<double>(2000, 1000.0), DefaultDriftPeriodS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const DriftParameters p = ChooseDriftPeriod(AutomaticDrift(0.5), {c.values}, 30);
        EXPECT_FALSE(p.automatic);
        EXPECT_NEAR(p.periodS, c.periodS, 0.05 * c.periodS);
        EXPECT_NEAR(p.periodRows, p.periodS / 0.5, 1e-6 * p.periodRows);
    }
    // Without times the period is counted in rows, at least DefaultDriftPeriodRows of them.
    const std::vector<double> wide = trace({{500, 100}}, 0);
    const DriftParameters rows = ChooseDriftPeriod(AutomaticDrift(0.0), {wide}, 30);
    EXPECT_EQ(rows.periodS, 0.0);
    EXPECT_NEAR(rows.periodRows, 3.0 * 10.0 * base * 2.0, 0.05 * rows.periodRows);
    const DriftParameters narrow = ChooseDriftPeriod(AutomaticDrift(0.0), {trace({}, 0)}, 30);
    EXPECT_EQ(narrow.periodRows, DefaultDriftPeriodRows);
    // A period given stays as it was.
    const DriftParameters given = DriftForPeriod(5.0, 0.5);
    EXPECT_EQ(ChooseDriftPeriod(given, {wide}, 30).periodS, 5.0);
}

// A collection writes lines of 0 Hz until its first reading: those take no part in the
// drift baseline and are no peak, and the peak after them keeps its own area (fitted with
// them, the baseline dipped far under the trace, made a peak of the first readings and gave
// the next peak four times its area).
TEST(DriftBaseline, ZeroHertzLinesBeforeTheFirstReadingTakeNoPart)
{
    SampledRun run(
        300.0, 0.5, [](double t) { return 1000.0 + 0.02 * t; }, {{150, 8, 120}}, 0.05, 30);
    std::vector<double> baselines[2];
    const std::vector<PeakRow> found =
        DriftPeaks(run, DriftForRun(run.Times()), 30, nullptr, baselines);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_GT(found[0].start, 30);
    EXPECT_NEAR(run.AreaOf(found, 0), run.TrueArea(0), 0.01 * run.TrueArea(0));
    for (int i = 30; i < run.rows; i += 40)
        EXPECT_NEAR(baselines[0][i], 1000.0 + 0.02 * run.Seconds(i), 0.1) << i;
}

// A small peak on a stretch that the drift bends over: its region ends where the trace comes
// back within the noise band above the baseline, not where it last touches the baseline, so
// the peak keeps its own area rather than gaining the stretch's.
TEST(DriftBaseline, ASmallPeakOnACurvedStretchKeepsItsOwnArea)
{
    for (double sign : {1.0, -1.0}) {
        SCOPED_TRACE(sign);
        SampledRun run(
            120.0, 0.1, [sign](double t) { return 1000.0 + sign * 6.0 * std::sin(pi * t / 120.0); },
            {{30, 3.5, 100}, {70, 3.5, 5}}, 0.05);
        const std::vector<PeakRow> found = DriftPeaks(run, DriftForRun(run.Times()), 1);
        EXPECT_NEAR(run.AreaOf(found, 1), run.TrueArea(1), 0.02 * run.TrueArea(1));
        for (const PeakRow& row : found) {
            if (std::fabs(run.Seconds(row.apex) - 70.0) > 3.0)
                continue;
            EXPECT_GT(run.Seconds(row.start), 70.0 - 3.0 * 3.5);
            EXPECT_LT(run.Seconds(row.end), 70.0 + 3.0 * 3.5);
        }
    }
}

// A period given that is too short for a peak: the baseline rides up under it, and the report
// says so with a period to try; the period chosen from the run gives no such peak.
TEST(DriftBaseline, SaysWhereTheBaselineRisesUnderAPeak)
{
    SampledRun run(
        600.0, 0.5, [](double) { return 1000.0; }, {{300, 40, 100}}, 0.05);
    std::vector<double> baselines[2];
    DriftParameters used;
    const std::vector<PeakRow> found =
        DriftPeaks(run, DriftForRun(run.Times(), 20.0), 10, &used, baselines);
    const std::vector<DriftRise> rises = DriftRisesUnderPeaks(found, baselines);
    ASSERT_EQ(rises.size(), 1u);
    EXPECT_EQ(rises[0].peak, 1);
    EXPECT_GT(rises[0].rise, DriftRiseLimit * rises[0].height);
    const std::string text = DriftRiseText(rises[0], 1000);
    EXPECT_EQ(text.rfind("channel 1, peak 1 (rows " + std::to_string(1000 + rises[0].start) + "-" +
                             std::to_string(1000 + rises[0].end) + "): the drift baseline rises ",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find(" Hz under it ("), std::string::npos);
    // Twice the period, or three times the peak's rows, at least; in two digits.
    const double period = DriftPeriodToTry(rises, used);
    EXPECT_GE(period, std::max(40.0, 3.0 * (rises[0].end - rises[0].start) * 0.5));
    EXPECT_EQ(period, std::round(period / 10.0) * 10.0);

    std::vector<double> chosenBaselines[2];
    const std::vector<PeakRow> chosen =
        DriftPeaks(run, DriftForRun(run.Times()), 10, nullptr, chosenBaselines);
    EXPECT_TRUE(DriftRisesUnderPeaks(chosen, chosenBaselines).empty());
    EXPECT_NEAR(run.AreaOf(chosen, 0), run.TrueArea(0), 0.01 * run.TrueArea(0));
}
