// Frm_Quantify.cpp: the Quantify window: the run list and the method as tables, the work of
// Calibrate on a worker with its progress, the curves and amounts it gives, and the saves.
#include "Frm_Quantify.h"

#include "CurvePanel.h"
#include "FileChooser.h"
#include "FileIdentity.h"
#include "FrameSupport.h"
#include "OutputFile.h"
#include "QuantSetup.h"
#include "QuantTables.h"
#include "QuantifyWork.h"
#include "RunRecord.h"
#include "StderrTee.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/grid.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/progdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace
{

const int saveFlags = wxFD_SAVE | wxFD_OVERWRITE_PROMPT;
const int openFlags = wxFD_OPEN | wxFD_FILE_MUST_EXIST;
int progressDelayMs = 500;
std::function<void(wxProgressDialog&)>& ProgressHook()
{
    static std::function<void(wxProgressDialog&)> hook;
    return hook;
}

// The run list's fixed columns; an amount column per compound follows them.
enum RunColumn { RUN_FILE, RUN_TYPE, RUN_AMOUNT, RUN_LEVEL, RUN_REPLICATE, RUN_FIXED };
const char* const runHeadings[RUN_FIXED] = {"File", "Type", "Amount", "Level", "Replicate of"};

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

// The run list's type cells offer the sequence file's four words.
wxGridCellChoiceEditor* TypeEditor()
{
    wxArrayString words;
    for (RunType t : {RunType::Blank, RunType::Standard, RunType::Check, RunType::Unknown})
        words.Add(RunTypeName(t));
    return new wxGridCellChoiceEditor(words, false);
}

// Writes bytes under a temporary name and renames it to path once complete; false with why.
bool WriteWhole(const std::string& path, const std::string& bytes, std::string* why)
{
    OutputFile file(path);
    if (!file.Open() || !file.Write(bytes) || !file.Commit()) {
        *why = file.GetError().empty() ? "could not be written" : file.GetError();
        return false;
    }
    return true;
}

} // namespace

wxBEGIN_EVENT_TABLE(Frm_Quantify, wxFrame)
    EVT_BUTTON(ID_ADD_RUNS, Frm_Quantify::OnAddRuns)
    EVT_BUTTON(ID_OPEN_SEQUENCE, Frm_Quantify::OnOpenSequence)
    EVT_BUTTON(ID_OPEN_METHOD, Frm_Quantify::OnOpenMethod)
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
    : wxFrame(parent, -1, wxGetTranslation("Quorvex (Trel 3) - Quantify"), wxDefaultPosition,
              wxDefaultSize, wxDEFAULT_FRAME_STYLE, "frame")
{
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    top->Add(MakeButtons(), 0, wxEXPAND, 0);
    top->Add(MakeTables(), 3, wxEXPAND, 0);
    top->Add(MakeResults(), 2, wxEXPAND, 0);
    CreateStatusBar(1, wxST_SIZEGRIP | wxFULL_REPAINT_ON_RESIZE, 0, "status_line");
    SetSizer(top);
    SetAutoLayout(true);
    top->SetSizeHints(this);
    SetMinSize(wxSize(std::max(600, GetMinSize().x), std::max(500, GetMinSize().y)));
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
    runGrid = new wxGrid(panel, ID_RUNS, wxDefaultPosition, wxSize(560, 260));
    runGrid->CreateGrid(1, RUN_FIXED);
    runGrid->SetRowLabelSize(40);
    for (int c = 0; c < RUN_FIXED; ++c)
        runGrid->SetColLabelValue(c, runHeadings[c]);
    runGrid->SetColSize(RUN_FILE, 200);
    runs->Add(runGrid, 1, wxEXPAND | wxALL, 6);
    sizer->Add(runs, 3, wxEXPAND, 0);

    wxBoxSizer* method = new wxBoxSizer(wxVERTICAL);
    method->Add(new wxStaticText(panel, -1, "Method"), 0, wxLEFT | wxTOP, 6);
    methodGrid = new wxGrid(panel, ID_METHOD, wxDefaultPosition, wxSize(300, 160));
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
    compoundGrid = new wxGrid(panel, ID_COMPOUNDS, wxDefaultPosition, wxSize(300, 110));
    compoundGrid->CreateGrid(1, 4);
    compoundGrid->SetRowLabelSize(30);
    for (int c = 0; c < 4; ++c)
        compoundGrid->SetColLabelValue(c, compoundHeadings[c]);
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
    amountsList =
        new wxListCtrl(panel, ID_AMOUNTS, wxDefaultPosition, wxSize(520, 200),
                       wxLC_REPORT | wxLC_HRULES | wxLC_VRULES, wxDefaultValidator, "amounts");
    for (const char* heading : {"File", "Type", "Compound", "Response", "Amount", "Low", "High",
                                "Unit", "k", "SD", "Flag"})
        amountsList->AppendColumn(heading, wxLIST_FORMAT_RIGHT);
    sizer->Add(amountsList, 1, wxEXPAND | wxALL, 6);
    SizePanel(panel, sizer);
    return panel;
}

void Frm_Quantify::SetProgressDelayForTesting(int ms) { progressDelayMs = ms; }

void Frm_Quantify::SetProgressHookForTesting(std::function<void(wxProgressDialog&)> hook)
{
    ProgressHook() = std::move(hook);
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
    if (!ReadQuantMethod(path, &method, &problem)) {
        Tell("Not opened: " + FromUtf8(problem.subject + ": " + problem.text));
        return false;
    }
    ShowMethod(method);
    methodFile = path;
    methodEdited = false;
    Forget();
    Tell("Method " + FromUtf8(path) + " opened.");
    return true;
}

// The run list -----------------------------------------------------------------------------

void Frm_Quantify::ShapeRunGrid()
{
    QuantMethod method;
    std::string error;
    std::vector<std::string> wanted;
    if (MethodFromFields(&method, &error))
        for (const QuantCompound& c : method.compounds)
            if (c.name != method.internalStandard)
                wanted.push_back(c.name);
    if (wanted == amountColumns)
        return;
    // Each compound's amounts stay with their compound's column.
    const int rows = runGrid->GetNumberRows();
    std::vector<std::vector<wxString>> kept(wanted.size(), std::vector<wxString>(rows));
    for (size_t k = 0; k < wanted.size(); ++k) {
        const auto old = std::find(amountColumns.begin(), amountColumns.end(), wanted[k]);
        if (old == amountColumns.end())
            continue;
        const int col = RUN_FIXED + static_cast<int>(old - amountColumns.begin());
        for (int r = 0; r < rows; ++r)
            kept[k][r] = runGrid->GetCellValue(r, col);
    }
    filling = true;
    if (runGrid->GetNumberCols() > RUN_FIXED)
        runGrid->DeleteCols(RUN_FIXED, runGrid->GetNumberCols() - RUN_FIXED);
    runGrid->AppendCols(static_cast<int>(wanted.size()));
    for (size_t k = 0; k < wanted.size(); ++k) {
        const int col = RUN_FIXED + static_cast<int>(k);
        runGrid->SetColLabelValue(col, FromUtf8("Amount " + wanted[k]));
        for (int r = 0; r < rows; ++r)
            runGrid->SetCellValue(r, col, kept[k][r]);
    }
    amountColumns = wanted;
    filling = false;
}

std::string Frm_Quantify::SequenceText() const
{
    std::string text = SequenceHeader();
    for (const std::string& name : amountColumns)
        text += "," + CsvField("amount_" + name);
    text += "\n";
    for (int r = 0; r < runGrid->GetNumberRows(); ++r) {
        std::string line;
        bool any = false;
        for (int c = 0; c < runGrid->GetNumberCols(); ++c) {
            const std::string cell = Trimmed(runGrid->GetCellValue(r, c));
            any = any || !cell.empty();
            line += (c == 0 ? "" : ",") + CsvField(cell);
        }
        if (any)
            text += line + "\n";
    }
    return text;
}

bool Frm_Quantify::SequenceFromGrid(const QuantMethod& method, Sequence* sequence,
                                    std::string* error) const
{
    if (!ParseSequence(SequenceText(), method, sequence, error)) {
        // The file's rows are the list's rows that hold something, after the header.
        if (error->compare(0, 4, "row ") == 0) {
            const int fileRow = std::atoi(error->c_str() + 4);
            int seen = 1, listRow = 0;
            for (int r = 0; r < runGrid->GetNumberRows() && seen < fileRow; ++r) {
                bool any = false;
                for (int c = 0; c < runGrid->GetNumberCols(); ++c)
                    any = any || !Trimmed(runGrid->GetCellValue(r, c)).empty();
                if (any && ++seen == fileRow)
                    listRow = r + 1;
            }
            *error = "run " + std::to_string(listRow) + error->substr(error->find(':'));
        }
        return false;
    }
    return true;
}

void Frm_Quantify::ShowSequence(const Sequence& s)
{
    filling = true;
    runGrid->DeleteRows(0, runGrid->GetNumberRows());
    runGrid->AppendRows(static_cast<int>(s.runs.size()) + 1);
    QuantMethod method;
    std::string error;
    const bool known = MethodFromFields(&method, &error);
    for (size_t i = 0; i < s.runs.size(); ++i) {
        const SequenceRun& run = s.runs[i];
        const int r = static_cast<int>(i);
        runGrid->SetCellValue(r, RUN_FILE, FromUtf8(run.file));
        runGrid->SetCellValue(r, RUN_TYPE, RunTypeName(run.type));
        runGrid->SetCellValue(r, RUN_LEVEL, FromUtf8(run.level));
        runGrid->SetCellValue(r, RUN_REPLICATE, FromUtf8(run.replicateOf));
        // One amount where every compound holds it, else each in its compound's column.
        double common = NAN;
        bool uniform = true;
        for (size_t k = 0; k < run.amounts.size(); ++k) {
            if (std::isnan(run.amounts[k]))
                continue;
            if (std::isnan(common))
                common = run.amounts[k];
            else if (run.amounts[k] != common)
                uniform = false;
        }
        if (uniform && !std::isnan(common)) {
            runGrid->SetCellValue(r, RUN_AMOUNT, Exact(common));
        } else if (known) {
            for (size_t k = 0; k < run.amounts.size() && k < method.compounds.size(); ++k) {
                const auto col =
                    std::find(amountColumns.begin(), amountColumns.end(), method.compounds[k].name);
                if (col != amountColumns.end() && !std::isnan(run.amounts[k]))
                    runGrid->SetCellValue(r,
                                          RUN_FIXED + static_cast<int>(col - amountColumns.begin()),
                                          Exact(run.amounts[k]));
            }
        }
    }
    for (int r = 0; r < runGrid->GetNumberRows(); ++r)
        runGrid->SetCellEditor(r, RUN_TYPE, TypeEditor());
    filling = false;
}

std::string Frm_Quantify::RunPath(const std::string& file) const
{
    if (file.empty() || file[0] == '/')
        return file;
    return Folder(sequenceFile) + file;
}

std::string Frm_Quantify::RunName(const std::string& path) const
{
    const std::string folder = Folder(sequenceFile);
    if (!folder.empty() && path.compare(0, folder.size(), folder) == 0 &&
        path.find('/', folder.size()) == std::string::npos)
        return path.substr(folder.size());
    return path;
}

void Frm_Quantify::AddRuns(const std::vector<std::string>& paths)
{
    filling = true;
    int row = runGrid->GetNumberRows() - 1; // the empty row at the end
    for (const std::string& path : paths) {
        if (row < 0 || !Trimmed(runGrid->GetCellValue(row, RUN_FILE)).empty()) {
            runGrid->AppendRows(1);
            row = runGrid->GetNumberRows() - 1;
        }
        runGrid->SetCellValue(row, RUN_FILE, FromUtf8(RunName(path)));
        runGrid->SetCellValue(row, RUN_TYPE, "unknown");
        runGrid->AppendRows(1);
        row = runGrid->GetNumberRows() - 1;
    }
    for (int r = 0; r < runGrid->GetNumberRows(); ++r)
        runGrid->SetCellEditor(r, RUN_TYPE, TypeEditor());
    filling = false;
    Forget();
}

bool Frm_Quantify::OpenSequence(const std::string& path)
{
    QuantMethod method;
    std::string error;
    if (!MethodFromFields(&method, &error)) {
        Tell("Not opened: a sequence names the method's compounds; the method: " + FromUtf8(error));
        return false;
    }
    Sequence sequence;
    Problem problem;
    if (!ReadSequence(path, method, &sequence, &problem)) {
        Tell("Not opened: " + FromUtf8(problem.subject + ": " + problem.text));
        return false;
    }
    sequenceFile = path;
    ShowSequence(sequence);
    Forget();
    Tell("Sequence " + FromUtf8(path) +
         " opened: " + FromUtf8(std::to_string(sequence.runs.size())) + " runs.");
    return true;
}

// Calibrate ----------------------------------------------------------------------------------

bool Frm_Quantify::Calibrate()
{
    QuantMethod method;
    std::string error;
    if (!MethodFromFields(&method, &error)) {
        Tell("Not calibrated: the method: " + FromUtf8(error));
        return false;
    }
    Sequence sequence;
    if (!SequenceFromGrid(method, &sequence, &error)) {
        Tell("Not calibrated: the run list: " + FromUtf8(error));
        return false;
    }
    std::vector<std::string> paths, names;
    for (const SequenceRun& run : sequence.runs) {
        paths.push_back(RunPath(run.file));
        names.push_back(run.file);
    }

    StderrTee printed; // the status line repeats what a refused run's check printed
    QuantifyWork work(method, paths, names);
    if (!work.WaitFor(std::chrono::milliseconds(progressDelayMs))) {
        const int total = std::max(1, work.GetTotal());
        wxProgressDialog dialog(wxGetTranslation("Quorvex (Trel 3) - Quantify"),
                                "Integrating the runs", total, this,
                                wxPD_APP_MODAL | wxPD_CAN_ABORT | wxPD_ELAPSED_TIME);
        while (!work.WaitFor(std::chrono::milliseconds(100))) {
            const int done = std::min(work.GetDone(), total - 1);
            const bool goOn = dialog.Update(
                done, wxString::Format("Integrating run %d of %d", done + 1, work.GetTotal()));
            if (ProgressHook())
                ProgressHook()(dialog);
            if (!goOn || dialog.WasCancelled()) {
                work.Cancel();
                work.WaitFor(std::chrono::hours(1));
                break;
            }
        }
    }
    const std::string diagnostics = printed.Finish();
    if (work.WasCancelled()) {
        Tell("Calibrate cancelled; nothing was changed.");
        return false;
    }
    if (!work.Succeeded()) {
        const Problem& p = work.GetProblem();
        wxString text = "Not calibrated: " + FromUtf8(p.subject + ": " + p.text);
        const wxString summary = SummarizeDiagnostics(diagnostics);
        if (!summary.empty())
            text += " (" + summary + ")";
        Tell(text);
        return false;
    }

    BatchInput in;
    in.method = method;
    in.methodFile = methodFile;
    in.sequence = sequence;
    in.sequenceFile = sequenceFile;
    in.results = work.GetResults();
    in.paths = paths;
    in.programVersion = ProgramVersionText();
    BatchOutputs made;
    Problem problem;
    if (!ComposeBatch(in, &made, &problem)) {
        Tell("Not calibrated: " + FromUtf8(problem.subject + ": " + problem.text));
        return false;
    }
    input = in;
    outputs = made;
    calibrated = true;
    calibrationFile.clear();
    ShowResults();
    std::string summary = outputs.summary;
    summary.erase(0, summary.find(' ') + 1); // "batch: " is the tool's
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
    FileIdentity identity;
    std::string error;
    if (!methodFile.empty() && !methodEdited && ReadFileIdentity(methodFile, &identity, &error))
        made.methodSha256 = identity.sha256;
    made.curves = outputs.curves;
    made.calibrationFile = calibrationFile;
    made.calibrationSha256 = Sha256Of(outputs.calibrationJson);
    return made;
}

void Frm_Quantify::ShowResults()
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
    amountsList->DeleteAllItems();
    for (const AmountLine& line : outputs.lines) {
        // compound, channel, retention_s, response, amount, low, high, unit, flag, type,
        // nominal, replicates, replicate_sd, ...
        const std::vector<std::string> f = AmountFields(input.method, line);
        const std::string cells[] = {line.file, f[9], f[0],  f[3],  f[4], f[5],
                                     f[6],      f[7], f[11], f[12], f[8]};
        const long item = amountsList->InsertItem(amountsList->GetItemCount(), FromUtf8(cells[0]));
        for (int c = 1; c < 11; ++c)
            amountsList->SetItem(item, c, FromUtf8(cells[c]));
    }
    for (int c = 0; c < amountsList->GetColumnCount(); ++c)
        amountsList->SetColumnWidth(c, wxLIST_AUTOSIZE_USEHEADER);
}

void Frm_Quantify::Forget()
{
    if (!calibrated)
        return;
    calibrated = false;
    outputs = BatchOutputs();
    calibrationFile.clear();
    curveChoice->Clear();
    curvePanel->Clear();
    amountsList->DeleteAllItems();
}

// The saves -------------------------------------------------------------------------------------

bool Frm_Quantify::SaveChosen(const char* message, const wxString& proposed, const char* extension,
                              const wxString& types, const char* what,
                              const std::function<bool(std::string*, std::string*)>& bytes,
                              std::string* savedTo)
{
    std::string text, why;
    if (!bytes(&text, &why)) {
        Tell("Nothing saved: " + FromUtf8(why));
        return false;
    }
    const wxString name =
        ChooseFile(wxGetTranslation(message), proposed, extension, saveFlags, types);
    if (name.empty())
        return false;
    const std::string path = name.ToStdString(wxConvUTF8);
    if (!WriteWhole(path, text, &why)) {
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
    QuantMethod method;
    std::string error;
    if (!MethodFromFields(&method, &error)) {
        Tell("Nothing saved: a sequence names the method's compounds; the method: " +
             FromUtf8(error));
        return;
    }
    Sequence sequence;
    if (!SequenceFromGrid(method, &sequence, &error)) {
        Tell("Nothing saved: the run list: " + FromUtf8(error));
        return;
    }
    std::string saved;
    const std::string before = sequenceFile;
    if (!SaveChosen(
            "Choose a file to save the sequence to", "sequence.csv", ".csv",
            FileTypes("CSV files", "*.csv"), "the sequence",
            [&](std::string* text, std::string*) {
                *text = SequenceCsv(sequence, method);
                return true;
            },
            &saved))
        return;
    // The runs' names are relative to the sequence's folder: in a new folder they name the
    // same files from there.
    if (Folder(saved) != Folder(before)) {
        for (SequenceRun& run : sequence.runs) {
            const std::string path = RunPath(run.file);
            sequenceFile = saved;
            run.file = RunName(path);
            sequenceFile = before;
        }
        std::string why;
        if (!WriteWhole(saved, SequenceCsv(sequence, method), &why)) {
            PrintWriteFailure(FromUtf8(saved));
            Tell(WriteFailureText(FromUtf8(saved)));
            return;
        }
    }
    sequenceFile = saved;
    ShowSequence(sequence);
}

void Frm_Quantify::OnSaveMethod(wxCommandEvent&)
{
    QuantMethod method;
    std::string saved;
    const bool done = SaveChosen(
        "Choose a file to save the method to", "method.json", ".json",
        FileTypes("Method files", "*.json"), "the method",
        [&](std::string* text, std::string* why) {
            if (!MethodFromFields(&method, why)) {
                *why = "the method: " + *why;
                return false;
            }
            nlohmann::json doc = nlohmann::json::parse(MethodJsonText(method));
            *text = doc.dump(2) + "\n";
            return true;
        },
        &saved);
    if (done) {
        methodFile = saved;
        methodEdited = false;
        Forget();
    }
}

void Frm_Quantify::OnSaveCalibration(wxCommandEvent&)
{
    std::string saved;
    if (SaveChosen(
            "Choose a file to save the calibration to", "calibration.json", ".json",
            FileTypes("Calibration files", "*.json"), "the calibration",
            [&](std::string* text, std::string* why) {
                if (!calibrated) {
                    *why = "Calibrate first";
                    return false;
                }
                if (methodEdited || methodFile.empty()) {
                    *why = "the calibration names its method's file: save the method first "
                           "(Save Method) and Calibrate";
                    return false;
                }
                *text = outputs.calibrationJson;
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
    SaveChosen("Choose a file to save the amounts to", "amounts.csv", ".csv",
               FileTypes("CSV files", "*.csv"), "the amounts",
               [&](std::string* text, std::string* why) {
                   if (!calibrated) {
                       *why = "Calibrate first";
                       return false;
                   }
                   *text = outputs.amountsCsv;
                   return true;
               });
}

void Frm_Quantify::OnSaveReport(wxCommandEvent&)
{
    SaveChosen("Choose a file to save the batch report to", "batch.pdf", ".pdf",
               FileTypes("PDF documents", "*.pdf"), "the batch report",
               [&](std::string* text, std::string* why) {
                   if (!calibrated) {
                       *why = "Calibrate first";
                       return false;
                   }
                   if (methodEdited || methodFile.empty()) {
                       *why = "the report names its method's file: save the method first "
                              "(Save Method) and Calibrate";
                       return false;
                   }
                   BatchInput in = input;
                   in.pdf = true;
                   in.madeUtc = CurrentUtcText();
                   in.calibrationFile = calibrationFile.empty() ? "not saved" : calibrationFile;
                   FileIdentity identity;
                   if (!ReadFileIdentity(methodFile, &identity, why)) {
                       *why = methodFile + ": " + *why;
                       return false;
                   }
                   in.methodSha256 = identity.sha256;
                   BatchOutputs made;
                   Problem problem;
                   if (!ComposeBatch(in, &made, &problem)) {
                       *why = problem.subject + ": " + problem.text;
                       return false;
                   }
                   *text = made.pdf;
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

void Frm_Quantify::OnCalibrate(wxCommandEvent&) { Calibrate(); }

void Frm_Quantify::OnCellChanged(wxGridEvent& event)
{
    if (filling)
        return;
    wxGrid* grid = dynamic_cast<wxGrid*>(event.GetEventObject());
    // A value typed in the last row makes room for the next.
    if (grid && grid != methodGrid && event.GetRow() == grid->GetNumberRows() - 1) {
        grid->AppendRows(1);
        if (grid == runGrid)
            runGrid->SetCellEditor(runGrid->GetNumberRows() - 1, RUN_TYPE, TypeEditor());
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
