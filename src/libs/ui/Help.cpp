/*
 * Logs the asking dialog's id at info level and shows nothing.
 */
#include "libs/ui/Help.h"

#include "libs/common/debug/Log.h"

namespace platform::ui
{

void OnHelp(int dialogId)
{
    LOG_INFO(common::debug::channels::Dialogs,
             "Help asked for in dialog %d: the wizard has no help to show") %
        dialogId;
}

} // namespace platform::ui
