#include "libs/common/eventloop/JobLoopSource.h"

#include "libs/common/debug/Log.h"
#include "libs/common/eventloop/EventLoop.h"
#include "libs/common/eventloop/Messages.h"
#include "libs/common/eventloop/SignalBase.h"
#include "libs/common/thread/IJob.h"
#include "libs/common/thread/JobFinishedEvent.h"
#include "libs/common/thread/JobRequest.h"
#include "libs/common/thread/Thread.h"
#include "libs/platform/Tick.h"

#include <atomic>

namespace common::eventloop
{
namespace
{

std::atomic<uint64_t> g_nextJobId{1};

} // namespace

JobLoopSource::JobLoopSource(const common::thread::JobRequest& request)
    : EventLoopSource(kPriority, "JobSource"), m_job(request.job), m_finishSignal(request.finishSignal),
      m_startTick(request.startTick), m_jobId(g_nextJobId.fetch_add(1))
{
}

JobLoopSource::~JobLoopSource()
{
    if (!m_finished)
        delete m_job;
}

bool JobLoopSource::Attach(EventLoop* loop)
{
    const bool attached = EventLoopSource::Attach(loop);
    loop->GetOwner()->OnJobStarted(m_job, m_jobId);
    return attached;
}

bool JobLoopSource::Prepare(int32_t*)
{
    return true;
}

bool JobLoopSource::Check()
{
    if (m_loop == nullptr)
        return false;
    const platform::ThreadMessage* message = m_loop->GetCurrentMessage();
    if (message != nullptr && message->message == kJobCancelMessage &&
        (message->lParam == 0 || message->lParam == reinterpret_cast<intptr_t>(m_job)) &&
        (message->wParam == 0 || message->wParam == m_jobId))
    {
        m_done = true;
    }
    return true;
}

bool JobLoopSource::Dispatch()
{
    if (m_done)
        m_loop->ConsumeMessage();
    else
        m_done = !m_job->Step();
    if (!m_done)
        return true;
    _Finish();
    return false;
}

void JobLoopSource::_Finish()
{
    // The worker lets go of the job before the event hands it back, so a cancel on another thread
    // never reaches a job its user may already have deleted.
    m_loop->GetOwner()->OnJobEnded();
    m_finished = true;
    if (m_finishSignal == nullptr)
    {
        delete m_job;
        return;
    }
    // The event owns the job from here on: delivered, it hands the job to its user; lost, it deletes it.
    auto* event = new common::thread::JobFinishedEvent(m_job, m_startTick, platform::GetTickCount());
    if (!m_finishSignal->Publish(event))
    {
        LOG_ERROR(common::debug::channels::Thread,
                  "The end of job #%llu cannot reach the thread that waits for it: the job is deleted") %
            static_cast<unsigned long long>(m_jobId);
    }
}

} // namespace common::eventloop
