#include "tools/rovenna_wizard/app/RovWizardApp.h"

wxIMPLEMENT_APP(RovWizardApp);
