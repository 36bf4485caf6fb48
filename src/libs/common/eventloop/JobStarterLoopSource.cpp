/*
 * A keyed source for kJobStartMessage. It turns the JobRequest in lParam into a loop-owned
 * JobLoopSource on the same loop, then frees the request.
 */
#include "libs/common/eventloop/JobStarterLoopSource.h"

#include "libs/common/eventloop/EventLoop.h"
#include "libs/common/eventloop/JobLoopSource.h"
#include "libs/common/eventloop/Messages.h"
#include "libs/common/thread/JobRequest.h"
#include "libs/platform/Tick.h"

namespace common::eventloop
{
namespace
{

const int32_t kMessageIds[] = {static_cast<int32_t>(kJobStartMessage), -1};

} // namespace

JobStarterLoopSource::JobStarterLoopSource() : EventLoopSource(kPriority, "JobStarter", kMessageIds) {}

bool JobStarterLoopSource::Prepare(int32_t*)
{
    return false;
}

bool JobStarterLoopSource::Check()
{
    const platform::ThreadMessage* message = m_loop->GetCurrentMessage();
    // The wParam and a non-null lParam are checked here, so Dispatch can dereference the request.
    return message != nullptr && message->message == kJobStartMessage && message->wParam == kJobStartWParam &&
           message->lParam != 0;
}

bool JobStarterLoopSource::Dispatch()
{
    // Read before ConsumeMessage, which makes the current message null.
    auto* request = reinterpret_cast<common::thread::JobRequest*>(m_loop->GetCurrentMessage()->lParam);
    m_loop->ConsumeMessage();
    request->startTick = platform::GetTickCount();
    (new JobLoopSource(*request))->Attach(m_loop);
    // The JobLoopSource constructor copied the job, signal and tick, so the request is no longer
    // needed.
    delete request;
    return true;
}

} // namespace common::eventloop
