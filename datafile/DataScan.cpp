// DataScan.cpp: runs, impossible values and frozen tails, channel by channel.
#include "DataScan.h"

#include "DataFormat.h"
#include "EstimatorKind.h" // the readings' bounds

#include <algorithm>
#include <memory>

namespace
{

// The estimators only report frequencies strictly inside these bounds.
bool Measurable(float value) { return value > LowestReading && value < HighestReading; }

bool Before(const Finding& a, const Finding& b)
{
    if (a.first != b.first)
        return a.first < b.first;
    if (a.channel != b.channel)
        return a.channel < b.channel;
    return a.kind < b.kind;
}

// One sequence read back in order: its temporary file, then what is still held.
class SequenceReader
{
public:
    SequenceReader(FILE* spilled, long long spilledCount, const std::vector<Finding>& held)
        : file(spilled), fromFile(spilledCount), held(held)
    {
        if (file && std::fseek(file, 0, SEEK_SET) != 0)
            failed = true;
    }
    // The next finding, or null at the end (or when reading back failed).
    const Finding* Peek()
    {
        if (at < buffered)
            return &buffer[at];
        if (fromFile > 0 && !failed) {
            const size_t want = static_cast<size_t>(
                std::min<long long>(fromFile, static_cast<long long>(bufferSize)));
            if (std::fread(buffer, sizeof(Finding), want, file) != want) {
                failed = true;
                return nullptr;
            }
            fromFile -= static_cast<long long>(want);
            at = 0;
            buffered = want;
            return &buffer[0];
        }
        if (!failed && next < held.size())
            return &held[next];
        return nullptr;
    }
    void Pop()
    {
        if (at < buffered)
            ++at;
        else
            ++next;
    }
    bool Failed() const { return failed; }

private:
    static constexpr size_t bufferSize = 1024;
    FILE* file;
    long long fromFile;
    const std::vector<Finding>& held;
    Finding buffer[bufferSize];
    size_t at = 0, buffered = 0, next = 0;
    bool failed = false;
};

} // namespace

RowScan::RowScan(int channels, const ScanLimits& limits)
    : channels(std::max(0, std::min(channels, 2))), limits(limits)
{
}

RowScan::~RowScan()
{
    for (Sequence& s : sequences)
        if (s.spilled)
            std::fclose(s.spilled);
}

void RowScan::Add(const float* y)
{
    for (int c = 0; c < channels; ++c) {
        Channel& ch = state[c];
        const float value = y[c];
        // Runs of identical values; the run that reaches the last row is judged at the end.
        if (rows == 0) {
            ch.runFirst = 0;
            ch.runValue = value;
        } else if (!(value == ch.runValue)) {
            if (rows - ch.runFirst > limits.maxRun)
                Keep(2 * c, {Finding::StuckRun, c, ch.runFirst, rows - 1, ch.runValue});
            ch.runFirst = rows;
            ch.runValue = value;
        }
        // Ranges of consecutive rows that no measurement can have produced.
        if (Measurable(value)) {
            if (ch.rangeOpen)
                Keep(2 * c + 1, {ch.rangeKind, c, ch.rangeFirst, rows - 1, ch.rangeValue});
            ch.rangeOpen = false;
            continue;
        }
        const Finding::Kind kind = value == 0.0f ? Finding::Zero : Finding::OutOfRange;
        if (ch.rangeOpen && kind == ch.rangeKind)
            continue;
        if (ch.rangeOpen)
            Keep(2 * c + 1, {ch.rangeKind, c, ch.rangeFirst, rows - 1, ch.rangeValue});
        ch.rangeOpen = true;
        ch.rangeKind = kind;
        ch.rangeFirst = rows;
        ch.rangeValue = value;
    }
    ++rows;
}

void RowScan::End()
{
    if (rows == 0)
        return;
    for (int c = 0; c < channels; ++c) {
        Channel& ch = state[c];
        // The last run is a frozen tail when long enough, and never a stuck run.
        if (rows - ch.runFirst >= limits.tailRun)
            Keep(2 * c, {Finding::FrozenTail, c, ch.runFirst, rows - 1, ch.runValue});
        if (ch.rangeOpen)
            Keep(2 * c + 1, {ch.rangeKind, c, ch.rangeFirst, rows - 1, ch.rangeValue});
        ch.rangeOpen = false;
    }
}

long long RowScan::Count() const
{
    long long count = 0;
    for (const Sequence& s : sequences)
        count += s.spilledCount + static_cast<long long>(s.held.size());
    return count;
}

void RowScan::Keep(int sequence, const Finding& finding)
{
    sequences[sequence].held.push_back(finding);
    if (++heldCount >= heldFindings && !spillFailed)
        Spill();
}

void RowScan::Spill()
{
    for (Sequence& s : sequences) {
        if (s.held.empty())
            continue;
        if (!s.spilled)
            s.spilled = std::tmpfile();
        if (!s.spilled || std::fwrite(s.held.data(), sizeof(Finding), s.held.size(), s.spilled) !=
                              s.held.size()) {
            // Without room on disk the findings stay in memory: a larger process, the same
            // answer. What a failed write left in the file is not read back.
            spillFailed = true;
            return;
        }
        s.spilledCount += static_cast<long long>(s.held.size());
        s.held.clear();
    }
    heldCount = 0;
}

bool RowScan::Emit(const std::function<bool(const Finding&)>& take)
{
    // Each sequence is in order; merged by the first row, channel and kind they are in the
    // order of ScanRows, which no two findings share.
    std::vector<std::unique_ptr<SequenceReader>> readers;
    for (const Sequence& s : sequences)
        readers.push_back(std::make_unique<SequenceReader>(s.spilled, s.spilledCount, s.held));
    for (;;) {
        SequenceReader* least = nullptr;
        const Finding* leastFinding = nullptr;
        for (const auto& r : readers)
            if (const Finding* f = r->Peek())
                if (!leastFinding || Before(*f, *leastFinding)) {
                    least = r.get();
                    leastFinding = f;
                }
        if (!least)
            break;
        if (!take(*leastFinding))
            return false;
        least->Pop();
    }
    for (const auto& r : readers)
        if (r->Failed())
            return false;
    return true;
}

std::vector<Finding> ScanRows(const DataPoint* const* rows, int rowCount, int channels,
                              const ScanLimits& limits)
{
    RowScan scan(channels, limits);
    float y[2] = {0.0f, 0.0f};
    for (int r = 0; r < rowCount; ++r) {
        for (int c = 0; c < channels && c < 2; ++c)
            y[c] = rows[r][c].y;
        scan.Add(y);
    }
    scan.End();
    std::vector<Finding> findings;
    findings.reserve(static_cast<size_t>(scan.Count()));
    scan.Emit([&](const Finding& f) {
        findings.push_back(f);
        return true;
    });
    return findings;
}

std::string FormatFinding(const std::string& file, const Finding& f)
{
    const int length = f.last - f.first + 1;
    // Channels named from 1, as the windows name them.
    std::string line = file + ": channel " + std::to_string(f.channel + 1) + ", rows " +
                       std::to_string(f.first) + "-" + std::to_string(f.last) + ": ";
    switch (f.kind) {
    case Finding::StuckRun:
        line += "run of " + std::to_string(length) + " identical values (" +
                FormatFixed(f.value, 6) + " Hz)";
        break;
    case Finding::Zero:
        line += "0 Hz";
        break;
    case Finding::OutOfRange:
        line += "outside " + ReadingRangeText();
        break;
    case Finding::FrozenTail:
        line += "frozen tail of " + std::to_string(length) + " identical values (" +
                FormatFixed(f.value, 6) + " Hz)";
        break;
    }
    return line + "\n";
}
