// Frm_Report.cpp: the report window: shows the processed selection and its peak report, and
// saves the processed data, the graph image and the report.
#include "Frm_Report.h"

#include "Configuration.h"
#include "FileChooser.h"
#include "FrameSupport.h"
#include "PeakReport.h"
#include "QVGraph.h"
#include "ReportSession.h"

#include <algorithm>
#include <cstdio>
#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/wfstream.h>

namespace
{
const int saveFlags = wxFD_SAVE | wxFD_OVERWRITE_PROMPT;
// Lines of the report the text box shows at the window's smallest.
const int ReportLines = 10;
} // namespace

wxBEGIN_EVENT_TABLE(Frm_Report, wxFrame)
    EVT_BUTTON(ID_SAVE_DATA, Frm_Report::OnSaveProcessedData)
    EVT_BUTTON(ID_SAVE_IMAGE, Frm_Report::OnSaveGraphImage)
    EVT_BUTTON(ID_SAVE_REPORT, Frm_Report::OnSaveReport)
    EVT_BUTTON(ID_RETURN, Frm_Report::OnReturn)
    EVT_CLOSE(Frm_Report::OnClose)
wxEND_EVENT_TABLE()

Frm_Report::Frm_Report(wxWindow* parent, PeakReport* report, double secondsPerRow)
    : wxFrame(parent, -1, wxGetTranslation("Quorvex (Trel 3) - Report"), wxDefaultPosition,
              wxDefaultSize, wxDEFAULT_FRAME_STYLE, "frame"),
      peaks(report)
{
    config = new Configuration("default.cfg");
    if (!peaks)
        return;

    wxBoxSizer* topSizer = new wxBoxSizer(wxVERTICAL);
    topSizer->Add(MakeButtonPanel(), 1, wxEXPAND, 0);
    topSizer->Add(MakeGraphPanel(), 5, wxEXPAND, 0);
    topSizer->Add(MakeTextPanel(), 2, wxEXPAND, 0);
    CreateStatusBar(1, wxST_SIZEGRIP | wxFULL_REPAINT_ON_RESIZE, 0, "status_line");
    SetSizer(topSizer);
    SetAutoLayout(true);
    topSizer->SetSizeHints(this);
    SetMinSize(wxSize(600, 500));

    ShowReport(secondsPerRow);
}

Frm_Report::Frm_Report(wxWindow* parent, const DataPoint* const* table, int channels, int startX,
                       int graphWidth, float baseline, int threshold, float channel2Offset)
    : Frm_Report(parent, MakeReport(table, channels,
                                    ReportSelection{baseline, threshold, channel2Offset, startX,
                                                    graphWidth}))
{
}

wxPanel* Frm_Report::MakeButtonPanel()
{
    wxPanel* panel = new wxPanel(this, -1, wxDefaultPosition, wxDefaultSize,
                                 wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
    wxBoxSizer* sizer = new wxBoxSizer(wxHORIZONTAL);
    const auto makeButton = [&](int id, const char* label) {
        wxButton* button = new wxButton(panel, id, wxGetTranslation(label), wxDefaultPosition,
                                        wxSize(150, 40), 0, wxDefaultValidator, "button");
        // 150 x 40, or more where the label needs it: a long label is not cut off.
        const wxSize best = button->GetBestSize();
        button->SetMinSize(wxSize(std::max(150, best.x), std::max(40, best.y)));
        sizer->Add(button, 1, wxALL, 8);
        return button;
    };
    saveDataButton = makeButton(ID_SAVE_DATA, "Save Processed Data");
    saveImageButton = makeButton(ID_SAVE_IMAGE, "Save Graph Image");
    saveReportButton = makeButton(ID_SAVE_REPORT, "Save Report");
    returnButton = makeButton(ID_RETURN, "Return to Post-Collection");
    SizePanel(panel, sizer);
    return panel;
}

wxPanel* Frm_Report::MakeGraphPanel()
{
    wxPanel* panel =
        new wxPanel(this, -1, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE, "panel");
    wxBoxSizer* sizer = new wxBoxSizer(wxHORIZONTAL);
    // The ring holds exactly the selected rows.
    graph = new QVGraph(panel, config, peaks->channels, peaks->rowCount, 0, 0, 100, 100);
    sizer->Add(graph, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    SizePanel(panel, sizer);
    return panel;
}

wxPanel* Frm_Report::MakeTextPanel()
{
    wxPanel* panel =
        new wxPanel(this, -1, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE, "panel");
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    reportText = new wxTextCtrl(panel, -1, "", wxDefaultPosition, wxDefaultSize,
                                wxTE_MULTILINE | wxTE_READONLY, wxDefaultValidator, "text");
    // Room for ten lines of the report at the window's smallest.
    reportText->SetMinSize(
        reportText->GetSizeFromTextSize(-1, ReportLines * reportText->GetCharHeight()));
    sizer->Add(reportText, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    SizePanel(panel, sizer);
    return panel;
}

void Frm_Report::ShowReport(double secondsPerRow)
{
    const int rows = peaks->rowCount;
    for (int i = 0; i < rows; ++i) {
        if (peaks->channels == 2)
            graph->AddPointPair(peaks->Value(i, 0), peaks->Value(i, 1));
        else
            graph->AddPoint(peaks->Value(i, 0));
    }
    // The processed traces fill the view with a 5 % margin; the graph's own offset stays 0
    // because the offset is already in the processed values.
    const GraphView view = peaks->FitView();
    graph->SetGraphWidth(rows);
    graph->SetGraphHeight(view.height);
    graph->SetStartX(0);
    graph->SetY0(view.y0);
    graph->ShowBaseline(false);
    graph->ShowThreshold(false);
    graph->EnableReadout(0, secondsPerRow);
    graph->Redraw();

    reportText->SetValue(GetReportString());
    SetStatusText(
        WithSettingsProblems(wxString::Format("%i points read", rows), config->GetDiagnostics()),
        0);
}

Frm_Report::~Frm_Report()
{
    delete config;
    delete peaks;
}

bool Frm_Report::IsComplete() const { return peaks && graph && graph->HasStorage(); }

wxString Frm_Report::GetReportString() const
{
    return peaks ? wxString::FromUTF8(peaks->text.c_str()) : wxString();
}

void Frm_Report::OnSaveProcessedData(wxCommandEvent&)
{
    const wxString name =
        ChooseFile(wxGetTranslation("Choose a file to save the processed data to"), "processed.dat",
                   ".dat", saveFlags);
    if (name.empty())
        return;
    Tell("processed data", name, SaveProcessedData(name));
}

void Frm_Report::OnSaveGraphImage(wxCommandEvent&)
{
    const wxString name = ChooseFile(wxGetTranslation("Choose a file to save the image to"),
                                     "graph.bmp", ".bmp", saveFlags);
    if (name.empty())
        return;
    Tell("graph image", name, SaveGraphImage(name));
}

void Frm_Report::OnSaveReport(wxCommandEvent&)
{
    const wxString name = ChooseFile(wxGetTranslation("Choose a file to save the report to"),
                                     "report.txt", ".txt", saveFlags);
    if (name.empty())
        return;
    Tell("report", name, SaveText(name, peaks->text));
}

void Frm_Report::Tell(const char* what, const wxString& name, SaveResult result)
{
    // The window stays open after a failure, so that the user can read why and choose another
    // file; stderr gets the same text as the status bar.
    if (result == SaveResult::Saved) {
        SetStatusText(wxString("Saved ") + what + " to " + name, 0);
    } else if (result == SaveResult::NotOpened) {
        PrintOpenFailure(name);
        SetStatusText(OpenFailureText(name), 0);
    } else {
        PrintWriteFailure(name);
        SetStatusText(WriteFailureText(name), 0);
    }
    Raise();
}

Frm_Report::SaveResult Frm_Report::SaveGraphImage(const wxString& name)
{
    // PNG when the name asks for it, BMP otherwise.
    const bool png = name.Lower().EndsWith(".png");
    if (png && !wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    // The toolkit would report its own failures in a dialog; this program reports them itself.
    wxLogNull quiet;
    wxBitmap bitmap(config->graph_image_w, config->graph_image_h, 24);
    if (!bitmap.IsOk())
        return SaveResult::NotOpened;
    {
        wxMemoryDC dc(bitmap);
        graph->UseImageColors();
        graph->Draw(dc);
        graph->UseScreenColors();
    } // the bitmap is deselected before it is written
    // Through a stream of our own, so that a file that opens but will not take the image (a
    // full disk) is told apart from one that cannot be opened.
    wxFileOutputStream out(name);
    if (!out.IsOk())
        return SaveResult::NotOpened;
    const bool saved =
        bitmap.ConvertToImage().SaveFile(out, png ? wxBITMAP_TYPE_PNG : wxBITMAP_TYPE_BMP);
    return saved && out.Close() ? SaveResult::Saved : SaveResult::NotWritten;
}

Frm_Report::SaveResult Frm_Report::SaveProcessedData(const wxString& name)
{
    FILE* file = fopen(name.fn_str(), "w");
    if (!file)
        return SaveResult::NotOpened;
    // A block of rows at a time: the text of a long selection is many times its rows' size.
    const int block = 65536;
    bool written = true;
    for (int first = 0; written && first < peaks->rowCount; first += block) {
        const std::string text = peaks->ProcessedDataText(first, block);
        written = fputs(text.c_str(), file) != EOF;
    }
    return Finish(file, written);
}

Frm_Report::SaveResult Frm_Report::SaveText(const wxString& name, const std::string& text)
{
    FILE* file = fopen(name.fn_str(), "w");
    if (!file)
        return SaveResult::NotOpened;
    return Finish(file, fputs(text.c_str(), file) != EOF);
}

Frm_Report::SaveResult Frm_Report::Finish(FILE* file, bool written)
{
    const bool flushed = fflush(file) == 0;
    const bool closed = fclose(file) == 0;
    // A full disk or a lost device leaves the file incomplete, which the user must know.
    return written && flushed && closed ? SaveResult::Saved : SaveResult::NotWritten;
}

void Frm_Report::OnReturn(wxCommandEvent&) { Close(true); }

void Frm_Report::OnClose(wxCloseEvent& event)
{
    // The post-collection window recognises this window by the event's id and destroys it.
    if (!GetParent()) { // nobody to hand the window back to: it ends itself
        Destroy();
        return;
    }
    GetParent()->GetEventHandler()->ProcessEvent(event);
    if (event.CanVeto())
        event.Veto(true);
}
