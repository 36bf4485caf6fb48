/*
 * Drives one service command from a modal page. The first activation resets the bar and calls
 * StartCommand. The service's signal callbacks copy what they need and post it to the UI thread:
 * progress goes through the locked counters to _ShowProgress, retry pauses go to _ShowRetryNotice,
 * and the task report goes to _Finish, which ends the dialog. Closing runs through OnClose. There
 * the question guards against a second ask, a report that arrives while the question is open is
 * held back, and after a confirmed cancel the page waits for the report, for a broken service, or
 * for the settle timer to call _GiveUpWaiting.
 */
#include "tools/rovenna_wizard/pages/ServiceProgressPage.h"

#include "libs/common/debug/Log.h"
#include "libs/common/thread/ScopedLock.h"
#include "libs/platform/DebugOutput.h"
#include "tools/rovenna_wizard/pages/RunReport.h"
#include "tools/rovenna_wizard/pages/logic/InstallFlow.h"
#include "tools/rovenna_wizard/pages/logic/ProgressPercent.h"
#include "tools/rovenna_wizard/ui/StopQuestion.h"
#include "tools/rovenna_wizard/ui/WizardTexts.h"
#include "updaterlib/ServiceEvents.h"
#include "updaterlib/UpdaterService.h"

#include <wx/gauge.h>
#include <wx/timer.h>

#include <functional>
#include <utility>

namespace
{

// Runs a call when it fires, on the UI thread.
class CallTimer : public wxTimer
{
public:
    // Used only as the settle timer. It belongs to m_settleTimer, so the timer is destroyed with
    // the page that its call points to.
    explicit CallTimer(std::function<void()> call) : m_call(std::move(call)) {}
    void Notify() override { m_call(); }

private:
    std::function<void()> m_call;
};

} // namespace

ServiceProgressPage::ServiceProgressPage(platform::ui::DialogTemplate dialogTemplate, Config config,
                                         std::shared_ptr<updaterlib::UpdaterService> service,
                                         wxWindow* parent)
    : Dialog(std::move(dialogTemplate), parent), m_config(config), m_service(std::move(service))
{
    // Without a service, no signal is connected, OnActivate never starts the command, and OnClose
    // ends the page at once.
    if (m_service)
    {
        m_service->GetProgressSignal().Connect(this, &ServiceProgressPage::OnProgressEvent);
        m_service->GetTaskDoneSignal().Connect(this, &ServiceProgressPage::OnTaskDone);
        m_service->GetStateChangedSignal().Connect(this, &ServiceProgressPage::OnStateChanged);
    }
}

ServiceProgressPage::~ServiceProgressPage()
{
    // Waits for callbacks still running on the service's threads while the members they use exist.
    DisconnectAll();
}

bool ServiceProgressPage::OnCommand(int id)
{
    // Only the cancel button is handled, and it takes the same path as closing the window. Other
    // ids return false so that the base class can handle them.
    if (id != m_config.cancelId)
    {
        return false;
    }
    OnClose();
    return true;
}

void ServiceProgressPage::OnActivate(bool active)
{
    if (!active || !m_firstActivation || !m_service)
    {
        return;
    }
    // m_active is set before StartCommand, so events the service sends right away pass the
    // !m_active checks on its threads.
    m_firstActivation = false;
    m_active = true;
    ShowWindow(true);
    if (auto* bar = GetDlgItemAs<wxGauge>(m_config.barId))
    {
        bar->SetRange(100);
        bar->SetValue(0);
    }
    StartCommand();
}

void ServiceProgressPage::OnProgressEvent(updaterlib::ProgressEvent* event)
{
    if (!m_active || m_settling)
    {
        return;
    }
    if (event->kind == updaterlib::kProgressRetryPending)
    {
        // A pause, no progress: the numbers count no bytes.
        if (m_config.noticeId != 0)
        {
            // The values are copied into the posted call because it runs later on the UI thread
            // and keeps nothing from the event.
            GetPoster().Post([this, file = std::string(event->text.c_str()), delay = event->first,
                              category = static_cast<std::int32_t>(event->second),
                              code = static_cast<std::int32_t>(event->third),
                              detail = static_cast<std::int32_t>(event->fourth)]
                             { _ShowRetryNotice(file, delay, category, code, detail); });
        }
        return;
    }
    if (m_config.progressKind >= 0 && event->kind != m_config.progressKind)
    {
        return;
    }
    {
        // Only the latest numbers are kept. When several posts queue up, each _ShowProgress shows
        // whatever is current, not the values of its own event.
        common::thread::ScopedLock lock(m_progressLock);
        m_done = event->first;
        m_total = event->third;
        m_progressFile = event->text.c_str();
    }
    GetPoster().Post([this] { _ShowProgress(); });
}

void ServiceProgressPage::OnTaskDone(updaterlib::TaskDoneEvent* event)
{
    if (!m_active || event->kind != m_config.taskKind)
    {
        return;
    }
    // The flag "received" marks that the service reported, as opposed to the default Report left
    // after giving up or after a cancel with no command sent.
    Report report{true, event->code, event->text, event->package, event->failedFile};
    GetPoster().Post([this, report = std::move(report)] { _Finish(report); });
}

void ServiceProgressPage::OnStateChanged(updaterlib::StateChangedEvent* event)
{
    if (!m_settling)
    {
        return;
    }
    // A broken service reports no task any more.
    if (event->newState == updaterlib::UpdaterService::kStateBroken)
    {
        GetPoster().Post([this] { _SettleIfBroken(); });
    }
}

void ServiceProgressPage::_ShowProgress()
{
    // Once a cancel is confirmed, the bar and line freeze while the page waits for the service.
    if (!m_active || m_cancelling || GetWindow() == nullptr)
    {
        return;
    }
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    std::string file;
    {
        common::thread::ScopedLock lock(m_progressLock);
        done = m_done;
        total = m_total;
        file = m_progressFile;
    }
    // Progress names a file by its own path, the notice by its path below the install folder.
    const bool sameFile =
        !file.empty() &&
        (file == m_noticeFile || (m_noticeFile.size() > file.size() && m_noticeFile.ends_with("/" + file)));
    if (!m_noticeFile.empty() && sameFile)
    {
        // The file that was paused moves again.
        m_noticeFile.clear();
        SetDlgItemText(m_config.noticeId, "");
    }
    const PageLogic::Percent percent = PageLogic::ComputePercent(done, total);
    // Clamped means the done count was above the total; the bar still gets the clamped value.
    if (percent.clamped)
    {
        platform::OutputDebugText(std::string(m_config.debugName) + ": Size > totalSize\n");
    }
    if (auto* bar = GetDlgItemAs<wxGauge>(m_config.barId))
    {
        bar->SetValue(percent.value);
    }
    const std::string line = PageLogic::ProgressLine(LineText(), percent.value);
    // The text is set only when it changes, so a burst of events does not reset the same text.
    if (GetDlgItemText(m_config.lineId) != line)
    {
        SetDlgItemText(m_config.lineId, line);
    }
}

void ServiceProgressPage::_ShowRetryNotice(const std::string& file, std::uint64_t delayMs,
                                           std::int32_t category, std::int32_t code, std::int32_t detail)
{
    if (!m_active || m_cancelling || GetWindow() == nullptr)
    {
        return;
    }
    std::string cause = RunReport::DownloadCause(category, code, detail);
    if (cause.empty())
    {
        cause = Tr("DLG_IFAIL_CODE_DOWNLOAD");
    }
    // The delay is rounded up to whole seconds: 1500 ms shows 2, 1000 ms shows 1, and 0 shows 0.
    const std::uint64_t seconds = (delayMs + 999) / 1000;
    // Kept so that _ShowProgress can clear the notice once this file moves again.
    m_noticeFile = file;
    SetDlgItemText(m_config.noticeId,
                   PageLogic::FillPlaceholders(Tr("DLG_DOWN_RETRY"),
                                               {{PageLogic::kFilePlaceholder, file},
                                                {PageLogic::kReasonPlaceholder, cause},
                                                {PageLogic::kSecondsPlaceholder, std::to_string(seconds)}}));
}

void ServiceProgressPage::_Finish(Report report)
{
    // After giving up, the page has already ended, and a late report is ignored.
    if (GetWindow() == nullptr || m_gaveUp)
    {
        return;
    }
    // While the stop question is open, the report is held back. OnClose finishes with it once the
    // user has answered.
    if (m_asking)
    {
        m_reportWhileAsking = std::move(report);
        return;
    }
    const std::int32_t code = report.code;
    m_report = std::move(report);
    // With m_active false, later progress and task events from the service threads are dropped.
    m_active = false;
    if (m_cancelling)
    {
        LOG_INFO(common::debug::channels::Dialogs,
                 "Page %d: the service settled after the cancel (code %d)") %
            GetTemplateId() % code;
        // Work that was done in full is reported as done where the page says so.
        const bool done = code == 0 && m_config.successSurvivesCancel;
        EndDialog(done ? platform::ui::kResultDone : platform::ui::kResultCancel);
        return;
    }
    EndDialog(code == 0 ? platform::ui::kResultDone : platform::ui::kResultCancel);
}

void ServiceProgressPage::_SettleIfBroken()
{
    if (!m_cancelling || GetWindow() == nullptr)
    {
        return;
    }
    // The state is read here rather than taken from the event. The call right after Cancel catches
    // a service that was already broken, and the posted call catches one that breaks later.
    if (m_service->GetState() == updaterlib::UpdaterService::kStateBroken)
    {
        m_active = false;
        EndDialog(platform::ui::kResultCancel);
    }
}

void ServiceProgressPage::OnClose()
{
    if (m_cancelling || m_asking)
    {
        return; // already waiting for the service, or for the answer
    }
    m_asking = true;
    // m_asking blocks a second question, and holds back a report, while this one is open.
    const bool stop = AskToStop(GetWindow());
    m_asking = false;
    if (m_reportWhileAsking)
    {
        // The task ended while the question was open: it ends the page as it would have. A stop the
        // user confirmed meanwhile stops what comes after work that succeeded; a failure stays one.
        m_cancelling = stop && m_reportWhileAsking->code == 0;
        Report report = std::move(*m_reportWhileAsking);
        m_reportWhileAsking.reset();
        _Finish(std::move(report));
        return;
    }
    if (!stop)
    {
        return;
    }
    m_cancelling = true;
    // Disabling the button prevents a second cancel while the page waits.
    EnableDlgItem(m_config.cancelId, false);
    if (!m_service || !m_active)
    {
        // No command was sent: nothing to wait for.
        m_active = false;
        EndDialog(platform::ui::kResultCancel);
        return;
    }
    // Once sent, the command ends in a report of its task: the page waits for it, but not for ever.
    m_settling = true;
    m_service->Cancel();
    _SettleIfBroken();
    // If _SettleIfBroken has already ended the page, m_active is false and no timer is started.
    if (GetWindow() != nullptr && m_active)
    {
        m_settleTimer = std::make_unique<CallTimer>([this] { _GiveUpWaiting(); });
        m_settleTimer->StartOnce(static_cast<int>(m_settleLimit.count()));
    }
}

void ServiceProgressPage::_GiveUpWaiting()
{
    // A report or a breakdown that came first has already cleared m_active, so the timer does
    // nothing.
    if (!m_active || GetWindow() == nullptr)
    {
        return;
    }
    LOG_ERROR(common::debug::channels::Dialogs,
              "Page %d: the service has not ended its task %d ms after the cancel; the page closes") %
        GetTemplateId() % m_settleLimit.count();
    m_active = false;
    // m_gaveUp makes _Finish ignore a report that arrives after this.
    m_gaveUp = true;
    EndDialog(platform::ui::kResultCancel);
}
