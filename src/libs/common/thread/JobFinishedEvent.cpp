/*
 * Deletes a job the end event still holds when the event dies, logging that no listener took it.
 */
#include "libs/common/thread/JobFinishedEvent.h"

#include "libs/common/debug/Log.h"
#include "libs/common/thread/IJob.h"

namespace common::thread
{

JobFinishedEvent::~JobFinishedEvent()
{
    if (m_job == nullptr)
        return;
    LOG_WARNING(common::debug::channels::Thread, "The end of job %p reached nobody: the job is deleted with it") %
        static_cast<const void*>(m_job);
    delete m_job;
}

} // namespace common::thread
