/*
 * Builds the install progress page from a fixed dialog template and a ServiceProgressPage
 * configuration, then starts the service's package processing. The configuration ties the total
 * bar, total line and cancel button to the install progress kind and the done-process task, so the
 * base class drives those controls. The file bar is left out of it and is only reset here. The
 * line texts come from the m_alternativeTexts flag, so SetAlternativeTexts has to be called before
 * the dialog initialises.
 */
#include "tools/rovenna_wizard/pages/DlgInstStep3.h"

#include "tools/rovenna_wizard/ui/WizardTexts.h"
#include "updaterlib/ServiceEvents.h"
#include "updaterlib/UpdaterService.h"

#include <wx/gauge.h>

namespace
{

using platform::ui::ControlKind;

platform::ui::DialogTemplate ProgressTemplate()
{
    platform::ui::DialogTemplate t;
    t.id = DlgInstStep3::kTemplateId;
    t.cx = 343;
    t.cy = 220;
    t.controls = {
        {ControlKind::Bitmap, DlgInstStep3::kBanner, 0, 0, 343, 33, "", 0, kBannerBitmap},
        {ControlKind::Line, -1, 0, 33, 343, 1},
        {ControlKind::Text, DlgInstStep3::kHeading, 20, 44, 303, 10},
        {ControlKind::Text, DlgInstStep3::kTotalLine, 20, 70, 303, 10},
        {ControlKind::Progress, DlgInstStep3::kTotalBar, 20, 84, 303, 12},
        {ControlKind::Text, DlgInstStep3::kFileLine, 20, 110, 303, 10},
        {ControlKind::Progress, DlgInstStep3::kFileBar, 20, 124, 303, 12},
        {ControlKind::Line, -1, 0, 182, 343, 1},
        {ControlKind::Button, DlgInstStep3::kCancel, 262, 188, 60, 14},
    };
    return t;
}

ServiceProgressPage::Config ProgressConfig()
{
    ServiceProgressPage::Config config;
    // Ties the page to the process task and to install progress events.
    config.taskKind = updaterlib::kTaskDoneProcess;
    config.progressKind = updaterlib::kProgressInstall;
    config.barId = DlgInstStep3::kTotalBar;
    config.lineId = DlgInstStep3::kTotalLine;
    config.cancelId = DlgInstStep3::kCancel;
    config.debugName = "Inst3";
    // Files that were installed in full stay installed: the user learns so.
    config.successSurvivesCancel = true;
    return config;
}

} // namespace

DlgInstStep3::DlgInstStep3(std::shared_ptr<updaterlib::UpdaterService> service, wxWindow* parent)
    : ServiceProgressPage(ProgressTemplate(), ProgressConfig(), std::move(service), parent)
{
}

bool DlgInstStep3::OnInitDialog()
{
    SetWindowText(kWizardTitle);
    // m_totalText is what LineText gives the base class for the total line. The labels set just
    // below come from a separate pair of keys chosen by the flag.
    m_totalText = Tr("DLG_IS3_TOTAL");
    SetDlgItemText(kTotalLine, Tr(m_alternativeTexts ? "DLG_IS4_ACTTOTAL" : "DLG_IS4_TOTAL"));
    SetDlgItemText(kFileLine, Tr(m_alternativeTexts ? "DLG_IS4_ACTFILE" : "DLG_IS4_FILE"));
    SetDlgItemText(kCancel, Tr("BTN_CANCEL"));
    return true;
}

void DlgInstStep3::StartCommand()
{
    // The file bar is not in the configuration, so nothing else resets it: it goes back to 0 of
    // 100 before each start. The reset is skipped when the lookup yields no gauge.
    if (auto* bar = GetDlgItemAs<wxGauge>(kFileBar))
    {
        bar->SetRange(100);
        bar->SetValue(0);
    }
    // Sent after the reset, so the file bar starts from zero.
    Service()->StartProcessPackages();
}
