// SettingsNoticeTest.cpp: the band a window shows when its settings file had problems: what it
// says for each kind of diagnostics, and its "Details" window, which holds every line.
#include "SettingsNotice.h"
#include "Configuration.h"
#include "FrameSupport.h"
#include "WindowDriving.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

namespace
{

// Each row feeds one diagnostics text to Summary and compares the whole sentence, so no window is
// needed. In the last row three lines begin with "Error:", and the lines telling what was done
// about them add nothing to the count, hence "3 problems".
TEST(SettingsNotice, SaysHowManyProblemsOrNothing)
{
    const struct {
        const char* what;
        std::string diagnostics;
        // Tells apart two rows whose diagnostics are identical: with true the summary is empty,
        // with false the same text is reported as a file that could not be read.
        bool missing;
        const char* summary;
    } cases[] = {
        {"read cleanly", "", false, ""},
        {"no file",
         "Error opening file default.cfg.\nError opening configuration file.  Default "
         "configuration will be used.\n",
         true, ""},
        {"a folder by that name",
         "Error opening file default.cfg.\nError opening configuration file.  Default "
         "configuration will be used.\n",
         false, "default.cfg could not be read: the defaults are in use"},
        {"one problem",
         "Error: invalid value for period \"abc\".\nPeriod must be an integer greater than 0.  "
         "Example: 250\nPrevious or default value (100) will be used.\n\n",
         false, "default.cfg: 1 problem; that setting keeps its previous or default value"},
        {"three problems",
         "Error: invalid value for period \"abc\".\nPrevious or default value (100) will be "
         "used.\n\nError: invalid or mismatched token \"foo\" in config file line 3.\nSkipping to "
         "next token.\nError: invalid or mismatched token \"3\" in config file line 3.\n",
         false, "default.cfg: 3 problems; those settings keep their previous or default values"},
    };
    for (const auto& c : cases) {
        // Adds the row's name to a failure, which would otherwise point at the same line for every
        // row.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SettingsNotice::Summary(c.diagnostics, c.missing), c.summary);
    }
}

// A window with a bad settings file: the band is shown with its summary, and "Details" opens a
// window inside the screen that holds every line reading the file printed; closing it (Escape
// does, as its Close button) lets the next "Details" open a new one.
TEST(SettingsNotice, DetailsShowEveryLine)
{
    // The process id keeps test processes running at the same time from sharing one file.
    const std::string path = testing::TempDir() + "notice_" + std::to_string(getpid()) + ".cfg";
    std::string lines;
    for (int k = 0; k < 40; ++k) // more lines than the screen holds
        lines += "period abc" + std::to_string(k) + "\n";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before Configuration reads it.
    std::ofstream(path) << lines;
    testing::internal::CaptureStderr();
    const Configuration config(path.c_str());
    const std::string printed = testing::internal::GetCapturedStderr();
    std::remove(path.c_str());
    // Ties the stored diagnostics to what was printed, so the text control can be compared with
    // the printed copy below.
    ASSERT_EQ(config.GetDiagnostics(), printed);

    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "settings notice");
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    SettingsNotice* notice = new SettingsNotice(frame, config);
    sizer->Add(notice, 0, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Show();
    YieldUntil([frame] { return frame->IsShownOnScreen(); });
    EXPECT_TRUE(notice->IsShown());
    EXPECT_EQ(notice->GetSummary(),
              "default.cfg: 40 problems; those settings keep their previous or default values");
    EXPECT_EQ(notice->GetDetails(), nullptr);

    // The event is built by hand and handled inside ProcessEvent, so GetDetails can be checked
    // right after it without a wait.
    wxCommandEvent click(wxEVT_BUTTON, SettingsNotice::DetailsId);
    click.SetEventObject(notice);
    notice->GetEventHandler()->ProcessEvent(click);
    wxDialog* details = notice->GetDetails();
    ASSERT_NE(details, nullptr);
    YieldUntil([details] { return details->IsShownOnScreen(); });
    // The cast gives null both when no child is named "text" and when that child is another kind
    // of control; the assertion below stops the test before it is used.
    wxTextCtrl* text = dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowByName("text", details));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetValue().ToStdString(), printed);
    const wxRect area = wxDisplay(0u).GetClientArea();
    EXPECT_TRUE(area.Contains(details->GetScreenRect()));

    wxCommandEvent close(wxEVT_BUTTON, wxID_CLOSE);
    close.SetEventObject(details->FindWindow(wxID_CLOSE));
    details->GetEventHandler()->ProcessEvent(close);
    // wxWidgets puts off deleting top-level windows until idle time, so an idle pass has to run
    // before the pointer is checked.
    wxTheApp->ProcessIdle();
    EXPECT_EQ(notice->GetDetails(), nullptr);
    notice->ShowDetails();
    EXPECT_NE(notice->GetDetails(), nullptr);

    // Destroy only queues the frame; the idle pass deletes it and its child notice while config, a
    // local, is still alive.
    frame->Destroy();
    wxTheApp->ProcessIdle();
}

// A settings file read without a complaint, or none at all, shows no band.
TEST(SettingsNotice, NoBandWithoutAProblem)
{
    const std::string missing = testing::TempDir() + "no_such_dir/default.cfg";
    testing::internal::CaptureStderr();
    const Configuration none(missing.c_str());
    testing::internal::GetCapturedStderr();
    const Configuration clean;
    for (const Configuration* config : {&none, &clean}) {
        wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "no notice");
        SettingsNotice* notice = new SettingsNotice(frame, *config);
        // IsShown reads the window's own flag, not its parent's, so false means the notice itself
        // is hidden, even though this frame is never shown.
        EXPECT_FALSE(notice->IsShown());
        EXPECT_EQ(notice->GetSummary(), "");
        frame->Destroy();
        wxTheApp->ProcessIdle();
    }
    EXPECT_EQ(SettingsText(none), "no default.cfg: the defaults are in use");
    // "Error:" counts only at the start of a line: a and c make 2, while "not Error: d." is left
    // out.
    EXPECT_EQ(SettingsProblemCount("Error: a.\nUse b.\n\nError: c.\nnot Error: d.\n"), 2);
    EXPECT_EQ(SettingsText(clean), "");
    EXPECT_EQ(WithSettings("5 points read", none),
              "5 points read - no default.cfg: the defaults are in use");
}

} // namespace
