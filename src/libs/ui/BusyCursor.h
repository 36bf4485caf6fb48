#pragma once

namespace platform::ui
{

// The application-wide wait cursor, switched on and off as the wizard does around long blocking
// work on the UI thread. Showing it twice needs one arrow to end it. UI thread only.
void ShowWaitCursor();
void ShowArrowCursor();
bool IsWaitCursorShown();

// Makes the toolkit's busy cursor present the platform's standard cursors (platform::SetStandardCursor),
// for the libraries that show them without a toolkit of their own.
void InstallToolkitCursor();

// Shows the wait cursor for a scope, leaving it as it was before.
class WaitCursor
{
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool m_wasShown;
};

} // namespace platform::ui
