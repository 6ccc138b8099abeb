// RunTable.h: the cells behind the Quantify window's run list. The grid asks it only for the
// cells it shows, so that a list of many thousand runs made on a worker (RunList.h) takes its
// place in one move instead of being set cell by cell on the GUI thread. GUI thread only.
#pragma once

#include "RunList.h"

#include <string>
#include <vector>
#include <wx/grid.h>

class RunTable : public wxGridTableBase
{
public:
    // A table of the fixed columns (RunList.h) headed by headings, with one empty row.
    explicit RunTable(std::vector<std::string> headings);

    int GetNumberRows() override { return static_cast<int>(rows.size()); }
    int GetNumberCols() override { return static_cast<int>(headings.size()); }
    wxString GetValue(int row, int col) override;
    void SetValue(int row, int col, const wxString& value) override;
    bool IsEmptyCell(int row, int col) override;
    void Clear() override;
    bool InsertRows(size_t pos, size_t count) override;
    bool AppendRows(size_t count) override;
    bool DeleteRows(size_t pos, size_t count) override;
    bool InsertCols(size_t pos, size_t count) override;
    bool AppendCols(size_t count) override;
    bool DeleteCols(size_t pos, size_t count) override;
    wxString GetColLabelValue(int col) override;
    void SetColLabelValue(int col, const wxString& label) override;

    // Every row at once, each as wide as the table; the grid is told.
    void Replace(RunRows made);
    // The columns after the fixed ones headed by tail, its column c taking the cells of the
    // old column from[c] (-1: empty cells); the grid is told. The fixed columns stay as they
    // are, their widths and editors with them.
    void Reshape(const std::vector<std::string>& tail, const std::vector<int>& from);
    const RunRows& GetRows() const { return rows; }

private:
    // The grid shown, told of a change of shape; none before the grid takes the table.
    void Tell(wxGridTableRequest what, int first, int count = 0);

    RunRows rows;
    std::vector<std::string> headings;
};
