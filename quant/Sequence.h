// Sequence.h: a lab's run list, as a CSV file with a header: each run's data file, what it is
// (a blank, a standard of known amounts, a check standard, an unknown), the amounts a standard
// or check holds, its calibration level, and which injection it repeats. Read against the
// method whose compounds it names; written back the same way. No toolkit, no files; any
// thread.
#pragma once

#include "QuantMethod.h"

#include <string>
#include <vector>

enum class RunType { Blank, Standard, Check, Unknown };
// "blank", "standard", "check", "unknown": the sequence file's words.
const char* RunTypeName(RunType type);

struct SequenceRun {
    std::string file; // as the sequence names it (relative to the sequence file's folder)
    RunType type = RunType::Unknown;
    // Per compound of the method, in its order: the amount a standard or check holds (its
    // nominal amount); NaN where there is none (unknowns, blanks, the internal standard).
    std::vector<double> amounts;
    std::string level;       // the calibration level's name; may be empty
    std::string replicateOf; // the file of the first injection this one repeats; empty: none
    int row = 0;             // in the file, counted as a spreadsheet does: the header is row 1
};

struct Sequence {
    std::vector<SequenceRun> runs; // in the file's order
    // The index of the run whose file is `file`, or -1.
    int Find(const std::string& file) const;
    // The runs of one replicate group, the first injection first: the run at `index` and
    // every run naming it in replicate_of (for a run that names another, that one's group).
    std::vector<int> GroupOf(int index) const;
};

// The columns, in the order Save Sequence writes them; amount_COMPOUND columns follow.
// "file,type,amount,level,replicate_of"
const char* SequenceHeader();

// Reads a sequence (UTF-8, "," separated, fields with a comma, quote or line end in double
// quotes, a byte order mark and CR LF line ends allowed, empty lines skipped). The header
// names the columns, in any order: file and type are needed; amount is one amount for every
// compound, amount_COMPOUND one compound's (taking the place of amount for that compound).
// Standards and checks need an amount for every compound but the internal standard; a blank
// may give only 0; an unknown none. replicate_of names an earlier or later unknown or check of
// the same type that repeats nobody itself (a check repeating another with the same amounts).
// Standards of one level hold the same amounts. False with *error "row N: FIELD: problem" (or
// "header: ..." / "not a sequence: ...") for the first fault.
bool ParseSequence(const std::string& text, const QuantMethod& method, Sequence* sequence,
                   std::string* error);

// The sequence as a file ParseSequence reads back to the same runs: the header, then a line per
// run, amount alone when every compound's amount is the same, amount_COMPOUND columns
// otherwise; numbers in their shortest exact form with ".".
std::string SequenceCsv(const Sequence& sequence, const QuantMethod& method);

// One field of a CSV line, quoted when it holds a comma, a quote or a line end.
std::string CsvField(const std::string& text);
