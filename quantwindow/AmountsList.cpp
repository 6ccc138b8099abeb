// AmountsList.cpp: the amounts' texts, and the list that draws them.
#include "AmountsList.h"

namespace
{

const char* const headings[] = {"File", "Type", "Compound", "Response", "Amount", "Low",
                                "High", "Unit", "k",        "SD",       "Flag"};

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
    for (const char* heading : headings)
        AppendColumn(heading, wxLIST_FORMAT_RIGHT);
}

void AmountsList::SetCells(AmountsCells made)
{
    cells = std::move(made);
    SetItemCount(static_cast<long>(cells.size()));
    for (int c = 0; c < GetColumnCount(); ++c)
        SetColumnWidth(c, wxLIST_AUTOSIZE_USEHEADER);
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
