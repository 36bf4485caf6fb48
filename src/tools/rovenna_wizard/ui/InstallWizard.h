#pragma once

#include "tools/rovenna_wizard/common/DeviceConnectionPrompt.h"

#include <cstdint>

class wxWindow;

// The device connection prompt of the dialogs: the application's wait cursor and a yes/no message box.
class UiConnectionPrompt : public DeviceConnectionPrompt
{
public:
    explicit UiConnectionPrompt(wxWindow* owner) : m_owner(owner) {}

    void ShowWaitCursor(bool waiting) override;
    bool AskRetry() override;

private:
    wxWindow* m_owner;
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
