/*
 * Asks, through message-box text keys, whether to end the installation; only Yes gives true, and
 * No is the default button.
 */
#include "tools/rovenna_wizard/ui/StopQuestion.h"

#include "libs/ui/MessageBox.h"

bool AskToStop(wxWindow* owner)
{
    return platform::ui::MessageBoxByKey(owner, "MB_TEXT_Q_INSTEND", "MB_CAP_ROV",
                                         platform::ui::MB_YESNO | platform::ui::MB_ICONQUESTION |
                                             platform::ui::MB_DEFBUTTON2) == platform::ui::IDYES;
}
