#pragma once

#include "libs/common/eventloop/ListenerBase.h"
#include "libs/common/thread/CriticalSection.h"
#include "libs/ui/Dialog.h"
#include "updaterlib/ServiceEvents.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class wxTimer;

namespace updaterlib
{
class UpdaterService;
} // namespace updaterlib

// The common part of the download page and the install progress page: a modal page that sends one
// command to the update service on its first activation, shows the service's progress in one bar and
// one status line, and ends with 3 when the service reports the task's success, 2 on its failure.
//
// The service's signals deliver on the service's threads: the callbacks only copy the counters under
// the progress lock and post to the UI thread, where every control is changed. Cancelling asks first,
// then cancels the service and keeps the page open until the service has settled (its report of the
// task, or its breakdown), so the next page normally meets an idle service. A service that does not
// settle within the settle limit (stuck in a device call, say) is given up: the page ends with 2 and
// says so through GaveUpWaiting.
class ServiceProgressPage : public platform::ui::Dialog, public common::eventloop::ListenerBase
{
public:
    // How a page differs from the other.
    struct Config
    {
        // The kind of the service's task-done report that ends the page.
        std::int32_t taskKind = 0;
        // Progress of this kind only; -1 takes every kind.
        std::int32_t progressKind = -1;
        int barId = 0;
        int lineId = 0;
        int cancelId = 0;
        // Names the page in the debugger line of a done counter above its total.
        const char* debugName = "";
        // A task that ended in success while the cancel was under way ends the page with 3.
        bool successSurvivesCancel = false;
        // The text that says which file's download is tried again after a pause, and why; 0: none.
        int noticeId = 0;
    };

    // The service's report that ended the page.
    struct Report
    {
        bool received = false;
        std::int32_t code = 0;
        std::string text;
        // The package whose failure ended the task; empty when none is named.
        std::string package;
        // The file whose failure ended it; empty when none is named.
        updaterlib::FailedFile file{};
    };

    static constexpr std::chrono::milliseconds kDefaultSettleLimit{30000};

    ServiceProgressPage(platform::ui::DialogTemplate dialogTemplate, Config config,
                        std::shared_ptr<updaterlib::UpdaterService> service, wxWindow* parent);
    ~ServiceProgressPage() override;

    bool IsActive() const { return m_active.load(); }
    // The user confirmed the stop question.
    bool IsCancelling() const { return m_cancelling; }
    // How long a confirmed cancel waits for the service before the page ends anyway.
    void SetSettleLimit(std::chrono::milliseconds limit) { m_settleLimit = limit; }
    const Report& GetReport() const { return m_report; }
    // The page ended after a confirmed cancel without the service's report: the service is still busy.
    bool GaveUpWaiting() const { return m_gaveUp; }

protected:
    // Sends the page's command to the service; the first activation calls it.
    virtual void StartCommand() = 0;
    // The text in front of the percentage of the status line.
    virtual std::string LineText() const = 0;

    bool OnCommand(int id) override;
    void OnActivate(bool active) override;
    void OnClose() override;

    updaterlib::UpdaterService* Service() const { return m_service.get(); }

private:
    // Service threads.
    void OnProgressEvent(updaterlib::ProgressEvent* event);
    void OnTaskDone(updaterlib::TaskDoneEvent* event);
    void OnStateChanged(updaterlib::StateChangedEvent* event);

    // UI thread.
    void _ShowProgress();
    // A file's download failed and is tried again after `delayMs`: the notice says so and why, until
    // that file's transfer makes progress again.
    void _ShowRetryNotice(const std::string& file, std::uint64_t delayMs, std::int32_t category,
                          std::int32_t code, std::int32_t detail);
    void _Finish(Report report);
    void _SettleIfBroken();
    void _GiveUpWaiting();

    const Config m_config;
    const std::shared_ptr<updaterlib::UpdaterService> m_service;
    bool m_firstActivation = true;
    std::atomic<bool> m_active{false};
    // UI thread: the user confirmed the cancel; the page waits for the service to settle.
    bool m_cancelling = false;
    // UI thread: the stop question is open. The page stays while it is: a report that arrives
    // meanwhile waits for the answer.
    bool m_asking = false;
    std::optional<Report> m_reportWhileAsking;
    std::atomic<bool> m_settling{false};
    std::chrono::milliseconds m_settleLimit = kDefaultSettleLimit;
    std::unique_ptr<wxTimer> m_settleTimer;
    bool m_gaveUp = false;
    Report m_report;

    // UI thread: the file the retry notice names; empty while none shows.
    std::string m_noticeFile;

    common::thread::CriticalSection m_progressLock;
    std::uint64_t m_done = 0;
    std::uint64_t m_total = 0;
    // The file of the latest download or check progress.
    std::string m_progressFile;
};
