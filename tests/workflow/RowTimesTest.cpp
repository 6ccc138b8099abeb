// RowTimesTest.cpp: which of the options, the times file beside the data and the run record
// gives a data file's rows their times, and what is said of those passed over.
#include "RowTimes.h"
#include "CollectionRecord.h"
#include "RunRecord.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace
{

// Only an extension in the last part of the path gives way to "-times.csv": the dot in "/data.d"
// belongs to a directory, and the one that begins ".hidden" belongs to the name.
TEST(RowTimes, TimesFileIsNamedAfterTheDataFile)
{
    EXPECT_EQ(TimesFilePath("/data/run.dat"), "/data/run-times.csv");
    EXPECT_EQ(TimesFilePath("run"), "run-times.csv");
    EXPECT_EQ(TimesFilePath("/data.d/run"), "/data.d/run-times.csv");
    EXPECT_EQ(TimesFilePath("/data/.hidden"), "/data/.hidden-times.csv");
}

// A data file of three rows, and what may lie beside it: each source gives row 1 a time of its
// own, so that the time says which source won.
class RowTimesSources : public ScratchDir
{
protected:
    const std::string header = "index,utc,elapsed_ms\n";
    // The last column is in milliseconds, so row 1 is at 0.52 s here, against 0.5 s from the run
    // record and 4 s from the seconds per line used below.
    const std::string threeTimes = header + "0,x,300\n1,x,520\n2,x,800\n";
    const std::string oneTime = header + "0,x,300\n"; // too few for the data
    std::string data, record, beside, named;

    void SetUp() override
    {
        ScratchDir::SetUp();
        // A fatal failure in ScratchDir::SetUp returns only from that call; without this check the
        // paths below would be built and written to although the scratch directory was not set up.
        ASSERT_FALSE(HasFatalFailure());
        data = dir + "/run.dat";
        record = data + ".json";
        // The record's suffix goes after the whole data file name (run.dat.json), while this one
        // takes the place of the extension, and must match what TimesFilePath gives or the resolve
        // would not find the file.
        beside = dir + "/run-times.csv";
        named = dir + "/other.csv";
        std::ofstream(data) << "0\t440\n1\t441\n2\t442\n";
    }
};

TEST_F(RowTimesSources, OptionsThenTheFileBesideThenTheRunRecord)
{
    enum Record { NoRecord, GoodRecord, BrokenRecord };
    enum Times { Absent, Fits, TooShort };
    // The reason a broken record is refused is taken from ReadRunRecord itself, on the same bytes
    // the cases write, so the test asks that the resolve passes it on without fixing its wording.
    std::string brokenWhy;
    {
        RunRecord unused;
        std::ofstream(record) << "{ not json";
        ReadRunRecord(data, &unused, &brokenWhy);
        std::remove(record.c_str());
    }
    ASSERT_FALSE(brokenWhy.empty());
    // The 1 is the single row of oneTime, the 3 the row count handed to ResolveRowTimes.
    const std::string shortText = "has times for 1 lines, the data file 3";
    // The run's start is expected wherever a good record lies beside the data and the resolve
    // succeeds, even when the times themselves come from a file or from the seconds per line.
    const std::string start = CollectionRecord(1).startUtc;
    const struct {
        const char* what;
        double secondsPerLine; // 0: not given
        Times namedFile, besideFile;
        Record record;
        TimesOrigin origin;
        double rowOne; // s; 0: no times
        // besideNotUsed is filled when the file beside was tried and did not fit; it stays empty
        // when seconds per line were given, even with a short file lying there.
        std::string injection, besideNotUsed;
        Problem whyNone;
        std::string failure; // the named file's problem, when the resolve fails
    } cases[] = {
        {"nothing at all",
         0,
         Absent,
         Absent,
         NoRecord,
         TimesOrigin::None,
         0,
         "",
         "",
         {data, "no run record (" + record + ")"},
         ""},
        {"a broken record only",
         0,
         Absent,
         Absent,
         BrokenRecord,
         TimesOrigin::None,
         0,
         "",
         "",
         {record, brokenWhy},
         ""},
        {"the record only",
         0,
         Absent,
         Absent,
         GoodRecord,
         TimesOrigin::RunRecord,
         0.5,
         start,
         "",
         {},
         ""},
        {"the file beside before the record",
         0,
         Absent,
         Fits,
         GoodRecord,
         TimesOrigin::TimesBeside,
         0.52,
         start,
         "",
         {},
         ""},
        {"the file beside alone",
         0,
         Absent,
         Fits,
         NoRecord,
         TimesOrigin::TimesBeside,
         0.52,
         "",
         "",
         {},
         ""},
        {"a file beside that does not fit is passed over",
         0,
         Absent,
         TooShort,
         GoodRecord,
         TimesOrigin::RunRecord,
         0.5,
         start,
         beside + ": " + shortText,
         {},
         ""},
        {"passed over, and no record",
         0,
         Absent,
         TooShort,
         NoRecord,
         TimesOrigin::None,
         0,
         "",
         beside + ": " + shortText,
         {data, "no run record (" + record + ")"},
         ""},
        {"a named file before the file beside",
         0,
         Fits,
         Fits,
         GoodRecord,
         TimesOrigin::TimesFile,
         0.52,
         start,
         "",
         {},
         ""},
        {"a named file that does not fit is an error",
         0,
         TooShort,
         Fits,
         GoodRecord,
         TimesOrigin::None,
         0,
         "",
         "",
         {},
         shortText},
        {"seconds per line before everything",
         2.0,
         Fits,
         Fits,
         GoodRecord,
         TimesOrigin::SecondsPerLine,
         4.0,
         start,
         "",
         {},
         ""},
        {"seconds per line read no file beside",
         2.0,
         Absent,
         TooShort,
         NoRecord,
         TimesOrigin::SecondsPerLine,
         4.0,
         "",
         "",
         {},
         ""},
    };
    const auto place = [](const std::string& path, Times times, const std::string& text,
                          const std::string& tooShort) {
        // Removing first makes Absent true whatever the case before left. The stream is a
        // temporary, closed at the end of its statement, so the file is complete before the
        // resolve reads it.
        std::remove(path.c_str());
        if (times != Absent)
            std::ofstream(path) << (times == Fits ? text : tooShort);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The named file times row 1 as the file beside does, but the origin tells them apart.
        place(named, c.namedFile, threeTimes, oneTime);
        place(beside, c.besideFile, threeTimes, oneTime);
        std::remove(record.c_str());
        if (c.record == GoodRecord)
            WriteCollectionRecord(data, 1); // 0.25 s a line
        if (c.record == BrokenRecord)
            std::ofstream(record) << "{ not json";
        TimeOptions options;
        options.hasSecondsPerLine = c.secondsPerLine > 0;
        options.secondsPerLine = c.secondsPerLine;
        options.timesPath = c.namedFile == Absent ? "" : named;

        ResolvedTimes r;
        Problem problem;
        const bool resolved = ResolveRowTimes(data, 3, options, &r, &problem);
        EXPECT_EQ(resolved, c.failure.empty());
        if (!resolved) {
            // A named file that does not fit ends the resolve, with no fall back to the good file
            // beside or the record. r is not looked at then, so that case's other expectations go
            // unchecked.
            EXPECT_EQ(problem.subject, named);
            EXPECT_EQ(problem.text, c.failure);
            continue;
        }
        EXPECT_EQ(r.origin, c.origin);
        EXPECT_EQ(r.times.Known(), c.rowOne > 0);
        if (c.rowOne > 0) {
            // Rows timed by a spacing count from one: row 1 is at (1 + 1) x 0.25 = 0.5 s from the
            // record and (1 + 1) x 2.0 = 4.0 s from the option, while a times file's 520 ms is
            // taken as it stands.
            EXPECT_DOUBLE_EQ(r.times.At(1), c.rowOne);
        }
        EXPECT_EQ(r.times.injectionUtc, c.injection);
        // True with a good record even when another source gave the times, since the start is
        // still taken from it.
        EXPECT_EQ(r.hasRecord, c.record == GoodRecord);
        EXPECT_EQ(r.besideNotUsed, c.besideNotUsed);
        EXPECT_EQ(r.whyNone.subject, c.whyNone.subject);
        EXPECT_EQ(r.whyNone.text, c.whyNone.text);
        const bool fromFile =
            c.origin == TimesOrigin::TimesFile || c.origin == TimesOrigin::TimesBeside;
        EXPECT_EQ(r.timesPath,
                  !fromFile ? "" : (c.origin == TimesOrigin::TimesFile ? named : beside));
    }
}

// The same-file refusal must know every file the resolve reads: the record always (it gives
// the run's start), and the one times file that the options leave to be read.
TEST(RowTimes, InputsAreTheFilesTheResolveReads)
{
    // The cases below hold references to these, so they must be declared first and outlive them.
    TimeOptions none, perLine, named;
    perLine.hasSecondsPerLine = true;
    perLine.secondsPerLine = 0.5;
    named.timesPath = "t.csv";
    const struct {
        const char* what;
        const TimeOptions& options;
        std::vector<std::string> told;
    } cases[] = {
        {"nothing given",
         none,
         {"d/run.dat.json (the run record of d/run.dat)",
          "d/run-times.csv (the times file of d/run.dat)"}},
        {"seconds per line", perLine, {"d/run.dat.json (the run record of d/run.dat)"}},
        {"a times file named", named, {"d/run.dat.json (the run record of d/run.dat)", "t.csv"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> told;
        // The order counts, the record first. The test creates neither d/run.dat nor the files
        // beside it, so they must be listed by name whether or not they exist.
        for (const NamedFile& f : RowTimesInputs("d/run.dat", c.options))
            told.push_back(f.Told());
        EXPECT_EQ(told, c.told);
    }
}

} // namespace
