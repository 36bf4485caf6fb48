/*
 * Program entry: prefers the X11 toolkit backend, then hands control to wxWidgets with
 * RovWizardApp.
 */
#include "libs/ui/ToolkitBackend.h"
#include "tools/rovenna_wizard/app/RovWizardApp.h"

#include <wx/init.h>

wxIMPLEMENT_APP_NO_MAIN(RovWizardApp);

int main(int argc, char** argv)
{
    platform::ui::PreferX11Backend();
    return wxEntry(argc, argv);
}
