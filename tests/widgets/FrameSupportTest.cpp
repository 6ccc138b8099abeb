// FrameSupportTest.cpp: the helpers every frame shares: a notice reaches its target from the
// event loop with its text intact, and the output failure texts are exact.
#include "FrameSupport.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include <vector>

namespace
{

class NoticeTarget : public wxFrame
{
public:
    NoticeTarget() : wxFrame(nullptr, wxID_ANY, "target")
    {
        Bind(wxEVT_QUORVEX_NOTICE,
             [this](wxCommandEvent& event) { notices.push_back(event.GetString()); });
    }
    std::vector<wxString> notices;
};

TEST(FrameSupport, ANoticeArrivesFromTheEventLoopWithItsText)
{
    NoticeTarget* target = new NoticeTarget;
    {
        wxString text = "Error opening recording stream: no device";
        PostNotice(target, text);
        text = "changed"; // the queued notice keeps its own copy
    }
    PostNotice(target, "second");
    EXPECT_TRUE(target->notices.empty()); // queued, not delivered inside the sender's handler
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(target->notices,
              (std::vector<wxString>{"Error opening recording stream: no device", "second"}));
    target->Destroy();
    wxTheApp->ProcessIdle();
}

// A notice for no window goes nowhere: not queued, and not handed to some other window (the
// one open here, the application's top window) in its place.
TEST(FrameSupport, ANoticeWithoutATargetIsDropped)
{
    NoticeTarget* other = new NoticeTarget;
    wxTheApp->SetTopWindow(other);
    wxTheApp->ProcessPendingEvents();
    PostNotice(nullptr, "nobody listens");
    EXPECT_FALSE(wxTheApp->HasPendingEvents());
    wxTheApp->ProcessPendingEvents();
    EXPECT_TRUE(other->notices.empty());
    wxTheApp->SetTopWindow(nullptr);
    other->Destroy();
    wxTheApp->ProcessIdle();
}

TEST(FrameSupport, OutputFailuresPrintTheirFixedTexts)
{
    testing::internal::CaptureStderr();
    PrintOpenFailure("/no/such/dir/out.dat");
    PrintWriteFailure("/dev/full");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error: Chosen output file /no/such/dir/out.dat could not be opened.\n"
              "Error: Chosen output file /dev/full could not be written.\n");
}

TEST(FrameSupport, APanelTakesItsSizersMinimum)
{
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "frame");
    wxPanel* panel = new wxPanel(frame);
    wxBoxSizer* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(new wxPanel(panel, wxID_ANY, wxDefaultPosition, wxSize(150, 40)), 1, wxALL, 8);
    SizePanel(panel, sizer);
    EXPECT_EQ(panel->GetSizer(), sizer);
    EXPECT_TRUE(panel->GetAutoLayout());
    EXPECT_EQ(panel->GetMinSize(), wxSize(166, 56)); // the child plus its border on each side
    frame->Destroy();
    wxTheApp->ProcessIdle();
}

} // namespace
