// ReportCommandsExportParityTest.cpp: the report window's exports against quorvex-cli's for the
// same file and selection: the peak table, the PDF report, the plot in each format and the
// interchange file, each saved through its button's mnemonic and its own dialog, as a keyboard
// user saves them.
#include "CollectionRecord.h"
#include "DataFileLoad.h"
#include "FileChooser.h"
#include "Frm_Post.h"
#include "Frm_Report.h"
#include "ReportCommands.h"
#include "ScratchDir.h"
#include "TestFiles.h"
#include "WindowDriving.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <unistd.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/statusbr.h>
#include <wx/uiaction.h>

namespace
{

// The bytes that say when a file was made, which two runs a moment apart cannot share (the
// PDF's creation date, the interchange file's dataset time stamp), and the number Cairo gives
// each drawing surface it makes in the process (an SVG names it).
std::string WithoutMakingTime(const std::string& bytes)
{
    static const std::regex made("D:[0-9]{14}[^)]*|[0-9]{14}[+-][0-9]{4}|id=\"surface[0-9]+\"");
    return std::regex_replace(bytes, made, "<made>");
}

// The text of a PDF as pdftotext reads it, the time the document was made left out.
std::string PdfText(const std::string& pdf)
{
    const std::string text = pdf + ".txt";
    if (std::system(("pdftotext -layout '" + pdf + "' '" + text + "'").c_str()) != 0)
        return "pdftotext failed on " + pdf;
    static const std::regex made("report made [0-9T:.Z-]+");
    return std::regex_replace(ReadFile(text), made, "report made <time>");
}

class ReportExportParity : public ScratchDir
{
protected:
    wxFrame* host = nullptr;
    Frm_Post* post = nullptr;
    Frm_Report* report = nullptr;
    std::map<wxString, std::string> answers; // dialog message -> path
    std::vector<wxString> asked;

    void SetUp() override
    {
        ScratchDir::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        std::ofstream("default.cfg") << "peak_threshold 7\n";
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
        delete host; // and the windows under it
        ScratchDir::TearDown();
    }

    // A two-channel run, two peaks on the first channel and one on the second, with the run
    // record a collection leaves.
    void WriteRun(const std::string& file)
    {
        std::ofstream out(file, std::ios::binary);
        for (int r = 0; r < 40; ++r) {
            const double a = 400.0 + 60.0 * std::exp(-(r - 10) * (r - 10) / 8.0) +
                             30.0 * std::exp(-(r - 28) * (r - 28) / 4.0);
            const double b = 390.0 + 25.0 * std::exp(-(r - 18) * (r - 18) / 6.0);
            // To a tenth of a hertz, as a tone is measured: the tails come back to the base.
            char line[64];
            std::snprintf(line, sizeof line, "%d\t%.1f\t%.1f\n", r, a, b);
            out << line;
        }
        ASSERT_NO_FATAL_FAILURE(WriteCollectionRecord(file, 2));
    }

    // The report window as "Generate Report" opens it on file, with the post-collection
    // window's check boxes set as given. The file comes to the window as it does from the main
    // menu: checked and loaded off the GUI thread, then handed over.
    void Generate(const std::string& file, bool drift, bool valleys)
    {
        if (post) { // the previous round's windows
            post->Destroy();
            wxTheApp->ProcessIdle();
        }
        DataFileLoad work(file);
        ASSERT_TRUE(work.WaitFor(std::chrono::seconds(60)));
        ASSERT_TRUE(work.Succeeded());
        post = new Frm_Post(host, file, work.GetLoader());
        ASSERT_TRUE(post->IsReady());
        post->Show(true);
        SetCheckBox(post, Frm_Post::ID_DRIFT, drift);
        SetCheckBox(post, Frm_Post::ID_VALLEYS, valleys);
        ClickButton(post, Frm_Post::ID_GENERATE);
        report = post->GetReport();
        ASSERT_NE(report, nullptr);
        ShowFocused(report, Frm_Report::ID_RETURN);
    }

    // Alt+key on the report window through the X server; waits for the dialog it opens.
    void Mnemonic(char key)
    {
        const size_t before = asked.size();
        wxUIActionSimulator keys;
        keys.Char(key, wxMOD_ALT);
        YieldUntil([&] { return asked.size() != before; });
        ASSERT_EQ(asked.size(), before + 1) << "Alt+" << key << " opened no dialog";
    }

    // Saves through Alt+key, whose dialog asks message, to path; the status bar says so.
    void SaveThrough(char key, const wxString& message, const std::string& path,
                     const std::string& saved)
    {
        answers[message] = path;
        ASSERT_NO_FATAL_FAILURE(Mnemonic(key));
        EXPECT_EQ(Status(), "Saved " + saved + " to " + path);
    }

    static ReportOptions ToolReport(const std::string& file, const SelectionOptions& chosen)
    {
        ReportOptions options;
        static_cast<SelectionOptions&>(options) = chosen;
        options.files = {file};
        return options;
    }

    // Saves each export of the open report window through its mnemonic and compares it with
    // the tool's output for file with the options chosen.
    void ExportEverything(const std::string& file, const SelectionOptions& chosen)
    {
        ASSERT_GE(report->GetPeakList()->GetItemCount(), 2);

        SaveThrough('t', "Choose a file to save the peak table to", dir + "/window.csv",
                    "peak table");
        ReportOptions table = ToolReport(file, chosen);
        table.csvPath = dir + "/tool.csv";
        ASSERT_EQ(RunReport(table), 0);
        EXPECT_EQ(ReadFile(dir + "/window.csv"), ReadFile(dir + "/tool.csv"));
        // In seconds: the run record gave a quarter of a second a row.
        EXPECT_NE(ReadFile(dir + "/tool.csv").find(",2.750000,"), std::string::npos);

        // The PDF report, read back by an independent reader; only the time it was made differs.
        SaveThrough('p', "Choose a file to save the PDF report to", dir + "/window.pdf",
                    "PDF report");
        ReportOptions document = ToolReport(file, chosen);
        document.pdfPath = dir + "/tool.pdf";
        ASSERT_EQ(RunReport(document), 0);
        const std::string windowText = PdfText(dir + "/window.pdf");
        EXPECT_NE(windowText.find("run.dat"), std::string::npos) << windowText;
        EXPECT_EQ(windowText, PdfText(dir + "/tool.pdf"));

        for (const char* extension : {"svg", "png", "pdf"}) {
            SCOPED_TRACE(extension);
            const std::string windowPath = dir + "/window." + extension;
            SaveThrough('l', "Choose a file to save the plot to", windowPath, "plot");
            PlotOptions plot;
            static_cast<SelectionOptions&>(plot) = chosen;
            plot.file = file;
            plot.outPath = dir + "/tool." + extension;
            ASSERT_EQ(RunPlot(plot), 0);
            const std::string made = ReadFile(windowPath);
            ASSERT_FALSE(made.empty());
            EXPECT_TRUE(WithoutMakingTime(made) == WithoutMakingTime(ReadFile(plot.outPath)))
                << "the window's plot differs from the tool's";
        }

        // The interchange file holds one channel: the first, or the one of the peak chosen.
        for (int channel : {0, 1}) {
            SCOPED_TRACE(channel);
            wxListCtrl* list = report->GetPeakList();
            if (channel == 1) {
                long item = 0;
                while (item < list->GetItemCount() && list->GetItemText(item, 1) != "2")
                    ++item;
                ASSERT_LT(item, list->GetItemCount());
                list->SetItemState(item, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            }
            const std::string windowPath = dir + "/window" + std::to_string(channel) + ".cdf";
            SaveThrough('a', "Choose a file to save the ANDI file to", windowPath,
                        "ANDI file of channel " + std::to_string(channel + 1));
            ExportOptions andi;
            static_cast<SelectionOptions&>(andi) = chosen;
            andi.file = file;
            andi.andiPath = dir + "/tool" + std::to_string(channel) + ".cdf";
            andi.channel = channel;
            ASSERT_EQ(RunExport(andi), 0);
            const std::string made = ReadFile(windowPath);
            ASSERT_EQ(made.substr(0, 3), "CDF");
            EXPECT_TRUE(WithoutMakingTime(made) == WithoutMakingTime(ReadFile(andi.andiPath)))
                << "the window's ANDI file differs from the tool's";
        }
    }

    std::string Status() const { return report->GetStatusBar()->GetStatusText(0).ToStdString(); }
};

} // namespace

// In each baseline mode and valley rule the post-collection window's check boxes choose.
TEST_F(ReportExportParity, EveryExportIsTheToolsOwnOutput)
{
    const std::string file = dir + "/run.dat";
    WriteRun(file);
    const struct {
        const char* what;
        bool drift, valleys;
    } modes[] = {
        {"constant baseline, every valley", false, false},
        {"drifting baseline, significant valleys", true, true},
    };
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.what);
        SelectionOptions chosen;
        chosen.baselineMode = mode.drift ? BaselineMode::Drift : BaselineMode::Constant;
        chosen.valleys = mode.valleys ? ValleyRule::Significant : ValleyRule::All;
        Generate(file, mode.drift, mode.valleys);
        ExportEverything(file, chosen);
    }
}
