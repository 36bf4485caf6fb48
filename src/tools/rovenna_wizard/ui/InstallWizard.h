#pragma once

#include "tools/rovenna_wizard/common/DeviceConnectionPrompt.h"

#include <cstdint>
#include <memory>

class ConnDevSplashDlg;
class wxWindow;

// The device connection prompt of the dialogs: the application's wait cursor, a yes/no message box, and
// the device splash with its cancel button while the device's agent is awaited. The splash is the
// caller's when given (not owned), else one of the prompt's own, shown from the first poll of a wait to
// its end. Each poll runs the window events with every other window disabled, so the wizard stays drawn
// and only the splash answers. UI thread only.
class UiConnectionPrompt : public DeviceConnectionPrompt
{
public:
    explicit UiConnectionPrompt(wxWindow* owner, ConnDevSplashDlg* splash = nullptr);
    ~UiConnectionPrompt() override;
    UiConnectionPrompt(const UiConnectionPrompt&) = delete;
    UiConnectionPrompt& operator=(const UiConnectionPrompt&) = delete;

    void ShowWaitCursor(bool waiting) override;
    bool AskRetry() override;
    bool KeepWaiting() override;
    void WaitEnded() override;

private:
    wxWindow* m_owner;
    ConnDevSplashDlg* m_splash;
    std::unique_ptr<ConnDevSplashDlg> m_ownSplash;
};

namespace InstCommon
{

// Results of RunInstallWizard.
inline constexpr std::int32_t kWizardTargetChosen = 0;
inline constexpr std::int32_t kWizardBack = 1;
inline constexpr std::int32_t kWizardCancelled = -1;

// Runs the install-type wizard (target, then storage) for a caller that needs requiredBytes on the
// target: kWizardTargetChosen, kWizardBack when the user left the first page with Back, or
// kWizardCancelled. A cancel with quitOnCancel shows the failure dialog in install-only mode and asks
// the application to quit with 1.
std::int32_t RunInstallWizard(bool quitOnCancel, std::uint64_t requiredBytes);

// Moves the window to the middle of the desktop, raises and shows it; nothing for no window.
void CenterOnDesktop(wxWindow* window);

// Runs the window events that are waiting.
void PumpMessages();

} // namespace InstCommon
