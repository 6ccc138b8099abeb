// Frm_MainOutOfMemoryTest.cpp: a data file too large for memory opens nothing; the main menu
// stays usable and its notice says why. It is made to happen at the load's one large
// allocation (LargeAllocationFailure: the table's row pointers), never through the machine's
// real free memory.
#include "FileChooser.h"
#include "Frm_Main.h"
#include "Frm_Post.h"
#include "LargeAllocationFailure.h"
#include "ScratchDir.h"
#include "WindowDriving.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{

class MenuOutOfMemory : public ScratchDir
{
protected:
    std::string path;
    Frm_Main* menu = nullptr;
    const int rows = 300000; // its row pointers take 2.4 MB in one piece, every other block less

    void SetUp() override
    {
        ScratchDir::SetUp();
        std::ofstream("default.cfg") << "# defaults\n"; // the window reads it quietly
        path = dir + "/large.dat";
        WriteFile();
        SetFileChooserForTesting([this](const wxString&, int) { return wxString(path); });
        menu = new Frm_Main;
        menu->Show(true);
    }
    void TearDown() override
    {
        failAllocationOfAtLeast = 0;
        Frm_Main::SetBeforeReadHookForTesting(nullptr);
        menu->Close(true);
        wxTheApp->ProcessIdle();
        SetFileChooserForTesting(nullptr);
        ScratchDir::TearDown();
    }
    void WriteFile()
    {
        std::ofstream file(path, std::ios::binary);
        for (int i = 0; i < rows; ++i)
            file << i << "\t440.0\t660.0\n";
    }
    std::string Process()
    {
        testing::internal::CaptureStderr();
        ClickButton(menu, Frm_Main::ID_PROCESS);
        return testing::internal::GetCapturedStderr();
    }
    void ExpectUsableMenu()
    {
        EXPECT_EQ(menu->GetPostWindow(), nullptr) << "no window for a table that is not there";
        for (int id : {Frm_Main::ID_COLLECT_ONE, Frm_Main::ID_COLLECT_TWO, Frm_Main::ID_PROCESS})
            EXPECT_TRUE(menu->FindWindow(id)->IsEnabled()) << id;
        wxTheApp->ProcessIdle();
        EXPECT_EQ(menu->GetChildren().size(), 1u) << "only the menu's panel is left";
    }
};

// The failure comes at the table's allocation, once the file has been read and has passed
// the check; it prints its own line, the notice gives it after the file's name, and the menu
// stays usable.
TEST_F(MenuOutOfMemory, ALoadThatFailsOpensNothingAndTheNoticeSaysWhy)
{
    // Armed before the worker reads: the only allocation that large is the table's.
    Frm_Main::SetBeforeReadHookForTesting([] { failAllocationOfAtLeast = 2 * 1000 * 1000; });
    const std::string line =
        "Error loading input file " + path + ": too large to load (300000 rows)";
    EXPECT_EQ(Process(), line + "\n");
    EXPECT_EQ(failAllocationOfAtLeast, 0u) << "no large allocation was made";
    EXPECT_EQ(menu->GetNotice(), "large.dat: " + line);
    ExpectUsableMenu();

    // The same file opens once memory is there again.
    Frm_Main::SetBeforeReadHookForTesting(nullptr);
    EXPECT_EQ(Process(), "");
    ASSERT_NE(menu->GetPostWindow(), nullptr);
    EXPECT_EQ(menu->GetPostWindow()->GetPointCount(), rows);
    EXPECT_EQ(menu->GetNotice(), "");
}

} // namespace
