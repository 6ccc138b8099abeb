// Frm_QuantifyTest.cpp: the Quantify window in real frames: a sequence and a method opened,
// Calibrate, and each save made through its mnemonic and dialog, equal to what quorvex-cli batch
// writes for the same files; the report window that opens it and whose PDF then carries its
// run's amounts as report --pdf --method --calibration does; the refusals and the cancel in the
// status line.
#include "Frm_Quantify.h"
#include "BatchCommands.h"
#include "CollectionRecord.h"
#include "CurvePanel.h"
#include "DataFileLoad.h"
#include "FileChooser.h"
#include "FileIdentity.h"
#include "Frm_Post.h"
#include "Frm_Report.h"
#include "ReportCommands.h"
#include "ScratchDir.h"
#include "ScreenFit.h"
#include "TestFiles.h"
#include "WindowDriving.h"
#include "WorkWithProgress.h"
#include "WorkerGate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <wx/bitmap.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/grid.h>
#include <wx/listctrl.h>
#include <wx/progdlg.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

namespace
{

// The text of a PDF as pdftotext reads it, the time it was made and the calibration's file
// name (which the tool takes from -o, the window from its dialog) left out.
std::string PdfText(const std::string& pdf)
{
    const std::string text = pdf + ".txt";
    if (std::system(("pdftotext -layout '" + pdf + "' '" + text + "'").c_str()) != 0)
        return "pdftotext failed on " + pdf;
    static const std::regex made("report made [0-9T:.Z-]+|Calibration +[^ \n]+\\.json");
    return std::regex_replace(ReadFile(text), made, "<left out>");
}

// What each run holds in truth: the amounts of alpha (at 30 s) and beta (at 60 s).
struct Truth {
    const char* name;
    const char* type;
    const char* amount;
    const char* replicateOf;
    double alpha, beta;
};
const Truth runs[] = {
    {"b1", "blank", "", "", 0.20, 0.0},      {"s1", "standard", "1", "", 1.01, 1.01},
    {"s2", "standard", "2", "", 1.98, 1.98}, {"s3", "standard", "3", "", 3.03, 3.03},
    {"s4", "standard", "4", "", 3.96, 3.96}, {"s5", "standard", "5", "", 5.04, 5.04},
    {"b2", "blank", "", "", 0.22, 0.0},      {"c1", "check", "2.5", "", 2.6, 2.45},
    {"u1", "unknown", "", "", 1.70, 2.20},   {"u2", "unknown", "", "u1.dat", 1.74, 2.16},
    {"c2", "check", "3", "", 3.6, 3.0},
};

class QuantifyWindow : public ScratchDir
{
protected:
    wxFrame* host = nullptr;
    std::map<wxString, std::string> answers; // dialog message -> path
    std::vector<wxString> asked;

    void SetUp() override
    {
        ScratchDir::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        std::ofstream("default.cfg") << "peak_threshold 7\n";
        std::ofstream("method.json") << R"({ "amount_unit": "mg/L", "response": "area",
          "model": "linear", "weighting": "1/x", "through_origin": false,
          "baseline_mode": "drift", "threshold": 1, "compounds": [
          {"name": "alpha", "channel": 0, "retention_s": 30.0, "window_s": 2.5},
          {"name": "beta",  "channel": 0, "retention_s": 60.0, "window_s": 2.5} ] })";
        std::string sequence = "file,type,amount,level,replicate_of\n";
        for (const Truth& r : runs) {
            ASSERT_NO_FATAL_FAILURE(WriteRun(std::string(r.name) + ".dat", r.alpha, r.beta));
            sequence += std::string(r.name) + ".dat," + r.type + "," + r.amount + ",," +
                        r.replicateOf + "\n";
        }
        std::ofstream("seq.csv") << sequence;
        host = new wxFrame(nullptr, -1, "host");
        SetFileChooserForTesting([this](const wxString& message, int) -> wxString {
            asked.push_back(message);
            const auto found = answers.find(message);
            return found == answers.end() ? wxString() : wxString(found->second);
        });
    }
    void TearDown() override
    {
        SetFileChooserForTesting({});
        SetWorkProgressDelayForTesting(500);
        SetWorkProgressHookForTesting({});
        SetWorkStartHookForTesting({});
        delete host; // and the windows under it
        ScratchDir::TearDown();
    }

    // 400 rows a quarter of a second apart (the record a collection leaves): a drifting base
    // with alpha's peak at 30 s and beta's at 60 s, 40 and 20 Hz high per mg/L, each run with
    // a little scatter of its own.
    void WriteRun(const std::string& file, double alpha, double beta)
    {
        std::ofstream out(file, std::ios::binary);
        unsigned seed = static_cast<unsigned>(std::hash<std::string>()(file));
        for (int r = 0; r < 400; ++r) {
            const double t = (r + 1) * 0.25;
            seed = seed * 1103515245u + 12345u;
            const double noise = 0.01 * ((seed >> 16) % 100) / 100.0;
            const double v = 1000.0 + 3.0 * std::sin(t / 30.0) +
                             40.0 * alpha * std::exp(-0.5 * std::pow((t - 30.0) / 1.5, 2)) +
                             20.0 * beta * std::exp(-0.5 * std::pow((t - 60.0) / 1.5, 2)) + noise;
            char line[64];
            std::snprintf(line, sizeof line, "%d\t%.4f\n", r, v);
            out << line;
        }
        out.close();
        ASSERT_NO_FATAL_FAILURE(WriteCollectionRecord(file, 1));
    }

    // What batch writes for the same files, named as the window names them.
    void Batch(const std::string& tag)
    {
        BatchOptions o;
        o.methodPath = dir + "/method.json";
        o.input = dir + "/seq.csv";
        o.outPath = dir + "/" + tag + "-cal.json";
        o.csvPath = dir + "/" + tag + "-amounts.csv";
        o.pdfPath = dir + "/" + tag + ".pdf";
        o.jobs = 1;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = RunBatch(o);
        testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_EQ(status, 0) << err;
    }

    static wxString Status(wxFrame* frame) { return frame->GetStatusBar()->GetStatusText(0); }

    // The report window of file's whole run, as the post-collection window opens it.
    Frm_Report* Report(const std::string& file)
    {
        DataFileLoad work(file);
        EXPECT_TRUE(work.WaitFor(std::chrono::seconds(60)));
        EXPECT_TRUE(work.Succeeded());
        Frm_Post* post = new Frm_Post(host, file, work.GetLoader());
        EXPECT_TRUE(post->IsReady());
        post->Show(true);
        ClickButton(post, Frm_Post::ID_GENERATE);
        Frm_Report* report = post->GetReport();
        EXPECT_NE(report, nullptr);
        if (report)
            report->Show(true);
        return report;
    }
    // The text of report --pdf of file with the method and the calibration.
    std::string ToolReport(const std::string& file, const std::string& calibration)
    {
        ReportOptions o;
        o.files = {file};
        o.pdfPath = dir + "/tool-report.pdf";
        o.methodPath = dir + "/method.json";
        o.calibrationPath = calibration;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = RunReport(o);
        testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 0) << err;
        return PdfText("tool-report.pdf");
    }

    // A window with the method and the sequence opened, as their dialogs would open them.
    Frm_Quantify* Opened()
    {
        Frm_Quantify* w = new Frm_Quantify(host, "");
        EXPECT_TRUE(w->OpenMethod(dir + "/method.json")) << Status(w);
        EXPECT_TRUE(w->OpenSequence(dir + "/seq.csv")) << Status(w);
        return w;
    }
};

class QuantifyWindowKeys : public QuantifyWindow
{
protected:
    // Alt+key on the window through the X server; waits for the dialog it opens.
    void Mnemonic(char key)
    {
        const size_t before = asked.size();
        wxUIActionSimulator keys;
        keys.Char(key, wxMOD_ALT);
        YieldUntil([&] { return asked.size() != before; });
        ASSERT_EQ(asked.size(), before + 1) << "Alt+" << key << " opened no dialog";
    }
};

// Runs on small screens with a window manager (see quorvex_window_tests' SCREEN_TESTS).
class QuantifyWindowScreen : public QuantifyWindow
{
protected:
    // Every column of grid as wide as its heading.
    static void ExpectHeadingsShown(wxGrid* grid)
    {
        for (int c = 0; c < grid->GetNumberCols(); ++c) {
            SCOPED_TRACE(grid->GetColLabelValue(c).ToStdString());
            int width = 0, height = 0;
            const wxFont font = grid->GetLabelFont();
            grid->GetTextExtent(grid->GetColLabelValue(c), &width, &height, nullptr, nullptr,
                                &font);
            EXPECT_GE(grid->GetColSize(c), width + 4);
        }
    }
};

} // namespace

// With its method and a sequence opened, the window opens inside the screen with nothing cut
// off, each table's headings shown whole, and it shrinks to what its controls need (tables and
// lists scroll), which the smallest screen holds, with room left for the runs, the curve and
// the amounts.
TEST_F(QuantifyWindowScreen, FitsTheScreenAndShrinksToTheSmallest)
{
    Frm_Quantify* w = Opened();
    ShowOnScreen(w);
    ExpectInsideTheScreen(w);
    EXPECT_GE(ExpectNothingClipped(w), 9);
    ExpectStatusReadable(w->GetStatusBar());
    ExpectHeadingsShown(w->GetRunGrid());
    ExpectHeadingsShown(w->GetCompoundGrid());

    w->SetSize(w->GetMinSize());
    YieldFor(40);
    EXPECT_LE(w->GetSize().x, SmallestScreen.x); // its decorations included
    EXPECT_LE(w->GetSize().y, SmallestScreen.y);
    EXPECT_GE(ExpectNothingClipped(w), 9);
    EXPECT_GE(w->GetRunGrid()->GetSize().y, 3 * w->GetRunGrid()->GetDefaultRowSize());
    EXPECT_GE(w->GetCurvePanel()->GetSize().y, 100);
    EXPECT_GE(w->GetAmountsList()->GetSize().y, 80);
}

// A keyboard user's whole course: the method and the sequence opened, Calibrate, the curves and
// amounts shown, and the four saves, each the bytes (the report: the text) batch writes.
TEST_F(QuantifyWindowKeys, OpenCalibrateAndSaveThroughTheMnemonics)
{
    ASSERT_NO_FATAL_FAILURE(Batch("tool"));
    Frm_Quantify* w = new Frm_Quantify(host, "");
    EXPECT_EQ(w->GetTitle(), "Quorvex (Trel 3) - Quantify");
    ShowFocused(w, Frm_Quantify::ID_CALIBRATE);
    answers["Choose a method file to open"] = dir + "/method.json";
    answers["Choose a sequence file to open"] = dir + "/seq.csv";
    ASSERT_NO_FATAL_FAILURE(Mnemonic('m'));
    ASSERT_NO_FATAL_FAILURE(Mnemonic('o'));
    EXPECT_EQ(Status(w), "Sequence " + dir + "/seq.csv opened: 11 runs.");
    EXPECT_EQ(w->GetRunGrid()->GetCellValue(9, 4), "u1.dat"); // u2's replicate_of

    wxUIActionSimulator keys;
    keys.Char('l', wxMOD_ALT);
    ASSERT_TRUE(YieldUntil([&] { return w->HasResults(); }, 2000)) << Status(w);
    EXPECT_EQ(Status(w), "Calibrated: 11 runs, 5 standards, 2 blanks; 2 checks, 1 failed: c2.dat "
                         "(alpha)");
    // Every check, blank and unknown of both compounds, and the replicate pair's mean.
    EXPECT_EQ(w->GetAmountsList()->GetItemCount(), 14);
    // Each line as the amounts table batch writes has it: its file, type, compound, response,
    // amount and interval, unit, replicates and their SD, and flag.
    {
        std::istringstream csv(ReadFile("tool-amounts.csv"));
        std::string line;
        std::getline(csv, line);                                    // the header
        const int fromCsv[] = {0, 10, 1, 4, 5, 6, 7, 8, 12, 13, 9}; // the list's columns
        for (long item = 0; std::getline(csv, line); ++item) {
            SCOPED_TRACE(line);
            std::vector<std::string> fields;
            std::istringstream split(line + ",");
            for (std::string field; std::getline(split, field, ',');)
                fields.push_back(field);
            ASSERT_LT(item, w->GetAmountsList()->GetItemCount());
            for (int c = 0; c < 11; ++c)
                EXPECT_EQ(w->GetAmountsList()->GetItemText(item, c), fields[fromCsv[c]]) << c;
        }
    }
    EXPECT_EQ(w->GetCurveChoice()->GetCount(), 2u);
    wxBitmap picture(600, 240, 24);
    {
        wxMemoryDC dc(picture);
        w->GetCurvePanel()->Draw(dc);
    }
    EXPECT_EQ(w->GetCurvePanel()->GetPointsDrawn(), 5); // the five standards

    const struct {
        char key;
        const char* message;
        const char* file;
        std::string expected;
    } saves[] = {
        {'s', "Choose a file to save the sequence to", "window-seq.csv", ReadFile("seq.csv")},
        {'t', "Choose a file to save the calibration to", "window-cal.json",
         ReadFile("tool-cal.json")},
        {'a', "Choose a file to save the amounts to", "window-amounts.csv",
         ReadFile("tool-amounts.csv")},
        {'b', "Choose a file to save the batch report to", "window.pdf", PdfText("tool.pdf")},
    };
    for (const auto& s : saves) {
        SCOPED_TRACE(s.file);
        answers[s.message] = dir + "/" + s.file;
        ASSERT_NO_FATAL_FAILURE(Mnemonic(s.key));
        EXPECT_EQ(asked.back(), s.message);
        EXPECT_EQ(Status(w).BeforeFirst(' ', nullptr), "Saved") << Status(w);
        const std::string written = s.key == 'b' ? PdfText(s.file) : ReadFile(s.file);
        EXPECT_EQ(written, s.expected);
    }
}

// The report window's "Quantify..." opens the window on its own run; once a calibration is
// made there, the report window's PDF is the tool's with the method and that calibration, made
// on a worker that Cancel calls off.
TEST_F(QuantifyWindow, TheReportWindowOpensItAndItsPdfCarriesTheAmounts)
{
    const std::string file = dir + "/u1.dat";
    Frm_Report* report = nullptr;
    ASSERT_NO_FATAL_FAILURE(report = Report(file));

    ClickButton(report, Frm_Report::ID_QUANTIFY);
    Frm_Quantify* w = report->GetQuantify();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetTitle(), "Quorvex (Trel 3) - Quantify");
    EXPECT_EQ(w->GetRunGrid()->GetCellValue(0, 0), file);
    EXPECT_EQ(w->GetRunGrid()->GetCellValue(0, 1), "unknown");
    ClickButton(report, Frm_Report::ID_QUANTIFY); // a second press raises the same window
    EXPECT_EQ(report->GetQuantify(), w);

    ASSERT_TRUE(w->OpenMethod(dir + "/method.json")) << Status(w);
    ASSERT_TRUE(w->OpenSequence(dir + "/seq.csv")) << Status(w);
    ASSERT_TRUE(w->Calibrate()) << Status(w);
    answers["Choose a file to save the calibration to"] = dir + "/cal.json";
    ClickButton(w, Frm_Quantify::ID_SAVE_CALIBRATION);
    ASSERT_TRUE(Exists("cal.json")) << Status(w);

    // Called off while it is made, on its worker: nothing is written.
    auto gate = std::make_shared<WorkerGate>();
    SetWorkStartHookForTesting(WorkerGate::HookOf(gate));
    SetWorkProgressDelayForTesting(50);
    SetWorkProgressHookForTesting([&](wxProgressDialog& dialog) {
        EXPECT_EQ(dialog.GetTitle(), "Quorvex (Trel 3) - Report");
        EXPECT_TRUE(gate->Arrived());
        if (dialog.WasCancelled())
            gate->Open();
        else
            ClickButton(&dialog, wxID_CANCEL);
    });
    answers["Choose a file to save the PDF report to"] = dir + "/cancelled-report.pdf";
    const std::vector<std::string> before = ListFolder(dir);
    ClickButton(report, Frm_Report::ID_SAVE_PDF);
    gate->Open();
    EXPECT_EQ(Status(report), "Saving the PDF report cancelled; nothing was written.");
    EXPECT_EQ(ListFolder(dir), before);
    SetWorkStartHookForTesting({});
    SetWorkProgressHookForTesting({});

    answers["Choose a file to save the PDF report to"] = dir + "/window-report.pdf";
    ClickButton(report, Frm_Report::ID_SAVE_PDF);
    EXPECT_EQ(Status(report), "Saved PDF report to " + dir + "/window-report.pdf");
    const std::string text = PdfText("window-report.pdf");
    EXPECT_EQ(text, ToolReport(file, dir + "/cal.json"));
    for (const char* words : {"Amounts", "alpha", "beta"})
        EXPECT_NE(text.find(words), std::string::npos) << words;

    // Closing the Quantify window hands it back to the report window, which stays.
    w->Close(true);
    wxTheApp->ProcessIdle();
    EXPECT_EQ(report->GetQuantify(), nullptr);
    EXPECT_TRUE(report->IsShown());
}

// What cannot be done is said in the status line, and nothing is shown or saved.
TEST_F(QuantifyWindow, RefusalsAreToldInTheStatusLine)
{
    Frm_Quantify* w = Opened();
    w->Show(true);
    const auto save = [&](int id) {
        answers["Choose a file to save the amounts to"] = dir + "/never.csv";
        ClickButton(w, id);
        return Status(w);
    };
    EXPECT_EQ(save(Frm_Quantify::ID_SAVE_AMOUNTS), "Nothing saved: Calibrate first");
    EXPECT_FALSE(Exists("never.csv"));

    const struct {
        const char* what;
        wxGrid* grid;
        int row, column;
        const char* value;
        std::string status;
    } cases[] = {
        {"a run's type", w->GetRunGrid(), 2, 1, "sample",
         "Not calibrated: the run list: run 3: type: \"sample\"; must be blank, standard, check "
         "or unknown"},
        {"a run that is not there", w->GetRunGrid(), 7, 0, "c9.dat",
         "Not calibrated: " + dir + "/c9.dat: not a valid data file"},
        {"a method field", w->GetMethodGrid(), 6, 0, "-1",
         "Not calibrated: the method: threshold: must be a whole number from 0 to 1000000000"},
        {"a compound's window", w->GetCompoundGrid(), 1, 3, "0",
         "Not calibrated: the method: compound beta: window_s: must be a number above 0 and at "
         "most 1e9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const wxString before = c.grid->GetCellValue(c.row, c.column);
        c.grid->SetCellValue(c.row, c.column, c.value);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(w->Calibrate());
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(Status(w).StartsWith(c.status)) << Status(w);
        EXPECT_FALSE(w->HasResults());
        c.grid->SetCellValue(c.row, c.column, before);
    }
    // With every field as it was, the same window calibrates.
    EXPECT_TRUE(w->Calibrate()) << Status(w);
    // A method changed in place must be saved before a calibration names it.
    w->GetMethodGrid()->SetCellValue(6, 0, "2");
    wxGridEvent edited(w->GetMethodGrid()->GetId(), wxEVT_GRID_CELL_CHANGED, w->GetMethodGrid(), 6,
                       0);
    w->GetMethodGrid()->GetEventHandler()->ProcessEvent(edited);
    EXPECT_FALSE(w->HasResults()); // what the edit changed is shown no longer
    EXPECT_TRUE(w->Calibrate()) << Status(w);
    answers["Choose a file to save the calibration to"] = dir + "/never.json";
    ClickButton(w, Frm_Quantify::ID_SAVE_CALIBRATION);
    EXPECT_EQ(Status(w), "Nothing saved: the calibration names its method's file: save the method "
                         "first (Save Method) and Calibrate");
    EXPECT_FALSE(Exists("never.json"));
}

// A run long enough to be read for a while: Cancel stops the reading itself, and nothing is
// changed.
TEST_F(QuantifyWindow, CalibrateShowsItsProgressAndCanBeCancelled)
{
    Frm_Quantify* w = Opened();
    w->Show(true);
    SetWorkProgressDelayForTesting(0);
    int shown = 0;
    SetWorkProgressHookForTesting([&](wxProgressDialog& dialog) {
        ++shown;
        EXPECT_EQ(dialog.GetTitle(), "Quorvex (Trel 3) - Quantify");
        if (!dialog.WasCancelled())
            ClickButton(&dialog, wxID_CANCEL);
    });
    // A long run, so that the work is under way when Cancel comes.
    {
        std::ofstream big("long.dat", std::ios::binary);
        std::string lines;
        for (int r = 0; r < 2000000; ++r)
            lines += std::to_string(r) + "\t1000.0\n";
        big << lines;
    }
    ASSERT_NO_FATAL_FAILURE(WriteCollectionRecord("long.dat", 1));
    w->AddRuns({dir + "/long.dat"});
    EXPECT_FALSE(w->Calibrate());
    EXPECT_GE(shown, 1);
    EXPECT_EQ(Status(w), "Calibrate cancelled; nothing was changed.");
    EXPECT_FALSE(w->HasResults());
}

// Whatever may take a while runs on a worker. Held there, it shows its progress past the delay
// while the window goes on being drawn, and Cancel leaves everything as it was: the run list,
// the results shown, and the folder without the file asked for or any part of it.
TEST_F(QuantifyWindow, LongWorkRunsBehindProgressThatCancelsAndLeavesNothing)
{
    Frm_Quantify* w = Opened();
    w->Show(true);
    ASSERT_TRUE(w->Calibrate()) << Status(w); // the saves need results
    YieldUntil([w] { return w->IsShownOnScreen(); }, 200);
    int paints = 0;
    w->GetCurvePanel()->Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
        ++paints;
        event.Skip();
    });
    const wxString lastRun = w->GetRunGrid()->GetCellValue(10, 0);
    const int rows = w->GetRunGrid()->GetNumberRows();
    const int amounts = w->GetAmountsList()->GetItemCount();

    const auto click = [&](int id) { return [&, id] { ClickButton(w, id); }; };
    const struct {
        const char* what;
        int delayMs;
        int held; // which of the operation's works is held: 1 the first
        std::function<void()> start;
        const char* dialog; // the file dialog answered with the file asked for; null: none
        std::string status;
    } cases[] = {
        {"opening a sequence", 500, 1, [&] { w->OpenSequence(dir + "/seq.csv"); }, nullptr,
         "Opening the sequence cancelled; the run list is as it was."},
        {"Calibrate", 50, 1, click(Frm_Quantify::ID_CALIBRATE), nullptr,
         "Calibrate cancelled; nothing was changed."},
        {"Save Sequence reading the run list", 50, 1, click(Frm_Quantify::ID_SAVE_SEQUENCE),
         nullptr, "Saving the sequence cancelled; nothing was written."},
        {"Save Sequence writing", 50, 2, click(Frm_Quantify::ID_SAVE_SEQUENCE),
         "Choose a file to save the sequence to",
         "Saving the sequence cancelled; nothing was written."},
        {"Save Method", 50, 1, click(Frm_Quantify::ID_SAVE_METHOD),
         "Choose a file to save the method to",
         "Saving the method cancelled; nothing was written."},
        {"Save Calibration", 50, 1, click(Frm_Quantify::ID_SAVE_CALIBRATION),
         "Choose a file to save the calibration to",
         "Saving the calibration cancelled; nothing was written."},
        {"Save Amounts", 50, 1, click(Frm_Quantify::ID_SAVE_AMOUNTS),
         "Choose a file to save the amounts to",
         "Saving the amounts cancelled; nothing was written."},
        {"Save Batch Report", 50, 1, click(Frm_Quantify::ID_SAVE_REPORT),
         "Choose a file to save the batch report to",
         "Saving the batch report cancelled; nothing was written."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto gate = std::make_shared<WorkerGate>();
        int started = 0;
        SetWorkStartHookForTesting([&, gate, held = c.held] {
            if (++started == held)
                WorkerGate::HookOf(gate)();
        });
        SetWorkProgressDelayForTesting(c.delayMs);
        int updates = 0, paintsAtRefresh = -1;
        SetWorkProgressHookForTesting([&](wxProgressDialog& dialog) {
            ++updates;
            if (!gate->Arrived())
                return;
            EXPECT_NE(gate->Where(), std::this_thread::get_id());
            if (dialog.WasCancelled()) {
                gate->Open(); // the work goes on now that it has been told to stop
            } else if (paintsAtRefresh < 0) {
                paintsAtRefresh = paints;
                w->GetCurvePanel()->Refresh();
            } else if (paints > paintsAtRefresh || updates > 100) {
                EXPECT_GT(paints, paintsAtRefresh) << "the window was not drawn meanwhile";
                ClickButton(&dialog, wxID_CANCEL);
            }
        });
        asked.clear();
        if (c.dialog)
            answers[c.dialog] = dir + "/asked-for";
        const std::vector<std::string> before = ListFolder(dir);
        c.start();
        gate->Open(); // never left held, whatever went wrong
        EXPECT_EQ(Status(w), c.status);
        EXPECT_GT(updates, 0) << "no progress was shown";
        EXPECT_EQ(asked.size(), c.dialog ? 1u : 0u);
        EXPECT_EQ(ListFolder(dir), before);
        EXPECT_EQ(w->GetRunGrid()->GetNumberRows(), rows);
        EXPECT_EQ(w->GetRunGrid()->GetCellValue(10, 0), lastRun);
        EXPECT_TRUE(w->HasResults());
        EXPECT_EQ(w->GetAmountsList()->GetItemCount(), amounts);
    }
}

// A lab archive's run list: read on a worker and shown whole, a run deep in it as the file has
// it, and saved back to the same bytes.
TEST_F(QuantifyWindow, AListOfManyRunsOpensWholeAndSavesBack)
{
    const int count = 50000;
    std::string text = "file,type,amount,level,replicate_of\n";
    for (int i = 0; i < count; ++i)
        text += i % 10 == 0 ? "s" + std::to_string(i) + ".dat,standard," +
                                  std::to_string(i % 7 + 1) + ",,\n"
                            : "r" + std::to_string(i) + ".dat,unknown,,,\n";
    std::ofstream("archive.csv") << text;
    std::thread::id where;
    SetWorkStartHookForTesting([&] { where = std::this_thread::get_id(); });
    Frm_Quantify* w = new Frm_Quantify(host, "");
    w->Show(true);
    ASSERT_TRUE(w->OpenMethod(dir + "/method.json")) << Status(w);
    ASSERT_TRUE(w->OpenSequence(dir + "/archive.csv")) << Status(w);
    EXPECT_NE(where, std::this_thread::get_id());
    EXPECT_EQ(Status(w), "Sequence " + dir + "/archive.csv opened: 50000 runs.");
    wxGrid* grid = w->GetRunGrid();
    EXPECT_EQ(grid->GetNumberRows(), count + 1); // and the empty row for the next run
    EXPECT_EQ(grid->GetCellValue(43210, 0), "s43210.dat");
    EXPECT_EQ(grid->GetCellValue(43210, 1), "standard");
    EXPECT_EQ(grid->GetCellValue(43210, 2), "7");
    EXPECT_EQ(grid->GetCellValue(count - 1, 0), "r49999.dat");
    EXPECT_EQ(grid->GetCellValue(count, 0), "");
    answers["Choose a file to save the sequence to"] = dir + "/saved.csv";
    ClickButton(w, Frm_Quantify::ID_SAVE_SEQUENCE);
    EXPECT_EQ(Status(w), "Saved the sequence to " + dir + "/saved.csv");
    EXPECT_EQ(ReadFile("saved.csv"), text);
}

// What is being typed into a cell when Calibrate is pressed is what Calibrate reads, as it is
// what the user sees.
TEST_F(QuantifyWindow, TheCellBeingTypedIsRead)
{
    Frm_Quantify* w = Opened();
    ShowFocused(w, Frm_Quantify::ID_RUNS);
    wxGrid* grid = w->GetRunGrid();
    grid->SetGridCursor(1, 2); // s1's amount
    grid->EnableCellEditControl();
    ASSERT_TRUE(grid->IsCellEditControlShown());
    wxGridCellEditor* editor = grid->GetCellEditor(1, 2); // a reference of ours
    wxTextCtrl* typed = dynamic_cast<wxTextCtrl*>(editor->GetControl());
    editor->DecRef();
    ASSERT_NE(typed, nullptr);
    typed->SetValue("1x");
    EXPECT_FALSE(w->Calibrate());
    EXPECT_EQ(Status(w), "Not calibrated: the run list: run 2: amount: 1x is not a number from 0 "
                         "to 1e9");
    EXPECT_FALSE(grid->IsCellEditControlEnabled());
    EXPECT_EQ(grid->GetCellValue(1, 2), "1x");
}

// Saved into another folder, the run list names the same files from there, and a replicate its
// first injection by that run's new name: the saved sequence opens and calibrates as the first.
TEST_F(QuantifyWindow, SavedElsewhereTheSequenceNamesTheSameRuns)
{
    Frm_Quantify* w = Opened();
    w->Show(true);
    ASSERT_TRUE(w->Calibrate()) << Status(w);
    const std::string amounts = w->GetOutputs().amountsCsv;
    std::filesystem::create_directory("elsewhere");
    answers["Choose a file to save the sequence to"] = dir + "/elsewhere/seq.csv";
    ClickButton(w, Frm_Quantify::ID_SAVE_SEQUENCE);
    ASSERT_EQ(Status(w), "Saved the sequence to " + dir + "/elsewhere/seq.csv");
    const std::string saved = ReadFile("elsewhere/seq.csv");
    EXPECT_NE(saved.find("\n" + dir + "/u2.dat,unknown,,," + dir + "/u1.dat\n"), std::string::npos)
        << saved;

    Frm_Quantify* again = new Frm_Quantify(host, "");
    ASSERT_TRUE(again->OpenMethod(dir + "/method.json")) << Status(again);
    ASSERT_TRUE(again->OpenSequence(dir + "/elsewhere/seq.csv")) << Status(again);
    ASSERT_TRUE(again->Calibrate()) << Status(again);
    // The same amounts, each run named by the path the new list gives it.
    EXPECT_EQ(again->GetOutputs().amountsCsv,
              std::regex_replace(amounts, std::regex("\n([a-z][0-9]\\.dat)"), "\n" + dir + "/$1"));
}

// What batch tells of a run, the window tells too: a times file beside a run that cannot be
// used (here one line short) leaves the run timed by its record, and says so.
TEST_F(QuantifyWindow, NotesOnTheRunsAreTold)
{
    std::string times = "index,utc,elapsed_ms\n";
    for (int r = 0; r < 399; ++r)
        times += std::to_string(r) + ",2026-01-02T03:04:05.000Z," + std::to_string(250 * (r + 1)) +
                 ".000\n";
    std::ofstream("u2-times.csv") << times;
    Frm_Quantify* w = Opened();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(w->Calibrate()) << Status(w);
    const std::string printed = testing::internal::GetCapturedStderr();
    BatchOptions o;
    o.methodPath = dir + "/method.json";
    o.input = dir + "/seq.csv";
    o.outPath = dir + "/tool-cal.json";
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunBatch(o), 0);
    testing::internal::GetCapturedStdout();
    const std::string tool = testing::internal::GetCapturedStderr();
    ASSERT_EQ(tool.rfind("quorvex-cli: " + dir + "/u2-times.csv: ", 0), 0u) << tool;
    const std::string note = tool.substr(std::string("quorvex-cli: ").size());
    EXPECT_EQ(printed, note);
    EXPECT_EQ(Status(w), "Calibrated: 11 runs, 5 standards, 2 blanks; 2 checks, 1 failed: c2.dat "
                         "(alpha); " +
                             note.substr(0, note.size() - 1));
}

// A calibration batch wrote, opened with its method: its curves are shown, and the report
// window's PDF is the tool's with that calibration, naming it by its SHA-256, with no standard
// integrated again. One made with other settings is refused.
TEST_F(QuantifyWindow, AnOpenedCalibrationGivesTheReportItsAmounts)
{
    ASSERT_NO_FATAL_FAILURE(Batch("tool"));
    const std::string file = dir + "/u1.dat";
    Frm_Report* report = nullptr;
    ASSERT_NO_FATAL_FAILURE(report = Report(file));
    ClickButton(report, Frm_Report::ID_QUANTIFY);
    Frm_Quantify* w = report->GetQuantify();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->OpenMethod(dir + "/method.json")) << Status(w);

    w->GetMethodGrid()->SetCellValue(3, 0, "none"); // the weighting
    EXPECT_FALSE(w->OpenCalibration(dir + "/tool-cal.json"));
    EXPECT_TRUE(Status(w).StartsWith("Not opened: " + dir + "/tool-cal.json: ")) << Status(w);
    EXPECT_EQ(w->GetCurveChoice()->GetCount(), 0u);
    w->GetMethodGrid()->SetCellValue(3, 0, "1/x");

    answers["Choose a calibration file to open"] = dir + "/tool-cal.json";
    ClickButton(w, Frm_Quantify::ID_OPEN_CALIBRATION);
    EXPECT_EQ(Status(w), "Calibration " + dir + "/tool-cal.json opened: 2 curves.");
    EXPECT_EQ(w->GetCurveChoice()->GetCount(), 2u);
    EXPECT_TRUE(w->GetCurvePanel()->HasCurve());
    EXPECT_FALSE(w->HasResults()); // the run list is not quantified by it
    answers["Choose a file to save the amounts to"] = dir + "/never.csv";
    ClickButton(w, Frm_Quantify::ID_SAVE_AMOUNTS);
    EXPECT_EQ(Status(w), "Nothing saved: Calibrate first");

    answers["Choose a file to save the PDF report to"] = dir + "/window-report.pdf";
    ClickButton(report, Frm_Report::ID_SAVE_PDF);
    EXPECT_EQ(Status(report), "Saved PDF report to " + dir + "/window-report.pdf");
    const std::string text = PdfText("window-report.pdf");
    EXPECT_EQ(text, ToolReport(file, dir + "/tool-cal.json"));
    std::string packed = ReadFile("window-report.pdf.txt"); // a digest may wrap
    packed.erase(std::remove_if(packed.begin(), packed.end(), ::isspace), packed.end());
    EXPECT_NE(packed.find(Sha256Of(ReadFile("tool-cal.json"))), std::string::npos)
        << "the calibration's SHA-256 is not in the PDF";
}

// A filed report names the method and the calibration by the bytes its results were made from,
// though their files are written over after they were opened.
TEST_F(QuantifyWindow, FiledReportsNameTheBytesOpenedNotWhatTheFilesHoldLater)
{
    ASSERT_NO_FATAL_FAILURE(Batch("tool"));
    const std::string method = ReadFile("method.json"), calibration = ReadFile("tool-cal.json");
    Frm_Report* report = nullptr;
    ASSERT_NO_FATAL_FAILURE(report = Report(dir + "/u1.dat"));
    ClickButton(report, Frm_Report::ID_QUANTIFY);
    Frm_Quantify* w = report->GetQuantify();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->OpenMethod(dir + "/method.json")) << Status(w);
    ASSERT_TRUE(w->OpenSequence(dir + "/seq.csv")) << Status(w);
    ASSERT_TRUE(w->OpenCalibration(dir + "/tool-cal.json")) << Status(w);
    std::ofstream("method.json", std::ios::app) << "\n";
    std::ofstream("tool-cal.json", std::ios::app) << "\n";

    answers["Choose a file to save the PDF report to"] = dir + "/window-report.pdf";
    ClickButton(report, Frm_Report::ID_SAVE_PDF);
    ASSERT_EQ(Status(report), "Saved PDF report to " + dir + "/window-report.pdf");
    ASSERT_TRUE(w->Calibrate()) << Status(w);
    answers["Choose a file to save the batch report to"] = dir + "/window.pdf";
    ClickButton(w, Frm_Quantify::ID_SAVE_REPORT);
    ASSERT_EQ(Status(w), "Saved the batch report to " + dir + "/window.pdf");

    const struct {
        const char* pdf;
        const std::string& opened;
    } named[] = {
        {"window-report.pdf", method},
        {"window-report.pdf", calibration},
        {"window.pdf", method},
    };
    for (const auto& n : named) {
        SCOPED_TRACE(n.pdf + (": " + n.opened.substr(0, 20)));
        ASSERT_EQ(PdfText(n.pdf).rfind("pdftotext failed", 0), std::string::npos);
        std::string packed = ReadFile(std::string(n.pdf) + ".txt"); // a digest may wrap
        packed.erase(std::remove_if(packed.begin(), packed.end(), ::isspace), packed.end());
        EXPECT_NE(packed.find(Sha256Of(n.opened)), std::string::npos);
        EXPECT_EQ(packed.find(Sha256Of(n.opened + "\n")), std::string::npos);
    }
}

// A filed report names its method and calibration by files that give their bytes again: one
// read from a pipe is not named, and the window says why.
TEST_F(QuantifyWindow, AMethodOrCalibrationFromAPipeIsNotFiled)
{
    ASSERT_NO_FATAL_FAILURE(Batch("tool"));
    // A pipe the user named, holding bytes (fewer than a pipe keeps) of a file given.
    const auto piped = [](const std::string& bytes, int* end) {
        int ends[2];
        EXPECT_EQ(pipe(ends), 0);
        EXPECT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(ends[1]);
        *end = ends[0];
        return "/dev/fd/" + std::to_string(ends[0]);
    };
    const char* const stream = "not a regular file: a stream gives its bytes once, so its size and "
                               "SHA-256 cannot be taken";
    Frm_Quantify* w = new Frm_Quantify(host, "");
    int methodEnd = -1, calibrationEnd = -1;
    const std::string method = piped(ReadFile("method.json"), &methodEnd);
    ASSERT_TRUE(w->OpenMethod(method)) << Status(w);
    const std::string calibration = piped(ReadFile("tool-cal.json"), &calibrationEnd);
    EXPECT_FALSE(w->OpenCalibration(calibration));
    EXPECT_EQ(Status(w), "Not opened: " + calibration + ": " + stream);
    EXPECT_EQ(w->GetCurveChoice()->GetCount(), 0u);

    ASSERT_TRUE(w->OpenSequence(dir + "/seq.csv")) << Status(w);
    ASSERT_TRUE(w->Calibrate()) << Status(w);
    answers["Choose a file to save the batch report to"] = dir + "/never.pdf";
    ClickButton(w, Frm_Quantify::ID_SAVE_REPORT);
    EXPECT_EQ(Status(w), "Nothing saved: " + method + ": " + stream);
    EXPECT_FALSE(Exists("never.pdf"));
    close(methodEnd);
    close(calibrationEnd);
}
