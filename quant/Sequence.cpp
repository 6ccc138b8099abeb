// Sequence.cpp: the run list's CSV, read field by field so that the first fault names its row
// and column.
#include "Sequence.h"

#include <charconv>
#include <cmath>
#include <map>
#include <set>

namespace
{

// The lines of a CSV text split into fields (RFC 4180: "" is a quote inside a quoted field,
// which may hold commas and line ends). Each record keeps the spreadsheet row it starts on.
struct Record {
    int row = 0;
    std::vector<std::string> fields;
};

// Reads one character at a time. quoted means inside quotes; wasQuoted means the current field was
// opened with a quote, which still matters once the quote has closed. For example, the line
// a,"b,""c""" gives two fields, a and b,"c". Records are appended as they end, so after a failure
// *records may hold the earlier ones.
bool SplitCsv(const std::string& text, std::vector<Record>* records, std::string* error)
{
    size_t i = 0;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) // a spreadsheet's UTF-8 byte order mark
        i = 3;
    int row = 1;
    while (i < text.size()) {
        Record r;
        r.row = row;
        std::string field;
        bool quoted = false, wasQuoted = false, ended = false;
        while (!ended) {
            // The end of the text also ends the last record, so a final line without a line end is
            // still read.
            if (i >= text.size()) {
                if (quoted) {
                    *error = "row " + std::to_string(r.row) + ": a quoted field has no end";
                    return false;
                }
                ended = true;
                break;
            }
            const char ch = text[i++];
            if (quoted) {
                // The look ahead must come before the closing case, or the first half of a doubled
                // quote would end the field.
                if (ch == '"' && i < text.size() && text[i] == '"') {
                    field += '"';
                    ++i;
                } else if (ch == '"') {
                    quoted = false;
                } else {
                    if (ch == '\n')
                        ++row;
                    field += ch;
                }
            } else if (ch == '"' && field.empty() && !wasQuoted) {
                quoted = wasQuoted = true;
            } else if (ch == ',') {
                r.fields.push_back(field);
                field.clear();
                // Reset for each field, so that the next one may be unquoted or open with a quote
                // of its own.
                wasQuoted = false;
            } else if (ch == '\n' || (ch == '\r' && (i == text.size() || text[i] == '\n'))) {
                // CR LF is one line end, so its LF is skipped here and row goes up once. A CR
                // counts as a line end before LF or at the end of the text; elsewhere outside
                // quotes it is ordinary text.
                if (ch == '\r' && i < text.size())
                    ++i;
                ++row;
                ended = true;
            } else if (ch == '"') {
                *error = "row " + std::to_string(r.row) + ": a quote inside an unquoted field";
                return false;
            } else {
                if (wasQuoted) {
                    *error = "row " + std::to_string(r.row) + ": text after a quoted field";
                    return false;
                }
                field += ch;
            }
        }
        // A comma stores the field before it, so the last field is stored here: "a," gives two
        // fields, the second empty.
        r.fields.push_back(field);
        // A blank line is dropped but has already advanced row, so later records keep their
        // numbers. A line holding just "" is kept as one empty field.
        const bool empty = r.fields.size() == 1 && r.fields[0].empty() && !wasQuoted;
        if (!empty)
            records->push_back(r);
    }
    return true;
}

// The first byte tells how many bytes follow and gives the top bits; each following byte adds six.
// The bytes C3 A9 start with code 3 and end at 3 * 64 + 0x29 = 0xE9, which is accepted; C0 80
// gives 0, below the 0x80 that two bytes must reach, and is refused. Empty text is valid.
bool ValidUtf8(const std::string& s)
{
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        int more = 0;
        unsigned int code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            more = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        for (int k = 1; k <= more; ++k) {
            // Tested before the byte is read, so a character cut off at the end of the text is
            // refused.
            if (i + k >= s.size())
                return false;
            const unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (d & 0x3F);
        }
        // Overlong forms, surrogates and values past Unicode's end are not UTF-8.
        static const unsigned int smallest[4] = {0, 0x80, 0x800, 0x10000};
        // more is 1 to 3 here, since one-byte characters have already gone round the loop; entry 0
        // of smallest is just a filler.
        if (code < smallest[more] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += more + 1;
    }
    return true;
}

bool HasControl(const std::string& s)
{
    // The cast matters where char is signed: the bytes of a non-ASCII UTF-8 character would be
    // negative and count as below 0x20.
    for (char ch : s)
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F)
            return true;
    return false;
}

// The shortest text that reads back as v.
std::string Exact(double v)
{
    // to_chars writes no terminating NUL, so the text's length comes from r.ptr. It ignores the
    // locale, and 64 characters are ample for the shortest form of a double.
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, v);
    return std::string(text, r.ptr);
}

// The position is the RunType's value: ParseSequence casts a matching index to the type, and
// RunTypeName indexes with the type. The order must therefore stay that of the enumerators.
const std::vector<const char*> typeNames = {"blank", "standard", "check", "unknown"};

std::string WithArticle(RunType type)
{
    return (type == RunType::Unknown ? "an " : "a ") + std::string(typeNames[size_t(type)]);
}

} // namespace

const char* RunTypeName(RunType type) { return typeNames[static_cast<size_t>(type)]; }

// SequenceCsv writes this as its first line and lays out the rows' values in the same order, so
// the two must change together. ParseSequence finds columns by name and takes them in any order.
const char* SequenceHeader() { return "file,type,amount,level,replicate_of"; }

// The inverse of SplitCsv's unquoting: a"b becomes "a""b", while text without a comma, quote or
// line end is left as it is.
std::string CsvField(const std::string& s)
{
    if (s.find_first_of(",\"\r\n") == std::string::npos)
        return s;
    std::string q = "\"";
    for (char ch : s) {
        if (ch == '"')
            q += '"';
        q += ch;
    }
    return q + "\"";
}

// Compares names exactly and gives the first match, or -1 for none. ParseSequence refuses a
// repeated name, so in a sequence it made the match is the only one.
int Sequence::Find(const std::string& file) const
{
    for (size_t i = 0; i < runs.size(); ++i)
        if (runs[i].file == file)
            return static_cast<int>(i);
    return -1;
}

// Works for the head and for a replicate alike, with the head first and the others in the
// sequence's order. With runs a, b (of a) and c (of a), GroupOf(1) looks up "a" and gives 0, 1, 2;
// a named run that nobody repeats gives itself alone. index must be a valid position, as it is not
// checked.
std::vector<int> Sequence::GroupOf(int index) const
{
    const std::string& first =
        runs[index].replicateOf.empty() ? runs[index].file : runs[index].replicateOf;
    std::vector<int> group;
    const int head = Find(first);
    if (head >= 0)
        group.push_back(head);
    // The head once: a run without a name (one quantified alone) names no first injection,
    // and would otherwise count as its own replicate.
    for (size_t i = 0; i < runs.size(); ++i)
        if (static_cast<int>(i) != head && runs[i].replicateOf == first)
            group.push_back(static_cast<int>(i));
    return group;
}

// Goes through the header, then each row, then the replicate links, which wait until all rows are
// read because a replicate may stand above the run it names. The first fault returns at once, and
// *sequence is written only on success.
bool ParseSequence(const std::string& text, const QuantMethod& method, Sequence* sequence,
                   std::string* error)
{
    if (text.find('\0') != std::string::npos) {
        *error = "not a sequence: the file holds NUL bytes";
        return false;
    }
    std::vector<Record> records;
    if (!SplitCsv(text, &records, error))
        return false;
    if (records.empty()) {
        *error = std::string("not a sequence: no header (") + SequenceHeader() + ")";
        return false;
    }
    // What each column holds: one of the fixed names, or a compound's amount.
    const size_t compounds = method.compounds.size();
    // -1 marks a column the header lacks; the field lambda below turns it into empty text, so
    // optional columns need no special case.
    int fileColumn = -1, typeColumn = -1, amountColumn = -1, levelColumn = -1, replicateColumn = -1;
    std::vector<int> compoundColumn(compounds, -1);
    const std::vector<std::string>& header = records[0].fields;
    std::set<std::string> seen;
    for (size_t col = 0; col < header.size(); ++col) {
        const std::string& name = header[col];
        const int c = static_cast<int>(col);
        // Without this a second column of the same name would silently replace the first.
        if (!seen.insert(name).second) {
            *error = "header: column " + name + " is named twice";
            return false;
        }
        if (name == "file")
            fileColumn = c;
        else if (name == "type")
            typeColumn = c;
        else if (name == "amount")
            amountColumn = c;
        else if (name == "level")
            levelColumn = c;
        else if (name == "replicate_of")
            replicateColumn = c;
        else if (name.compare(0, 7, "amount_") == 0) {
            // The 7 characters of "amount_" are cut off and the rest is looked up, so amount_alpha
            // asks the method for alpha.
            const int k = method.Find(name.substr(7));
            if (k < 0) {
                *error = "header: " + name + " names no compound of the method";
                return false;
            }
            if (method.compounds[k].name == method.internalStandard) {
                *error = "header: " + name + " is the internal standard's, which has no amount";
                return false;
            }
            compoundColumn[k] = c;
        } else {
            *error = "header: " + (name.empty() ? std::string("an empty column name") : name) +
                     " is not a column of a sequence (" + SequenceHeader() + ", amount_COMPOUND)";
            return false;
        }
    }
    // These two are the only columns required by themselves; a missing amount, level or
    // replicate_of reads as empty in every row.
    if (fileColumn < 0 || typeColumn < 0) {
        *error = std::string("header: no ") + (fileColumn < 0 ? "file" : "type") + " column (" +
                 SequenceHeader() + ")";
        return false;
    }

    Sequence s;
    // These maps remember earlier rows: where each file name stood, and the amounts and row of the
    // first standard at each level, which later standards of that level must match.
    std::map<std::string, int> rowOfFile;
    std::map<std::string, std::vector<double>> levelAmounts;
    std::map<std::string, int> levelRow;
    for (size_t r = 1; r < records.size(); ++r) {
        const Record& rec = records[r];
        const std::string at = "row " + std::to_string(rec.row) + ": ";
        // A short row is refused rather than padded; the indexing in field below relies on this
        // equal count.
        if (rec.fields.size() != header.size()) {
            *error = at + std::to_string(rec.fields.size()) + " fields where the header has " +
                     std::to_string(header.size());
            return false;
        }
        const auto field = [&](int col) { return col < 0 ? std::string() : rec.fields[col]; };
        SequenceRun run;
        run.row = rec.row;
        run.file = field(fileColumn);
        if (run.file.empty()) {
            *error = at + "file: empty";
            return false;
        }
        if (!ValidUtf8(run.file) || HasControl(run.file)) {
            *error = at + "file: not a name of UTF-8 text without control characters";
            return false;
        }
        const auto earlier = rowOfFile.find(run.file);
        if (earlier != rowOfFile.end()) {
            *error = at + "file: " + run.file + " is row " + std::to_string(earlier->second) +
                     " already";
            return false;
        }
        const std::string type = field(typeColumn);
        bool known = false;
        // The match is exact, so "Blank" with a capital is refused.
        for (size_t t = 0; t < typeNames.size(); ++t) {
            if (type == typeNames[t]) {
                run.type = static_cast<RunType>(t);
                known = true;
            }
        }
        if (!known) {
            *error = at + "type: " + (type.empty() ? std::string("empty") : "\"" + type + "\"") +
                     "; must be blank, standard, check or unknown";
            return false;
        }
        run.level = field(levelColumn);
        if (run.level.size() > 64 || !ValidUtf8(run.level) || HasControl(run.level)) {
            *error = at + "level: not a name of at most 64 bytes of UTF-8 text";
            return false;
        }
        // Taken as it stands; the loop after the rows checks it.
        run.replicateOf = field(replicateColumn);

        // The amounts: a compound's own column where it has a value, else amount.
        run.amounts.assign(compounds, NAN);
        // NAN, set above for every compound, means no amount. The internal standard's entry keeps
        // it, and so do those of blanks and unknowns.
        const bool needs = run.type == RunType::Standard || run.type == RunType::Check;
        for (size_t k = 0; k < compounds; ++k) {
            const QuantCompound& compound = method.compounds[k];
            if (compound.name == method.internalStandard)
                continue;
            // An empty cell in a compound's own column falls back on amount. With amount 5 and
            // amount_beta 2, alpha gets 5 and beta 2; with amount_beta left empty, both get 5.
            const bool own = compoundColumn[k] >= 0 && !field(compoundColumn[k]).empty();
            const std::string column = own ? "amount_" + compound.name : "amount";
            const std::string value = own ? field(compoundColumn[k]) : field(amountColumn);
            if (value.empty()) {
                if (needs) {
                    *error = at + "amount: " + WithArticle(run.type) + " needs the amount of " +
                             compound.name +
                             (compounds > 1 ? " (amount or amount_" + compound.name + ")" : "");
                    return false;
                }
                continue;
            }
            double amount = 0.0;
            // from_chars takes "." whatever the locale and stops at the first character that does
            // not fit, so the end is compared as well: "5 mg" and "1.5x" are refused. It also
            // reads "inf" and "nan", and nan would pass both range comparisons, hence the isfinite
            // test.
            const auto parsed = std::from_chars(value.data(), value.data() + value.size(), amount);
            if (parsed.ec != std::errc() || parsed.ptr != value.data() + value.size() ||
                !std::isfinite(amount) || amount < 0.0 || amount > 1e9) {
                *error = at + column + ": " + value + " is not a number from 0 to 1e9";
                return false;
            }
            if (run.type == RunType::Unknown) {
                *error = at + column +
                         ": an unknown's amount is what is to be found; leave it "
                         "empty";
                return false;
            }
            // A standard may hold 0, but a check may not.
            if (run.type == RunType::Check && amount == 0.0) {
                *error = at + column +
                         ": a check holds some of each compound (a run with none "
                         "is a blank)";
                return false;
            }
            if (run.type == RunType::Blank && amount != 0.0) {
                *error = at + column + ": a blank holds none of the compounds (0 or empty)";
                return false;
            }
            // A blank's written 0 is stored like an empty cell, so SequenceCsv writes it back as
            // empty.
            run.amounts[k] = run.type == RunType::Blank ? NAN : amount;
        }
        // Only standards are held to their level's amounts; other types may carry a level name
        // without this comparison.
        if (run.type == RunType::Standard && !run.level.empty()) {
            const auto same = levelAmounts.find(run.level);
            if (same == levelAmounts.end()) {
                levelAmounts[run.level] = run.amounts;
                levelRow[run.level] = run.row;
            } else {
                for (size_t k = 0; k < compounds; ++k) {
                    // NAN differs even from itself, so a pair of them, as for the internal
                    // standard, has to be let through explicitly.
                    const double a = same->second[k], b = run.amounts[k];
                    if (!(std::isnan(a) && std::isnan(b)) && a != b) {
                        *error = at + "level: level " + run.level + " holds other amounts in row " +
                                 std::to_string(levelRow[run.level]);
                        return false;
                    }
                }
            }
        }
        // Recorded after all the row's checks, just before the run is kept.
        rowOfFile[run.file] = run.row;
        s.runs.push_back(run);
    }
    if (s.runs.empty()) {
        *error = "not a sequence: a header and no runs";
        return false;
    }
    // Replicates point at a run that heads their group: the same kind, repeating nobody.
    for (const SequenceRun& run : s.runs) {
        if (run.replicateOf.empty())
            continue;
        const std::string at = "row " + std::to_string(run.row) + ": replicate_of: ";
        if (run.type != RunType::Unknown && run.type != RunType::Check) {
            *error = at + "only an unknown or a check is a replicate (" + RunTypeName(run.type) +
                     "s are each measured for their own sake)";
            return false;
        }
        const int head = s.Find(run.replicateOf);
        if (head < 0) {
            *error = at + run.replicateOf + " is no run of the sequence";
            return false;
        }
        const SequenceRun& first = s.runs[head];
        // Must come before the next test: a run naming itself has a replicateOf, so it would
        // otherwise be reported as repeating another.
        if (&first == &run) {
            *error = at + "names its own row";
            return false;
        }
        // GroupOf follows one link only. If b repeated a and c repeated b, the group of c would be
        // headed by b and leave out a.
        if (!first.replicateOf.empty()) {
            *error = at + run.replicateOf + " (row " + std::to_string(first.row) +
                     ") repeats another itself; name the first injection, " + first.replicateOf;
            return false;
        }
        if (first.type != run.type) {
            *error = at + run.replicateOf + " (row " + std::to_string(first.row) + ") is " +
                     WithArticle(first.type) + ", this run " + WithArticle(run.type);
            return false;
        }
        for (size_t k = 0; k < compounds; ++k) {
            // Unknowns have no amounts at all, so this can refuse only checks.
            const double a = first.amounts[k], b = run.amounts[k];
            if (!(std::isnan(a) && std::isnan(b)) && a != b) {
                *error = at + "the check " + run.replicateOf + " (row " +
                         std::to_string(first.row) + ") holds other amounts";
                return false;
            }
        }
    }
    *sequence = s;
    return true;
}

std::string SequenceCsv(const Sequence& sequence, const QuantMethod& method)
{
    // One amount column where every run that has amounts has the same for each compound.
    const size_t compounds = method.compounds.size();
    // Decided for the whole file: a single run with alpha 5 and beta 2 gives every row the amount_
    // columns. Each run's amounts must hold one entry per compound, since they are indexed without
    // a check.
    bool uniform = true;
    for (const SequenceRun& run : sequence.runs) {
        double common = NAN;
        for (size_t k = 0; k < compounds; ++k) {
            if (method.compounds[k].name == method.internalStandard || std::isnan(run.amounts[k]))
                continue;
            if (std::isnan(common))
                common = run.amounts[k];
            else if (run.amounts[k] != common)
                uniform = false;
        }
    }
    std::string out = SequenceHeader();
    if (!uniform)
        for (const QuantCompound& c : method.compounds)
            if (c.name != method.internalStandard)
                out += "," + CsvField("amount_" + c.name);
    out += "\n";
    for (const SequenceRun& run : sequence.runs) {
        std::string amount;
        std::string perCompound;
        for (size_t k = 0; k < compounds; ++k) {
            if (method.compounds[k].name == method.internalStandard)
                continue;
            // Empty stands for NAN and is read back as such; Exact keeps the double unchanged
            // through a round trip.
            const std::string value = std::isnan(run.amounts[k]) ? "" : Exact(run.amounts[k]);
            if (uniform && amount.empty())
                amount = value;
            perCompound += "," + value;
        }
        // With columns per compound, the amount column stays but is empty, so ParseSequence takes
        // each compound's own value. A standard s1.dat at level L1 with alpha 5 and beta 2 becomes
        // s1.dat,standard,,L1,,5,2.
        out += CsvField(run.file) + "," + RunTypeName(run.type) + "," +
               (uniform ? amount : std::string()) + "," + CsvField(run.level) + "," +
               CsvField(run.replicateOf) + (uniform ? "" : perCompound) + "\n";
    }
    return out;
}
