// RunRecordTest.cpp: the record beside a recording: its round trip, its atomic replacement, and
// the reader's tolerance of records that are missing, broken or not ours.
#include "RunRecord.h"
#include "ScratchDir.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

// Each test works in a scratch folder of its own, with data naming a recording there that the
// fixture itself does not create. The record functions take that path and derive the record's name
// from it, so a listing of the folder shows exactly what they left behind.
class RunRecordFiles : public ScratchDir
{
protected:
    std::string data;
    void SetUp() override
    {
        // The base class goes first because data is built from dir.
        ScratchDir::SetUp();
        data = dir + "/run.dat";
    }
    // Removing a folder's entries needs write permission on the folder, so the mode is restored
    // before the base class has its turn.
    void TearDown() override
    {
        chmod(dir.c_str(), 0755); // a test may have left the folder read-only
        ScratchDir::TearDown();
    }
    std::vector<std::string> Names() const { return ListFolder(dir); }
    // The record of a run that has just begun: the end fields (finished, lineCount, stopReason,
    // endUtc) keep their defaults. It is static so that the captureless lambdas in the tables
    // below can call it without a fixture object.
    static RunRecord Start()
    {
        RunRecord r;
        r.programVersion = ProgramVersionText();
        r.startUtc = "2024-05-01T12:00:00.123Z";
        r.sampleRate = 44100.0;
        r.channels = 2;
        r.periodMs = 250;
        r.pointsAvg = 4;
        r.estimator = "autocorrelation";
        // 250 ms times 4 points is 1000 ms, so this is 1.0, the value the round trip expects to
        // read back.
        r.secondsPerLine = NominalSecondsPerLine(250, 4);
        return r;
    }
};

TEST(RunRecordTiming, NominalSecondsPerLineIsPeriodTimesPointsAveraged)
{
    EXPECT_DOUBLE_EQ(NominalSecondsPerLine(100, 1), 0.1);
    EXPECT_DOUBLE_EQ(NominalSecondsPerLine(250, 4), 1.0);
    // 2500 ms times 3 is 7500 ms, or 7.5 s. The comparison allows a few units of rounding, since a
    // value such as 0.1 has no exact binary form.
    EXPECT_DOUBLE_EQ(NominalSecondsPerLine(2500, 3), 7.5);
}

TEST(RunRecordTiming, UtcTextIsIso8601WithMilliseconds)
{
    const std::string t = CurrentUtcText();
    // Ten characters of date, the T at index 10, eight of time, the dot at 19, three digits and
    // the Z make 24. A shorter text has to stop the test here, because the checks below index into
    // it.
    ASSERT_EQ(t.size(), 24u) << t;
    EXPECT_EQ(t[4], '-');
    EXPECT_EQ(t[10], 'T');
    EXPECT_EQ(t[19], '.');
    EXPECT_EQ(t.back(), 'Z');
}

TEST_F(RunRecordFiles, StartThenEndRecordReadBack)
{
    RunRecord start = Start();
    std::string error;
    ASSERT_TRUE(WriteRunRecord(data, start, &error)) << error;
    EXPECT_EQ(RunRecordPath(data), data + ".json");

    RunRecord read;
    ASSERT_EQ(ReadRunRecord(data, &read), RunRecordStatus::Read);
    EXPECT_FALSE(read.finished); // a killed run leaves exactly this
    EXPECT_EQ(read.programVersion, start.programVersion);
    EXPECT_EQ(read.startUtc, start.startUtc);
    EXPECT_EQ(read.sampleRate, 44100.0);
    EXPECT_EQ(read.channels, 2);
    EXPECT_EQ(read.periodMs, 250);
    EXPECT_EQ(read.pointsAvg, 4);
    EXPECT_EQ(read.estimator, "autocorrelation");
    EXPECT_EQ(read.secondsPerLine, 1.0);

    // The end record is the start record with the end fields filled in, written to the same path,
    // so the second write has to replace the first file rather than add to it.
    RunRecord end = start;
    end.finished = true;
    end.lineCount = 1234;
    end.stopReason = "asked to stop";
    end.endUtc = "2024-05-01T12:20:34.000Z";
    ASSERT_TRUE(WriteRunRecord(data, end, &error)) << error;
    // The same object is read into again: finished turning from false to true shows that the new
    // record was the one found.
    ASSERT_EQ(ReadRunRecord(data, &read), RunRecordStatus::Read);
    EXPECT_TRUE(read.finished);
    EXPECT_EQ(read.lineCount, 1234);
    EXPECT_EQ(read.stopReason, "asked to stop");
    EXPECT_EQ(read.endUtc, end.endUtc);
    // Only the data file's record is left: no temporary file beside it.
    EXPECT_EQ(Names(), std::vector<std::string>{"run.dat.json"});
}

TEST_F(RunRecordFiles, FailedWriteKeepsThePreviousRecordAndLeavesNoTemporary)
{
    // The error text is optional: a null pointer is accepted here. This write must come before the
    // folder is closed, so that there is a previous record to lose.
    ASSERT_TRUE(WriteRunRecord(data, Start(), nullptr));
    const std::string before = ReadFile(RunRecordPath(data));
    // Permission bits do not hold back root, so the write below would succeed and the test would
    // prove nothing.
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into a read-only folder";
    // Mode 0555 still lets the old record be read, but no name can be created, renamed or removed
    // in the folder.
    chmod(dir.c_str(), 0555);
    RunRecord end = Start();
    end.finished = true;
    std::string error;
    EXPECT_FALSE(WriteRunRecord(data, end, &error));
    EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
    chmod(dir.c_str(), 0755);
    // The raw text is compared, not the parsed fields, so even a partial overwrite would show.
    EXPECT_EQ(ReadFile(RunRecordPath(data)), before);
    EXPECT_EQ(Names(), std::vector<std::string>{"run.dat.json"});
}

// A rename puts a file over a FIFO without complaint, so the refusal has to come from looking at
// the type of what is there, before any temporary file is made.
TEST_F(RunRecordFiles, AFolderOrFifoInTheRecordsPlaceIsNeverReplaced)
{
    const std::string record = RunRecordPath(data);
    const struct {
        const char* what;
        int (*make)(const char* path);
    } cases[] = {
        {"a folder", [](const char* path) { return mkdir(path, 0755); }},
        {"a FIFO", [](const char* path) { return mkfifo(path, 0644); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.make(record.c_str()), 0);
        std::string error;
        // Opening a FIFO for writing normally blocks until someone reads it, so a writer that
        // opened the record in place could hang here instead of failing.
        EXPECT_FALSE(WriteRunRecord(data, Start(), &error));
        EXPECT_EQ(error, "not a regular file; it is left as it is");
        struct stat info {
        };
        ASSERT_EQ(lstat(record.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode) || S_ISFIFO(info.st_mode)); // still what it was
        EXPECT_EQ(Names(), std::vector<std::string>{"run.dat.json"}); // no temporary file
        // On POSIX std::remove takes away an empty folder as well as a FIFO, which frees the name
        // for the next case.
        std::remove(record.c_str());
    }
}

// Before a run replaces a file's old lines, their record goes: none there is no failure, and
// what is no record of anyone's (a FIFO, a folder) is left alone.
TEST_F(RunRecordFiles, TheOldRecordIsRemovedBeforeItsLinesAreReplaced)
{
    const std::string record = RunRecordPath(data);
    std::string error;
    EXPECT_TRUE(RemoveRunRecord(data, &error)) << error; // none there
    ASSERT_TRUE(WriteRunRecord(data, Start(), &error)) << error;
    EXPECT_TRUE(RemoveRunRecord(data, &error)) << error;
    EXPECT_EQ(Names(), std::vector<std::string>{});
    // The FIFO takes the name the removed record has just freed. Unlinking it would succeed, so
    // only a check of its type can keep it.
    ASSERT_EQ(mkfifo(record.c_str(), 0644), 0);
    EXPECT_FALSE(RemoveRunRecord(data, &error));
    EXPECT_EQ(error, "not a regular file; it is left as it is");
    EXPECT_EQ(Names(), std::vector<std::string>{"run.dat.json"});
}

// A writer killed between naming its new record beside the old one and renaming it over leaves
// "<record>.tmp<pid>-<n>". The next write, and the removal before a run's lines replace the old
// ones, clear such a file once its process is gone; anything else beside the record stays: a live
// writer's, another record's, a name merely alike, a folder or a link under our very name.
TEST_F(RunRecordFiles, ADeadWritersTemporaryRecordIsClearedAndNothingElse)
{
    // A process that has ended (reaped, so its id is free) and one no system gives out.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit so that it neither runs on into the tests nor flushes output
    // buffers copied from the parent.
    if (child == 0)
        _exit(0);
    // Until it is waited for, an ended child remains a zombie whose id still counts as taken, and
    // its file would look like a live writer's.
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    const std::string ended = std::to_string(child);
    const std::string alive = std::to_string(getppid());
    // 2147483647 is the largest 32-bit process id: it must still be parsed as a number and then be
    // found to belong to no process.
    const std::vector<std::string> stale = {"run.dat.json.tmp" + ended + "-0",
                                            "run.dat.json.tmp2147483647-12"};
    // Several of these names miss the pattern by one detail: something after the counter, no
    // counter, a sign before the id, a letter in front. 99999999999 does not fit 32 bits; cut down
    // to them it would become 1215752191, a plausible id of no running process, and the file would
    // wrongly be cleared.
    const std::vector<std::string> kept = {
        "run.dat.json.tmp" + alive + "-0",                    // its writer may still rename it
        "run.dat.json.tmp" + std::to_string(getpid()) + "-3", // this process's own
        "other.dat.json.tmp" + ended + "-0",                  // another record's
        "run.dat.json.tmp" + ended + "-0.bak",
        "run.dat.json.tmp" + ended,
        "run.dat.json.tmp-" + ended + "-0",
        "run.dat.json.tmp" + ended + "-",
        "run.dat.json.tmp99999999999-0", // no process id
        "xrun.dat.json.tmp" + ended + "-0",
        "run.dat.json.XXXXXX",
        "run.dat"};
    // The folder and the link carry names that match the pattern in full, with ids as far out of
    // reach as the stale ones, so nothing but their type can save them.
    const std::string folder = "run.dat.json.tmp2147483646-1";
    const std::string link = "run.dat.json.tmp2147483645-1";
    const struct {
        const char* what;
        bool (*act)(const std::string& data, std::string* error);
    } moments[] = {
        {"writing the record",
         [](const std::string& d, std::string* e) { return WriteRunRecord(d, Start(), e); }},
        {"removing the record",
         [](const std::string& d, std::string* e) { return RemoveRunRecord(d, e); }},
    };
    // Both entry points have to clear the same leftovers. Everything is laid out anew in each
    // round, since the round before has deleted the stale files; the second round also finds the
    // record the first one wrote.
    for (const auto& moment : moments) {
        SCOPED_TRACE(moment.what);
        for (const std::string& name : stale)
            std::ofstream(dir + "/" + name) << "{}\n";
        for (const std::string& name : kept)
            std::ofstream(dir + "/" + name) << "kept\n";
        ASSERT_EQ(mkdir((dir + "/" + folder).c_str(), 0755), 0);
        // The target is relative to the link's own folder, where run.dat is one of the kept files.
        // A check that followed the link would see a regular file and clear it.
        ASSERT_EQ(symlink("run.dat", (dir + "/" + link).c_str()), 0);
        std::string error;
        ASSERT_TRUE(moment.act(data, &error)) << error;
        for (const std::string& name : stale)
            EXPECT_NE(access((dir + "/" + name).c_str(), F_OK), 0) << name << " was left";
        for (const std::string& name : kept)
            EXPECT_EQ(ReadFile(dir + "/" + name), "kept\n") << name;
        struct stat info {
        };
        EXPECT_TRUE(lstat((dir + "/" + folder).c_str(), &info) == 0 && S_ISDIR(info.st_mode));
        EXPECT_TRUE(lstat((dir + "/" + link).c_str(), &info) == 0 && S_ISLNK(info.st_mode));
        // Both go before the next round, where mkdir and symlink would fail on a name already in
        // use.
        rmdir((dir + "/" + folder).c_str());
        std::remove((dir + "/" + link).c_str());
    }
}

// Only a regular file (or one still to be made) has a record beside it; the lines of a stream
// went elsewhere, and "<device>.json" would be a stray file in the device's folder.
TEST_F(RunRecordFiles, OnlyARegularFileKeepsARecordBeside)
{
    const std::string regular = dir + "/regular.dat";
    const std::string fifo = dir + "/fifo.dat";
    const std::string link = dir + "/link.dat";
    const std::string linkToFifo = dir + "/link-to-fifo.dat";
    std::fclose(std::fopen(regular.c_str(), "w"));
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // Links are judged by what they lead to: the one to the regular file keeps a record, the one
    // to the FIFO does not.
    ASSERT_EQ(symlink(regular.c_str(), link.c_str()), 0);
    ASSERT_EQ(symlink(fifo.c_str(), linkToFifo.c_str()), 0);
    const struct {
        std::string path;
        bool keeps;
    } cases[] = {
        {regular, true}, {data, true}, // not there yet: created as a regular file
        {link, true},    {"-", false},        {"/dev/null", false}, {"/dev/full", false},
        {fifo, false},   {linkToFifo, false}, {dir, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(KeepsRecordBeside(c.path), c.keeps);
    }
}

TEST(RunRecordRead, MissingBrokenAndForeignRecordsAreNeverFatal)
{
    // The good text comes from the writer itself, so reader and writer are held to the same
    // format. The text fields stay at their defaults, which shows that a record without them is
    // still read.
    const std::string good = RunRecordJson([] {
        RunRecord r;
        r.sampleRate = 22050;
        r.channels = 1;
        r.periodMs = 100;
        r.pointsAvg = 1;
        r.secondsPerLine = 0.1;
        return r;
    }());
    // Text that does not parse as JSON is Unreadable; JSON that parses but is not a usable record
    // is Foreign. From the zero case on, each row gives all five numbers as 1 except the one it is
    // about, which ties the refusal to that field.
    const struct {
        const char* what;
        std::string text;
        RunRecordStatus status;
    } cases[] = {
        {"our own record", good, RunRecordStatus::Read},
        {"empty file", "", RunRecordStatus::Unreadable},
        {"cut short mid-write", good.substr(0, good.size() / 2), RunRecordStatus::Unreadable},
        {"not JSON", "period 100\n", RunRecordStatus::Unreadable},
        {"a JSON array", "[1, 2, 3]", RunRecordStatus::Foreign},
        {"someone else's JSON", R"({"name": "run", "seconds_per_line": 1})",
         RunRecordStatus::Foreign},
        {"a later format version",
         R"({"format": "quorvex run record", "format_version": 2, "seconds_per_line": 1})",
         RunRecordStatus::Foreign},
        {"no line timing",
         R"({"format": "quorvex run record", "format_version": 1, "channels": 1})",
         RunRecordStatus::Foreign},
        {"zero seconds per line",
         R"({"format": "quorvex run record", "format_version": 1, "seconds_per_line": 0,
             "sample_rate_hz": 1, "channels": 1, "period_ms": 1, "points_avg": 1})",
         RunRecordStatus::Foreign},
        {"a string where a number belongs",
         R"({"format": "quorvex run record", "format_version": 1, "seconds_per_line": "1",
             "sample_rate_hz": 1, "channels": 1, "period_ms": 1, "points_avg": 1})",
         RunRecordStatus::Foreign},
        {"seconds per line beyond what the options take",
         R"({"format": "quorvex run record", "format_version": 1, "seconds_per_line": 1e306,
             "sample_rate_hz": 1, "channels": 1, "period_ms": 1, "points_avg": 1})",
         RunRecordStatus::Foreign},
        {"seconds per line below what the options take",
         R"({"format": "quorvex run record", "format_version": 1, "seconds_per_line": 1e-12,
             "sample_rate_hz": 1, "channels": 1, "period_ms": 1, "points_avg": 1})",
         RunRecordStatus::Foreign},
        {"a sample rate of 1e300 Hz",
         R"({"format": "quorvex run record", "format_version": 1, "seconds_per_line": 1,
             "sample_rate_hz": 1e300, "channels": 1, "period_ms": 1, "points_avg": 1})",
         RunRecordStatus::Foreign},
        {"three channels",
         R"({"format": "quorvex run record", "format_version": 1, "seconds_per_line": 1,
             "sample_rate_hz": 1, "channels": 3, "period_ms": 1, "points_avg": 1})",
         RunRecordStatus::Foreign},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunRecord r;
        r.channels = -7; // untouched unless the record was read
        std::string why;
        EXPECT_EQ(ParseRunRecord(c.text, &r, &why), c.status);
        // 0.1 is compared exactly, so the writer must print enough digits for the same double to
        // come back.
        if (c.status == RunRecordStatus::Read) {
            EXPECT_EQ(r.channels, 1);
            EXPECT_EQ(r.secondsPerLine, 0.1);
        } else {
            EXPECT_EQ(r.channels, -7);
            EXPECT_FALSE(why.empty());
        }
    }
}

TEST_F(RunRecordFiles, MissingRecordAndADirectoryInItsPlace)
{
    RunRecord r;
    EXPECT_EQ(ReadRunRecord(data, &r), RunRecordStatus::Missing);
    mkdir(RunRecordPath(data).c_str(), 0755);
    // A folder in the record's place counts as something foreign, not as a missing or a broken
    // record.
    EXPECT_EQ(ReadRunRecord(data, &r), RunRecordStatus::Foreign);
    rmdir(RunRecordPath(data).c_str());
}

TEST(RunRecordWrite, TextThatIsNotUtf8IsReplacedNotFatal)
{
    RunRecord r;
    // The byte 0xff cannot occur in UTF-8. The space after it also ends the hex escape: without it
    // the b of "byte" would be taken as a further hex digit.
    r.stopReason = "bad \xff byte";
    r.finished = true;
    const std::string json = RunRecordJson(r);
    EXPECT_NE(json.find("\"stop_reason\""), std::string::npos);
}

} // namespace

TEST(RunRecordRead, TheInputAndTheKeptAudioAreNamedWhenKnown)
{
    RunRecord r;
    r.programVersion = ProgramVersionText();
    r.sampleRate = 22050.0;
    r.channels = 1;
    r.periodMs = 100;
    r.pointsAvg = 1;
    r.secondsPerLine = 0.1;
    r.inputDevice = "USB Audio CODEC (hw:1,0)";
    r.inputChannel = 2;
    r.audioFile = "run.dat.flac";
    const std::string text = RunRecordJson(r);
    // The search includes the single space after the colon, so the layout of the text is checked
    // along with its content.
    EXPECT_NE(text.find("\"input_device\": \"USB Audio CODEC (hw:1,0)\""), std::string::npos);
    EXPECT_NE(text.find("\"input_channel\": 2"), std::string::npos);
    EXPECT_NE(text.find("\"audio_file\": \"run.dat.flac\""), std::string::npos);
    RunRecord back;
    ASSERT_EQ(ParseRunRecord(text, &back), RunRecordStatus::Read);
    EXPECT_EQ(back.inputDevice, r.inputDevice);
    EXPECT_EQ(back.inputChannel, 2);
    EXPECT_EQ(back.audioFile, "run.dat.flac");
    // A two-channel run without kept audio says neither; an older record reads as before.
    r.channels = 2;
    // Zero and empty text stand for "not known": such fields are left out of the JSON altogether
    // instead of being written as 0 or "".
    r.inputChannel = 0;
    r.audioFile.clear();
    r.inputDevice.clear();
    const std::string plain = RunRecordJson(r);
    // The prefix covers both input_device and input_channel in one search.
    EXPECT_EQ(plain.find("input_"), std::string::npos) << plain;
    EXPECT_EQ(plain.find("audio_file"), std::string::npos) << plain;
    // back still holds channel 2 and the audio name from the first parse, so the checks below also
    // prove that fields absent from the text are reset, not left over.
    ASSERT_EQ(ParseRunRecord(plain, &back), RunRecordStatus::Read);
    EXPECT_EQ(back.inputChannel, 0);
    EXPECT_TRUE(back.audioFile.empty());
}
