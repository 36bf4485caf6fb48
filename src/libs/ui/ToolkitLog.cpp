/*
 * Replaces the toolkit's active log target with a bridge onto the program's log.
 */
#include "libs/ui/ToolkitLog.h"

#include "libs/common/debug/Log.h"

#include <wx/log.h>

namespace platform::ui
{

namespace
{

class LogBridge : public wxLog
{
protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString& message) override
    {
        // Fatal errors and errors log as errors and warnings as warnings; messages, info, status,
        // debug and trace all log as debug.
        if (level <= wxLOG_Error)
        {
            LOG_ERROR(common::debug::channels::Dialogs, "Toolkit: %s") % message.utf8_string();
        }
        else if (level <= wxLOG_Warning)
        {
            LOG_WARNING(common::debug::channels::Dialogs, "Toolkit: %s") % message.utf8_string();
        }
        else
        {
            LOG_DEBUG(common::debug::channels::Dialogs, "Toolkit: %s") % message.utf8_string();
        }
    }
};

} // namespace

void RouteToolkitMessagesToLog()
{
    // The previous target is deleted, so a second call deletes the earlier bridge.
    delete wxLog::SetActiveTarget(new LogBridge());
}

} // namespace platform::ui
