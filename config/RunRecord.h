// RunRecord.h: how a recording was made, kept beside its raw data file as "<data file>.json"
// so that later tools can give times in seconds and say where the numbers came from. The raw
// data file itself stays exactly as it was; the record is optional to every reader.
#pragma once

#include <string>

struct RunRecord {
    std::string programVersion;  // "<program> <version>" of the writer
    std::string startUtc;        // ISO 8601, UTC, e.g. "2024-05-01T12:00:00.123Z"
    double sampleRate = 0.0;     // Hz
    int channels = 0;            // 1 or 2
    int periodMs = 0;            // ms between two measurements
    int pointsAvg = 0;           // measurements averaged into one line
    std::string estimator;       // the frequency estimator's settings name
    double secondsPerLine = 0.0; // nominal: period x points averaged
    std::string inputDevice;     // the sound input's name; empty when not known
    int inputChannel = 0;        // a one-channel run's input channel, 1 or 2; 0 for two
    std::string audioFile;       // where the run kept its audio; empty: it kept none

    // Filled in when the run has ended; a record without them is a start record (the run is
    // still going, or was killed before it could say how it ended).
    bool finished = false;
    long long lineCount = 0;
    std::string stopReason; // why the run ended, in words
    std::string endUtc;     // ISO 8601, UTC
};

// The seconds per line a time axis takes, from a record or from the command line alike: beyond
// them the times of a long file no longer fit the numbers that hold them.
inline constexpr double MinSecondsPerLine = 1e-9;
inline constexpr double MaxSecondsPerLine = 1e9;
// The highest sample rate a record may state, Hz.
inline constexpr double MaxRecordedSampleRate = 1e9;

// What ReadRunRecord found.
enum class RunRecordStatus {
    Read,       // a record of ours, whole
    Missing,    // no such file
    Unreadable, // present but could not be read, or not JSON
    Foreign,    // JSON, but not a run record of ours (or one missing what a time axis needs, or
                // with a number beyond its bounds)
};

// The program and version a record's writer puts in programVersion.
std::string ProgramVersionText();
// "2024-05-01T12:00:00.123Z" for the current system time.
std::string CurrentUtcText();
// The nominal time between two lines of a collection, in seconds: every period completes one
// measurement, and pointsAvg of them make a line.
double NominalSecondsPerLine(int periodMs, int pointsAvg);

// "<dataPath>.json"
std::string RunRecordPath(const std::string& dataPath);
// Whether a file written at dataPath keeps a record (or a note) beside it: a regular file, or
// a name not yet taken, does. Standard output ("-"), a FIFO, a terminal or another device
// (a link is followed), and a name for one of the process's descriptors (/dev/stdout, whatever
// it points at) do not: "<device>.json" would be a stray file in the device's folder
// describing lines that went elsewhere.
bool KeepsRecordBeside(const std::string& dataPath);
// The record as JSON text (ending with a line end).
std::string RunRecordJson(const RunRecord& record);
// Writes the record beside dataPath through the one writer of complete files (OutputFile.h):
// into an unnamed file of the same folder that is synced and then named, or renamed over the
// record (a link at the record's name is replaced, not followed), so a reader (or a run killed
// at any moment) sees the old record or the new one, never a part. A kill in the instant
// between naming and renaming leaves the new record under its temporary name
// "<record>.tmp<pid>-<n>"; the next write or removal of that record removes such a file once
// its process is gone (and nothing else beside it). On failure returns false with the reason
// in *error and leaves the previous record as it was. Something other than a regular file at
// the record's name (a FIFO, a device, a folder) is never replaced: that is a failure too.
bool WriteRunRecord(const std::string& dataPath, const RunRecord& record, std::string* error);
// Removes the record beside dataPath (none there is no failure), before a run that replaces
// the file's old lines begins, so that no moment shows new lines under the old run's record.
// A temporary record a killed writer left is removed with it, as WriteRunRecord does.
// A folder, FIFO or device by that name is left as it is, and false with *error set.
bool RemoveRunRecord(const std::string& dataPath, std::string* error);
// Reads the record beside dataPath; *record is filled only when the result is Read. Never
// prints; *why (optional) gets a short reason for any other result.
RunRecordStatus ReadRunRecord(const std::string& dataPath, RunRecord* record,
                              std::string* why = nullptr);
// The same, from the JSON text itself.
RunRecordStatus ParseRunRecord(const std::string& text, RunRecord* record,
                               std::string* why = nullptr);

// The note kept beside a processed data file made from a drifting baseline ("<file>.json"), whose
// values are then Hz above that baseline rather than the recording's own frequencies.
std::string ProcessedDataNoteJson(const std::string& sourceFile, const std::string& baselineMode,
                                  const std::string& method);
