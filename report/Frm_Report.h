// Frm_Report.h: the report window: the processed traces of a selection, its peak report, and
// the exports of the processed data, the graph image and the report text.
#pragma once

#include "DataPoint.h"

#include <wx/frame.h>

class Frm_Report : public wxFrame
{
public:
    // table is borrowed from the post-collection window and must hold startX + graphWidth rows
    // of channels points; it outlives this window. Created hidden; the caller shows it.
    Frm_Report(wxWindow* parent, DataPoint** table, int channels, int startX, int graphWidth,
               float baseline, int threshold, float channel2Offset);
    ~Frm_Report() override;
    Frm_Report(const Frm_Report&) = delete;
    Frm_Report& operator=(const Frm_Report&) = delete;

    // The implementation adds its handlers, fields and event table here.
};
