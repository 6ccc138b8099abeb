// AmountsList.h: the Quantify window's list of amounts, a line per run and compound and one per
// replicate group, its texts asked for only for the lines drawn, so that the amounts of a lab
// archive show at once. The lines' texts are made beforehand, on any thread (AmountsCells);
// the list itself lives on the GUI thread.
#pragma once

#include "QuantTables.h"

#include <string>
#include <vector>
#include <wx/listctrl.h>

// The texts of each line in the list's columns: file, type, compound, response, amount, its
// interval's low and high ends, unit, replicates, replicate SD and flag, as the amounts table
// writes them. No toolkit; any thread.
using AmountsCells = std::vector<std::vector<std::string>>;
AmountsCells AmountsCellsOf(const QuantMethod& method, const std::vector<AmountLine>& lines);

class AmountsList : public wxListCtrl
{
public:
    AmountsList(wxWindow* parent, int id);

    // The lines shown; none: an empty list. Each column as wide as its heading and its longest
    // text ask.
    void SetCells(AmountsCells made);
    // The text at a line and column, as drawn.
    wxString OnGetItemText(long item, long column) const override;

private:
    AmountsCells cells;
};
