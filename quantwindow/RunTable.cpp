// RunTable.cpp: the run list's cells, kept as UTF-8 and turned into the toolkit's text only
// for the cells drawn.
#include "RunTable.h"

#include <algorithm>

// Holds the grid's cells and column headings, with each row kept as wide as headings, so that one
// bounds check against the headings covers a row's cells too. Methods that change the shape alter
// the stored data first and then send the grid a message through Tell, so the counts it asks for
// already fit. Here rows is declared before headings in the class, so it is sized from the
// parameter before that is moved away.
RunTable::RunTable(std::vector<std::string> headings)
    : rows(1, std::vector<std::string>(headings.size())), headings(std::move(headings))
{
}

wxString RunTable::GetValue(int row, int col)
{
    if (row < 0 || col < 0 || row >= GetNumberRows() || col >= GetNumberCols())
        return wxString();
    return wxString::FromUTF8(rows[row][col].c_str());
}

void RunTable::SetValue(int row, int col, const wxString& value)
{
    if (row >= 0 && col >= 0 && row < GetNumberRows() && col < GetNumberCols())
        rows[row][col] = value.ToStdString(wxConvUTF8);
}

bool RunTable::IsEmptyCell(int row, int col)
{
    // A cell outside the table counts as empty, in line with the empty text GetValue gives for it.
    return row < 0 || col < 0 || row >= GetNumberRows() || col >= GetNumberCols() ||
           rows[row][col].empty();
}

void RunTable::Clear()
{
    // Only the texts go; rows and columns stay, so the grid needs no message.
    for (std::vector<std::string>& cells : rows)
        for (std::string& cell : cells)
            cell.clear();
}

bool RunTable::InsertRows(size_t pos, size_t count)
{
    pos = std::min(pos, rows.size());
    rows.insert(rows.begin() + static_cast<long>(pos), count,
                std::vector<std::string>(headings.size()));
    Tell(wxGRIDTABLE_NOTIFY_ROWS_INSERTED, static_cast<int>(pos), static_cast<int>(count));
    return true;
}

bool RunTable::AppendRows(size_t count)
{
    rows.resize(rows.size() + count, std::vector<std::string>(headings.size()));
    Tell(wxGRIDTABLE_NOTIFY_ROWS_APPENDED, static_cast<int>(count));
    return true;
}

bool RunTable::DeleteRows(size_t pos, size_t count)
{
    if (pos >= rows.size())
        return false;
    // Cut to the rows that exist: with 10 rows, pos 8 and count 5, two are erased and the grid is
    // told two.
    count = std::min(count, rows.size() - pos);
    rows.erase(rows.begin() + static_cast<long>(pos),
               rows.begin() + static_cast<long>(pos + count));
    Tell(wxGRIDTABLE_NOTIFY_ROWS_DELETED, static_cast<int>(pos), static_cast<int>(count));
    return true;
}

bool RunTable::InsertCols(size_t pos, size_t count)
{
    pos = std::min(pos, headings.size());
    headings.insert(headings.begin() + static_cast<long>(pos), count, std::string());
    // Rows widen together with the headings, or GetValue would index past a row's end.
    for (std::vector<std::string>& cells : rows)
        cells.insert(cells.begin() + static_cast<long>(pos), count, std::string());
    Tell(wxGRIDTABLE_NOTIFY_COLS_INSERTED, static_cast<int>(pos), static_cast<int>(count));
    return true;
}

bool RunTable::AppendCols(size_t count) { return InsertCols(headings.size(), count); }

bool RunTable::DeleteCols(size_t pos, size_t count)
{
    if (pos >= headings.size())
        return false;
    count = std::min(count, headings.size() - pos);
    const auto cut = [pos, count](auto& v) {
        v.erase(v.begin() + static_cast<long>(pos), v.begin() + static_cast<long>(pos + count));
    };
    cut(headings);
    for (std::vector<std::string>& cells : rows)
        cut(cells);
    Tell(wxGRIDTABLE_NOTIFY_COLS_DELETED, static_cast<int>(pos), static_cast<int>(count));
    return true;
}

wxString RunTable::GetColLabelValue(int col)
{
    if (col < 0 || col >= GetNumberCols())
        return wxString();
    return wxString::FromUTF8(headings[col].c_str());
}

void RunTable::SetColLabelValue(int col, const wxString& label)
{
    if (col >= 0 && col < GetNumberCols())
        headings[col] = label.ToStdString(wxConvUTF8);
}

void RunTable::Replace(RunRows made)
{
    // Taken before the clear, since the grid must be told how many rows it loses.
    const int before = GetNumberRows();
    rows.clear();
    Tell(wxGRIDTABLE_NOTIFY_ROWS_DELETED, 0, before);
    // Rows of another width are padded or cut here, because the cell accessors check col against
    // the headings alone.
    for (std::vector<std::string>& cells : made)
        cells.resize(headings.size());
    rows = std::move(made);
    Tell(wxGRIDTABLE_NOTIFY_ROWS_APPENDED, GetNumberRows());
}

void RunTable::Reshape(const std::vector<std::string>& tail, const std::vector<int>& from)
{
    const int before = GetNumberCols() - RUN_FIXED;
    for (std::vector<std::string>& cells : rows) {
        // With amount columns X and Y at 5 and 6, tail {Y, Z} and from {6, -1} put Y's cells at 5
        // and leave 6 empty. Cells are moved out, so from should name an old column once at most,
        // and it must be as long as tail.
        std::vector<std::string> moved(tail.size());
        for (size_t c = 0; c < tail.size(); ++c)
            if (from[c] >= 0 && static_cast<size_t>(from[c]) < cells.size())
                moved[c] = std::move(cells[static_cast<size_t>(from[c])]);
        cells.resize(RUN_FIXED);
        cells.insert(cells.end(), moved.begin(), moved.end());
    }
    headings.resize(RUN_FIXED);
    if (before > 0)
        Tell(wxGRIDTABLE_NOTIFY_COLS_DELETED, RUN_FIXED, before);
    headings.insert(headings.end(), tail.begin(), tail.end());
    if (!tail.empty())
        Tell(wxGRIDTABLE_NOTIFY_COLS_APPENDED, static_cast<int>(tail.size()));
}

// For the appended messages first carries the number added and count stays 0; for inserted and
// deleted ones first is the position.
void RunTable::Tell(wxGridTableRequest what, int first, int count)
{
    if (!GetView())
        return;
    wxGridTableMessage message(this, what, first, count);
    GetView()->ProcessTableMessage(message);
}
