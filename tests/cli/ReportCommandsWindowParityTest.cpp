// ReportCommandsWindowParityTest.cpp: quorvex-cli's report against the desktop program's own
// windows on the same files: the post-collection window's starting values, and the bytes the
// report window saves for the same selection.
#include "CollectionRecord.h"
#include "DataFileLoad.h"
#include "FileChooser.h"
#include "Frm_Post.h"
#include "Frm_Report.h"
#include "QVGraph.h"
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
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <wx/app.h>
#include <wx/textctrl.h>

namespace
{

enum { GenerateId = Frm_Post::ID_GENERATE };
enum { SaveDataId = Frm_Report::ID_SAVE_DATA, SaveReportId = Frm_Report::ID_SAVE_REPORT };

class DesktopParity : public ScratchDir
{
protected:
    wxFrame* host = nullptr;

    void SetUp() override
    {
        ScratchDir::SetUp();
        std::ofstream("default.cfg") << "peak_threshold 7\n";
        host = new wxFrame(nullptr, -1, "host");
    }
    void TearDown() override
    {
        SetFileChooserForTesting({});
        delete host; // and the windows under it
        ScratchDir::TearDown();
    }

    // What the report window saves for a report opened from the post-collection window, as it
    // starts (when selection is null) or with the selection typed into its entries. The file
    // comes to the window as it does from the main menu: checked and loaded off the GUI
    // thread, then handed over.
    void SaveFromWindows(const std::string& file, const std::string& reportPath,
                         const std::string& dataPath, const ReportOptions* selection)
    {
        DataFileLoad work(file);
        ASSERT_TRUE(work.WaitFor(std::chrono::seconds(60)));
        ASSERT_TRUE(work.Succeeded());
        Frm_Post* post = new Frm_Post(host, file, work.GetLoader());
        if (selection) {
            std::ostringstream baseline, offset;
            baseline << selection->baseline;
            offset << selection->offset;
            // The width first: a start is refused when the width in use would run past the end.
            const std::pair<int, std::string> typed[] = {
                {Frm_Post::ID_BASELINE_TEXT, baseline.str()},
                {Frm_Post::ID_THRESHOLD_TEXT, std::to_string(selection->threshold)},
                {Frm_Post::ID_OFFSET_TEXT, offset.str()},
                {Frm_Post::ID_WIDTH_TEXT, std::to_string(selection->width)},
                {Frm_Post::ID_START_TEXT, std::to_string(selection->start)},
            };
            for (const auto& [id, text] : typed) {
                if (id == Frm_Post::ID_OFFSET_TEXT && post->GetChannels() < 2)
                    continue; // one channel has no offset to type
                auto* entry = wxDynamicCast(wxWindow::FindWindowById(id, post), wxTextCtrl);
                ASSERT_NE(entry, nullptr) << "no entry " << id;
                entry->SetValue(text);
                ASSERT_EQ(entry->GetToolTipText().Find("in use"), wxNOT_FOUND)
                    << "the window refused " << text << ": " << entry->GetToolTipText();
            }
        }
        ClickButton(post, GenerateId);
        Frm_Report* report = post->GetReport();
        ASSERT_NE(report, nullptr);
        SetFileChooserForTesting([&](const wxString& message, int) -> wxString {
            if (message == "Choose a file to save the processed data to")
                return dataPath;
            if (message == "Choose a file to save the report to")
                return reportPath;
            return "";
        });
        ClickButton(report, SaveDataId);
        ClickButton(report, SaveReportId);
    }
};

} // namespace

TEST_F(DesktopParity, DefaultsAreThePostCollectionWindowsStartingValues)
{
    // First lines whose lowest value has a fraction (the slider truncates it), lies below
    // the rest, or is channel 2's, and a second channel offset from the first.
    const struct {
        const char* what;
        const char* text;
    } cases[] = {
        {"one channel, fractional first value",
         "0\t440.7\n1\t452.5\n2\t470.25\n3\t444.0\n4\t441.5\n5\t440.8\n"},
        {"one channel, first value the highest", "0\t500.9\n1\t420.5\n2\t480.0\n3\t430.2\n"},
        {"two channels, channel 2 lower on the first line",
         "0\t450.5\t445.25\n1\t470.0\t480.0\n2\t452.0\t446.0\n3\t451.0\t445.5\n"},
        {"two channels, channel 2 higher", "0\t300.2\t310.9\n1\t340.0\t330.0\n2\t300.4\t311.0\n"},
        // Values beyond the baseline slider's +-1e9 Hz: the slider, and so the baseline,
        // stops at its end, under every value; a baseline past the end would cut the trace.
        {"one channel near 3e9 Hz",
         "0\t3000000000\n1\t1500000000\n2\t1500000000\n3\t3000000000\n4\t1500000000\n"},
        {"two channels near 3e9 Hz, channel 2 lower",
         "0\t3000000000\t1200000000\n1\t1500000000\t1300000000\n2\t3000000000\t1200000000\n"
         "3\t1500000000\t1250000000\n"},
        {"all values equal", "0\t440.0\n1\t440.0\n2\t440.0\n3\t440.0\n"},
        {"two channels, all values equal", "0\t440.0\t440.0\n1\t440.0\t440.0\n2\t440.0\t440.0\n"},
        // Peaks of 0.5, 15 and 30 Hz: the settings' threshold of 7 keeps two of them.
        {"one channel, peaks around the threshold",
         "0\t300.5\n1\t300.0\n2\t315.0\n3\t300.2\n4\t300.0\n5\t330.0\n6\t299.0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream("data.dat", std::ios::binary) << c.text;
        SaveFromWindows("data.dat", "desktop-report.txt", "desktop-processed.dat", nullptr);

        ReportOptions options;
        options.files = {"data.dat"};
        options.reportPath = "cli-report.txt";
        options.processedPath = "cli-processed.dat";
        ASSERT_EQ(RunReport(options), 0);
        EXPECT_EQ(ReadFile("cli-report.txt"), ReadFile("desktop-report.txt"));
        EXPECT_EQ(ReadFile("cli-processed.dat"), ReadFile("desktop-processed.dat"));
        ASSERT_FALSE(ReadFile("cli-report.txt").empty());
    }
    EXPECT_NE(ReadFile("cli-report.txt").find("2 peaks found"), std::string::npos)
        << "the last case is meant to show the threshold at work";
}

TEST_F(DesktopParity, ChosenSelectionsGiveTheReportWindowsBytes)
{
    const std::string two = std::string(QUORVEX_TEST_DATA) + "/cli_two_channel.dat";
    const std::string one = std::string(QUORVEX_TEST_DATA) + "/cli_worked_example.dat";
    const struct {
        const char* what;
        std::string file;
        double baseline;
        int threshold;
        double offset;
        int start, width;
    } cases[] = {
        {"worked example", one, 100.0, 10, 0.0, 0, 7},
        {"worked example from row 2", one, 100.0, 10, 0.0, 2, 4},
        {"two channels with an offset", two, 201.0, 10, 5.0, 0, 12},
        {"two channels, a fractional baseline, a negative offset and a low threshold", two, 199.35,
         1, -2.5, 3, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReportOptions options;
        options.files = {c.file};
        options.hasBaseline = options.hasThreshold = options.hasOffset = options.hasWidth = true;
        options.baseline = c.baseline;
        options.threshold = c.threshold;
        options.offset = c.offset;
        options.start = c.start;
        options.width = c.width;
        SaveFromWindows(c.file, "desktop-report.txt", "desktop-processed.dat", &options);

        options.reportPath = "cli-report.txt";
        options.processedPath = "cli-processed.dat";
        ASSERT_EQ(RunReport(options), 0);
        EXPECT_EQ(ReadFile("cli-report.txt"), ReadFile("desktop-report.txt"));
        EXPECT_EQ(ReadFile("cli-processed.dat"), ReadFile("desktop-processed.dat"));
        ASSERT_FALSE(ReadFile("cli-processed.dat").empty());
    }
}

// With "Drifting baseline" the window measures from the baseline that quorvex-cli report
// --baseline-mode drift estimates: its stiffness chosen from the same times of the rows (a
// times file beside the data before the run record, which both find by themselves), or the
// rows^4 default without times; and both put the same note beside the processed data.
TEST_F(DesktopParity, DriftBaselineFollowsTheSameTimesAsTheTool)
{
    const struct {
        const char* what;
        bool record;       // a run record of a quarter of a second a line
        bool timesFile;    // a times file beside the data, a tenth of a second a line on average
        const char* shows; // in the report's baseline line, from the times taken
    } cases[] = {
        {"the run record's interval", true, false, "following drift of 20 s and longer (lambda"},
        {"a times file beside the data before the run record", true, true, "on means of 2 rows)"},
        {"no times", false, false, "following drift of 350 rows and longer (lambda"},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "drift" + std::to_string(round++);
        const std::string file = name + ".dat";
        {
            std::ofstream out(file, std::ios::binary);
            for (int r = 0; r < 80; ++r) {
                char line[64];
                std::snprintf(line, sizeof line, "%d\t%.1f\n", r,
                              400.0 + 0.3 * r + 40.0 * std::exp(-(r - 30) * (r - 30) / 10.0));
                out << line;
            }
        }
        if (c.record) {
            ASSERT_NO_FATAL_FAILURE(WriteCollectionRecord(file, 1));
        }
        ReportOptions options;
        options.files = {file};
        options.baselineMode = BaselineMode::Drift;
        if (c.timesFile) {
            // Uneven lines, as a busy machine logs them: 0.05 and 0.15 s in turn.
            std::ofstream times(name + "-times.csv", std::ios::binary);
            times << "index,utc,elapsed_ms\n";
            for (int r = 0; r < 80; ++r)
                times << r << ",t," << 100 * (r + 1) + (r % 2 ? 0 : -50) << "\n";
        }

        DataFileLoad work(file);
        ASSERT_TRUE(work.WaitFor(std::chrono::seconds(60)));
        ASSERT_TRUE(work.Succeeded());
        Frm_Post* post = new Frm_Post(host, file, work.GetLoader());
        SetCheckBox(post, Frm_Post::ID_DRIFT, true);
        ClickButton(post, GenerateId);
        Frm_Report* report = post->GetReport();
        ASSERT_NE(report, nullptr);
        SetFileChooserForTesting([&](const wxString& message, int) -> wxString {
            if (message == "Choose a file to save the processed data to")
                return "desktop-processed.dat";
            return message == "Choose a file to save the report to" ? "desktop-report.txt" : "";
        });
        ClickButton(report, SaveReportId);
        ClickButton(report, SaveDataId);

        options.reportPath = "cli-report.txt";
        options.processedPath = "cli-processed.dat";
        ASSERT_EQ(RunReport(options), 0);
        const std::string tool = ReadFile("cli-report.txt");
        EXPECT_EQ(ReadFile("desktop-report.txt"), tool);
        EXPECT_EQ(ReadFile("desktop-processed.dat"), ReadFile("cli-processed.dat"));
        const std::string note = ReadFile("cli-processed.dat.json");
        EXPECT_NE(note.find("\"baseline_mode\": \"drift\""), std::string::npos) << note;
        EXPECT_EQ(ReadFile("desktop-processed.dat.json"), note);
        EXPECT_NE(tool.find(std::string("Baseline: drift, ")), std::string::npos) << tool;
        EXPECT_NE(tool.find(c.shows), std::string::npos) << tool;
        post->Destroy();
        wxTheApp->ProcessIdle();
    }
}
