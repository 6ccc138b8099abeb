// WxTestMain.cpp: gtest entry point for tests that create real windows. The toolkit is started
// once (it needs DISPLAY) unless gtest only lists the tests.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include <clocale>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // wx and PortAudio start threads; a forked death test must re-execute the binary.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();

    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        fprintf(stderr, "The toolkit could not start (is DISPLAY set?)\n");
        return 1;
    }
    std::setlocale(LC_NUMERIC, "C"); // as the program does: "." in every number it reads or writes
    const int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
