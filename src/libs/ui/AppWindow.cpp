/*
 * Holds the main window and a pending quit code as file-level state, with no locking.
 */
#include "libs/ui/AppWindow.h"

#include <wx/app.h>

namespace platform::ui
{

namespace
{

wxWindow* g_mainWindow = nullptr;
// Empty means no quit is pending; a later request overwrites the stored code.
std::optional<int> g_quitCode;

} // namespace

void SetMainWindow(wxWindow* window)
{
    g_mainWindow = window;
}

wxWindow* GetMainWindow()
{
    return g_mainWindow;
}

void PostQuitMessage(int code)
{
    g_quitCode = code;
    if (wxTheApp != nullptr)
    {
        wxTheApp->ExitMainLoop();
    }
}

std::optional<int> GetQuitRequest()
{
    return g_quitCode;
}

void ClearQuitRequest()
{
    g_quitCode.reset();
}

} // namespace platform::ui
