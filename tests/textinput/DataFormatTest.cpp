// DataFormatTest.cpp: the data line and number formats against the C library's own printf,
// the conversions that must never leave their range, and the table every owner frees alike.
#include "DataFormat.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{

std::string Printf(const char* format, double value)
{
    char text[400];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Values printf rounds in every way: exact halves at the sixth decimal (1/128 is 0.0078125),
// the largest and smallest doubles, signed zeros, infinities and NaN.
const double awkward[] = {0.0,
                          -0.0,
                          440.0,
                          445.5,
                          0.0078125,
                          0.0234375,
                          2.5,
                          1e-7,
                          123456789.123456789,
                          3e9,
                          1e300,
                          std::numeric_limits<double>::max(),
                          std::numeric_limits<double>::denorm_min(),
                          -19999.9999995,
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(),
                          std::nan(""),
                          -std::nan("")};

TEST(DataFormat, PointLineIsPrintfsLayout)
{
    const struct {
        int index;
        std::vector<double> values;
        const char* expected;
    } cases[] = {
        {0, {440.0, 445.5}, "0\t440.000000\t445.500000\n"},
        {17, {0.0078125}, "17\t0.007812\n"}, // an exact half rounds to even, as printf does
        {-3, {-1.0}, "-3\t-1.000000\n"},
        {INT_MAX, {1e-7, 2.5e-7}, "2147483647\t0.000000\t0.000000\n"},
        {INT_MIN, {}, "-2147483648\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(FormatPointLine(c.index, c.values.data(), static_cast<int>(c.values.size())),
                  c.expected);
    }
    for (double v : awkward) {
        SCOPED_TRACE(v);
        EXPECT_EQ(FormatPointLine(5, &v, 1), "5" + Printf("\t%f", v) + "\n");
    }
}

// Random bit patterns and random dyadic fractions (which hold exact halves) at the precisions
// the program prints: the formatter rounds exactly as printf does for every one.
TEST(DataFormat, FixedMatchesPrintfOnRandomValues)
{
    std::mt19937_64 random(12);
    for (int i = 0; i < 200000; ++i) {
        double v;
        if (i % 2 == 0) {
            const std::uint64_t bits = random();
            std::memcpy(&v, &bits, sizeof v);
        } else {
            v = std::ldexp(static_cast<double>(random() % (1ull << 40)),
                           -static_cast<int>(random() % 60));
        }
        for (int precision : {2, 6}) {
            const std::string format = "%." + std::to_string(precision) + "f";
            const std::string expected = Printf(format.c_str(), v);
            if (FormatFixed(v, precision) != expected) {
                ADD_FAILURE() << format << " of " << v << ": " << FormatFixed(v, precision)
                              << " instead of " << expected;
                return;
            }
        }
    }
}

// The toolkit may switch the process to the user's locale; the lines keep ".".
TEST(DataFormat, FormatsIgnoreTheProcessLocale)
{
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    bool found = false;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"})
        if (std::setlocale(LC_ALL, name)) {
            found = true;
            break;
        }
    if (!found)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    const std::string probe = Printf("%.1f", 0.5);
    const double values[] = {440.25, 1.5};
    const std::string line = FormatPointLine(4, values, 2);
    const std::string fixed = FormatFixed(0.5, 2);
    std::string guarded;
    {
        const ScopedCNumericLocale numbers;
        guarded = Printf("%.1f", 0.5);
    }
    const std::string after = Printf("%.1f", 0.5);
    std::setlocale(LC_ALL, previous.c_str());
    ASSERT_EQ(probe, "0,5"); // the locale really has a decimal comma
    EXPECT_EQ(line, "4\t440.250000\t1.500000\n");
    EXPECT_EQ(fixed, "0.50");
    EXPECT_EQ(guarded, "0.5");
    EXPECT_EQ(after, "0,5"); // the guard gives the thread its locale back
}

TEST(DataFormat, ConversionsStayWithinRange)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        int expected;
    } cases[] = {
        {439.99, 439},
        {-439.99, -439},
        {0.5, 0},
        {-0.5, 0},
        {NAN, 0},
        {inf, INT_MAX},
        {-inf, INT_MIN},
        {1e10, INT_MAX},
        {-1e10, INT_MIN},
        {2147483647.0, INT_MAX},
        {-2147483648.0, INT_MIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(TruncateToInt(c.value), c.expected);
    }
    EXPECT_EQ(ToFloat(1e300), std::numeric_limits<float>::infinity());
    EXPECT_EQ(ToFloat(-1e300), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(ToFloat(440.5), 440.5f);
    EXPECT_TRUE(std::isnan(ToFloat(NAN)));
}

// A fresh table reads as unwritten everywhere, its rows do not overlap, and FreePointTable
// takes it back (the sanitizer run reports any mismatch between the two).
TEST(DataFormat, TablesStartUnwrittenAndFreeWhole)
{
    const struct {
        int rows;
        int channels;
    } cases[] = {{0, 0}, {0, 2}, {1, 1}, {3, 2}, {1000, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows of " + std::to_string(c.channels));
        PointTable table = AllocatePointTable(c.rows, c.channels);
        ASSERT_NE(table, nullptr);
        for (int r = 0; r < c.rows; ++r)
            for (int ch = 0; ch < c.channels; ++ch) {
                EXPECT_EQ(table[r][ch].x, -1.0f);
                EXPECT_EQ(table[r][ch].y, -1.0f);
                table[r][ch] = {static_cast<float>(r), static_cast<float>(ch)};
            }
        for (int r = 0; r < c.rows; ++r)
            for (int ch = 0; ch < c.channels; ++ch)
                EXPECT_EQ(table[r][ch].x, static_cast<float>(r));
        FreePointTable(table, c.rows);
    }
    FreePointTable(nullptr, 5);
    EXPECT_EQ(AllocatePointTable(-1, 2), nullptr);
}

} // namespace
