// MainApp.cpp: program entry; takes no command-line arguments and reads no settings.
#include "MainApp.h"

#include "Frm_Main.h"

#include <clocale>

wxIMPLEMENT_APP(MainApp);

bool MainApp::OnInit()
{
    // The toolkit adopts the user's locale at start-up; data files and reports are read and
    // written with "." as the decimal separator whatever the locale, so numbers stay in "C".
    std::setlocale(LC_NUMERIC, "C");
    Frm_Main* frame = new Frm_Main;
    frame->Show(true);
    SetTopWindow(frame);
    return true;
}
