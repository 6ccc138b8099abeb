// FftTest.cpp: the transform against a direct DFT in double, its tables and size errors, and the
// window functions.
#include "Fft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

namespace
{

const double twoPi = 6.283185307179586;

struct Signal {
    std::vector<float> re, im;
};

Signal RandomSignal(int n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    Signal s{std::vector<float>(n), std::vector<float>(n)};
    for (int i = 0; i < n; ++i) {
        s.re[i] = value(gen);
        s.im[i] = value(gen);
    }
    return s;
}

Signal Transform(const Signal& in, bool inverse)
{
    const int n = static_cast<int>(in.re.size());
    Signal out{std::vector<float>(n), std::vector<float>(n)};
    ComplexFft(n, inverse, in.re.data(), in.im.data(), out.re.data(), out.im.data());
    return out;
}

// Bin k of the direct DFT with the transform's conventions: e^(+2 pi i t k / n) forward,
// e^(-2 pi i t k / n) / n inverse.
std::complex<double> DirectBin(const Signal& in, int k, bool inverse)
{
    const int n = static_cast<int>(in.re.size());
    const double sign = inverse ? -1.0 : 1.0;
    std::complex<double> sum = 0.0;
    for (int t = 0; t < n; ++t) {
        // t * k reduced mod n keeps the angle small and exact.
        const double angle =
            sign * twoPi * static_cast<double>((static_cast<long long>(t) * k) % n) / n;
        sum += std::complex<double>(in.re[t], in.im[t]) * std::polar(1.0, angle);
    }
    return inverse ? sum / static_cast<double>(n) : sum;
}

double MaxDifference(const Signal& a, const Signal& b)
{
    double worst = 0.0;
    for (size_t i = 0; i < a.re.size(); ++i)
        worst = std::max(
            {worst, std::fabs(double(a.re[i]) - b.re[i]), std::fabs(double(a.im[i]) - b.im[i])});
    return worst;
}

} // namespace

TEST(Fft, SizesAndBitReversal)
{
    const struct {
        int n;
        bool fftSize;
    } sizes[] = {{-4, false},     {-1, false},
                 {0, false},      {1, false},
                 {2, true},       {3, false},
                 {4, true},       {6, false},
                 {1024, true},    {1000, false},
                 {65536, true},   {1 << 17, true},
                 {1 << 30, true}, {(1 << 30) + 1, false}};
    for (const auto& c : sizes) {
        SCOPED_TRACE("n = " + std::to_string(c.n));
        EXPECT_EQ(IsFftSize(c.n), c.fftSize);
    }

    const struct {
        int index, bitCount, reversed;
    } reversals[] = {{1, 10, 512},       {6, 3, 3},
                     {5, 0, 0},          {0, 16, 0},
                     {1, 1, 1},          {0b1011, 4, 0b1101},
                     {0x1f3, 4, 0b1100}, // high bits ignored
                     {1, 17, 1 << 16},   {(1 << 17) - 2, 17, (1 << 16) - 1}};
    for (const auto& c : reversals) {
        SCOPED_TRACE(std::to_string(c.index) + " over " + std::to_string(c.bitCount) + " bits");
        EXPECT_EQ(BitReverse(c.index, c.bitCount), c.reversed);
    }

    const struct {
        int n, log2;
    } logs[] = {{2, 1}, {4, 2}, {1024, 10}, {1 << 17, 17}, {12, 2}};
    for (const auto& c : logs) {
        SCOPED_TRACE("n = " + std::to_string(c.n));
        EXPECT_EQ(Log2Size(c.n), c.log2);
    }
}

TEST(Fft, TablesAgreeWithDirectReversalAndSurviveRelease)
{
    BuildBitReverseTables();
    ASSERT_TRUE(HaveBitReverseTables());
    for (int bits = 1; bits <= 16; ++bits) {
        SCOPED_TRACE(std::to_string(bits) + " bits");
        const int size = 1 << bits;
        for (int j = 0; j < size; j += 1 + size / 64)
            ASSERT_EQ(TableBitReverse(j, bits), BitReverse(j, bits));
        EXPECT_EQ(TableBitReverse(size - 1, bits), size - 1);
    }

    FreeBitReverseTables();
    FreeBitReverseTables();
    EXPECT_FALSE(HaveBitReverseTables());

    const Signal in = RandomSignal(64, 7);
    const Signal out = Transform(in, false);
    EXPECT_TRUE(HaveBitReverseTables());
    EXPECT_NEAR(out.re[5], DirectBin(in, 5, false).real(), 1e-5);
    EXPECT_NEAR(out.im[5], DirectBin(in, 5, false).imag(), 1e-5);
    EXPECT_EQ(TableBitReverse(1, 10), 512);
}

TEST(Fft, ImpulsesUseThePositiveExponent)
{
    for (int n : {2, 8, 1024}) {
        SCOPED_TRACE("n = " + std::to_string(n));
        std::vector<float> in(n, 0.0f), re(n), im(n);

        in[0] = 1.0f;
        ComplexFft(n, false, in.data(), nullptr, re.data(), im.data());
        for (int k = 0; k < n; ++k) {
            ASSERT_EQ(re[k], 1.0f) << "bin " << k;
            ASSERT_EQ(im[k], 0.0f) << "bin " << k;
        }

        // An impulse at 1 gives e^(+2 pi i k / n) forward and e^(-2 pi i k / n) / n inverse.
        // The twiddles are rounded to float, so each bin is within a few float ulps of 1.
        in[0] = 0.0f;
        in[1] = 1.0f;
        ComplexFft(n, false, in.data(), nullptr, re.data(), im.data());
        for (int k = 0; k < n; ++k) {
            ASSERT_NEAR(re[k], std::cos(twoPi * k / n), 3e-7) << "bin " << k;
            ASSERT_NEAR(im[k], std::sin(twoPi * k / n), 3e-7) << "bin " << k;
        }
        ComplexFft(n, true, in.data(), nullptr, re.data(), im.data());
        for (int k = 0; k < n; ++k) {
            ASSERT_NEAR(re[k] * n, std::cos(twoPi * k / n), 3e-7) << "bin " << k;
            ASSERT_NEAR(im[k] * n, -std::sin(twoPi * k / n), 3e-7) << "bin " << k;
        }
    }
}

TEST(Fft, MatchesDirectDft)
{
    // For values in [-1, 1] the rounding error of a radix-2 transform grows as
    // u * sqrt(n) * log2(n), u = 2^-24; the worst bin here sits near half of that, and the bound
    // allows twice it. A twiddle recurrence carried in float misses it by 1000 times at n = 1024.
    for (int n : {2, 4, 16, 256, 1024, 4096}) {
        for (bool inverse : {false, true}) {
            SCOPED_TRACE("n = " + std::to_string(n) + (inverse ? " inverse" : " forward"));
            const Signal in = RandomSignal(n, 100 + n);
            const Signal out = Transform(in, inverse);
            const double bound = 1.2e-7 * std::sqrt(n) * Log2Size(n) / (inverse ? n : 1);
            for (int k = 0; k < n; ++k) {
                const std::complex<double> expected = DirectBin(in, k, inverse);
                ASSERT_NEAR(out.re[k], expected.real(), bound) << "bin " << k;
                ASSERT_NEAR(out.im[k], expected.imag(), bound) << "bin " << k;
            }
        }
    }
}

TEST(Fft, LeavesItsInputsAlone)
{
    const Signal in = RandomSignal(256, 3);
    const Signal copy = in;
    Transform(in, false);
    Transform(in, true);
    EXPECT_EQ(in.re, copy.re);
    EXPECT_EQ(in.im, copy.im);
}

TEST(Fft, ForwardThenInverseReturnsTheInput)
{
    // Values in [-1, 1]; the round trip loses a few float ulps (about 6e-7 at the largest
    // sizes), where a float twiddle recurrence loses 1e-3 at 1024 and everything at 2^16.
    for (int n : {2, 1024, 65536, 1 << 17}) {
        SCOPED_TRACE("n = " + std::to_string(n));
        const Signal in = RandomSignal(n, 11);
        EXPECT_LT(MaxDifference(Transform(Transform(in, false), true), in), 1e-6);
    }
}

TEST(Fft, SizeBeyondTheTablesMatchesDirectDft)
{
    // 2^17 points reverse their indices without tables; a sample of bins is checked against the
    // direct sum, with the same error model as the smaller sizes.
    const int n = 1 << 17;
    const Signal in = RandomSignal(n, 17);
    const Signal out = Transform(in, false);
    const double bound = 1.2e-7 * std::sqrt(n) * 17;
    for (int k : {0, 1, 2, 777, n / 4 + 3, n / 2, n / 2 + 1, n - 1}) {
        SCOPED_TRACE("bin " + std::to_string(k));
        const std::complex<double> expected = DirectBin(in, k, false);
        EXPECT_NEAR(out.re[k], expected.real(), bound);
        EXPECT_NEAR(out.im[k], expected.imag(), bound);
    }
}

TEST(FftDeathTest, SizeThatIsNoPowerOfTwoEndsTheProgram)
{
    float in[8] = {}, re[8], im[8];
    for (int n : {1, 0, 6, -4}) {
        SCOPED_TRACE("n = " + std::to_string(n));
        EXPECT_EXIT(ComplexFft(n, false, in, nullptr, re, im), testing::ExitedWithCode(1),
                    "^" + std::to_string(n) + " is not a power of two\n$");
    }
}

TEST(FftDeathTest, LogarithmOfTooSmallSizeEndsTheProgram)
{
    for (int n : {1, 0, -8}) {
        SCOPED_TRACE("n = " + std::to_string(n));
        EXPECT_EXIT(Log2Size(n), testing::ExitedWithCode(1),
                    "^Error: FFT called with size " + std::to_string(n) + "\n$");
    }
}

TEST(Window, BartlettIsTheAsymmetricTriangle)
{
    std::vector<float> data(1024, 1.0f);
    ApplyWindow(Bartlett, 1024, data.data());
    EXPECT_EQ(data[0], 0.0f);
    EXPECT_EQ(data[256], 0.5f);
    EXPECT_EQ(data[511], 511.0f / 512.0f);
    EXPECT_EQ(data[512], 1.0f);
    EXPECT_EQ(data[768], 0.5f);
    EXPECT_EQ(data[1023], 1.0f / 512.0f);

    // Odd length: h = 512 still, and the sample at 2h keeps its value.
    std::vector<float> odd(1025, 4.0f);
    ApplyWindow(Bartlett, 1025, odd.data());
    EXPECT_EQ(odd[0], 0.0f);
    EXPECT_EQ(odd[512], 4.0f);
    EXPECT_EQ(odd[1023], 4.0f / 512.0f);
    EXPECT_EQ(odd[1024], 4.0f);

    // The factors multiply the data, whatever its values.
    std::vector<float> three(6, 3.0f);
    ApplyWindow(Bartlett, 6, three.data());
    EXPECT_EQ(three, (std::vector<float>{0.0f, 1.0f, 2.0f, 3.0f, 2.0f, 1.0f}));
}

TEST(Window, HammingAndHanningEnds)
{
    const struct {
        int type;
        const char* name;
        float end;
    } cases[] = {{Hamming, "Hamming", 0.08f}, {Hanning, "Hanning", 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> data(1025, 1.0f);
        ApplyWindow(c.type, 1025, data.data());
        EXPECT_NEAR(data[0], c.end, 1e-7);
        EXPECT_NEAR(data[1024], c.end, 1e-7);
        EXPECT_EQ(data[512], 1.0f);
        EXPECT_NEAR(data[256], (c.end + 1.0f) / 2, 1e-7); // cos(pi/2) = 0: the mean factor

        float single = 2.5f; // one sample is its own centre
        ApplyWindow(c.type, 1, &single);
        EXPECT_EQ(single, 2.5f);
    }
}

TEST(Window, UnknownTypesChangeNothing)
{
    const Signal s = RandomSignal(64, 5);
    for (int type : {int(Rectangular), 4, 7, -1}) {
        SCOPED_TRACE("type " + std::to_string(type));
        std::vector<float> data = s.re;
        ApplyWindow(type, 64, data.data());
        EXPECT_EQ(data, s.re);
    }
}
