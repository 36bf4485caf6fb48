/*
 * One flag keeps the toolkit's busy cursor begun at most once, so any number of wait calls need
 * just one arrow call to end it.
 */
#include "libs/ui/BusyCursor.h"

#include "libs/platform/Cursor.h"

#include <wx/utils.h>

namespace platform::ui
{

namespace
{

bool g_waitShown = false;

} // namespace

void ShowWaitCursor()
{
    if (!g_waitShown)
    {
        wxBeginBusyCursor();
        g_waitShown = true;
    }
}

void ShowArrowCursor()
{
    if (g_waitShown)
    {
        wxEndBusyCursor();
        g_waitShown = false;
    }
}

bool IsWaitCursorShown()
{
    return g_waitShown;
}

void InstallToolkitCursor()
{
    platform::SetCursorPresenter(
        [](platform::StandardCursor cursor)
        {
            if (cursor == platform::StandardCursor::Wait)
                ShowWaitCursor();
            else
                ShowArrowCursor();
        });
}

WaitCursor::WaitCursor() : m_wasShown(g_waitShown)
{
    ShowWaitCursor();
}

WaitCursor::~WaitCursor()
{
    // Only a guard that itself turned the cursor on turns it off, so nested guards leave an outer
    // one's cursor showing.
    if (!m_wasShown)
    {
        ShowArrowCursor();
    }
}

} // namespace platform::ui
