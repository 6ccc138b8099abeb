// RecordingReplayKeptAudioTest.cpp: kept audio measured again. A run on a recorder fed in chunks of
// uneven size (as a sound server delivers them, so that each measurement takes a different number
// of frames) keeps its audio and its blocks; the replay takes the same blocks and writes the same
// lines, also across a stall that gave up a point; a blocks file that is not one is refused, at
// once where it is no regular file or too large.
#include "AudioBlocks.h"
#include "AudioKeeper.h"
#include "CollectionRun.h"
#include "LineSink.h"
#include "Recorder.h"
#include "RecordingReplay.h"
#include "TestFiles.h"

#include <FLAC/stream_decoder.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

using Clock = CollectionRun::Clock;

// The run's files, removed when the test ends.
struct Kept {
    std::string audio = UniquePath("kept.flac");
    std::string blocks = AudioBlocksPath(audio);
    ~Kept()
    {
        std::remove(audio.c_str());
        std::remove(blocks.c_str());
    }
};

// A drifting two-tone signal with a little noise, off any integer grid.
float Sample(long frame, int channel)
{
    const double t = frame / 22050.0;
    const double hz = (channel == 0 ? 500.0 : 900.0) + 40.0 * std::sin(0.7 * t);
    const double noise = 1e-3 * std::sin(12345.678 * frame * (channel + 1));
    return static_cast<float>(0.4 * std::sin(2 * M_PI * hz * t) + noise);
}

// Runs a collection over `ticks` ticks, the input arriving in chunks of 256 .. 1280 frames
// whose count each tick varies; with stallAt > 0 the tick after that many ticks comes 15 s late;
// the first leadTicks ticks get no frames at all (a sound server that starts late). Returns the
// lines; the audio and blocks are in kept.
std::string RunAndKeep(const Kept& kept, int channels, int pointsAvg, StallPolicy policy, int ticks,
                       int stallAt, EstimatorKind estimator, int leadTicks = 0)
{
    AudioKeeper keeper;
    std::string error;
    EXPECT_TRUE(keeper.Open(kept.audio, channels, 22050.0, false, &error)) << error;
    AudioBlocksFile blocks;
    EXPECT_TRUE(blocks.Open(kept.blocks, false, &error)) << error;
    Recorder recorder(channels);
    EXPECT_TRUE(recorder.Prepare(22050.0));
    recorder.SetKeeper(&keeper);
    if (leadTicks > 0)
        recorder.SetInputStart(Clock::now() - std::chrono::milliseconds(100 * leadTicks));
    CollectionSettings settings;
    settings.sampleRate = 22050.0;
    settings.periodMs = 100;
    settings.pointsAvg = pointsAvg;
    settings.channels = channels;
    settings.stallPolicy = policy;
    settings.estimator = estimator;
    TextSink lines;
    CollectionRun run(settings, recorder, lines);
    run.SetBlockLog(&blocks);
    const Clock::time_point start{};
    run.Begin(start);
    long fed = 0;
    long long lateMs = 0;
    for (int tick = 0; tick < ticks; tick++) {
        if (tick < leadTicks) {
            run.Tick(run.NextDue());
            continue;
        }
        // Uneven chunks: 2205 frames a tick on average, never the same count twice running.
        const long wanted = 2205L * (tick - leadTicks + 1) + (tick % 3 == 0 ? 700 : -300);
        int chunk = 256 + (tick * 379) % 1024;
        std::vector<float> frames;
        while (fed < wanted) {
            const int n = static_cast<int>(std::min<long>(chunk, wanted - fed));
            frames.assign(static_cast<size_t>(n) * channels, 0.0f);
            for (int i = 0; i < n; i++)
                for (int c = 0; c < channels; c++)
                    frames[static_cast<size_t>(i) * channels + c] = Sample(fed + i, c);
            Recorder::RecordCallback(frames.data(), nullptr, static_cast<unsigned long>(n), nullptr,
                                     0, &recorder);
            fed += n;
            chunk = 256 + (chunk * 7) % 1024;
        }
        if (tick == stallAt && stallAt > 0)
            lateMs += 15000;
        run.Tick(run.NextDue() + std::chrono::milliseconds(lateMs));
    }
    recorder.Close();
    EXPECT_TRUE(keeper.Close(&error)) << error;
    EXPECT_TRUE(blocks.Close(&error)) << error;
    return lines.GetText();
}

std::string Replay(const Kept& kept, int channels, int pointsAvg, EstimatorKind estimator)
{
    std::string error, note, out;
    std::vector<AudioBlock> blocks;
    EXPECT_TRUE(ReadAudioBlocks(kept.blocks, &blocks, &error)) << error;
    std::unique_ptr<FrameSource> source = OpenAudioFile(kept.audio, &error);
    EXPECT_TRUE(source) << error;
    if (!source)
        return "";
    EXPECT_TRUE(
        MeasureLikeRun(*source, blocks, channels, pointsAvg, estimator, &out, &note, &error))
        << error;
    EXPECT_EQ(note, "");
    return out;
}

// Where each frame of a FLAC file ends, in bytes, with the audio frames of it and those before
// it: libFLAC's own decoder walking the file one frame at a time.
std::vector<std::pair<long long, long long>> FlacFrameEnds(const std::string& path)
{
    struct Walk {
        long long frames = 0;
    } walk;
    FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
    const auto written = [](const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                            const FLAC__int32* const*, void* data) {
        static_cast<Walk*>(data)->frames += frame->header.blocksize;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    const auto failed = [](const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {};
    std::vector<std::pair<long long, long long>> ends;
    if (FLAC__stream_decoder_init_file(decoder, path.c_str(), written, nullptr, failed, &walk) ==
        FLAC__STREAM_DECODER_INIT_STATUS_OK) {
        FLAC__stream_decoder_process_until_end_of_metadata(decoder);
        for (long long before = 0;; before = walk.frames) {
            if (!FLAC__stream_decoder_process_single(decoder) || walk.frames == before)
                break;
            FLAC__uint64 end = 0;
            FLAC__stream_decoder_get_decode_position(decoder, &end);
            ends.emplace_back(static_cast<long long>(end), walk.frames);
        }
    }
    FLAC__stream_decoder_delete(decoder);
    return ends;
}

} // namespace

TEST(Replay, TakesTheRunsBlocksAndWritesItsLines)
{
    const struct {
        const char* what;
        int channels;
        int pointsAvg;
        EstimatorKind estimator;
        int stallAt;
        int leadTicks;
    } cases[] = {
        {"two channels, one measurement a line", 2, 1, EstimatorKind::Autocorrelation, 0, 0},
        {"one channel, three a line", 1, 3, EstimatorKind::Autocorrelation, 0, 0},
        {"spectral", 2, 2, EstimatorKind::Spectral, 0, 0},
        {"a stall gives up the point under way", 1, 4, EstimatorKind::Autocorrelation, 13, 0},
        {"the input's first frames come late", 2, 1, EstimatorKind::Autocorrelation, 0, 6},
        {"late, and averaged", 1, 4, EstimatorKind::Spectral, 0, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Kept kept;
        const StallPolicy policy = c.stallAt > 0 ? StallPolicy::Resume : StallPolicy::Stop;
        const std::string run = RunAndKeep(kept, c.channels, c.pointsAvg, policy, 40, c.stallAt,
                                           c.estimator, c.leadTicks);
        ASSERT_FALSE(run.empty());
        EXPECT_EQ(Replay(kept, c.channels, c.pointsAvg, c.estimator), run);
        if (c.stallAt > 0) {
            EXPECT_NE(ReadFile(kept.blocks).find("\nrestart,,\n"), std::string::npos);
        }
        if (c.leadTicks > 0) {
            // The lines of that time had no reading, in the run and again; the audio begins
            // with silence for it, which the blocks name before the first block with frames.
            EXPECT_EQ(run.substr(0, 2 + 9 * c.channels),
                      c.channels == 2 ? "0\t0.000000\t0.000000\n" : "0\t0.000000\n");
            std::vector<AudioBlock> blocks;
            std::string error;
            ASSERT_TRUE(ReadAudioBlocks(kept.blocks, &blocks, &error)) << error;
            ASSERT_GT(blocks.size(), static_cast<size_t>(c.leadTicks + 1));
            for (int i = 0; i < c.leadTicks; i++)
                EXPECT_EQ(blocks[i].frames, 0) << i;
            const AudioBlock& silence = blocks[c.leadTicks];
            ASSERT_TRUE(silence.silence);
            EXPECT_EQ(silence.first, 0);
            // About the 100 ms of each tick without frames, less the first chunk.
            EXPECT_GE(silence.frames, c.leadTicks * 2205 - 1280);
            EXPECT_LT(silence.frames, c.leadTicks * 2205 + 22050);
            EXPECT_EQ(blocks[c.leadTicks + 1].first, silence.frames);
            std::unique_ptr<FrameSource> source = OpenAudioFile(kept.audio, &error);
            ASSERT_TRUE(source) << error;
            std::vector<float> head(static_cast<size_t>(silence.frames + 2) * c.channels);
            ASSERT_EQ(source->Read(head.data(), silence.frames + 2), silence.frames + 2);
            for (long long i = 0; i < silence.frames * c.channels; i++)
                ASSERT_EQ(head[i], 0.0f) << i;
            // Then the frames fed, from the first (the sines' zero crossing) on.
            EXPECT_EQ(head[(silence.frames + 1) * c.channels], AudioKeeper::Quantize(Sample(1, 0)));
        }
    }
}

TEST(Replay, BlocksOfAnotherLengthGiveOtherLines)
{
    // The replay depends on the blocks, not on a schedule of its own: moving one boundary by
    // a single chunk changes the lines.
    const Kept kept;
    const std::string run =
        RunAndKeep(kept, 1, 1, StallPolicy::Stop, 12, 0, EstimatorKind::Autocorrelation);
    std::vector<AudioBlock> blocks;
    std::string error, note, out;
    ASSERT_TRUE(ReadAudioBlocks(kept.blocks, &blocks, &error)) << error;
    ASSERT_GE(blocks.size(), 6u);
    blocks[5].frames -= 1024;
    std::unique_ptr<FrameSource> source = OpenAudioFile(kept.audio, &error);
    ASSERT_TRUE(source) << error;
    ASSERT_TRUE(
        MeasureLikeRun(*source, blocks, 1, 1, EstimatorKind::Autocorrelation, &out, &note, &error));
    EXPECT_NE(out, run);
    EXPECT_EQ(out.substr(0, out.find("\n5\t")), run.substr(0, run.find("\n5\t")));
}

TEST(Replay, AudioThatEndsEarlyKeepsTheLinesBefore)
{
    const Kept kept;
    const std::string run =
        RunAndKeep(kept, 1, 1, StallPolicy::Stop, 10, 0, EstimatorKind::Autocorrelation);
    std::vector<AudioBlock> blocks;
    std::string error, note, out;
    ASSERT_TRUE(ReadAudioBlocks(kept.blocks, &blocks, &error)) << error;
    blocks.push_back({blocks.back().first + blocks.back().frames, 4000}); // past the end
    std::unique_ptr<FrameSource> source = OpenAudioFile(kept.audio, &error);
    ASSERT_TRUE(source) << error;
    ASSERT_TRUE(
        MeasureLikeRun(*source, blocks, 1, 1, EstimatorKind::Autocorrelation, &out, &note, &error));
    EXPECT_EQ(out, run);
    EXPECT_EQ(note, "the audio ends after 10 measurements of the run's 11; the 10 lines before "
                    "that are measured");
}

TEST(Replay, ABlocksFileIsReadOnlyWhole)
{
    const std::string path = UniquePath("check.blocks");
    const std::string header = std::string(audioBlocksHeader) + "\n";
    const std::string neither = "line 2: neither \"measure,FIRST,FRAMES\", "
                                "\"silence,FIRST,FRAMES\" nor \"restart,,\"";
    const struct {
        const char* what;
        std::string text;
        std::string error; // empty: read
        size_t blocks;
    } cases[] = {
        {"measurements and a restart",
         header + "measure,0,0\nmeasure,0,2205\nrestart,,\n"
                  "measure,9000,2205\n",
         "", 4},
        {"only the header", header, "", 0},
        {"empty", "", "empty: not a blocks file", 0},
        {"another header", "index,utc,elapsed_ms\n0,a,1\n",
         "line 1: not a blocks file of ours (its first line names other columns)", 0},
        {"a sign", header + "measure,-5,2205\n", neither, 0},
        {"too many frames", header + "measure,0,99999999999\n", neither, 0},
        {"a field missing", header + "measure,0\n", neither, 0},
        {"overlapping blocks", header + "measure,0,2205\nmeasure,2000,2205\n",
         "line 3: a block that starts before the previous one ended", 0},
        {"a lead of silence", header + "measure,0,0\nsilence,0,30000\nmeasure,30000,2205\n", "", 3},
        {"a block inside the silence", header + "silence,0,30000\nmeasure,29999,2205\n",
         "line 3: a block that starts before the previous one ended", 0},
        {"silence without its length", header + "silence,0,\n", neither, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(path, std::ios::binary) << c.text;
        std::vector<AudioBlock> blocks{{1, 1}};
        std::string error;
        EXPECT_EQ(ReadAudioBlocks(path, &blocks, &error), c.error.empty());
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(blocks.size(), c.blocks);
    }
    std::remove(path.c_str());
}

// What cannot be a blocks file is refused at once: a FIFO would wait for a writer that never
// comes, a device never end, and a file beyond the bound only fill the memory.
TEST(Replay, ABlocksFileThatIsNoRegularFileOrTooLargeIsRefusedAtOnce)
{
    const std::string fifo = UniquePath("fifo.blocks");
    const std::string link = UniquePath("zero.blocks");
    const std::string large = UniquePath("large.blocks");
    const std::string folder = UniquePath("folder.blocks");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/zero", link.c_str()), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    {
        // Sparse: its size, not its bytes.
        std::ofstream(large, std::ios::binary) << audioBlocksHeader << "\n";
        ASSERT_EQ(truncate(large.c_str(), maxAudioBlocksBytes + 1), 0);
    }
    const std::string notRegular =
        "not a regular file (a FIFO or a device holds no blocks of a run)";
    const struct {
        const char* what;
        std::string path;
        std::string error;
    } cases[] = {
        {"a FIFO", fifo, notRegular},
        {"a device", "/dev/zero", notRegular},
        {"a link to a device", link, notRegular},
        {"a folder", folder, "cannot read it: Is a directory"},
        {"beyond the bound", large,
         "larger than a blocks file may be (1 GiB); not a blocks file of ours"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<AudioBlock> blocks{{1, 1}};
        std::string error;
        EXPECT_FALSE(ReadAudioBlocks(c.path, &blocks, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(blocks.empty());
    }
    for (const std::string& path : {fifo, link, large, folder})
        std::remove(path.c_str());
}

// A kept audio cut anywhere (a full disk, a crash while a frame was written) is measured up to
// its last whole frame: the lines of the blocks those frames hold, with a note where a frame
// was cut; only a cut inside the header leaves no audio at all.
TEST(Replay, KeptAudioCutAtAnyByteIsMeasuredUpToItsLastWholeFrame)
{
    const Kept kept;
    const std::string run =
        RunAndKeep(kept, 1, 1, StallPolicy::Stop, 12, 0, EstimatorKind::Autocorrelation);
    const std::string whole = ReadFile(kept.audio);
    const std::vector<std::pair<long long, long long>> ends = FlacFrameEnds(kept.audio);
    ASSERT_GE(ends.size(), 5u);
    ASSERT_EQ(ends.back().first, static_cast<long long>(whole.size()));
    std::vector<AudioBlock> blocks;
    std::string error;
    ASSERT_TRUE(ReadAudioBlocks(kept.blocks, &blocks, &error)) << error;
    const long long headerEnd = ends.front().first - 1; // a first frame is more than a byte
    // Every 101st byte, and each frame's end with the bytes either side of it.
    std::vector<long long> cuts;
    for (long long cut = 1; cut < static_cast<long long>(whole.size()); cut += 101)
        cuts.push_back(cut);
    for (const auto& end : ends)
        for (long long cut : {end.first - 1, end.first, end.first + 1})
            if (cut < static_cast<long long>(whole.size()))
                cuts.push_back(cut);
    const std::string cutPath = UniquePath("cut.flac");
    for (long long cut : cuts) {
        SCOPED_TRACE("cut after byte " + std::to_string(cut));
        std::ofstream(cutPath, std::ios::binary).write(whole.data(), cut);
        long long kept = 0;    // the frames of the whole frames before the cut
        long long lastEnd = 0; // where the last of them ends
        for (const auto& end : ends)
            if (end.first <= cut) {
                kept = end.second;
                lastEnd = end.first;
            }
        std::unique_ptr<FrameSource> source = OpenAudioFile(cutPath, &error);
        if (!source) {
            EXPECT_LT(cut, headerEnd);
            continue;
        }
        size_t lines = 0; // the blocks within those frames, one line each
        while (lines < blocks.size() && blocks[lines].first + blocks[lines].frames <= kept)
            lines++;
        std::string out, note;
        const bool measured = MeasureLikeRun(*source, blocks, 1, 1, EstimatorKind::Autocorrelation,
                                             &out, &note, &error);
        EXPECT_EQ(measured, lines > 0) << error;
        size_t prefix = 0;
        for (size_t i = 0; i < lines; i++)
            prefix = run.find('\n', prefix) + 1;
        EXPECT_EQ(out, run.substr(0, prefix));
        // A note names the frame it stopped at; a cut beyond the next frame's header (a
        // handful of bytes, which read as the file's end) always gets one.
        const std::string noted = "cannot be decoded beyond frame " + std::to_string(kept) + " (";
        if (!source->GetEndNote().empty() || (lastEnd > 0 && cut - lastEnd >= 16)) {
            EXPECT_EQ(source->GetEndNote().substr(0, noted.size()), noted);
        }
    }
    std::remove(cutPath.c_str());
}
