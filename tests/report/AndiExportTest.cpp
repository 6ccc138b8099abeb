// AndiExportTest.cpp: the chromatography interchange file read back by an independent reader
// (the netCDF project's ncdump): raw values, timing, the peak table, and a run without peaks.
#include "AndiExport.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

namespace
{

// What ncdump prints for the file: variable name to its values as numbers (characters as the
// quoted text), and global attribute name to its text.
struct Dump {
    // A name gets an entry only when its first number is parsed, so a variable with an empty list
    // is missing here rather than present with an empty vector. The run without peaks relies on
    // that.
    std::map<std::string, std::vector<double>> numbers;
    // Kept as ncdump lays it out, with quotes, commas and line breaks, so expected texts must
    // contain them too.
    std::map<std::string, std::string> text;
    std::map<std::string, std::string> attributes;
    // Everything before the data section, or the whole output if there is no such section.
    std::string header;
};

// Returns whatever the command printed, and an empty string if it could not be started. The exit
// status is dropped, so a failing command shows only in its output.
std::string Run(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// Writes the bytes to a temporary file, lets ncdump print it and picks the printout apart by plain
// text search. It reports no failure itself: a file that ncdump rejects leaves the maps without
// entries, and the caller's expectations fail.
Dump ReadBack(const std::string& bytes)
{
    // The process id and test name keep tests running in parallel off each other's files. Repeated
    // calls within one test share the path, which works because each call removes the file before
    // it returns.
    const std::string path = testing::TempDir() + "quorvex_andi_" + std::to_string(getpid()) + "_" +
                             testing::UnitTest::GetInstance()->current_test_info()->name() + ".cdf";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before ncdump opens it.
    std::ofstream(path, std::ios::binary) << bytes;
    // With stderr joined in, ncdump's own complaint ends up in the header text, where a failure
    // message can show it.
    const std::string out = Run("ncdump " + path + " 2>&1");
    std::remove(path.c_str());
    Dump d;
    const size_t data = out.find("\ndata:\n");
    d.header = out.substr(0, data);
    // Global attributes: lines "\t\t:name = "value" ;".
    std::istringstream head(d.header);
    std::string line;
    while (std::getline(head, line)) {
        // Only global attributes have nothing between the tabs and the colon; those of a variable
        // carry its name there and are passed over. For a line holding detector_unit = "Hz", eq is
        // 16, the name is the 13 characters from 3, and the value is the 2 characters from 20 up
        // to the last quote.
        const size_t colon = line.find("\t\t:");
        const size_t eq = line.find(" = \"");
        if (colon == 0 && eq != std::string::npos)
            d.attributes[line.substr(3, eq - 3)] = line.substr(eq + 4, line.rfind('"') - (eq + 4));
    }
    if (data == std::string::npos)
        return d;
    // Data: statements "name = v, v, v ;", a list possibly across lines; characters quoted.
    const std::string body = out.substr(data + 7);
    size_t at = 0, end;
    // The closing brace after the last statement has no " ;" behind it, so the search fails there
    // and the loop ends.
    while ((end = body.find(" ;", at)) != std::string::npos) {
        const std::string statement = body.substr(at, end - at);
        at = end + 2;
        const size_t eq = statement.find('=');
        if (eq == std::string::npos)
            continue;
        std::string name = statement.substr(0, eq);
        // The line break and indent after the previous statement still stand before the name and
        // would otherwise become part of the map key.
        name.erase(0, name.find_first_not_of(" \n"));
        name.erase(name.find_last_not_of(' ') + 1);
        std::string values = statement.substr(eq + 1);
        values.erase(0, values.find_first_not_of(" \n"));
        if (values.find('"') != std::string::npos) {
            d.text[name] = values;
            continue;
        }
        // With separators turned into spaces, stream extraction can read the list straight
        // through, across line breaks.
        for (char& ch : values)
            if (ch == ',' || ch == '\n')
                ch = ' ';
        std::istringstream in(values);
        double v;
        // Reading stops at the first token that is not a number, such as the underscore ncdump
        // prints for a fill value. The list then comes out short, which the size checks in the
        // tests notice.
        while (in >> v)
            d.numbers[name].push_back(v);
    }
    return d;
}

// A run of 50 points at 0.25 s with peakCount peaks one second apart. The expected numbers in the
// tests below are worked out from these values, so a change here must be carried over to them.
AndiInput Example(int peakCount)
{
    AndiInput in;
    // Steps of a half are exact in single precision, so the values read back can be compared
    // without a wider tolerance.
    for (int i = 0; i < 50; ++i)
        in.ordinate.push_back(440.0f + static_cast<float>(i) * 0.5f);
    in.samplingInterval = 0.25;
    in.delay = 2.5;
    in.injectionUtc = "2024-05-01T12:00:00.123Z";
    in.datasetUtc = "2024-05-02T08:30:15.000Z";
    in.programVersion = "quorvex 3.0";
    in.sourceFile = "run.dat";
    in.title = "run.dat, channel 2";
    in.processing = "constant baseline 440.00 Hz, threshold 30 Hz";
    in.channel = 1;
    for (int k = 0; k < peakCount; ++k) {
        AndiPeak p;
        p.retention = 5.0 + k;
        p.start = 4.5 + k;
        p.end = 6.0 + k;
        p.width = 0.75;
        p.height = 100.0 + 10 * k;
        p.area = 60.5 + k;
        // Set by hand, not computed from the areas; the shares add up to 100 only for two peaks.
        p.areaPercent = k == 0 ? 40.0 : 60.0;
        p.baselineStart = 440.0;
        p.baselineStop = 441.5;
        // The first two peaks meet at a valley: peak 0 ends at it and peak 1 starts at it, while
        // their outer sides are on the baseline.
        p.startsAtValley = k == 1;
        p.endsAtValley = k == 0;
        in.peaks.push_back(p);
    }
    return in;
}

TEST(AndiExport, TimeStampsTakeTheInterchangeForm)
{
    // Accepted times need both the T and the closing Z, with or without a fraction, which is
    // dropped. Anything else gives an empty stamp.
    const struct {
        const char* iso;
        const char* stamp;
    } cases[] = {
        {"2024-05-01T12:00:00.123Z", "20240501120000+0000"},
        {"2024-05-01T12:00:00Z", "20240501120000+0000"},
        {"2024-05-01 12:00:00Z", ""},
        {"2024-05-01T12:00:00.123", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iso);
        EXPECT_EQ(AndiTimeStamp(c.iso), c.stamp);
    }
}

TEST(AndiExport, RoundTripThroughAnIndependentReader)
{
    const AndiInput in = Example(2);
    std::string bytes, error;
    ASSERT_TRUE(WriteAndiBytes(in, &bytes, &error)) << error;
    EXPECT_EQ(bytes.substr(0, 3), "CDF"); // the classic format older readers expect
    Dump d = ReadBack(bytes);

    EXPECT_EQ(d.attributes["dataset_completeness"], "C1+C2");
    EXPECT_EQ(d.attributes["detector_unit"], "Hz");
    EXPECT_EQ(d.attributes["retention_unit"], "Seconds");
    EXPECT_EQ(d.attributes["injection_date_time_stamp"], "20240501120000+0000");
    EXPECT_EQ(d.attributes["dataset_date_time_stamp"], "20240502083015+0000");
    EXPECT_EQ(d.attributes["source_file_reference"], "run.dat");
    // The report's channel 1 is the second channel, which the file names as the windows do.
    EXPECT_EQ(d.attributes["detector_name"], "channel 2");

    ASSERT_EQ(d.numbers.at("ordinate_values").size(), 50u);
    for (size_t i = 0; i < 50; ++i)
        EXPECT_DOUBLE_EQ(d.numbers.at("ordinate_values")[i], 440.0 + 0.5 * i) << i;
    EXPECT_DOUBLE_EQ(d.numbers.at("actual_sampling_interval").at(0), 0.25);
    // Each point counts for one full interval: 50 x 0.25 = 12.5 s, not the 12.25 s between the
    // first and last point. The delay is not included.
    EXPECT_DOUBLE_EQ(d.numbers.at("actual_run_time_length").at(0), 12.5);
    EXPECT_DOUBLE_EQ(d.numbers.at("actual_delay_time").at(0), 2.5);
    EXPECT_DOUBLE_EQ(d.numbers.at("detector_minimum_value").at(0), 440.0);
    // The last of the 50 points: 440 + 49 x 0.5.
    EXPECT_DOUBLE_EQ(d.numbers.at("detector_maximum_value").at(0), 464.5);
    EXPECT_NE(d.header.find("uniform_sampling_flag = \"Y\""), std::string::npos);

    // The baseline times are not separate inputs: they are expected to equal the peak's own start
    // and end.
    const struct {
        const char* name;
        std::vector<double> values;
    } columns[] = {
        {"peak_retention_time", {5.0, 6.0}},
        {"peak_start_time", {4.5, 5.5}},
        {"peak_end_time", {6.0, 7.0}},
        {"peak_width", {0.75, 0.75}},
        {"peak_height", {100.0, 110.0}},
        {"peak_area", {60.5, 61.5}},
        {"peak_area_percent", {40.0, 60.0}},
        {"baseline_start_time", {4.5, 5.5}},
        {"baseline_start_value", {440.0, 440.0}},
        {"baseline_stop_time", {6.0, 7.0}},
        {"baseline_stop_value", {441.5, 441.5}},
    };
    for (const auto& c : columns) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(d.numbers.count(c.name), 1u);
        const std::vector<double>& got = d.numbers.at(c.name);
        ASSERT_EQ(got.size(), c.values.size());
        // The tolerance is relative because the values pass through single precision and ncdump's
        // decimal printing.
        for (size_t k = 0; k < got.size(); ++k)
            EXPECT_NEAR(got[k], c.values[k], 1e-5 * c.values[k]);
    }
    // One two-character code per peak, B for a side on the baseline and V for one at a valley.
    EXPECT_EQ(d.text.at("peak_start_detection_code"), "\"B \",\n  \"V \"");
    EXPECT_EQ(d.text.at("peak_stop_detection_code"), "\"V \",\n  \"B \"");
}

TEST(AndiExport, ARunWithoutPeaksHasAnEmptyPeakTable)
{
    AndiInput in = Example(0);
    in.injectionUtc.clear(); // no run record: no injection time to claim
    std::string bytes, error;
    ASSERT_TRUE(WriteAndiBytes(in, &bytes, &error)) << error;
    Dump d = ReadBack(bytes);
    EXPECT_NE(d.header.find("peak_number = UNLIMITED ; // (0 currently)"), std::string::npos)
        << d.header;
    // The column is still declared, so a reader finds the variable even with no records in it.
    EXPECT_NE(d.header.find("float peak_area(peak_number)"), std::string::npos);
    EXPECT_EQ(d.attributes.count("injection_date_time_stamp"), 0u);
    EXPECT_EQ(d.numbers.at("ordinate_values").size(), 50u);
    EXPECT_EQ(d.numbers.count("peak_area"), 0u); // no values listed
}

// A peak table is read as measured: an area, share or height that the file's single-precision
// values cannot hold is refused, never written as a number (a percent of 0 would be a peak of no
// weight, the largest float an area that is not the peak's).
TEST(AndiExport, ANumberBeyondSinglePrecisionIsRefused)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* what;
        // A pointer to member lets each row of the table spoil a different field of the same peak.
        double AndiPeak::*field;
        double value;
        const char* named; // in the refusal; null: written
    } cases[] = {
        {"no share", &AndiPeak::areaPercent, nan, "area"},
        {"an infinite share", &AndiPeak::areaPercent, inf, "area"},
        {"no area", &AndiPeak::area, nan, "area"},
        {"an infinite area", &AndiPeak::area, inf, "area"},
        {"an area beyond a float", &AndiPeak::area, 3.5e38, "area"},
        {"an area below -3.4e38", &AndiPeak::area, -3.5e38, "area"},
        {"a height beyond a float", &AndiPeak::height, 6e38, "height"},
        {"the largest float as area", &AndiPeak::area, FLT_MAX, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AndiInput in = Example(2);
        // Index 1 is the second peak, which the message counts from one as peak 2.
        in.peaks[1].*c.field = c.value;
        // The old content shows that a refused write empties the output instead of leaving stale
        // bytes.
        std::string bytes = "old", error;
        if (!c.named) {
            ASSERT_TRUE(WriteAndiBytes(in, &bytes, &error)) << error;
            EXPECT_NEAR(ReadBack(bytes).numbers.at("peak_area")[1], FLT_MAX, FLT_MAX * 1e-6);
            continue;
        }
        EXPECT_FALSE(WriteAndiBytes(in, &bytes, &error));
        EXPECT_EQ(error, std::string("the ") + c.named +
                             " of peak 2 is too large to hold (beyond what a single-precision "
                             "value holds, 3.4e38)");
        EXPECT_TRUE(bytes.empty());
    }
}

TEST(AndiExport, UnevenTimesAreListedPerPoint)
{
    AndiInput in = Example(1);
    // The added 0, 0.01 and 0.02 s make the steps 0.26, 0.26 and 0.23 s, so no single interval
    // describes them. Point 4 lies at 2.5 + 1.0 + 0.01 = 3.51 s; an even grid would put it at
    // 3.50, far outside the tolerance below.
    for (size_t i = 0; i < in.ordinate.size(); ++i)
        in.retention.push_back(2.5 + 0.25 * i + (i % 3) * 0.01);
    std::string bytes, error;
    ASSERT_TRUE(WriteAndiBytes(in, &bytes, &error)) << error;
    Dump d = ReadBack(bytes);
    EXPECT_NE(d.header.find("uniform_sampling_flag = \"N\""), std::string::npos);
    ASSERT_EQ(d.numbers.at("raw_data_retention").size(), 50u);
    EXPECT_NEAR(d.numbers.at("raw_data_retention")[4], 2.5 + 1.0 + 0.01, 1e-5);
}

} // namespace

// The same input gives the same bytes whatever the memory held before: the file ends where its
// data ends, with nothing of the process's memory after it.
TEST(AndiExport, BytesDependOnTheInputAlone)
{
    std::string first, error;
    ASSERT_TRUE(WriteAndiBytes(Example(2), &first, &error)) << error;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        {
            std::vector<std::unique_ptr<char[]>> dirt;
            for (size_t size : {4096, 4700, 8192, 16384}) {
                dirt.push_back(std::make_unique<char[]>(size));
                // The fill differs in each round, so leftover memory in the file would also differ
                // from round to round.
                std::memset(dirt.back().get(), 0xA5 + round, size);
            }
        } // freed again, for the library's next block to take
        std::string again;
        ASSERT_TRUE(WriteAndiBytes(Example(2), &again, &error)) << error;
        EXPECT_EQ(again.size(), first.size());
        // Comparing inside EXPECT_TRUE keeps a failure from printing both binary strings.
        EXPECT_TRUE(again == first) << "the bytes differ";
    }
}
