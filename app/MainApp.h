// MainApp.h: the application object; opens the main menu.
#pragma once

#include <wx/app.h>

class MainApp : public wxApp
{
public:
    bool OnInit() override;
};
