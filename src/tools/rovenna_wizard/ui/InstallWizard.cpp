/*
 * Implements the UI side of the device connection prompt and the wizard's entry point. KeepWaiting
 * shows a splash's cancel button, runs pending events and reports whether the user has not
 * cancelled. WaitEnded, also run by the destructor, destroys only a splash the prompt made itself.
 * RunInstallWizard runs step 1 modally, which in turn runs step 2, and maps its result to the
 * wizard codes.
 */
#include "tools/rovenna_wizard/ui/InstallWizard.h"

#include "libs/ui/AppWindow.h"
#include "libs/ui/BusyCursor.h"
#include "libs/ui/Dialog.h"
#include "libs/ui/MessageBox.h"
#include "tools/rovenna_wizard/common/InstCommon.h"
#include "tools/rovenna_wizard/ui/InstResultDialogs.h"
#include "tools/rovenna_wizard/ui/InstallPages.h"

#include <wx/app.h>
#include <wx/display.h>
#include <wx/utils.h>
#include <wx/window.h>

UiConnectionPrompt::UiConnectionPrompt(wxWindow* owner, ConnDevSplashDlg* splash)
    : m_owner(owner), m_splash(splash)
{
}

UiConnectionPrompt::~UiConnectionPrompt()
{
    WaitEnded();
}

// Without a caller's splash, one is made on the first poll and reused on later polls. If its
// window cannot be created, OfferCancel and the yield are skipped, and the result depends only on
// the cancel flag.
bool UiConnectionPrompt::KeepWaiting()
{
    ConnDevSplashDlg* splash = m_splash;
    if (splash == nullptr)
    {
        if (!m_ownSplash)
        {
            m_ownSplash = std::make_unique<ConnDevSplashDlg>();
            if (m_ownSplash->Create(nullptr))
            {
                InstCommon::CenterOnDesktop(m_ownSplash->GetWindow());
            }
        }
        splash = m_ownSplash.get();
    }
    splash->OfferCancel();
    if (wxWindow* window = splash->GetWindow())
    {
        wxSafeYield(window, true);
    }
    return !splash->IsCancelled();
}

// The member is reset after destroying the window, so a second call, such as the destructor's
// after an explicit WaitEnded, does nothing.
void UiConnectionPrompt::WaitEnded()
{
    if (m_ownSplash)
    {
        m_ownSplash->DestroyWindow();
        m_ownSplash.reset();
    }
}

void UiConnectionPrompt::ShowWaitCursor(bool waiting)
{
    if (waiting)
    {
        platform::ui::ShowWaitCursor();
    }
    else
    {
        platform::ui::ShowArrowCursor();
    }
}

// Only a Yes answer asks for another try; No or closing the box gives false.
bool UiConnectionPrompt::AskRetry()
{
    return platform::ui::MessageBoxByKey(m_owner, "MB_TEXT_ERRCONNDEV", "MB_CAP_ERRCONNDEV",
                                         platform::ui::MB_YESNO | platform::ui::MB_ICONQUESTION) ==
           platform::ui::IDYES;
}

namespace InstCommon
{

std::int32_t RunInstallWizard(bool quitOnCancel, std::uint64_t requiredBytes)
{
    DlgInstStep1 step1(requiredBytes, platform::ui::GetMainWindow());
    const int result = step1.DoModal();
    // Back from step 1 is returned as kWizardBack; any result other than back or cancel counts as
    // a chosen target.
    if (result == platform::ui::kResultBack)
    {
        return kWizardBack;
    }
    if (result == platform::ui::kResultCancel)
    {
        if (quitOnCancel)
        {
            // The failure dialog appears only in install-only run mode, but the quit request with
            // 1 is posted for every run mode when quitOnCancel is set.
            if (Target().runMode == TargetState::kRunModeInstallOnly)
            {
                InstFailedDialog failed(platform::ui::GetMainWindow());
                failed.DoModal();
            }
            platform::ui::PostQuitMessage(1);
        }
        return kWizardCancelled;
    }
    return kWizardTargetChosen;
}

void CenterOnDesktop(wxWindow* window)
{
    if (window == nullptr)
    {
        return;
    }
    // Centres on display 0. For example, a 1920 by 1080 desktop at 0,0 and a 400 by 200 window
    // give the position 760, 440.
    const wxRect desktop = wxDisplay(0u).GetGeometry();
    const wxSize size = window->GetSize();
    window->SetSize(desktop.x + desktop.width / 2 - size.x / 2, desktop.y + desktop.height / 2 - size.y / 2,
                    size.x, size.y);
    window->Raise();
    window->Show();
}

void PumpMessages()
{
    // With no application object there is nothing to run, so the call does nothing.
    if (wxTheApp != nullptr)
    {
        wxTheApp->Yield(true);
    }
}

} // namespace InstCommon
