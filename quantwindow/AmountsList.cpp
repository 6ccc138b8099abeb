// AmountsList.cpp: the amounts' texts, and the list that draws them.
#include "AmountsList.h"

namespace
{

const char* const headings[] = {"File", "Type", "Compound", "Response", "Amount", "Low",
                                "High", "Unit", "k",        "SD",       "Flag"};
// Words read from the left, numbers line up on the right.
const bool numbers[] = {false, false, false, true, true, true, true, false, true, true, false};

} // namespace

AmountsCells AmountsCellsOf(const QuantMethod& method, const std::vector<AmountLine>& lines)
{
    AmountsCells made;
    made.reserve(lines.size());
    for (const AmountLine& line : lines) {
        // compound, channel, retention_s, response, amount, low, high, unit, flag, type,
        // nominal, replicates, replicate_sd, ...
        const std::vector<std::string> f = AmountFields(method, line);
        made.push_back({line.file, f[9], f[0], f[3], f[4], f[5], f[6], f[7], f[11], f[12], f[8]});
    }
    return made;
}

AmountsList::AmountsList(wxWindow* parent, int id)
    : wxListCtrl(parent, id, wxDefaultPosition, wxSize(520, 200),
                 wxLC_REPORT | wxLC_VIRTUAL | wxLC_HRULES | wxLC_VRULES, wxDefaultValidator,
                 "amounts")
{
    for (size_t c = 0; c < sizeof headings / sizeof headings[0]; ++c)
        AppendColumn(headings[c], numbers[c] ? wxLIST_FORMAT_RIGHT : wxLIST_FORMAT_LEFT);
}

void AmountsList::SetCells(AmountsCells made)
{
    cells = std::move(made);
    SetItemCount(static_cast<long>(cells.size()));
    // A virtual list sizes a column by the lines in view only: each column is measured here by
    // its heading and its longest text, which stand for its widest.
    for (int c = 0; c < GetColumnCount(); ++c) {
        std::string longest = headings[c];
        for (const std::vector<std::string>& line : cells)
            if (static_cast<size_t>(c) < line.size() && line[c].size() > longest.size())
                longest = line[c];
        SetColumnWidth(c, GetTextExtent(wxString::FromUTF8(longest.c_str())).x + 16);
    }
    Refresh();
}

wxString AmountsList::OnGetItemText(long item, long column) const
{
    if (item < 0 || static_cast<size_t>(item) >= cells.size() || column < 0 ||
        static_cast<size_t>(column) >= cells[static_cast<size_t>(item)].size())
        return wxString();
    return wxString::FromUTF8(
        cells[static_cast<size_t>(item)][static_cast<size_t>(column)].c_str());
}
