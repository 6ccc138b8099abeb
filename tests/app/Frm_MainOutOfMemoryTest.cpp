// Frm_MainOutOfMemoryTest.cpp: a data file too large for memory, or one cut short while it is
// loaded, opens nothing; the main menu stays usable and its notice says why. Both are made to
// happen at the load's one large allocation (LargeAllocationFailure), never through the
// machine's real free memory or a race with the loader.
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

std::string truncatedPath; // the file the hook cuts short

namespace
{

class MenuOutOfMemory : public ScratchDir
{
protected:
    std::string path;
    Frm_Main* menu = nullptr;
    const int rows = 300000; // two channels: the table takes several MB in one piece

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
        largeAllocationHook = nullptr;
        Frm_Main::SetAfterCheckHookForTesting(nullptr);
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

// Both failures come at the table's allocation, after the check has passed; each prints its
// own line and the notice gives it after the file's name, and the menu stays usable.
TEST_F(MenuOutOfMemory, ALoadThatFailsOpensNothingAndTheNoticeSaysWhy)
{
    const struct {
        const char* what;
        bool cutShort; // the file loses all but its first line at the allocation
        std::string problem;
    } cases[] = {
        {"a table that does not fit", false, "too large to load (300000 rows)"},
        {"a file cut short while it is loaded", true, "it changed while it was being read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile();
        truncatedPath = path;
        largeAllocationHook = nullptr;
        if (c.cutShort)
            largeAllocationHook = [] {
                if (truncate(truncatedPath.c_str(), 14) != 0) // "0\t440.0\t660.0\n"
                    std::abort();
            };
        // Armed once the check has passed: the next large allocation is the loader's table.
        Frm_Main::SetAfterCheckHookForTesting([] { failAllocationOfAtLeast = 2 * 1000 * 1000; });
        const std::string line = "Error loading input file " + path + ": " + c.problem;
        EXPECT_EQ(Process(), line + "\n");
        EXPECT_EQ(failAllocationOfAtLeast, 0u) << "no large allocation was made";
        EXPECT_EQ(menu->GetNotice(), "large.dat: " + line);
        ExpectUsableMenu();
    }

    // The same file opens once memory is there again.
    WriteFile();
    largeAllocationHook = nullptr;
    Frm_Main::SetAfterCheckHookForTesting(nullptr);
    EXPECT_EQ(Process(), "");
    ASSERT_NE(menu->GetPostWindow(), nullptr);
    EXPECT_EQ(menu->GetPostWindow()->GetPointCount(), rows);
    EXPECT_EQ(menu->GetNotice(), "");
}

} // namespace
