// Frm_MainTest.cpp: the main menu in a real window: its buttons, the file dialogs it asks, the
// busy states and the hand-over to and from its child windows.
#include "Frm_Main.h"
#include "FileChooser.h"
#include "FrameSupport.h"
#include "Frm_Coll.h"
#include "Frm_Post.h"
#include "Frm_Report.h"
#include "ScratchDir.h"
#include "ScreenFit.h"
#include "WindowDriving.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/infobar.h>
#include <wx/progdlg.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

// One request the menu made to the file chooser, recorded by the fixture's replacement for it.
// Message and flags together tell the save dialogs from the open dialog, and an empty list shows
// that a click asked for nothing.
struct DialogCall {
    wxString message;
    int flags;
};

// Gives each test a shown menu in a scratch directory, with a file chooser that returns answer in
// place of a dialog. A typical test writes a file, sets answer, clicks a button, then checks the
// child window, the notice and stderr. It closes the child and runs ProcessIdle before the next
// step, because a menu with an open child ignores its data buttons.
class MainMenu : public ScratchDir
{
protected:
    Frm_Main* menu = nullptr;
    std::vector<DialogCall> dialogs;
    wxString answer; // what the next file dialog returns; empty means cancelled

    void SetUp() override
    {
        ScratchDir::SetUp();
        // A fatal failure inside the base SetUp only returns from that function. Without this
        // check the setup would go on without a working directory.
        ASSERT_FALSE(HasFatalFailure());
        Write("default.cfg", "# defaults\n"); // windows built here read it quietly
        // The lambda reads answer when it is called, so a test may change it between clicks on the
        // same menu. It captures the fixture, so TearDown has to take it out again.
        SetFileChooserForTesting([this](const wxString& message, int flags) {
            dialogs.push_back({message, flags});
            return answer;
        });
        menu = new Frm_Main;
        menu->Show(true);
    }
    void TearDown() override
    {
        // The hooks are static and outlive the test, while the lambdas in them refer to locals of
        // a test body that has already ended. They are cleared before the close and the idle pass
        // below, which might otherwise still run them.
        Frm_Main::SetBeforeReadHookForTesting(nullptr);
        Frm_Main::SetProgressHookForTesting(nullptr);
        Frm_Main::SetProgressDelayForTesting(500);
        // menu is null when a test saw it deleted, and a menu that is already scheduled must not
        // be closed a second time. Both happen in tests that end the menu themselves.
        if (menu && !wxTheApp->IsScheduledForDestruction(menu))
            menu->Close(true);
        wxTheApp->ProcessIdle(); // runs the deferred deletions
        SetFileChooserForTesting(nullptr);
        ScratchDir::TearDown();
    }
    // Writes text byte for byte and returns the full path, replacing an older file of that name.
    // The temporary stream is destroyed at the end of its statement, so the file is flushed and
    // closed before a click can read it.
    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Null when the menu has no window with this id, or when that window is not a button.
    wxButton* Button(int id) { return wxDynamicCast(menu->FindWindow(id), wxButton); }
    void Click(int id) { ClickButton(menu, id); }
    // Tests compare the result right after this returns, with no event processing in between: the
    // click comes back only once the load it started has ended, so the capture holds everything
    // that load printed.
    std::string ClickCapturingStderr(int id)
    {
        testing::internal::CaptureStderr();
        Click(id);
        return testing::internal::GetCapturedStderr();
    }
    // The bar is looked for among the children of the menu's first child, its panel, and not of
    // the frame itself. Null when there is none.
    wxInfoBar* NoticeBar()
    {
        for (wxWindow* child : menu->GetChildren().front()->GetChildren())
            if (wxInfoBar* bar = dynamic_cast<wxInfoBar*>(child)) // it has no class info of its own
                return bar;
        return nullptr;
    }
    // Checks the three data buttons against enabled, and Exit as enabled in both cases, so a test
    // of the busy state also proves that the program can still be ended.
    void ExpectDataButtonsEnabled(bool enabled)
    {
        for (int id : {Frm_Main::ID_COLLECT_ONE, Frm_Main::ID_COLLECT_TWO, Frm_Main::ID_PROCESS})
            EXPECT_EQ(Button(id)->IsEnabled(), enabled) << "button " << id;
        EXPECT_TRUE(Button(Frm_Main::ID_EXIT)->IsEnabled()) << "Exit always ends everything";
    }
};

TEST_F(MainMenu, HasFourFixedButtonsInAFrameThatCannotBeResized)
{
    EXPECT_EQ(menu->GetTitle(), "Quorvex (Trel 3)");
    const long style = menu->GetWindowStyleFlag();
    EXPECT_FALSE(style & wxRESIZE_BORDER);
    EXPECT_FALSE(style & wxMAXIMIZE_BOX);
    EXPECT_TRUE(style & wxMINIMIZE_BOX);
    EXPECT_TRUE(style & wxCLOSE_BOX);
    // The buttons are 50 high and start 50 apart, so they touch: the first covers rows 50 to 99
    // and the second starts at 100. The 50 rows above the first one stay free for the notice.
    const struct {
        int id;
        const char* label;
        wxPoint position;
    } cases[] = {
        {Frm_Main::ID_COLLECT_ONE, "Data Collection (single channel)", wxPoint(7, 50)},
        {Frm_Main::ID_COLLECT_TWO, "Data Collection (dual channel)", wxPoint(7, 100)},
        {Frm_Main::ID_PROCESS, "Process Data File", wxPoint(7, 150)},
        {Frm_Main::ID_EXIT, "Exit", wxPoint(7, 200)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        wxButton* button = Button(c.id);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->GetLabel(), c.label);
        EXPECT_EQ(button->GetPosition(), c.position);
        EXPECT_EQ(button->GetSize(), wxSize(480, 50));
    }
}

TEST_F(MainMenu, EachDataButtonAsksItsOwnDialogAndACancelOpensNothing)
{
    const struct {
        int id;
        const char* message;
        int flags;
    } cases[] = {
        {Frm_Main::ID_COLLECT_ONE, "Choose a file to save the raw data to",
         wxFD_SAVE | wxFD_OVERWRITE_PROMPT},
        {Frm_Main::ID_COLLECT_TWO, "Choose a file to save the raw data to",
         wxFD_SAVE | wxFD_OVERWRITE_PROMPT},
        {Frm_Main::ID_PROCESS, "Choose a data file to process", wxFD_OPEN | wxFD_FILE_MUST_EXIST},
    };
    // answer is still empty here, so each dialog counts as cancelled. The list is cleared for each
    // case, so that a size of 1 means one dialog for this click alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        dialogs.clear();
        EXPECT_EQ(ClickCapturingStderr(c.id), "");
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0].message, c.message);
        EXPECT_EQ(dialogs[0].flags, c.flags);
        // Data files listed first, every file a choice away.
        EXPECT_EQ(LastFileRequest().wildcard, "Data files (*.dat)|*.dat|All files (*)|*");
        EXPECT_EQ(menu->GetCollectionWindow(), nullptr);
        EXPECT_EQ(menu->GetPostWindow(), nullptr);
    }
}

TEST_F(MainMenu, AnInvalidDataFileOpensNothingAndLeavesItsReasonsInTheNotice)
{
    answer = Write("bad.dat", "0\t440.0\n1\t440.5 # note\n");
    EXPECT_EQ(menu->GetNotice(), "");
    // stderr gets the reason, a line with the full path and an empty line. The notice checked
    // below differs: it has the file's name without its directory, a wording of the reason, and
    // only the first printed line in brackets.
    EXPECT_EQ(ClickCapturingStderr(Frm_Main::ID_PROCESS), "Invalid token in line 2\nInput file " +
                                                              answer.ToStdString() +
                                                              " could not be loaded.\n\n");
    EXPECT_EQ(menu->GetPostWindow(), nullptr);
    // The notice names the file and says in words what is wrong.
    EXPECT_EQ(menu->GetNotice(),
              "bad.dat: line 2 holds something that is not a number (Invalid token in line 2)");
    ExpectDataButtonsEnabled(true);

    // The band above the buttons holds it; the buttons keep their places.
    wxInfoBar* bar = NoticeBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->IsShown());
    // GetBottom() is the last row inside the rectangle, so 49 is the row directly above the first
    // button, which starts at 50.
    EXPECT_LE(bar->GetRect().GetBottom(), 49);
    EXPECT_EQ(Button(Frm_Main::ID_COLLECT_ONE)->GetRect(), wxRect(7, 50, 480, 50));

    // GTKResponse belongs to the GTK port of wxInfoBar, so the test depends on that port.
    // Dismissing the bar must also empty GetNotice(), not merely hide the band.
    bar->GTKResponse(wxID_CLOSE); // its close button
    EXPECT_EQ(menu->GetNotice(), "");
    EXPECT_FALSE(bar->IsShown());
}

// A number beyond the single-precision range passes the check (any run of digits does) but is
// refused at the load with its line, in the words quorvex-cli check uses; the largest float
// itself, and a value just inside it, still open.
TEST_F(MainMenu, ANumberBeyondSinglePrecisionIsRefusedWithItsLine)
{
    const std::string beyond(40, '9');                                     // 1e40
    const std::string largest = "340282346638528859811704183484516925440"; // the largest float
    // The fourth case sits at the rounding limit. The largest float is about 3.40282347e38, and
    // values from about 3.40282357e38 (more exactly 3.4028235678e38) upward round to infinity.
    // 3.40282357e38 lies just past that point and has to be refused, although it differs from the
    // largest float only in the eighth significant digit.
    const struct {
        const char* what;
        std::string text;
        int line; // 0: it opens
    } cases[] = {
        {"channel 1", "0\t440.0\n1\t" + beyond + ".0\n2\t440.0\n", 2},
        {"channel 2, below 0", "0\t440.0\t441.0\n1\t440.0\t441.0\n2\t440.0\t-" + beyond + "\n", 3},
        {"the line number", beyond + "\t440.0\n1\t440.0\n", 1},
        {"just above the largest float", "0\t340282357000000000000000000000000000000\n1\t0\n", 1},
        {"the largest float", "0\t440.0\n1\t" + largest + "\n2\t-" + largest + "\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        answer = Write("huge.dat", c.text);
        const std::string printed = ClickCapturingStderr(Frm_Main::ID_PROCESS);
        // An opened window is closed and deleted before the loop goes on, as the menu would ignore
        // the next click while it is there.
        if (c.line == 0) {
            EXPECT_EQ(printed, "");
            ASSERT_NE(menu->GetPostWindow(), nullptr);
            EXPECT_EQ(menu->GetPostWindow()->GetPointCount(), 3);
            menu->GetPostWindow()->Close(true);
            wxTheApp->ProcessIdle();
            continue;
        }
        // The same words serve both checks: stderr puts the full path before them, the notice only
        // the file's name. Unlike a failure of the check, this one prints a single line, without
        // "could not be loaded" after it.
        const std::string words = "line " + std::to_string(c.line) +
                                  " holds a number beyond what a single-precision value holds "
                                  "(3.4e38)";
        EXPECT_EQ(printed, answer.ToStdString() + ": " + words + "\n");
        EXPECT_EQ(menu->GetPostWindow(), nullptr);
        EXPECT_EQ(menu->GetNotice(), "huge.dat: " + words);
        ExpectDataButtonsEnabled(true);
    }
}

TEST_F(MainMenu, SummarizesWhatAFailurePrintedAsItsFirstLineAndTheCountOfTheRest)
{
    // Empty lines are neither shown nor counted. The third case has two lines with text and a
    // blank one, giving the first plus "1 more line". The fourth starts with an empty line and has
    // three with text, giving "2 more lines", in the plural. A last line without a line end still
    // counts.
    const struct {
        const char* printed;
        const char* notice;
    } cases[] = {
        {"", ""},
        {"Invalid token in line 2\n", "Invalid token in line 2"},
        {"Invalid token in line 2\nInput file a.dat could not be loaded.\n\n",
         "Invalid token in line 2 (1 more line on standard error)"},
        {"\nError opening file a.dat.\nError loading input file a.dat\nthird\n",
         "Error opening file a.dat. (2 more lines on standard error)"},
        {"no line end", "no line end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printed);
        EXPECT_EQ(Frm_Main::SummarizeDiagnostics(c.printed), c.notice);
    }
}

TEST_F(MainMenu, ANoticeFromAChildWindowIsShownAfterItClosed)
{
    answer = dir + "/raw.dat";
    Click(Frm_Main::ID_COLLECT_ONE);
    Frm_Coll* coll = menu->GetCollectionWindow();
    ASSERT_NE(coll, nullptr);
    // As a collection that cannot start does: the notice, then its own close.
    PostNotice(coll->GetParent(), "Error opening recording stream: Invalid device");
    // The notice was addressed to the parent and is still queued at this point. It reaches the
    // menu when the pending events run below, after the child has closed, so it must not depend on
    // the child or be wiped by its close.
    coll->Close(true);
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(menu->GetNotice(), "Error opening recording stream: Invalid device");
    ExpectDataButtonsEnabled(true);
    wxTheApp->ProcessIdle();

    // A later notice takes the place of the first.
    PostNotice(menu, "second");
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(menu->GetNotice(), "second");
}

TEST_F(MainMenu, DataButtonsAreDisabledWhileAChildWindowIsOpen)
{
    ExpectDataButtonsEnabled(true);
    answer = dir + "/raw.dat";
    Click(Frm_Main::ID_COLLECT_TWO);
    ASSERT_NE(menu->GetCollectionWindow(), nullptr);
    ExpectDataButtonsEnabled(false);
    // The buttons must be usable as soon as Close returns; the next line checks them before
    // ProcessIdle has deleted the window.
    menu->GetCollectionWindow()->Close(true);
    ExpectDataButtonsEnabled(true);
    wxTheApp->ProcessIdle();

    answer = Write("good.dat", "0\t440.0\n1\t445.0\n");
    Click(Frm_Main::ID_PROCESS);
    ASSERT_NE(menu->GetPostWindow(), nullptr);
    ExpectDataButtonsEnabled(false);
    menu->GetPostWindow()->Close(true);
    ExpectDataButtonsEnabled(true);
    wxTheApp->ProcessIdle();

    // A finished collection whose file opens hands the menu straight to the next child.
    answer = dir + "/collected.dat";
    Click(Frm_Main::ID_COLLECT_ONE);
    Write("collected.dat", "0\t440.000000\n");
    // Handling this event takes the collection window back but only queues the opening of its
    // file. Between the two no child window is open, yet the data buttons must stay disabled, or a
    // second file could be started in the gap.
    CollectionFinishedEvent event(wxEVT_COLLECTION_FINISHED, 0);
    event.SetString(answer);
    menu->GetEventHandler()->ProcessEvent(event);
    ExpectDataButtonsEnabled(false); // until its file has opened or failed
    wxTheApp->ProcessPendingEvents();
    ASSERT_NE(menu->GetPostWindow(), nullptr);
    ExpectDataButtonsEnabled(false);
    menu->GetPostWindow()->Close(true);
    ExpectDataButtonsEnabled(true);
    wxTheApp->ProcessIdle();
}

TEST_F(MainMenu, TheCursorIsBusyWhileAFileIsCheckedAndLoaded)
{
    bool busyMeanwhile = false;
    Frm_Main::SetBeforeReadHookForTesting([&] { busyMeanwhile = wxIsBusy(); });
    answer = Write("good.dat", "0\t440.0\n1\t445.0\n");
    Click(Frm_Main::ID_PROCESS);
    Frm_Main::SetBeforeReadHookForTesting(nullptr);
    EXPECT_TRUE(busyMeanwhile);
    // wxIsBusy stays true until each wxBeginBusyCursor has had its wxEndBusyCursor, so this shows
    // that the load ended what it began.
    EXPECT_FALSE(wxIsBusy());
    ASSERT_NE(menu->GetPostWindow(), nullptr);
    menu->GetPostWindow()->Close(true);
    wxTheApp->ProcessIdle();
}

// The file is gone by the time the worker reads it: the check says so, and the notice in words.
TEST_F(MainMenu, AFileGoneBeforeItIsReadOpensNothingAndSaysWhy)
{
    answer = Write("going.dat", "0\t440.0\n1\t445.0\n");
    // The hook runs after the dialog has returned the name and before the file is read, so the
    // name is good when chosen and the file is missing when it is opened.
    Frm_Main::SetBeforeReadHookForTesting([&] { std::remove(answer.fn_str()); });
    const std::string printed = ClickCapturingStderr(Frm_Main::ID_PROCESS);
    Frm_Main::SetBeforeReadHookForTesting(nullptr);
    const std::string path = answer.ToStdString();
    EXPECT_EQ(printed,
              "Error opening file " + path + ".\nInput file " + path + " could not be loaded.\n\n");
    EXPECT_EQ(menu->GetPostWindow(), nullptr) << "no empty, buttonless window";
    EXPECT_EQ(menu->GetNotice(), "going.dat: cannot be opened (it may have been moved or "
                                 "deleted, or may not be readable) (Error opening file " +
                                     path + ".)");
    ExpectDataButtonsEnabled(true);
    wxTheApp->ProcessIdle(); // the window that failed is gone for good
    EXPECT_EQ(menu->GetChildren().size(), 1u) << "only the menu's panel is left";
}

// The worker waits before it reads the file until the test lets it go on, so that the progress
// dialog is certain to be up, whatever the machine's speed.
class HeldLoad
{
public:
    // Returns a hook that blocks the worker until Release, or for at most 1000 waits of 10 ms,
    // about ten seconds. The limit lets a test whose dialog never appears fail instead of hanging.
    // The hook points at this object, which must therefore outlive the load.
    std::function<void()> Hold()
    {
        return [this] {
            for (int i = 0; i < 1000 && !released; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        };
    }
    // Lasting: once released, the hook lets later loads through without waiting.
    void Release() { released = true; }

private:
    // Atomic because the worker polls it while the progress hook sets it from the window's side.
    std::atomic<bool> released{false};
};

TEST_F(MainMenu, ALongLoadShowsItsProgressAndOpensTheWindowWhenComplete)
{
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += std::to_string(i) + "\t440.0\t660.0\n";
    answer = Write("long.dat", text);
    HeldLoad held;
    // With no delay the dialog comes up at once, while the worker is still held before its first
    // read.
    Frm_Main::SetProgressDelayForTesting(0);
    Frm_Main::SetBeforeReadHookForTesting(held.Hold());
    std::vector<wxString> messages;
    bool menuDisabled = false;
    bool repainted = false;
    menu->GetChildren().front()->Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
        repainted = true;
        event.Skip();
    });
    // Runs at each update of the dialog. The first update asks the menu's panel to redraw, and a
    // later one lets the worker go once that paint has arrived, so at least two updates are
    // needed. If the menu were never drawn, the hold would run out by itself and the check of
    // repainted would fail.
    Frm_Main::SetProgressHookForTesting([&](wxProgressDialog& dialog) {
        messages.push_back(dialog.GetMessage());
        EXPECT_EQ(dialog.GetTitle(), "Quorvex (Trel 3) - Opening Data File");
        menuDisabled = !menu->IsEnabled() || !Button(Frm_Main::ID_EXIT)->IsEnabled() ||
                       !menu->GetChildren().front()->IsEnabled();
        EXPECT_EQ(menu->GetPostWindow(), nullptr) << "no window before the table is complete";
        if (messages.size() == 1)
            menu->GetChildren().front()->Refresh(); // must be drawn while the dialog is up
        else if (repainted)
            held.Release();
    });
    EXPECT_EQ(ClickCapturingStderr(Frm_Main::ID_PROCESS), "");
    ASSERT_GE(messages.size(), 2u);
    // The row count is certain to be 0 here, since the worker cannot start reading before the hook
    // has released it.
    EXPECT_EQ(messages[0], "Loading " + answer + "\n0 rows read");
    EXPECT_TRUE(repainted) << "the menu was not drawn while the work ran";
    EXPECT_TRUE(menuDisabled) << "the dialog leaves the menu usable for a second load";
    Frm_Post* post = menu->GetPostWindow();
    ASSERT_NE(post, nullptr);
    EXPECT_EQ(post->GetPointCount(), 3000);
    // Each line has three fields. The first is the line number, which leaves two channels.
    EXPECT_EQ(post->GetChannels(), 2);
    ExpectDataButtonsEnabled(false);
    post->Close(true);
    wxTheApp->ProcessIdle();
}

TEST_F(MainMenu, AQuickLoadShowsNoDialog)
{
    answer = Write("short.dat", "0\t440.0\n1\t445.0\n");
    // The progress delay is not shortened here. The hook gets a dialog whenever one is updated, so
    // a count of 0 means that the load ended without showing any.
    int updates = 0;
    Frm_Main::SetProgressHookForTesting([&](wxProgressDialog&) { ++updates; });
    Click(Frm_Main::ID_PROCESS);
    EXPECT_EQ(updates, 0);
    ASSERT_NE(menu->GetPostWindow(), nullptr);
    menu->GetPostWindow()->Close(true);
    wxTheApp->ProcessIdle();
}

TEST_F(MainMenu, CancellingTheProgressDialogReturnsToTheMenuWithNothingOpened)
{
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += std::to_string(i) + "\t440.0\n";
    answer = Write("long.dat", text);
    HeldLoad held;
    Frm_Main::SetProgressDelayForTesting(0);
    Frm_Main::SetBeforeReadHookForTesting(held.Hold());
    int updates = 0;
    Frm_Main::SetProgressHookForTesting([&](wxProgressDialog& dialog) {
        ++updates;
        // Cancel comes before the release. The other way round, the worker could finish the file
        // before the cancel is seen and the window would open. Without the release it would sleep
        // out its ten seconds.
        ClickButton(&dialog, wxID_CANCEL); // the dialog's Cancel button
        held.Release();
    });
    // Gives the cancel something to leave alone: a file that opens clears an older notice, a
    // cancel must keep it.
    menu->ShowNotice("an older failure");
    EXPECT_EQ(ClickCapturingStderr(Frm_Main::ID_PROCESS), "") << "a cancel is not a failure";
    EXPECT_EQ(updates, 1) << "the dialog ends at the cancel";
    EXPECT_EQ(menu->GetPostWindow(), nullptr);
    EXPECT_EQ(menu->GetNotice(), "an older failure") << "a cancel says nothing new";
    ExpectDataButtonsEnabled(true);
    wxTheApp->ProcessIdle();
    EXPECT_EQ(menu->GetChildren().size(), 1u) << "only the menu's panel is left";

    // The menu is usable at once: the same file opens when the user lets it.
    Frm_Main::SetProgressHookForTesting(nullptr);
    Frm_Main::SetBeforeReadHookForTesting(nullptr);
    // Both hooks are gone by now; with the progress hook still set, an update of the dialog would
    // click Cancel again.
    Click(Frm_Main::ID_PROCESS);
    ASSERT_NE(menu->GetPostWindow(), nullptr);
    EXPECT_EQ(menu->GetPostWindow()->GetPointCount(), 20000);
    menu->GetPostWindow()->Close(true);
    wxTheApp->ProcessIdle();
}

TEST_F(MainMenu, AFileThatOpensDismissesAnOlderNotice)
{
    menu->ShowNotice("an older failure");
    answer = Write("good.dat", "0\t440.0\n1\t445.0\n");
    Click(Frm_Main::ID_PROCESS);
    ASSERT_NE(menu->GetPostWindow(), nullptr);
    EXPECT_EQ(menu->GetNotice(), "");
    menu->GetPostWindow()->Close(true);
    wxTheApp->ProcessIdle();
}

TEST_F(MainMenu, CollectionButtonsOpenOneCollectionWindowAndIgnoreTheDataButtonsWhileItIsOpen)
{
    for (int id : {Frm_Main::ID_COLLECT_ONE, Frm_Main::ID_COLLECT_TWO}) {
        SCOPED_TRACE(id);
        answer = dir + "/raw.dat";
        Click(id);
        Frm_Coll* coll = menu->GetCollectionWindow();
        ASSERT_NE(coll, nullptr);
        EXPECT_TRUE(coll->IsShown());
        EXPECT_EQ(coll->GetTitle(), "Quorvex (Trel 3) - Data Collection (" + answer + ")");

        // Opening the collection window has recorded a dialog of its own, which must not count
        // against the clicks below.
        dialogs.clear();
        for (int busy : {Frm_Main::ID_COLLECT_ONE, Frm_Main::ID_COLLECT_TWO, Frm_Main::ID_PROCESS})
            Click(busy);
        EXPECT_TRUE(dialogs.empty()) << "a busy menu asked for a file";
        EXPECT_EQ(menu->GetCollectionWindow(), coll);

        coll->Close(true); // its close box or return button: the menu takes it back
        EXPECT_EQ(menu->GetCollectionWindow(), nullptr);
        // Close takes the window from the menu at once but only schedules its deletion, so coll
        // may still be compared here. ProcessIdle below deletes it before the next round.
        EXPECT_TRUE(wxTheApp->IsScheduledForDestruction(coll));
        EXPECT_TRUE(menu->IsShown());
        wxTheApp->ProcessIdle();
    }
}

TEST_F(MainMenu, AValidDataFileOpensThePostCollectionWindowUntilItCloses)
{
    answer = Write("good.dat", "0\t440.0\n1\t445.0\n2\t450.0\n");
    EXPECT_EQ(ClickCapturingStderr(Frm_Main::ID_PROCESS), "");
    Frm_Post* post = menu->GetPostWindow();
    ASSERT_NE(post, nullptr);
    EXPECT_TRUE(post->IsShown());

    dialogs.clear();
    for (int busy : {Frm_Main::ID_COLLECT_ONE, Frm_Main::ID_COLLECT_TWO, Frm_Main::ID_PROCESS})
        Click(busy);
    EXPECT_TRUE(dialogs.empty()) << "a busy menu asked for a file";

    post->Close(true);
    EXPECT_EQ(menu->GetPostWindow(), nullptr);
    EXPECT_TRUE(wxTheApp->IsScheduledForDestruction(post));
    wxTheApp->ProcessIdle();
    // answer still names the good file, so this opens another window. It is left for TearDown,
    // which closes it together with the menu.
    Click(Frm_Main::ID_PROCESS); // usable again
    EXPECT_EQ(dialogs.size(), 1u);
}

TEST_F(MainMenu, AFinishedCollectionIsCheckedAndOpenedForAnalysis)
{
    const struct {
        const char* what;
        std::string text;
        bool opens;
    } cases[] = {
        {"valid", "0\t440.000000\t660.000000\n1\t441.000000\t661.000000\n", true},
        {"invalid", "0\t440.000000\t660.000000\n1\t441.000000\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        answer = dir + "/collected.dat";
        Click(Frm_Main::ID_COLLECT_TWO);
        Frm_Coll* coll = menu->GetCollectionWindow();
        ASSERT_NE(coll, nullptr);
        // Written while the collection window is open and before the event, in place of data
        // recorded by a real collection. The file must be complete when the event's handler queues
        // its opening.
        Write("collected.dat", c.text);

        CollectionFinishedEvent event(wxEVT_COLLECTION_FINISHED, 0);
        event.SetString(answer);
        testing::internal::CaptureStderr();
        menu->GetEventHandler()->ProcessEvent(event); // as the collection window sends it
        wxTheApp->ProcessPendingEvents();             // the file opens once that has returned
        const std::string printed = testing::internal::GetCapturedStderr();

        EXPECT_EQ(menu->GetCollectionWindow(), nullptr);
        EXPECT_TRUE(wxTheApp->IsScheduledForDestruction(coll));
        EXPECT_EQ(menu->GetPostWindow() != nullptr, c.opens);
        EXPECT_EQ(printed, c.opens ? ""
                                   : "Invalid number of tokens in line 2 (2 tokens found, "
                                     "expected 3)\nInput file " +
                                         answer.ToStdString() + " could not be loaded.\n\n");
        EXPECT_EQ(menu->GetNotice(), c.opens ? ""
                                             : "collected.dat: line 2 has 2 fields, the lines "
                                               "before it 3 (Invalid number of tokens in line 2 "
                                               "(2 tokens found, expected 3))");
        if (Frm_Post* post = menu->GetPostWindow())
            post->Close(true);
        wxTheApp->ProcessIdle();
    }
}

TEST_F(MainMenu, AMenuClosedRightAfterACollectionEndsOpensNothingMore)
{
    answer = dir + "/collected.dat";
    Click(Frm_Main::ID_COLLECT_ONE);
    Write("collected.dat", "0\t440.000000\n");
    CollectionFinishedEvent event(wxEVT_COLLECTION_FINISHED, 0);
    event.SetString(answer);
    menu->GetEventHandler()->ProcessEvent(event);
    // The event has been handled but the opening it queued has not run yet. Closing the menu in
    // this gap must make that opening come to nothing.
    menu->Close(true); // before the file was opened
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(menu->GetPostWindow(), nullptr);
    wxTheApp->ProcessIdle();
    // TearDown would otherwise use a pointer to a deleted window; null makes it skip the close.
    menu = nullptr; // deleted with its children
}

TEST_F(MainMenu, ExitAndTheCloseBoxEndEverythingThatIsOpen)
{
    for (bool byExitButton : {true, false}) {
        SCOPED_TRACE(byExitButton ? "Exit" : "close box");
        answer = dir + "/raw.dat";
        Click(Frm_Main::ID_COLLECT_ONE);
        Frm_Coll* coll = menu->GetCollectionWindow();
        ASSERT_NE(coll, nullptr);

        if (byExitButton) {
            Click(Frm_Main::ID_EXIT);
        } else {
            // Close(true) could not be refused. A close event that allows a veto, as the close box
            // sends, makes the GetVeto check below mean something.
            wxCloseEvent event(wxEVT_CLOSE_WINDOW, menu->GetId());
            event.SetEventObject(menu);
            event.SetCanVeto(true);
            menu->GetEventHandler()->ProcessEvent(event);
            EXPECT_FALSE(event.GetVeto()) << "the menu never refuses to close";
        }
        EXPECT_TRUE(wxTheApp->IsScheduledForDestruction(coll));
        EXPECT_TRUE(wxTheApp->IsScheduledForDestruction(menu));
        wxTheApp->ProcessIdle();
        // Exit or the close event has ended the old menu. The menu made in the last round is the
        // one TearDown closes.
        menu = new Frm_Main; // a fresh menu for the next row
        menu->Show(true);
    }
}

// Needs only the scratch directory: ValidateDataFile is called without a menu, so no window is
// built.
class MainMenuCheck : public ScratchDir
{
};

TEST_F(MainMenuCheck, ValidatesTheNamedFile)
{
    const std::string path = dir + "/menu-check.dat";
    std::ofstream(path, std::ios::binary) << "0\t440.000000\n1\t441.500000\n";
    testing::internal::CaptureStderr();
    EXPECT_TRUE(Frm_Main::ValidateDataFile(path));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    std::remove(path.c_str());

    // The same path again, now that the file is removed. A file that cannot be opened returns
    // false, with both the reason and the closing line on stderr.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Frm_Main::ValidateDataFile(path));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error opening file " + path + ".\nInput file " + path + " could not be loaded.\n\n");
}

} // namespace

// Tests that type keys through the X server, which run alone.
class MainMenuKeys : public MainMenu
{
};

// Ctrl+Q in the menu ends the program as "Exit" does, also once a child window has come and
// gone (the buttons it disabled took the keyboard focus with them).
TEST_F(MainMenuKeys, CtrlQQuits)
{
    menu->Raise();
    YieldUntil([this] { return menu->IsShownOnScreen(); }, 200);
    answer = Write("good.dat", "0\t440.0\n1\t445.0\n");
    Click(Frm_Main::ID_PROCESS);
    ASSERT_NE(menu->GetPostWindow(), nullptr);
    menu->GetPostWindow()->Close(true);
    // Simulated keys go to whichever window has the keyboard focus, so the menu is raised again
    // after its child has closed, and events are let through before a key is sent.
    menu->Raise();
    YieldFor(40);
    // The menu may be deleted while the keys are handled: its end is watched, not polled.
    bool ended = false;
    // Destroy events of child windows travel up to their parents, so the handler sees those of the
    // buttons and the panel too. Only the one sent by the menu itself counts.
    menu->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& event) {
        if (event.GetEventObject() == menu)
            ended = true;
        event.Skip();
    });
    wxUIActionSimulator keys;
    keys.Char('q', wxMOD_CONTROL);
    // The key is handled while events are processed here. Depending on how far that gets, the menu
    // is either only scheduled or already deleted, and both count as quitting.
    YieldUntil([&] { return ended || wxTheApp->IsScheduledForDestruction(menu); });
    EXPECT_TRUE(ended || wxTheApp->IsScheduledForDestruction(menu));
    // Only a deleted menu needs its pointer cleared. One that is still scheduled is recognised by
    // TearDown, which then leaves it to the idle pass.
    if (ended)
        menu = nullptr;
}

namespace
{
// Runs on small screens with a window manager (see quorvex_window_tests' SCREEN_TESTS).
class MainMenuScreen : public MainMenu
{
};
} // namespace

// The menu keeps its fixed 500 x 300 inside the screen; the windows it opens, and the report
// opened from them, open inside it too, each with nothing cut off.
TEST_F(MainMenuScreen, EveryWindowOpensInsideTheScreen)
{
    ShowOnScreen(menu);
    ExpectInsideTheScreen(menu);
    EXPECT_EQ(menu->GetSize(), wxSize(500, 300));                        // its frame included
    EXPECT_EQ(MinimumSizeHint(menu->GetTitle()), menu->GetClientSize()); // and no other
    // ExpectNothingClipped returns how many controls it looked at. The menu has exactly four
    // buttons; the windows below are held only to a minimum, so they may gain controls without
    // breaking this test.
    EXPECT_EQ(ExpectNothingClipped(menu), 4);

    answer = Write("good.dat", "0\t440.0\n1\t445.0\n2\t490.0\n3\t450.0\n4\t440.0\n");
    Click(Frm_Main::ID_PROCESS);
    Frm_Post* post = menu->GetPostWindow();
    ASSERT_NE(post, nullptr);
    ShowOnScreen(post);
    ExpectInsideTheScreen(post);
    EXPECT_GE(ExpectNothingClipped(post), 10);
    ClickButton(post, Frm_Post::ID_GENERATE);
    ASSERT_NE(post->GetReport(), nullptr);
    ShowOnScreen(post->GetReport());
    ExpectInsideTheScreen(post->GetReport());
    EXPECT_GE(ExpectNothingClipped(post->GetReport()), 8);
    // The data buttons ignore clicks while this window is open, so it has to be closed before the
    // collection window can be asked for below.
    post->Close(true);
    wxTheApp->ProcessIdle();

    // answer still names good.dat, which here becomes the file the collection is to be saved to.
    Click(Frm_Main::ID_COLLECT_TWO);
    Frm_Coll* coll = menu->GetCollectionWindow();
    ASSERT_NE(coll, nullptr);
    ShowOnScreen(coll);
    ExpectInsideTheScreen(coll);
    EXPECT_GE(ExpectNothingClipped(coll), 4);
    coll->Close(true);
    wxTheApp->ProcessIdle();
}
