#pragma once

// What the device connection check needs of the user interface. The dialogs implement it; the check
// itself stays free of any window code.
class DeviceConnectionPrompt
{
public:
    virtual ~DeviceConnectionPrompt() = default;

    // Shows the wait cursor (true) or the normal one (false).
    virtual void ShowWaitCursor(bool waiting) = 0;

    // Tells the user that the device does not answer (texts "MB_TEXT_ERRCONNDEV" and
    // "MB_CAP_ERRCONNDEV", a yes/no question) and returns true when the user wants another try.
    virtual bool AskRetry() = 0;

    // Called at every poll while the device's agent is awaited: keeps the windows alive and returns
    // false once the user has given up waiting.
    virtual bool KeepWaiting() { return true; }
    // The wait for the agent is over.
    virtual void WaitEnded() {}
};
