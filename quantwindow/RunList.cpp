// RunList.cpp: the run list's cells read as a sequence file's lines, and written from a sequence.
#include "RunList.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>

namespace
{

std::string Trimmed(const std::string& s)
{
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

std::string Exact(double v)
{
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, v);
    return std::string(text, r.ptr);
}

} // namespace

std::vector<std::string> AmountColumnsOf(const QuantMethod& method)
{
    std::vector<std::string> names;
    for (const QuantCompound& c : method.compounds)
        if (c.name != method.internalStandard)
            names.push_back(c.name);
    return names;
}

bool SequenceOfRows(const RunRows& rows, const std::vector<std::string>& amountColumns,
                    const QuantMethod& method, Sequence* sequence, std::string* error)
{
    // The rows as the lines of a sequence file, which its reader checks as it checks a file;
    // its faults name the file's rows, which are the list's rows that hold something.
    std::string text = SequenceHeader();
    for (const std::string& name : amountColumns)
        text += "," + CsvField("amount_" + name);
    text += "\n";
    std::map<int, int> listRowAt; // the file's row a list row starts on -> the list's row
    int fileRow = 2;
    for (size_t r = 0; r < rows.size(); ++r) {
        std::string line;
        bool any = false;
        for (size_t c = 0; c < rows[r].size(); ++c) {
            const std::string cell = Trimmed(rows[r][c]);
            any = any || !cell.empty();
            line += (c == 0 ? "" : ",") + CsvField(cell);
        }
        if (!any)
            continue;
        listRowAt[fileRow] = static_cast<int>(r) + 1;
        fileRow += 1 + static_cast<int>(std::count(line.begin(), line.end(), '\n'));
        text += line + "\n";
    }
    if (ParseSequence(text, method, sequence, error))
        return true;
    if (error->compare(0, 4, "row ") == 0) {
        const int at = std::atoi(error->c_str() + 4);
        const auto row = listRowAt.upper_bound(at);
        if (row != listRowAt.begin())
            *error =
                "run " + std::to_string(std::prev(row)->second) + error->substr(error->find(':'));
    }
    return false;
}

RunRows RowsOfSequence(const Sequence& s, const QuantMethod& method,
                       const std::vector<std::string>& amountColumns)
{
    const size_t width = RUN_FIXED + amountColumns.size();
    RunRows rows(s.runs.size() + 1, std::vector<std::string>(width));
    for (size_t i = 0; i < s.runs.size(); ++i) {
        const SequenceRun& run = s.runs[i];
        std::vector<std::string>& cells = rows[i];
        cells[RUN_FILE] = run.file;
        cells[RUN_TYPE] = RunTypeName(run.type);
        cells[RUN_LEVEL] = run.level;
        cells[RUN_REPLICATE] = run.replicateOf;
        // One amount where every compound holds it, else each in its compound's column.
        double common = NAN;
        bool uniform = true;
        for (const double a : run.amounts) {
            if (std::isnan(a))
                continue;
            if (std::isnan(common))
                common = a;
            else if (a != common)
                uniform = false;
        }
        if (uniform && !std::isnan(common)) {
            cells[RUN_AMOUNT] = Exact(common);
            continue;
        }
        for (size_t k = 0; k < run.amounts.size() && k < method.compounds.size(); ++k) {
            const auto col =
                std::find(amountColumns.begin(), amountColumns.end(), method.compounds[k].name);
            if (col != amountColumns.end() && !std::isnan(run.amounts[k]))
                cells[RUN_FIXED + static_cast<size_t>(col - amountColumns.begin())] =
                    Exact(run.amounts[k]);
        }
    }
    return rows;
}
