// WorkWithProgressTest.cpp: work handed to a worker from a real frame: quick work is waited for
// without a dialog; longer work gets the dialog, during which the frame goes on being drawn,
// whose bar and text follow the work's steps and whose Cancel reaches the work and the flag it
// hands on; work that has gone past where it could stop still counts as finished.
#include "WorkWithProgress.h"

#include "WindowDriving.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/progdlg.h>

namespace
{

class WorkWithProgressTest : public testing::Test
{
protected:
    wxFrame* frame = nullptr;
    wxWindow* panel = nullptr;
    int paints = 0;

    void SetUp() override
    {
        frame = new wxFrame(nullptr, -1, "owner", wxDefaultPosition, wxSize(300, 200));
        panel = new wxWindow(frame, -1);
        panel->Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(panel);
            ++paints;
        });
        frame->Show(true);
        YieldUntil([this] { return frame->IsShownOnScreen(); }, 200);
    }
    void TearDown() override
    {
        SetWorkProgressDelayForTesting(500);
        SetWorkProgressHookForTesting({});
        SetWorkStartHookForTesting({});
        frame->Destroy();
        wxTheApp->ProcessIdle();
    }
    static wxString Steps(long long done, long long total)
    {
        return total > 0 ? wxString::Format("step %lld of %lld", done + 1, total)
                         : wxString("counting");
    }
};

} // namespace

TEST_F(WorkWithProgressTest, QuickWorkIsWaitedForWithoutADialog)
{
    int dialogs = 0;
    SetWorkProgressHookForTesting([&](wxProgressDialog&) { ++dialogs; });
    std::thread::id where;
    WorkState state;
    const WorkEnd end = RunWithProgress(frame, "title", state, Steps, [&] {
        where = std::this_thread::get_id();
        return true;
    });
    EXPECT_EQ(end, WorkEnd::Finished);
    EXPECT_EQ(dialogs, 0);
    EXPECT_NE(where, std::this_thread::get_id()); // a worker did it
}

// While the work is held the frame is drawn again when asked, the dialog tells the steps the
// work has reached, and Cancel sets both flags; the work stops and the run counts as cancelled.
TEST_F(WorkWithProgressTest, LongWorkShowsItsStepsWhileTheWindowIsDrawnAndCancels)
{
    SetWorkProgressDelayForTesting(100);
    std::atomic<bool> loaderCancel{false};
    WorkState state;
    state.alsoCancels = &loaderCancel;
    std::atomic<int> step{0};
    std::vector<wxString> messages;
    std::vector<int> values;
    int paintsAtRefresh = -1;
    SetWorkProgressHookForTesting([&](wxProgressDialog& dialog) {
        EXPECT_EQ(dialog.GetTitle(), "Quorvex test");
        EXPECT_EQ(dialog.GetParent(), frame);
        messages.push_back(dialog.GetMessage());
        values.push_back(dialog.GetValue());
        if (paintsAtRefresh < 0) {
            paintsAtRefresh = paints;
            panel->Refresh();
        } else if (paints > paintsAtRefresh && step == 0) {
            step = 1; // the frame was drawn: let the work take its next step
        } else if (step == 2 && !dialog.WasCancelled()) {
            ClickButton(&dialog, wxID_CANCEL);
        }
    });
    bool sawCancel = false;
    const WorkEnd end = RunWithProgress(frame, "Quorvex test", state, Steps, [&] {
        state.total = 4;
        while (step == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        state.done = 2;
        step = 2;
        while (!state.cancel)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        sawCancel = loaderCancel;
        return false;
    });
    EXPECT_EQ(end, WorkEnd::Cancelled);
    EXPECT_TRUE(sawCancel);
    EXPECT_GT(paints, paintsAtRefresh) << "the frame was not drawn while the work ran";
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front(), "step 1 of 4");
    EXPECT_EQ(messages.back(), "step 3 of 4");
    EXPECT_EQ(values.back(), 500); // two of four steps, on the bar's scale of 1000
}

// Cancel pressed after the work could no longer stop: it ran to its end, and says so.
TEST_F(WorkWithProgressTest, WorkPastItsLastStopFinishes)
{
    SetWorkProgressDelayForTesting(50);
    std::atomic<bool> pressed{false};
    SetWorkProgressHookForTesting([&](wxProgressDialog& dialog) {
        if (!dialog.WasCancelled())
            ClickButton(&dialog, wxID_CANCEL);
        pressed = true;
    });
    WorkState state;
    const WorkEnd end = RunWithProgress(frame, "title", state, Steps, [&] {
        while (!pressed)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return true;
    });
    EXPECT_EQ(end, WorkEnd::Finished);
    EXPECT_TRUE(state.cancel);
}
