// Frm_Quantify.cpp: the Quantify window: the run list and the method as tables, the reading of
// a sequence, the work of Calibrate and the saves on a worker with their progress, and the
// curves and amounts Calibrate gives.
#include "Frm_Quantify.h"

#include "AmountsList.h"
#include "CurvePanel.h"
#include "FileChooser.h"
#include "FileIdentity.h"
#include "FrameSupport.h"
#include "OutputFile.h"
#include "QuantSetup.h"
#include "QuantTables.h"
#include "QuantifyWork.h"
#include "RunRecord.h"
#include "RunTable.h"
#include "StderrTee.h"
#include "WorkWithProgress.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/grid.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace
{

const int saveFlags = wxFD_SAVE | wxFD_OVERWRITE_PROMPT;
const int openFlags = wxFD_OPEN | wxFD_FILE_MUST_EXIST;
const char* const title = "Quorvex (Trel 3) - Quantify";

// The headings of the run list's fixed columns (RunList.h); an amount column per compound
// follows them.
const std::vector<std::string> runHeadings = {"File", "Type", "Amount", "Level", "Replicate of"};

// The method's fields, in the order the table lists them, and the words a choice may take
// (none: free text or a number).
struct MethodField {
    const char* name;
    std::vector<const char*> choices;
    bool number;   // written as a JSON number when the text reads as one
    bool optional; // left out when empty
};
const std::vector<MethodField> methodFields = {
    {"amount_unit", {}, false, false},
    {"response", {"area", "height"}, false, false},
    {"model", {"linear", "quadratic"}, false, false},
    {"weighting", {"none", "1/x", "1/x2"}, false, false},
    {"through_origin", {"false", "true"}, false, false},
    {"baseline_mode", {"drift", "constant"}, false, false},
    {"threshold", {}, true, false},
    {"drift_period_s", {}, true, true},
    {"internal_standard", {}, false, true},
    {"limits", {"ich", "din32645"}, false, true},
    {"check_tolerance_pct", {}, true, true},
};
const char* const compoundHeadings[4] = {"name", "channel", "retention_s", "window_s"};

std::string Trimmed(const wxString& text)
{
    std::string s = text.ToStdString(wxConvUTF8);
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// A cell's text as JSON: a number where it reads as one whole, else the text, so that the
// method's reader names the field that wants a number.
nlohmann::json Value(const std::string& text, bool number)
{
    if (number) {
        double v = 0.0;
        const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
        if (r.ec == std::errc() && r.ptr == text.data() + text.size()) {
            long long whole = 0;
            const auto w = std::from_chars(text.data(), text.data() + text.size(), whole);
            if (w.ec == std::errc() && w.ptr == text.data() + text.size())
                return whole;
            return v;
        }
    }
    if (text == "true" || text == "false")
        return text == "true";
    return text;
}

std::string Exact(double v)
{
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, v);
    return std::string(text, r.ptr);
}

std::string Folder(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

wxString FromUtf8(const std::string& s) { return wxString::FromUTF8(s.c_str()); }

// Each column of grid at least as wide as its heading, so that no heading is cut.
void FitHeadings(wxGrid* grid)
{
    const wxFont font = grid->GetLabelFont();
    for (int c = 0; c < grid->GetNumberCols(); ++c) {
        int width = 0, height = 0;
        grid->GetTextExtent(grid->GetColLabelValue(c), &width, &height, nullptr, nullptr, &font);
        grid->SetColSize(c, std::max(grid->GetColSize(c), width + 14));
    }
}

// The run list's type column offers the sequence file's four words.
wxGridCellAttr* TypeColumn()
{
    wxArrayString words;
    for (RunType t : {RunType::Blank, RunType::Standard, RunType::Check, RunType::Unknown})
        words.Add(RunTypeName(t));
    wxGridCellAttr* attr = new wxGridCellAttr;
    attr->SetEditor(new wxGridCellChoiceEditor(words, false));
    return attr;
}

// What writing a file came to.
enum class Written { Whole, Failed, Cancelled };

// Writes bytes where path will show them only once they are all there; a cancel between two
// pieces leaves nothing and the file at path as it was. Failed with why.
Written WriteWhole(const std::string& path, const std::string& bytes, WorkState& state,
                   std::string* why)
{
    const size_t piece = 1 << 20;
    OutputFile file(path);
    bool ok = file.Open();
    state.total = 0; // the bar pulses: a file is written in moments
    for (size_t at = 0; ok && at < bytes.size() && !state.cancel; at += piece)
        ok = file.Write(bytes.substr(at, piece));
    if (ok && state.cancel)
        return Written::Cancelled; // the file, never committed, goes with `file`
    if (!ok || !file.Commit()) {
        *why = file.GetError().empty() ? "could not be written" : file.GetError();
        return Written::Failed;
    }
    return Written::Whole;
}

// A run's file as it is opened: relative to the folder of the sequence file (empty: the
// working directory).
std::string RunPathIn(const std::string& folder, const std::string& file)
{
    if (file.empty() || file[0] == '/')
        return file;
    return folder + file;
}

// A file's name as a run list beside a sequence file in folder keeps it: relative where it
// lies in that folder.
std::string RunNameIn(const std::string& folder, const std::string& path)
{
    if (!folder.empty() && path.compare(0, folder.size(), folder) == 0 &&
        path.find('/', folder.size()) == std::string::npos)
        return path.substr(folder.size());
    return path;
}

// The progress dialog's text: what is done, and how far when the work says.
std::function<wxString(long long, long long)> Saying(const wxString& doing, const char* step)
{
    return [doing, step](long long done, long long total) {
        if (total <= 0 || !step)
            return doing;
        return wxString::Format("%s: %s %lld of %lld", doing, step, std::min(done + 1, total),
                                total);
    };
}

} // namespace

wxBEGIN_EVENT_TABLE(Frm_Quantify, wxFrame)
    EVT_BUTTON(ID_ADD_RUNS, Frm_Quantify::OnAddRuns)
    EVT_BUTTON(ID_OPEN_SEQUENCE, Frm_Quantify::OnOpenSequence)
    EVT_BUTTON(ID_OPEN_METHOD, Frm_Quantify::OnOpenMethod)
    EVT_BUTTON(ID_OPEN_CALIBRATION, Frm_Quantify::OnOpenCalibration)
    EVT_BUTTON(ID_SAVE_METHOD, Frm_Quantify::OnSaveMethod)
    EVT_BUTTON(ID_CALIBRATE, Frm_Quantify::OnCalibrate)
    EVT_BUTTON(ID_SAVE_SEQUENCE, Frm_Quantify::OnSaveSequence)
    EVT_BUTTON(ID_SAVE_CALIBRATION, Frm_Quantify::OnSaveCalibration)
    EVT_BUTTON(ID_SAVE_AMOUNTS, Frm_Quantify::OnSaveAmounts)
    EVT_BUTTON(ID_SAVE_REPORT, Frm_Quantify::OnSaveReport)
    EVT_GRID_CELL_CHANGED(Frm_Quantify::OnCellChanged)
    EVT_CHOICE(ID_CURVE_CHOICE, Frm_Quantify::OnCurveChosen)
    EVT_CHAR_HOOK(Frm_Quantify::OnCharHook)
    EVT_CLOSE(Frm_Quantify::OnClose)
wxEND_EVENT_TABLE()

Frm_Quantify::Frm_Quantify(wxWindow* parent, const std::string& runFile)
    : wxFrame(parent, -1, wxGetTranslation(title), wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE, "frame")
{
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    top->Add(MakeButtons(), 0, wxEXPAND, 0);
    top->Add(MakeTables(), 3, wxEXPAND, 0);
    top->Add(MakeResults(), 2, wxEXPAND, 0);
    CreateStatusBar(1, wxST_SIZEGRIP | wxFULL_REPAINT_ON_RESIZE, 0, "status_line");
    SetSizer(top);
    SetAutoLayout(true);
    top->SetSizeHints(this);
    KeepContentMinimum(this, wxSize(600, 500));
    OpenWithin(this, wxSize(1180, 820));

    // A method to begin from: the defaults, and no compounds until one is opened or typed in.
    QuantMethod start;
    start.amountUnit = "mg/L";
    ShowMethod(start);
    if (!runFile.empty())
        AddRuns({runFile});
    Tell("Open a sequence or add runs, open a method or fill in its fields, then Calibrate.");
}

Frm_Quantify::~Frm_Quantify() = default;

wxButton* Frm_Quantify::AddButton(wxPanel* panel, wxSizer* sizer, int id, const char* label,
                                  const char* tip)
{
    wxButton* button = new wxButton(panel, id, wxGetTranslation(label), wxDefaultPosition,
                                    wxSize(150, 40), 0, wxDefaultValidator, "button");
    const wxSize best = button->GetBestSize();
    button->SetMinSize(wxSize(std::max(150, best.x), std::max(40, best.y)));
    button->SetToolTip(tip);
    sizer->Add(button, 1, wxALL, 6);
    return button;
}

wxPanel* Frm_Quantify::MakeButtons()
{
    wxPanel* panel = new wxPanel(this, -1, wxDefaultPosition, wxDefaultSize,
                                 wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
    wxBoxSizer* rows = new wxBoxSizer(wxVERTICAL);
    wxBoxSizer* first = new wxBoxSizer(wxHORIZONTAL);
    AddButton(panel, first, ID_ADD_RUNS, "Add &Runs...", "Add data files to the run list");
    AddButton(panel, first, ID_OPEN_SEQUENCE, "&Open Sequence...",
              "Read a sequence file (CSV) into the run list");
    AddButton(panel, first, ID_OPEN_METHOD, "Open &Method...", "Read a method file (JSON)");
    AddButton(panel, first, ID_SAVE_METHOD, "Save Met&hod",
              "Write the method's fields as a method file");
    AddButton(panel, first, ID_CALIBRATE, "Ca&librate",
              "Integrate every run, fit each compound's curve and quantify the runs, as "
              "quorvex-cli batch does");
    wxBoxSizer* second = new wxBoxSizer(wxHORIZONTAL);
    AddButton(panel, second, ID_OPEN_CALIBRATION, "Open &Calibration...",
              "Read a calibration file (JSON) made with the method, for the report window's PDF");
    AddButton(panel, second, ID_SAVE_SEQUENCE, "Save &Sequence",
              "The run list as a sequence file, as quorvex-cli batch reads it");
    AddButton(panel, second, ID_SAVE_CALIBRATION, "Save Calibra&tion",
              "The calibration file quorvex-cli batch -o writes");
    AddButton(panel, second, ID_SAVE_AMOUNTS, "Save &Amounts",
              "The amounts table quorvex-cli batch --csv writes");
    AddButton(panel, second, ID_SAVE_REPORT, "Save &Batch Report",
              "The report quorvex-cli batch --pdf writes");
    rows->Add(first, 0, wxEXPAND, 0);
    rows->Add(second, 0, wxEXPAND, 0);
    SizePanel(panel, rows);
    return panel;
}

wxPanel* Frm_Quantify::MakeTables()
{
    wxPanel* panel =
        new wxPanel(this, -1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "panel");
    wxBoxSizer* sizer = new wxBoxSizer(wxHORIZONTAL);
    wxBoxSizer* runs = new wxBoxSizer(wxVERTICAL);
    runs->Add(new wxStaticText(panel, -1, "Runs"), 0, wxLEFT | wxTOP, 6);
    // The tables and lists scroll: they need little room of their own, and take their share of
    // what the window has, so that it shrinks to a small screen with every part in view.
    runGrid = new wxGrid(panel, ID_RUNS);
    runGrid->SetMinSize(FromDIP(wxSize(300, 100)));
    runTable = new RunTable(runHeadings);
    runGrid->SetTable(runTable, true);
    runGrid->SetRowLabelSize(60);
    runGrid->SetColSize(RUN_FILE, 200);
    runGrid->SetColAttr(RUN_TYPE, TypeColumn());
    FitHeadings(runGrid);
    runs->Add(runGrid, 1, wxEXPAND | wxALL, 6);
    sizer->Add(runs, 3, wxEXPAND, 0);

    wxBoxSizer* method = new wxBoxSizer(wxVERTICAL);
    method->Add(new wxStaticText(panel, -1, "Method"), 0, wxLEFT | wxTOP, 6);
    methodGrid = new wxGrid(panel, ID_METHOD);
    methodGrid->SetMinSize(FromDIP(wxSize(300, 90)));
    methodGrid->CreateGrid(static_cast<int>(methodFields.size()), 1);
    methodGrid->SetColLabelValue(0, "Value");
    methodGrid->SetRowLabelSize(140);
    methodGrid->SetColSize(0, 130);
    for (size_t r = 0; r < methodFields.size(); ++r) {
        const MethodField& f = methodFields[r];
        methodGrid->SetRowLabelValue(static_cast<int>(r), f.name);
        if (!f.choices.empty()) {
            wxArrayString words;
            if (f.optional)
                words.Add("");
            for (const char* w : f.choices)
                words.Add(w);
            methodGrid->SetCellEditor(static_cast<int>(r), 0,
                                      new wxGridCellChoiceEditor(words, false));
        }
    }
    method->Add(methodGrid, 1, wxEXPAND | wxLEFT | wxRIGHT, 6);
    method->Add(new wxStaticText(panel, -1, "Compounds"), 0, wxLEFT | wxTOP, 6);
    compoundGrid = new wxGrid(panel, ID_COMPOUNDS);
    compoundGrid->SetMinSize(FromDIP(wxSize(300, 70)));
    compoundGrid->CreateGrid(1, 4);
    compoundGrid->SetRowLabelSize(30);
    for (int c = 0; c < 4; ++c)
        compoundGrid->SetColLabelValue(c, compoundHeadings[c]);
    FitHeadings(compoundGrid);
    method->Add(compoundGrid, 1, wxEXPAND | wxALL, 6);
    sizer->Add(method, 2, wxEXPAND, 0);
    SizePanel(panel, sizer);
    return panel;
}

wxPanel* Frm_Quantify::MakeResults()
{
    wxPanel* panel =
        new wxPanel(this, -1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "panel");
    wxBoxSizer* sizer = new wxBoxSizer(wxHORIZONTAL);
    wxBoxSizer* curves = new wxBoxSizer(wxVERTICAL);
    curveChoice = new wxChoice(panel, ID_CURVE_CHOICE);
    curves->Add(curveChoice, 0, wxLEFT | wxTOP, 6);
    curvePanel = new CurvePanel(panel, -1);
    curves->Add(curvePanel, 1, wxEXPAND | wxALL, 6);
    sizer->Add(curves, 1, wxEXPAND, 0);
    amountsList = new AmountsList(panel, ID_AMOUNTS);
    amountsList->SetMinSize(FromDIP(wxSize(300, 100)));
    sizer->Add(amountsList, 1, wxEXPAND | wxALL, 6);
    SizePanel(panel, sizer);
    return panel;
}

void Frm_Quantify::Tell(const wxString& text) { SetStatusText(text, 0); }

// The method's fields -----------------------------------------------------------------------

void Frm_Quantify::ShowMethod(const QuantMethod& m)
{
    filling = true;
    const std::vector<std::string> values = {
        m.amountUnit,
        ResponseKindName(m.response),
        CurveModelName(m.curve.model),
        WeightingName(m.curve.weighting),
        m.curve.throughOrigin ? "true" : "false",
        BaselineModeName(m.baselineMode),
        std::to_string(m.threshold),
        m.driftPeriodS > 0.0 ? Exact(m.driftPeriodS) : "",
        m.internalStandard,
        m.curve.limits == LimitsRule::Ich ? "" : LimitsRuleName(m.curve.limits),
        m.checkTolerancePct == DefaultCheckTolerancePct ? "" : Exact(m.checkTolerancePct),
    };
    for (size_t r = 0; r < values.size(); ++r)
        methodGrid->SetCellValue(static_cast<int>(r), 0, FromUtf8(values[r]));
    const int rows = compoundGrid->GetNumberRows();
    compoundGrid->DeleteRows(0, rows);
    compoundGrid->AppendRows(static_cast<int>(m.compounds.size()) + 1);
    for (size_t k = 0; k < m.compounds.size(); ++k) {
        const QuantCompound& c = m.compounds[k];
        const int r = static_cast<int>(k);
        compoundGrid->SetCellValue(r, 0, FromUtf8(c.name));
        compoundGrid->SetCellValue(r, 1, std::to_string(c.channel));
        compoundGrid->SetCellValue(r, 2, Exact(c.retentionS));
        compoundGrid->SetCellValue(r, 3, Exact(c.windowS));
    }
    filling = false;
    ShapeRunGrid();
}

bool Frm_Quantify::MethodFromFields(QuantMethod* method, std::string* error) const
{
    nlohmann::json doc = nlohmann::json::object();
    for (size_t r = 0; r < methodFields.size(); ++r) {
        const MethodField& f = methodFields[r];
        const std::string text = Trimmed(methodGrid->GetCellValue(static_cast<int>(r), 0));
        if (text.empty())
            continue; // an optional field takes its default; the reader names a missing one
        doc[f.name] = Value(text, f.number);
    }
    nlohmann::json compounds = nlohmann::json::array();
    for (int r = 0; r < compoundGrid->GetNumberRows(); ++r) {
        nlohmann::json c = nlohmann::json::object();
        bool any = false;
        for (int col = 0; col < 4; ++col) {
            const std::string text = Trimmed(compoundGrid->GetCellValue(r, col));
            any = any || !text.empty();
            if (!text.empty())
                c[compoundHeadings[col]] = Value(text, col > 0);
        }
        if (any)
            compounds.push_back(c);
    }
    doc["compounds"] = compounds;
    return ParseQuantMethod(doc.dump(), method, error);
}

bool Frm_Quantify::OpenMethod(const std::string& path)
{
    QuantMethod method;
    Problem problem;
    std::string sha256;
    if (!ReadQuantMethod(path, &method, &problem, &sha256)) {
        Tell("Not opened: " + FromUtf8(problem.subject + ": " + problem.text));
        return false;
    }
    ShowMethod(method);
    methodFile = path;
    methodEdited = false;
    NameMethodBy(sha256);
    Forget();
    Tell("Method " + FromUtf8(path) + " opened.");
    return true;
}

void Frm_Quantify::NameMethodBy(const std::string& sha256)
{
    methodSha256.clear();
    methodUnnamed.clear();
    if (!GivesBytesAgain(methodFile, &methodUnnamed))
        return;
    if (sha256.empty()) {
        methodUnnamed = "the SHA-256 digest failed";
        return;
    }
    methodSha256 = sha256;
}

bool Frm_Quantify::OpenCalibration(const std::string& path)
{
    EndEdits();
    QuantMethod method;
    std::string error;
    if (!MethodFromFields(&method, &error)) {
        Tell("Not opened: a calibration is made with a method; the method: " + FromUtf8(error));
        return false;
    }
    Calibrated opened;
    Problem problem;
    if (!ReadCalibration(path, method, &opened.curves, &problem, &opened.calibrationSha256)) {
        Tell("Not opened: " + FromUtf8(problem.subject + ": " + problem.text));
        return false;
    }
    // Named on paper by a file the curves can be read from again.
    if (!GivesBytesAgain(path, &error) || opened.calibrationSha256.empty()) {
        Tell("Not opened: " +
             FromUtf8(path + ": " + (error.empty() ? "the SHA-256 digest failed" : error)));
        return false;
    }
    Forget();
    opened.method = method;
    opened.methodFile = methodFile;
    if (!methodFile.empty() && !methodEdited)
        opened.methodSha256 = methodSha256;
    opened.calibrationFile = path;
    // Shown as Calibrate shows its curves; the saves still want a Calibrate of the run list.
    input = BatchInput();
    input.method = method;
    outputs.curves = opened.curves;
    ShowResults({});
    Tell("Calibration " + FromUtf8(path) +
         " opened: " + FromUtf8(std::to_string(opened.curves.size())) +
         (opened.curves.size() == 1 ? " curve." : " curves."));
    if (onCalibrated)
        onCalibrated(opened);
    return true;
}

// The run list -----------------------------------------------------------------------------

void Frm_Quantify::ShapeRunGrid()
{
    QuantMethod method;
    std::string error;
    std::vector<std::string> wanted;
    if (MethodFromFields(&method, &error))
        wanted = AmountColumnsOf(method);
    if (wanted == amountColumns)
        return;
    // Each compound's amounts stay with their compound's column.
    std::vector<std::string> headings;
    std::vector<int> from;
    for (const std::string& name : wanted) {
        headings.push_back("Amount " + name);
        const auto old = std::find(amountColumns.begin(), amountColumns.end(), name);
        from.push_back(old == amountColumns.end()
                           ? -1
                           : RUN_FIXED + static_cast<int>(old - amountColumns.begin()));
    }
    filling = true;
    runTable->Reshape(headings, from);
    amountColumns = wanted;
    filling = false;
    FitHeadings(runGrid);
    runGrid->ForceRefresh();
}

void Frm_Quantify::EndEdits()
{
    for (wxGrid* grid : {runGrid, methodGrid, compoundGrid})
        if (grid->IsCellEditControlEnabled())
            grid->DisableCellEditControl(); // its text goes into the cell, as Enter does
}

bool Frm_Quantify::ReadRunList(const QuantMethod& method, Sequence* sequence, std::string* error,
                               bool* cancelled)
{
    // The worker reads a copy: the cells stay the window's to draw meanwhile.
    const RunRows rows = runTable->GetRows();
    const std::vector<std::string> columns = amountColumns;
    bool read = false;
    WorkState state;
    *cancelled = RunWithProgress(this, wxGetTranslation(title), state,
                                 Saying(wxGetTranslation("Reading the run list"), nullptr), [&] {
                                     read = SequenceOfRows(rows, columns, method, sequence, error);
                                     return !state.cancel;
                                 }) == WorkEnd::Cancelled;
    return read && !*cancelled;
}

void Frm_Quantify::AddRuns(const std::vector<std::string>& paths)
{
    filling = true;
    const std::string folder = Folder(sequenceFile);
    int row = runGrid->GetNumberRows() - 1; // the empty row at the end
    for (const std::string& path : paths) {
        if (row < 0 || !Trimmed(runGrid->GetCellValue(row, RUN_FILE)).empty()) {
            runGrid->AppendRows(1);
            row = runGrid->GetNumberRows() - 1;
        }
        runGrid->SetCellValue(row, RUN_FILE, FromUtf8(RunNameIn(folder, path)));
        runGrid->SetCellValue(row, RUN_TYPE, "unknown");
        runGrid->AppendRows(1);
        row = runGrid->GetNumberRows() - 1;
    }
    filling = false;
    Forget();
}

bool Frm_Quantify::OpenSequence(const std::string& path)
{
    EndEdits();
    QuantMethod method;
    std::string error;
    if (!MethodFromFields(&method, &error)) {
        Tell("Not opened: a sequence names the method's compounds; the method: " + FromUtf8(error));
        return false;
    }
    ShapeRunGrid();
    const std::vector<std::string> columns = amountColumns;
    Sequence sequence;
    Problem problem;
    RunRows rows;
    bool read = false;
    WorkState state;
    const WorkEnd end = RunWithProgress(
        this, wxGetTranslation(title), state,
        Saying(wxGetTranslation("Reading the sequence ") + FromUtf8(path), nullptr), [&] {
            read = ReadSequence(path, method, &sequence, &problem);
            if (read && !state.cancel)
                rows = RowsOfSequence(sequence, method, columns);
            return !state.cancel;
        });
    if (end == WorkEnd::Cancelled) {
        Tell("Opening the sequence cancelled; the run list is as it was.");
        return false;
    }
    if (!read) {
        Tell("Not opened: " + FromUtf8(problem.subject + ": " + problem.text));
        return false;
    }
    sequenceFile = path;
    filling = true;
    runTable->Replace(std::move(rows));
    filling = false;
    runGrid->ForceRefresh();
    Forget();
    Tell("Sequence " + FromUtf8(path) +
         " opened: " + FromUtf8(std::to_string(sequence.runs.size())) + " runs.");
    return true;
}

// Calibrate ----------------------------------------------------------------------------------

bool Frm_Quantify::Calibrate()
{
    EndEdits();
    QuantMethod method;
    std::string error;
    if (!MethodFromFields(&method, &error)) {
        Tell("Not calibrated: the method: " + FromUtf8(error));
        return false;
    }
    // All the work on the worker, from copies: the run list read, each run integrated, the
    // curves fitted and the runs quantified.
    const RunRows rows = runTable->GetRows();
    const std::vector<std::string> columns = amountColumns;
    const std::string folder = Folder(sequenceFile);
    BatchInput in;
    in.method = method;
    in.methodFile = methodFile;
    in.sequenceFile = sequenceFile;
    in.programVersion = ProgramVersionText();
    BatchOutputs made;
    AmountsCells cells;
    std::vector<std::string> notes; // what a user should know of the runs, as batch tells it
    bool listRead = false, composed = false;
    Problem problem;
    LoadProgress loading;
    WorkState state;
    state.alsoCancels = &loading.cancel;
    StderrTee printed; // the status line repeats what a refused run's check printed
    const WorkEnd end = RunWithProgress(
        this, wxGetTranslation(title), state,
        [](long long done, long long total) {
            if (total <= 0)
                return wxString(wxGetTranslation("Reading the run list"));
            if (done >= total)
                return wxString(wxGetTranslation("Fitting the curves and quantifying the runs"));
            return wxString::Format(wxGetTranslation("Integrating run %lld of %lld"), done + 1,
                                    total);
        },
        [&] {
            if (!SequenceOfRows(rows, columns, method, &in.sequence, &error))
                return true;
            listRead = true;
            state.total = static_cast<long long>(in.sequence.runs.size());
            for (const SequenceRun& run : in.sequence.runs) {
                if (state.cancel)
                    return false;
                RunResult result;
                in.paths.push_back(RunPathIn(folder, run.file));
                if (!IntegrateRun(method, in.paths.back(), run.file, &loading, &result, &notes,
                                  &problem))
                    return !loading.cancel;
                in.results.push_back(result);
                ++state.done;
            }
            if (state.cancel)
                return false;
            composed = ComposeBatch(in, &made, &problem);
            if (composed)
                cells = AmountsCellsOf(method, made.lines);
            return true;
        });
    const std::string diagnostics = printed.Finish();
    if (end == WorkEnd::Cancelled) {
        Tell("Calibrate cancelled; nothing was changed.");
        return false;
    }
    if (!listRead) {
        Tell("Not calibrated: the run list: " + FromUtf8(error));
        return false;
    }
    if (!composed) {
        wxString text = "Not calibrated: " + FromUtf8(problem.subject + ": " + problem.text);
        const wxString summary = SummarizeDiagnostics(diagnostics);
        if (!summary.empty())
            text += " (" + summary + ")";
        Tell(text);
        return false;
    }
    input = in;
    outputs = made;
    calibrated = true;
    calibrationFile.clear();
    ShowResults(std::move(cells));
    std::string summary = outputs.summary;
    summary.erase(0, summary.find(' ') + 1); // "batch: " is the tool's
    // What batch would say of the runs (a times file beside one that could not be used):
    // every note on stderr, as the tool prints them, and the first in the status line.
    for (const std::string& note : notes)
        std::fprintf(stderr, "%s\n", note.c_str());
    std::fflush(stderr);
    if (!notes.empty())
        summary += "; " + notes.front() +
                   (notes.size() > 1
                        ? " (and " + std::to_string(notes.size() - 1) + " more on standard error)"
                        : std::string());
    Tell("Calibrated: " + FromUtf8(summary));
    if (onCalibrated)
        onCalibrated(Made());
    return true;
}

Frm_Quantify::Calibrated Frm_Quantify::Made() const
{
    Calibrated made;
    made.method = input.method;
    made.methodFile = methodFile;
    if (!methodFile.empty() && !methodEdited)
        made.methodSha256 = methodSha256;
    made.curves = outputs.curves;
    made.calibrationFile = calibrationFile;
    made.calibrationSha256 = Sha256Of(outputs.calibrationJson);
    return made;
}

void Frm_Quantify::ShowResults(AmountsCells cells)
{
    curveChoice->Clear();
    for (const CompoundCalibration& cc : outputs.curves)
        curveChoice->Append(FromUtf8(cc.name));
    if (!outputs.curves.empty()) {
        curveChoice->SetSelection(0);
        curvePanel->Show(outputs.curves[0].curve, input.method.amountUnit,
                         ResponseUnit(input.method));
    } else {
        curvePanel->Clear();
    }
    amountsList->SetCells(std::move(cells));
}

void Frm_Quantify::Forget()
{
    if (!calibrated && outputs.curves.empty()) // nothing made, and no calibration opened
        return;
    calibrated = false;
    outputs = BatchOutputs();
    calibrationFile.clear();
    curveChoice->Clear();
    curvePanel->Clear();
    amountsList->SetCells({});
}

// The saves -------------------------------------------------------------------------------------

bool Frm_Quantify::SaveChosen(const char* message, const wxString& proposed, const char* extension,
                              const wxString& types, const char* what, const char* doing,
                              const char* step, const std::function<bool(std::string*)>& ready,
                              const Maker& make, std::string* savedTo)
{
    std::string why;
    if (!ready(&why)) {
        Tell("Nothing saved: " + FromUtf8(why));
        return false;
    }
    const wxString name =
        ChooseFile(wxGetTranslation(message), proposed, extension, saveFlags, types);
    if (name.empty())
        return false;
    const std::string path = name.ToStdString(wxConvUTF8);
    bool made = false;
    Written written = Written::Failed;
    WorkState state;
    const WorkEnd end = RunWithProgress(this, wxGetTranslation(title), state,
                                        Saying(wxGetTranslation(doing), step), [&] {
                                            std::string bytes;
                                            made = make(path, state, &bytes, &why);
                                            if (state.cancel)
                                                return false;
                                            if (!made)
                                                return true;
                                            written = WriteWhole(path, bytes, state, &why);
                                            return written != Written::Cancelled;
                                        });
    if (end == WorkEnd::Cancelled) {
        Tell(wxString(doing) + " cancelled; nothing was written.");
        return false;
    }
    if (!made) {
        Tell("Nothing saved: " + FromUtf8(why));
        return false;
    }
    if (written != Written::Whole) {
        PrintWriteFailure(name);
        Tell(WriteFailureText(name) + " (" + FromUtf8(why) + ")");
        return false;
    }
    if (savedTo)
        *savedTo = path;
    Tell(wxString("Saved ") + what + " to " + name);
    return true;
}

void Frm_Quantify::OnSaveSequence(wxCommandEvent&)
{
    EndEdits();
    QuantMethod method;
    std::string error;
    if (!MethodFromFields(&method, &error)) {
        Tell("Nothing saved: a sequence names the method's compounds; the method: " +
             FromUtf8(error));
        return;
    }
    Sequence sequence;
    bool cancelled = false;
    if (!ReadRunList(method, &sequence, &error, &cancelled)) {
        Tell(cancelled ? wxString("Saving the sequence cancelled; nothing was written.")
                       : "Nothing saved: the run list: " + FromUtf8(error));
        return;
    }
    const std::string before = Folder(sequenceFile);
    const std::vector<std::string> columns = amountColumns;
    RunRows rows;
    std::string saved;
    if (!SaveChosen(
            "Choose a file to save the sequence to", "sequence.csv", ".csv",
            FileTypes("CSV files", "*.csv"), "the sequence", "Saving the sequence", nullptr,
            [](std::string*) { return true; },
            [&](const std::string& path, WorkState& state, std::string* bytes, std::string*) {
                // The runs' names are relative to the sequence's folder: in a new folder they
                // name the same files from there, and a replicate its first injection by the
                // name that run now has.
                const std::string after = Folder(path);
                if (after != before) {
                    std::map<std::string, std::string> renamed;
                    for (SequenceRun& run : sequence.runs) {
                        const std::string now = RunNameIn(after, RunPathIn(before, run.file));
                        renamed[run.file] = now;
                        run.file = now;
                    }
                    for (SequenceRun& run : sequence.runs)
                        if (!run.replicateOf.empty())
                            run.replicateOf = renamed[run.replicateOf];
                }
                *bytes = SequenceCsv(sequence, method);
                if (!state.cancel)
                    rows = RowsOfSequence(sequence, method, columns);
                return true;
            },
            &saved))
        return;
    sequenceFile = saved;
    filling = true;
    runTable->Replace(std::move(rows));
    filling = false;
    runGrid->ForceRefresh();
}

void Frm_Quantify::OnSaveMethod(wxCommandEvent&)
{
    EndEdits();
    QuantMethod method;
    std::string text, saved;
    const bool done = SaveChosen(
        "Choose a file to save the method to", "method.json", ".json",
        FileTypes("Method files", "*.json"), "the method", "Saving the method", nullptr,
        [&](std::string* why) {
            if (!MethodFromFields(&method, why)) {
                *why = "the method: " + *why;
                return false;
            }
            text = nlohmann::json::parse(MethodJsonText(method)).dump(2) + "\n";
            return true;
        },
        [&](const std::string&, WorkState&, std::string* bytes, std::string*) {
            *bytes = text;
            return true;
        },
        &saved);
    if (done) {
        methodFile = saved;
        methodEdited = false;
        NameMethodBy(Sha256Of(text));
        Forget();
    }
}

void Frm_Quantify::OnSaveCalibration(wxCommandEvent&)
{
    std::string saved;
    if (SaveChosen(
            "Choose a file to save the calibration to", "calibration.json", ".json",
            FileTypes("Calibration files", "*.json"), "the calibration", "Saving the calibration",
            nullptr,
            [&](std::string* why) {
                if (!calibrated) {
                    *why = "Calibrate first";
                    return false;
                }
                if (methodEdited || methodFile.empty()) {
                    *why = "the calibration names its method's file: save the method first "
                           "(Save Method) and Calibrate";
                    return false;
                }
                return true;
            },
            [this](const std::string&, WorkState&, std::string* bytes, std::string*) {
                *bytes = outputs.calibrationJson;
                return true;
            },
            &saved)) {
        calibrationFile = saved;
        if (onCalibrated)
            onCalibrated(Made());
    }
}

void Frm_Quantify::OnSaveAmounts(wxCommandEvent&)
{
    SaveChosen(
        "Choose a file to save the amounts to", "amounts.csv", ".csv",
        FileTypes("CSV files", "*.csv"), "the amounts", "Saving the amounts", nullptr,
        [this](std::string* why) {
            if (!calibrated)
                *why = "Calibrate first";
            return calibrated;
        },
        [this](const std::string&, WorkState&, std::string* bytes, std::string*) {
            *bytes = outputs.amountsCsv;
            return true;
        });
}

void Frm_Quantify::OnSaveReport(wxCommandEvent&)
{
    BatchInput in = input;
    SaveChosen(
        "Choose a file to save the batch report to", "batch.pdf", ".pdf",
        FileTypes("PDF documents", "*.pdf"), "the batch report", "Saving the batch report", "page",
        [this](std::string* why) {
            if (!calibrated) {
                *why = "Calibrate first";
                return false;
            }
            if (methodEdited || methodFile.empty()) {
                *why = "the report names its method's file: save the method first "
                       "(Save Method) and Calibrate";
                return false;
            }
            return true;
        },
        [&](const std::string&, WorkState& state, std::string* bytes, std::string* why) {
            in.madeUtc = CurrentUtcText();
            in.calibrationFile = calibrationFile.empty() ? "not saved" : calibrationFile;
            if (methodSha256.empty()) {
                *why = methodFile + ": " + methodUnnamed;
                return false;
            }
            in.methodSha256 = methodSha256;
            // Page by page, so that a long report can be called off.
            in.pageDone = [&state](int page, int pages) {
                state.total = pages;
                state.done = page;
                return !state.cancel;
            };
            // From the results shown, which batch's report is made from.
            Problem problem;
            if (!MakeBatchReport(in, outputs, bytes, &problem)) {
                *why = problem.subject + ": " + problem.text;
                return false;
            }
            return true;
        });
}

// The dialogs and the tables' edits -----------------------------------------------------------

void Frm_Quantify::OnAddRuns(wxCommandEvent&)
{
    const wxString name = ChooseFile(wxGetTranslation("Choose a data file to add to the runs"), "",
                                     ".dat", openFlags, FileTypes("Data files", "*.dat"));
    if (!name.empty()) {
        AddRuns({name.ToStdString(wxConvUTF8)});
        Tell("Added " + name + ": set its type, and a standard's or check's amount.");
    }
}

void Frm_Quantify::OnOpenSequence(wxCommandEvent&)
{
    const wxString name = ChooseFile(wxGetTranslation("Choose a sequence file to open"), "", ".csv",
                                     openFlags, FileTypes("CSV files", "*.csv"));
    if (!name.empty())
        OpenSequence(name.ToStdString(wxConvUTF8));
}

void Frm_Quantify::OnOpenMethod(wxCommandEvent&)
{
    const wxString name = ChooseFile(wxGetTranslation("Choose a method file to open"), "", ".json",
                                     openFlags, FileTypes("Method files", "*.json"));
    if (!name.empty())
        OpenMethod(name.ToStdString(wxConvUTF8));
}

void Frm_Quantify::OnOpenCalibration(wxCommandEvent&)
{
    const wxString name = ChooseFile(wxGetTranslation("Choose a calibration file to open"), "",
                                     ".json", openFlags, FileTypes("Calibration files", "*.json"));
    if (!name.empty())
        OpenCalibration(name.ToStdString(wxConvUTF8));
}

void Frm_Quantify::OnCalibrate(wxCommandEvent&) { Calibrate(); }

void Frm_Quantify::OnCellChanged(wxGridEvent& event)
{
    if (filling)
        return;
    wxGrid* grid = dynamic_cast<wxGrid*>(event.GetEventObject());
    // A value typed in the last row makes room for the next.
    if (grid && grid != methodGrid && event.GetRow() == grid->GetNumberRows() - 1) {
        grid->AppendRows(1);
    }
    if (grid == methodGrid || grid == compoundGrid) {
        methodEdited = true;
        ShapeRunGrid();
    }
    Forget();
}

void Frm_Quantify::OnCurveChosen(wxCommandEvent&)
{
    const int k = curveChoice->GetSelection();
    if (k >= 0 && static_cast<size_t>(k) < outputs.curves.size())
        curvePanel->Show(outputs.curves[k].curve, input.method.amountUnit,
                         ResponseUnit(input.method));
}

void Frm_Quantify::OnCharHook(wxKeyEvent& event)
{
    // Escape and Ctrl+W leave the window, as every other window of the program does.
    const int key = event.GetKeyCode();
    if (key == WXK_ESCAPE || (key == 'W' && event.GetModifiers() == wxMOD_CONTROL)) {
        Close(true);
        return;
    }
    event.Skip();
}

void Frm_Quantify::OnClose(wxCloseEvent& event)
{
    // The report window recognises this window by the event's id and destroys it.
    if (!GetParent()) {
        Destroy();
        return;
    }
    GetParent()->GetEventHandler()->ProcessEvent(event);
    if (event.CanVeto())
        event.Veto(true);
}
