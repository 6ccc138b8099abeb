// Frm_Report.cpp: the report window: shows the processed selection, its peak report and peak
// table, and saves the processed data, the graph image, the report, the peak table, the plot
// and the interchange file.
#include "Frm_Report.h"

#include "Configuration.h"
#include "DataFormat.h"
#include "FileChooser.h"
#include "FrameSupport.h"
#include "MethodReport.h"
#include "OutputFile.h"
#include "PeakReport.h"
#include "PeakTable.h"
#include "PointTableLoader.h"
#include "QVGraph.h"
#include "QuantSetup.h"
#include "ReportPdf.h"
#include "ReportProducts.h"
#include "RowTimes.h"
#include "RunRecord.h"
#include "SettingsNotice.h"
#include "WorkWithProgress.h"

#include <algorithm>
#include <cstdio>
#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

namespace
{
const int saveFlags = wxFD_SAVE | wxFD_OVERWRITE_PROMPT;
// Lines of the report the text box shows at the window's smallest (which fits a 1024 x 600
// screen), and when it opens, where the screen has room for them.
const int ReportLines = 5;
const int OpeningReportLines = 10;
// What plot draws by default, in pixels (PNG) or points (SVG, PDF).
const int PlotWidth = 1200;
const int PlotHeight = 600;

// The peak table on screen: a virtual list, which asks for the text of the rows it shows only,
// so that a report of a million peaks opens and closes at once. Each cell is the peak table
// file's own field, so that the screen and the saved table never disagree.
class PeakList : public wxListCtrl
{
public:
    PeakList(wxWindow* parent, int id, const std::vector<PeakRow>& rows, const ReportOrigin& origin)
        : wxListCtrl(parent, id, wxDefaultPosition, wxDefaultSize,
                     wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES,
                     wxDefaultValidator, "peaks"),
          rows(rows), origin(origin)
    {
        const bool seconds = origin.times.Known();
        const struct {
            const char* title;
            PeakField field;
        } columns[] = {
            {"#", PeakField::Peak},
            {"Channel", PeakField::Channel},
            {seconds ? "Start (s)" : "Start (row)",
             seconds ? PeakField::StartSeconds : PeakField::StartRow},
            {seconds ? "Apex (s)" : "Apex (row)",
             seconds ? PeakField::ApexSeconds : PeakField::ApexRow},
            {seconds ? "End (s)" : "End (row)",
             seconds ? PeakField::EndSeconds : PeakField::EndRow},
            {"Height (Hz)", PeakField::Height},
            {seconds ? "Width at half height (s)" : "Width at half height (rows)",
             seconds ? PeakField::WidthSeconds : PeakField::HalfHeightWidth},
            // One unit for an area a person reads: seconds where the rows' times are known.
            {seconds ? "Area (Hz x s)" : "Area (Hz x rows)",
             seconds ? PeakField::AreaHzS : PeakField::Area},
            {"Area %", PeakField::AreaPercent},
            {"Fit rms (Hz)", PeakField::FitRmse},
            {"Plates", PeakField::Plates},
            {"Tailing", PeakField::Tailing},
            {"Asymmetry", PeakField::Asymmetry},
            {"Resolution", PeakField::Resolution},
            {"S/N", PeakField::SignalToNoise},
            {"Closed", PeakField::Closed},
        };
        for (const auto& column : columns) {
            // The fit's residual is there only where the peaks were fitted.
            if (column.field == PeakField::FitRmse &&
                origin.selection.integration != IntegrationRule::Fit)
                continue;
            fields.push_back(column.field);
            const long at = AppendColumn(column.title, wxLIST_FORMAT_RIGHT);
            // Wide enough for the title and for a field of ten digits.
            SetColumnWidth(
                at, std::max(GetTextExtent(column.title).x, GetTextExtent("000000.000000").x) + 16);
        }
        SetItemCount(static_cast<long>(rows.size()));
        SetToolTip("Channels are named 1 and 2, as in the other windows; the report text beside "
                   "the table and the saved peak table count them from 0 (PEAKS FOR CHANNEL 0 "
                   "is channel 1)");
    }

private:
    wxString OnGetItemText(long item, long column) const override
    {
        if (item < 0 || static_cast<size_t>(item) >= rows.size() || column < 0 ||
            static_cast<size_t>(column) >= fields.size())
            return wxString();
        if (item != cachedItem) { // the list asks for a row's cells one after another
            cachedItem = item;
            cached = PeakCsvFields(rows[item], origin.selection, origin.times, origin.mode);
        }
        // The channel is named from 1, as everywhere on screen; the file counts it from 0.
        if (fields[column] == PeakField::Channel)
            return wxString::Format("%i", rows[static_cast<size_t>(item)].channel + 1);
        return wxString::FromUTF8(cached[static_cast<size_t>(fields[column])].c_str());
    }

    const std::vector<PeakRow>& rows;
    const ReportOrigin& origin;
    std::vector<PeakField> fields; // what each column shows
    mutable long cachedItem = -1;
    mutable std::vector<std::string> cached;
};

// A button of the window's rows: 150 x 40, or more where the label needs it, so that a long
// label is not cut off.
wxButton* MakeButton(wxPanel* panel, wxSizer* sizer, int id, const char* label)
{
    wxButton* button = new wxButton(panel, id, wxGetTranslation(label), wxDefaultPosition,
                                    wxSize(150, 40), 0, wxDefaultValidator, "button");
    const wxSize best = button->GetBestSize();
    button->SetMinSize(wxSize(std::max(150, best.x), std::max(40, best.y)));
    sizer->Add(button, 1, wxALL, 8);
    return button;
}

// The first `lines` lines of text, and a note of how many more the saved report holds.
std::string ShownPart(const std::string& text, int lines)
{
    size_t end = 0;
    for (int n = 0; n < lines; ++n) {
        end = text.find('\n', end);
        if (end == std::string::npos)
            return text;
        ++end;
    }
    const long long more = 1 + std::count(text.begin() + end, text.end(), '\n');
    return text.substr(0, end) + "... " + std::to_string(more) +
           " more lines: \"Save Report\" saves the whole report.";
}
} // namespace

wxBEGIN_EVENT_TABLE(Frm_Report, wxFrame)
    EVT_BUTTON(ID_SAVE_DATA, Frm_Report::OnSaveProcessedData)
    EVT_BUTTON(ID_SAVE_IMAGE, Frm_Report::OnSaveGraphImage)
    EVT_BUTTON(ID_SAVE_REPORT, Frm_Report::OnSaveReport)
    EVT_BUTTON(ID_RETURN, Frm_Report::OnReturn)
    EVT_BUTTON(ID_SAVE_TABLE, Frm_Report::OnSavePeakTable)
    EVT_BUTTON(ID_SAVE_PDF, Frm_Report::OnSavePdfReport)
    EVT_BUTTON(ID_SAVE_PLOT, Frm_Report::OnSavePlot)
    EVT_BUTTON(ID_SAVE_ANDI, Frm_Report::OnSaveAndi)
    EVT_BUTTON(ID_QUANTIFY, Frm_Report::OnQuantify)
    EVT_LIST_ITEM_SELECTED(ID_PEAK_LIST, Frm_Report::OnPeakSelected)
    EVT_LIST_ITEM_DESELECTED(ID_PEAK_LIST, Frm_Report::OnPeakDeselected)
    EVT_CHAR_HOOK(Frm_Report::OnCharHook)
    EVT_CLOSE(Frm_Report::OnClose)
wxEND_EVENT_TABLE()

Frm_Report::Frm_Report(wxWindow* parent, PeakReport* report, ReportOrigin from)
    : wxFrame(parent, -1, wxGetTranslation("Quorvex (Trel 3) - Report"), wxDefaultPosition,
              wxDefaultSize, wxDEFAULT_FRAME_STYLE, "frame"),
      peaks(report), origin(std::move(from))
{
    config = new Configuration(SettingsFileName);
    if (!peaks)
        return;
    peakRows = PeakTableRows(Source());

    wxBoxSizer* topSizer = new wxBoxSizer(wxVERTICAL);
    topSizer->Add(new SettingsNotice(this, *config), 0, wxEXPAND, 0);
    // The rows of buttons keep their height; the graph and the text below share the rest, as
    // five to two. (A row of buttons that grew with them would make the smallest window as
    // many times their height as its share of the whole, too tall for a small screen.)
    topSizer->Add(MakeButtonPanel(), 0, wxEXPAND, 0);
    topSizer->Add(MakeExportPanel(), 0, wxEXPAND, 0);
    topSizer->Add(MakeGraphPanel(), 5, wxEXPAND, 0);
    topSizer->Add(MakeTextPanel(), 2, wxEXPAND, 0);
    CreateStatusBar(1, wxST_SIZEGRIP | wxFULL_REPAINT_ON_RESIZE, 0, "status_line");
    SetSizer(topSizer);
    SetAutoLayout(true);
    topSizer->SetSizeHints(this);
    SetMinSize(wxSize(std::max(600, GetMinSize().x), std::max(500, GetMinSize().y)));
    // Opens as large as the table's columns and ten lines of the report ask, as far as the
    // screen allows.
    const wxSize least = GetMinSize();
    const int moreLines = (OpeningReportLines - ReportLines) * reportText->GetCharHeight();
    OpenWithin(
        this, wxSize(std::max(least.x, reportText->GetMinSize().x + peakList->GetBestSize().x + 32),
                     least.y + moreLines * 7 / 2));

    ShowReport();
}

namespace
{
ReportOrigin OriginOf(const DataPoint* const* table, const ReportSelection& selection)
{
    ReportOrigin origin;
    origin.table = table;
    origin.selection = selection;
    return origin;
}
} // namespace

Frm_Report::Frm_Report(wxWindow* parent, const DataPoint* const* table, int channels, int startX,
                       int graphWidth, float baseline, int threshold, float channel2Offset)
    : Frm_Report(
          parent,
          MakeReport(table, channels,
                     ReportSelection{baseline, threshold, channel2Offset, startX, graphWidth}),
          OriginOf(table, ReportSelection{baseline, threshold, channel2Offset, startX, graphWidth}))
{
}

wxPanel* Frm_Report::MakeButtonPanel()
{
    wxPanel* panel = new wxPanel(this, -1, wxDefaultPosition, wxDefaultSize,
                                 wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
    wxBoxSizer* sizer = new wxBoxSizer(wxHORIZONTAL);
    saveDataButton = MakeButton(panel, sizer, ID_SAVE_DATA, "Save Processed &Data");
    saveImageButton = MakeButton(panel, sizer, ID_SAVE_IMAGE, "Save &Graph Image");
    saveReportButton = MakeButton(panel, sizer, ID_SAVE_REPORT, "Save &Report");
    returnButton = MakeButton(panel, sizer, ID_RETURN, "Return to Post-&Collection");
    SizePanel(panel, sizer);
    return panel;
}

wxPanel* Frm_Report::MakeExportPanel()
{
    // The exports for other programs and for filing, in a row of their own below the window's
    // first four buttons.
    wxPanel* panel = new wxPanel(this, -1, wxDefaultPosition, wxDefaultSize,
                                 wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
    wxBoxSizer* sizer = new wxBoxSizer(wxHORIZONTAL);
    saveTableButton = MakeButton(panel, sizer, ID_SAVE_TABLE, "Save Peak &Table");
    savePdfButton = MakeButton(panel, sizer, ID_SAVE_PDF, "Save &PDF Report");
    savePlotButton = MakeButton(panel, sizer, ID_SAVE_PLOT, "Save P&lot");
    saveAndiButton = MakeButton(panel, sizer, ID_SAVE_ANDI, "Save &ANDI File");
    quantifyButton = MakeButton(panel, sizer, ID_QUANTIFY, "&Quantify...");
    // What each writes, in the tool's words, for a user who knows the tool.
    quantifyButton->SetToolTip("Calibrate and quantify a sequence of runs, this one among them, "
                               "as quorvex-cli batch does");
    saveTableButton->SetToolTip("The peak table as CSV, as quorvex-cli report --csv writes it");
    savePdfButton->SetToolTip(
        "The report as a PDF document, as quorvex-cli report --pdf writes it");
    savePlotButton->SetToolTip("The picture of quorvex-cli plot: SVG, PNG or PDF by the name's "
                               "extension");
    saveAndiButton->SetToolTip("One channel for chromatography software, as quorvex-cli export "
                               "--andi writes it: the channel of the peak chosen in the table, "
                               "else channel 1");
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
    // The graph takes what room is left; the controls decide how small the window can be.
    graph->SetMinSize(FromDIP(wxSize(240, 160)));
    sizer->Add(graph, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    SizePanel(panel, sizer);
    return panel;
}

wxPanel* Frm_Report::MakeTextPanel()
{
    // The report text and, beside it, the table of the same peaks.
    wxPanel* panel =
        new wxPanel(this, -1, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE, "panel");
    wxBoxSizer* sizer = new wxBoxSizer(wxHORIZONTAL);
    reportText = new wxTextCtrl(panel, -1, "", wxDefaultPosition, wxDefaultSize,
                                wxTE_MULTILINE | wxTE_READONLY, wxDefaultValidator, "text");
    // Room for ReportLines lines of the report at the window's smallest, each as wide as its
    // widest line (the frame around the peaks), so that none of them wraps.
    reportText->SetMinSize(reportText->GetSizeFromTextSize(
        reportText->GetTextExtent("--------------- BEGIN PEAK REPORT ---------------").x,
        ReportLines * reportText->GetCharHeight()));
    sizer->Add(reportText, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    peakList = new PeakList(panel, ID_PEAK_LIST, peakRows, origin);
    // The table scrolls sideways through its columns: at the window's smallest it needs no
    // more room than the text beside it, with which it shares what the window has.
    peakList->SetMinSize(reportText->GetMinSize());
    sizer->Add(peakList, 1, wxEXPAND | wxRIGHT | wxBOTTOM, 8);
    SizePanel(panel, sizer);
    return panel;
}

void Frm_Report::ShowReport()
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
    const TimeAxis& times = origin.times;
    graph->EnableReadout(0, times.Known() && times.Uniform() ? times.Interval() : 0.0);
    graph->Redraw();

    reportText->SetValue(wxString::FromUTF8(ShownPart(peaks->text, ShownReportLines).c_str()));
    // What the report leaves out of its text (a region still open at the end, a cluster the fit
    // left to the drop line, a peak the drifting baseline rises under), each on stderr and the
    // first in the status bar.
    const bool drifting = origin.mode == BaselineMode::Drift;
    const std::vector<std::string> notes =
        ReportNotes(*peaks, drifting ? origin.baselines : nullptr,
                    drifting ? &origin.drift : nullptr, origin.selection.start, NoteVoice::Window);
    wxString status = wxString::Format("%i points read", rows);
    for (const std::string& note : notes)
        std::fprintf(stderr, "%s\n", note.c_str());
    std::fflush(stderr);
    if (!notes.empty())
        status += "; " + wxString::FromUTF8(notes[0].c_str());
    if (notes.size() > 1)
        status += wxString::Format(" (and %zu more on stderr)", notes.size() - 1);
    SetStatusText(WithSettings(status, *config), 0);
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

ExportSource Frm_Report::Source() const
{
    ExportSource source;
    source.file = origin.file;
    source.table = origin.table;
    source.channels = peaks->channels;
    source.selection = origin.selection;
    source.mode = origin.mode;
    source.drift = origin.drift;
    source.report = peaks;
    source.baselines = origin.baselines;
    source.times = &origin.times;
    source.timesPath = origin.timesPath;
    return source;
}

wxString Frm_Report::ProposedName(const char* suffix, const char* fallback) const
{
    if (origin.file.empty())
        return fallback;
    return wxFileName(wxString::FromUTF8(origin.file.c_str())).GetName() + suffix;
}

std::vector<NamedFile> Frm_Report::ReadFiles() const
{
    // The run record and times file beside the data count also while no file has their names,
    // as the next reading would take one.
    std::vector<NamedFile> read;
    if (!origin.file.empty()) {
        read.emplace_back(origin.file);
        for (NamedFile& beside : RowTimesInputs(origin.file, TimeOptions()))
            read.push_back(std::move(beside));
    }
    for (const std::string& file : {origin.timesPath, hasCalibration ? calibration.methodFile : "",
                                    hasCalibration ? calibration.calibrationFile : ""})
        if (!file.empty())
            read.emplace_back(file);
    return read;
}

void Frm_Report::SaveChosen(const SaveDialog& dialog, const char* what, const Saver& save)
{
    const wxString name =
        ChooseFile(wxGetTranslation(dialog.message), ProposedName(dialog.suffix, dialog.fallback),
                   dialog.extension, saveFlags, dialog.types);
    if (name.empty())
        return;
    std::string problem;
    // No save takes the place of what the report was made from.
    const OutputClash clash = FindOutputClash(ReadFiles(), {std::string(name.fn_str())});
    if (!clash.output.empty()) {
        TellProblem(name, clash.problem);
        return;
    }
    const SaveResult result = save(name, &problem);
    if (result == SaveResult::NotMade)
        TellProblem(name, problem);
    else
        Tell(what, name, result);
}

void Frm_Report::OnSaveProcessedData(wxCommandEvent&)
{
    SaveChosen({"Choose a file to save the processed data to", "-processed.dat", "processed.dat",
                ".dat", FileTypes("Data files", "*.dat")},
               "processed data", [this](const wxString& name, std::string* problem) {
                   return SaveProcessedData(name, problem);
               });
}

void Frm_Report::OnSaveGraphImage(wxCommandEvent&)
{
    SaveChosen({"Choose a file to save the image to", "-graph.bmp", "graph.bmp", ".bmp",
                "BMP images (*.bmp)|*.bmp|PNG images (*.png)|*.png"},
               "graph image",
               [this](const wxString& name, std::string*) { return SaveGraphImage(name); });
}

void Frm_Report::OnSaveReport(wxCommandEvent&)
{
    SaveChosen({"Choose a file to save the report to", "-report.txt", "report.txt", ".txt",
                FileTypes("Text files", "*.txt")},
               "report",
               [this](const wxString& name, std::string*) { return SaveText(name, peaks->text); });
}

void Frm_Report::OnSavePeakTable(wxCommandEvent&)
{
    SaveChosen({"Choose a file to save the peak table to", "-peaks.csv", "peaks.csv", ".csv",
                FileTypes("CSV files", "*.csv")},
               "peak table", [this](const wxString& name, std::string*) {
                   return SaveBytes(name, PeakCsvText(Source()));
               });
}

void Frm_Report::OnSavePdfReport(wxCommandEvent&)
{
    SaveChosen({"Choose a file to save the PDF report to", ".pdf", "report.pdf", ".pdf",
                FileTypes("PDF documents", "*.pdf")},
               "PDF report", [this](const wxString& name, std::string* problem) {
                   // A long run read again and integrated for its amounts, and a document of
                   // many peaks, take a while: on a worker, behind progress that can cancel.
                   SaveResult result = SaveResult::NotMade;
                   LoadProgress loading;
                   WorkState state;
                   state.alsoCancels = &loading.cancel;
                   RunWithProgress(
                       this, wxGetTranslation("Quorvex (Trel 3) - Report"), state,
                       [](long long, long long) {
                           return wxString(wxGetTranslation("Saving the PDF report"));
                       },
                       [&] {
                           result = SavePdfReport(name, &loading, problem);
                           return result != SaveResult::Cancelled;
                       });
                   return result;
               });
}

Frm_Report::SaveResult Frm_Report::SavePdfReport(const wxString& name, LoadProgress* loading,
                                                 std::string* problem) const
{
    PdfContents contents;
    // The run record as it is now beside the file, as the tool reads it for its document.
    contents.hasRecord = !origin.file.empty() &&
                         ReadRunRecord(origin.file, &contents.record) == RunRecordStatus::Read;
    ExportSource source = Source();
    // With a calibration from the Quantify window, the document is the tool's with --method
    // and --calibration: the run as the method integrates it, and its amounts. The file is read
    // again for all its rows.
    PointTableLoader loader;
    FileReport byMethod;
    struct Rows {
        PointTable table = nullptr;
        int count = 0;
        ~Rows() { FreePointTable(table, count); }
    } rows;
    if (hasCalibration && !origin.file.empty()) {
        if (!loader.Load(origin.file.c_str(), loading)) {
            if (loading->cancel)
                return SaveResult::Cancelled;
            *problem = "the data file could not be read again for its amounts";
            return SaveResult::NotMade;
        }
        rows.count = loader.GetPointCount();
        rows.table = loader.ReleaseTable();
        Problem why;
        QuantSetup setup;
        setup.method = calibration.method;
        setup.curves = calibration.curves;
        setup.methodFile = calibration.methodFile;
        setup.methodSha256 = calibration.methodSha256;
        setup.calibrationFile = calibration.calibrationFile.empty()
                                    ? "made in the Quantify window, not saved"
                                    : calibration.calibrationFile;
        setup.calibrationSha256 = calibration.calibrationSha256;
        contents.tables.emplace_back();
        if (!MakeMethodReport(origin.file, LoadedRows{rows.table, rows.count, loader.GetChannels()},
                              setup.method, TimeOptions(), TextWanted::Yes, &byMethod, &why) ||
            !AmountsTable(setup, *byMethod.report, byMethod.times, byMethod.selection.start,
                          origin.file, &contents.tables.back(), &why, &contents.peakNames)) {
            *problem = why.subject + ": " + why.text;
            return SaveResult::NotMade;
        }
        contents.hasRecord = byMethod.hasRecord;
        contents.record = byMethod.record;
        source = byMethod.Source();
    }
    if (loading->cancel)
        return SaveResult::Cancelled;
    std::string bytes;
    bool tooMany = false;
    if (!MakePdfBytes(source, contents, &bytes, problem, &tooMany)) {
        if (tooMany)
            *problem += "; quorvex-cli report --pdf-all-peaks lists them all";
        return SaveResult::NotMade;
    }
    if (loading->cancel)
        return SaveResult::Cancelled;
    return SaveBytes(name, bytes);
}

void Frm_Report::OnSavePlot(wxCommandEvent&)
{
    SaveChosen({"Choose a file to save the plot to", "-plot.svg", "plot.svg", ".svg",
                "SVG pictures (*.svg)|*.svg|PNG images (*.png)|*.png|PDF documents (*.pdf)|*.pdf"},
               "plot", [this](const wxString& name, std::string* problem) {
                   PlotFormat format = PlotFormat::Svg;
                   if (!PlotFormatForPath(std::string(name.utf8_str()), &format)) {
                       *problem =
                           "the plot's format follows its name: end it in .svg, .png or .pdf";
                       return SaveResult::NotMade;
                   }
                   std::string bytes;
                   if (!MakePlotBytes(Source(), format, PlotWidth, PlotHeight, &bytes, problem))
                       return SaveResult::NotMade;
                   return SaveBytes(name, bytes);
               });
}

void Frm_Report::OnSaveAndi(wxCommandEvent&)
{
    // One channel a file: the channel of the peak chosen in the table, else the first.
    const long chosen = peakList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    const int channel = chosen >= 0 ? peakRows[static_cast<size_t>(chosen)].channel : 0;
    SaveChosen({"Choose a file to save the ANDI file to", ".cdf", "andi.cdf", ".cdf",
                FileTypes("ANDI files", "*.cdf")},
               channel == 0 ? "ANDI file of channel 1" : "ANDI file of channel 2",
               [this, channel](const wxString& name, std::string* problem) {
                   if (!origin.times.Known()) {
                       *problem = "the rows' times are not known (no run record beside the data "
                                  "file); an ANDI file needs them";
                       return SaveResult::NotMade;
                   }
                   std::string bytes;
                   if (!MakeAndiBytes(Source(), channel, &bytes, problem))
                       return SaveResult::NotMade;
                   return SaveBytes(name, bytes);
               });
}

void Frm_Report::OnQuantify(wxCommandEvent&)
{
    if (quantify) {
        quantify->Raise();
        return;
    }
    quantify = new Frm_Quantify(this, origin.file);
    quantify->SetCalibratedHandler([this](const Frm_Quantify::Calibrated& made) {
        calibration = made;
        hasCalibration = true;
    });
    quantify->Show(true);
}

void Frm_Report::OnPeakSelected(wxListEvent& event)
{
    const long item = event.GetIndex();
    if (item >= 0 && static_cast<size_t>(item) < peakRows.size()) {
        const PeakRow& row = peakRows[static_cast<size_t>(item)];
        graph->SetMarkedRange(row.start, row.end);
    }
}

void Frm_Report::OnPeakDeselected(wxListEvent&) { graph->SetMarkedRange(-1, -1); }

void Frm_Report::Tell(const char* what, const wxString& name, SaveResult result)
{
    // The window stays open after a failure, so that the user can read why and choose another
    // file; stderr gets the same text as the status bar.
    if (result == SaveResult::Saved) {
        SetStatusText(wxString("Saved ") + what + " to " + name, 0);
    } else if (result == SaveResult::Cancelled) {
        SetStatusText(wxString("Saving the ") + what + " cancelled; nothing was written.", 0);
    } else if (result == SaveResult::NotOpened) {
        PrintOpenFailure(name);
        SetStatusText(OpenFailureText(name), 0);
    } else {
        PrintWriteFailure(name);
        SetStatusText(WriteFailureText(name), 0);
    }
    Raise();
}

void Frm_Report::TellProblem(const wxString& name, const std::string& problem)
{
    const wxString text = "Not saved: " + name + ": " + wxString::FromUTF8(problem.c_str());
    fprintf(stderr, "%s\n", static_cast<const char*>(text.utf8_str()));
    fflush(stderr);
    SetStatusText(text, 0);
    Raise();
}

Frm_Report::SaveResult Frm_Report::SaveBytes(const wxString& name, const std::string& bytes)
{
    OutputFile file(static_cast<const char*>(name.fn_str()));
    if (!file.Open())
        return SaveResult::NotOpened;
    return Finish(file, file.Write(bytes));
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
    // Opened first, so that a file that cannot be opened is told apart from one that will not
    // take the image (a full disk).
    OutputFile file(static_cast<const char*>(name.fn_str()));
    if (!file.Open())
        return SaveResult::NotOpened;
    wxMemoryOutputStream encoded;
    if (!bitmap.ConvertToImage().SaveFile(encoded, png ? wxBITMAP_TYPE_PNG : wxBITMAP_TYPE_BMP))
        return SaveResult::NotWritten;
    std::string bytes(encoded.GetLength(), '\0');
    encoded.CopyTo(bytes.data(), bytes.size());
    return Finish(file, file.Write(bytes));
}

Frm_Report::SaveResult Frm_Report::SaveProcessedData(const wxString& name, std::string* problem)
{
    const std::string path = static_cast<const char*>(name.fn_str());
    // In drift mode the values are Hz above a drifting baseline, which the processed data's
    // layout cannot say: a note beside it does, as quorvex-cli writes it. The note may no more
    // take the place of what the report was made from than the data may (saved over the data
    // it would be the data's run record; saved as NAME, a data file NAME.json), nor of a FIFO.
    const NamedFile note = DriftNoteBeside(path, origin.mode);
    const OutputClash clash = FindOutputRefusal(ReadFiles(), {path, note});
    if (!clash.output.empty()) {
        *problem = clash.output + ": " + clash.problem;
        return SaveResult::NotMade;
    }
    OutputFile file(path.c_str());
    if (!file.Open())
        return SaveResult::NotOpened;
    // A block of rows at a time: the text of a long selection is many times its rows' size.
    const int block = 65536;
    bool written = true;
    for (int first = 0; written && first < peaks->rowCount; first += block)
        written = file.Write(peaks->ProcessedDataText(first, block));
    if (note.path.empty())
        return Finish(file, written);
    // Both complete before either takes its name, so that a failure leaves neither.
    if (!written)
        return SaveResult::NotWritten;
    OutputFile noteFile(note.path.c_str());
    if (!noteFile.Open() || !noteFile.Write(DriftNoteText(Source()))) {
        *problem = "the note beside it (" + note.path + ") could not be written";
        return SaveResult::NotMade;
    }
    // A note that cannot take its name puts the old processed data back; told as the tool
    // tells it, with what became of the old files.
    OutputFailure failure;
    if (CommitAllOrNone({&file, &noteFile}, &failure))
        return SaveResult::Saved;
    *problem = failure.path == path ? failure.problem : failure.path + ": " + failure.problem;
    return SaveResult::NotMade;
}

Frm_Report::SaveResult Frm_Report::SaveText(const wxString& name, const std::string& text)
{
    OutputFile file(static_cast<const char*>(name.fn_str()));
    if (!file.Open())
        return SaveResult::NotOpened;
    return Finish(file, file.Write(text));
}

Frm_Report::SaveResult Frm_Report::Finish(OutputFile& file, bool written)
{
    // A full disk or a lost device leaves the text incomplete, which the user must know; the
    // file then keeps what it held before.
    return written && file.Commit() ? SaveResult::Saved : SaveResult::NotWritten;
}

void Frm_Report::OnReturn(wxCommandEvent&) { Close(true); }

void Frm_Report::OnCharHook(wxKeyEvent& event)
{
    // Ctrl+W and Escape leave the window as "Return to Post-Collection" does. The key goes no
    // further: the post-collection window, this window's parent, would close itself on it too.
    const int key = event.GetKeyCode();
    if (key == WXK_ESCAPE || (key == 'W' && event.GetModifiers() == wxMOD_CONTROL)) {
        Close(true);
        return;
    }
    event.Skip();
}

void Frm_Report::OnClose(wxCloseEvent& event)
{
    // The Quantify window hands its close here: it goes, this window stays.
    if (quantify && event.GetEventObject() == quantify) {
        quantify->Destroy();
        quantify = nullptr;
        return;
    }
    // The post-collection window recognises this window by the event's id and destroys it.
    if (!GetParent()) { // nobody to hand the window back to: it ends itself
        Destroy();
        return;
    }
    GetParent()->GetEventHandler()->ProcessEvent(event);
    if (event.CanVeto())
        event.Veto(true);
}
