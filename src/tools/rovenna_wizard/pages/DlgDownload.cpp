/*
 * Builds the download page's dialog layout and progress settings and passes both to
 * ServiceProgressPage, which drives the page. SetPackages collects the work before the page
 * starts, and StartCommand hands it to the update service's PreparePackages.
 */
#include "tools/rovenna_wizard/pages/DlgDownload.h"

#include "tools/rovenna_wizard/ui/WizardTexts.h"
#include "updaterlib/ServiceEvents.h"
#include "updaterlib/UpdaterService.h"

namespace
{

using platform::ui::ControlKind;

// Sizes are in dialog units. The second bar starts hidden, and the two lines and control 1099 have
// no named id.
platform::ui::DialogTemplate DownloadTemplate()
{
    platform::ui::DialogTemplate t;
    t.id = DlgDownload::kTemplateId;
    t.cx = 343;
    t.cy = 220;
    t.controls = {
        {ControlKind::Bitmap, DlgDownload::kBanner, 0, 0, 343, 33, "", 0, kBannerBitmap},
        {ControlKind::Line, -1, 0, 33, 343, 1},
        {ControlKind::Text, DlgDownload::kStatusLine, 20, 70, 303, 20, "", platform::ui::kWrap},
        {ControlKind::Progress, DlgDownload::kProgressBar, 20, 94, 303, 12},
        {ControlKind::Progress, DlgDownload::kSecondBar, 20, 112, 303, 12, "", platform::ui::kHidden},
        {ControlKind::Text, DlgDownload::kNotice, 20, 130, 303, 30, "", platform::ui::kWrap},
        {ControlKind::Text, 1099, 20, 164, 303, 10},
        {ControlKind::Line, -1, 0, 182, 343, 1},
        {ControlKind::Button, DlgDownload::kCancel, 262, 188, 60, 14},
    };
    return t;
}

ServiceProgressPage::Config DownloadConfig()
{
    ServiceProgressPage::Config config;
    // Ties the page to the service's prepare task and wires in its bar, status line, cancel button
    // and notice text.
    config.taskKind = updaterlib::kTaskDonePrepare;
    config.barId = DlgDownload::kProgressBar;
    config.lineId = DlgDownload::kStatusLine;
    config.cancelId = DlgDownload::kCancel;
    config.debugName = "Download";
    config.noticeId = DlgDownload::kNotice;
    return config;
}

} // namespace

DlgDownload::DlgDownload(std::shared_ptr<updaterlib::UpdaterService> service, wxWindow* parent)
    : ServiceProgressPage(DownloadTemplate(), DownloadConfig(), std::move(service), parent)
{
}

void DlgDownload::SetPackages(const std::vector<std::pair<std::int32_t, std::int32_t>>& packages)
{
    for (const auto& package : packages)
    {
        // Pairs whose operation is 1 are dropped; a second call appends to the list without
        // clearing it.
        if (package.second != 1)
        {
            m_packages.push_back(package);
        }
    }
}

bool DlgDownload::OnInitDialog()
{
    SetWindowText(kWizardTitle);
    m_statusText = Tr("DLG_DOWN_TEXT");
    SetDlgItemText(kStatusLine, m_statusText);
    SetDlgItemText(kCancel, Tr("BTN_CANCEL"));
    return true;
}

void DlgDownload::StartCommand()
{
    // Sends the collected list, which is empty if SetPackages was never called.
    Service()->PreparePackages(m_packages);
}
