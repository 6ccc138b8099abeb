// Frm_ReportOutOfMemoryTest.cpp: "Generate Report" when memory runs out for the processed copy or
// for the report's graph: no report window, the post-collection window stays usable and says why.
// Its own binary, since it replaces the nothrow allocation functions.
#include "FailingAllocation.h"
#include "Frm_Post.h"
#include "Frm_Report.h"
#include "QVGraph.h"
#include "ScratchDir.h"
#include "WindowDriving.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <wx/app.h>
#include <wx/statusbr.h>

namespace
{

class ReportMemory : public ScratchDir
{
protected:
    wxFrame* host = nullptr;
    Frm_Post* post = nullptr;

    void SetUp() override
    {
        ScratchDir::SetUp();
        std::ofstream("default.cfg") << "peak_threshold 10\n";
        // 1000 rows of one channel with a peak every 100 rows.
        std::ofstream data("data.dat");
        for (int i = 0; i < rows; ++i)
            data << i << '\t' << (i % 100 == 50 ? 150 : 100) << ".0\n";
        data.close();
        host = new wxFrame(nullptr, -1, "host");
        post = new Frm_Post(host, "data.dat");
        post->Show(true);
    }

    void TearDown() override
    {
        failLargeNothrowAllocation = -1;
        host->Destroy(); // and the windows under it
        wxTheApp->ProcessIdle();
        ScratchDir::TearDown();
    }

    void Generate() { ClickButton(post, Frm_Post::ID_GENERATE); }

    std::string Status() { return post->GetStatusBar()->GetStatusText(0).ToStdString(); }

    static constexpr int rows = 1000;
};

} // namespace

TEST_F(ReportMemory, NoMemoryOpensNoReportAndSaysWhy)
{
    ASSERT_TRUE(post->IsReady());
    // The processed copy and the graph's ring are the report's only allocations of 4 bytes a
    // row or more; the settings file and the peak records take far less.
    failLargeBytes = rows * sizeof(float);
    const struct {
        const char* what;
        int failing; // which of the large allocations fails
    } cases[] = {
        {"the processed copy", 0},
        {"the report graph's ring", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        failLargeNothrowAllocation = c.failing;
        testing::internal::CaptureStderr();
        Generate();
        wxTheApp->ProcessIdle(); // a report window made and refused is gone for good
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "No report: not enough memory for 1000 rows\n");
        EXPECT_EQ(failLargeNothrowAllocation, -1) << "the allocation was not reached";
        EXPECT_EQ(post->GetReport(), nullptr);
        EXPECT_TRUE(post->IsShown());
        EXPECT_EQ(Status(), "No report: not enough memory for 1000 rows");
        EXPECT_EQ(host->GetChildren().size(), 1u); // the post-collection window alone
    }

    // With memory back, the same click makes the report.
    Generate();
    ASSERT_NE(post->GetReport(), nullptr);
    EXPECT_TRUE(post->GetReport()->IsShown());
    EXPECT_FALSE(post->IsShown());
    EXPECT_EQ(post->GetReport()->GetGraph()->GetPointCount(), rows);
    EXPECT_NE(post->GetReport()->GetReportString().Find("10 peaks found"), wxNOT_FOUND);
}
