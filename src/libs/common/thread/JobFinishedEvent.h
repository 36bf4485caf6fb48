#pragma once

#include "libs/common/eventloop/Event.h"

#include <cstdint>

namespace common::thread
{

class IJob;

// Published on the request's finish signal when a job ended, finished or cancelled. It carries the job
// back to its user: the listener takes it (TakeJob) and deletes it in its own time. An event that is
// never delivered (its owner thread no longer takes events) or whose listener did not take the job
// deletes the job with itself, so a lost end never leaks its job.
class JobFinishedEvent : public common::eventloop::Event
{
public:
    JobFinishedEvent(IJob* job, uint32_t startTick, uint32_t endTick)
        : m_job(job), m_startTick(startTick), m_endTick(endTick)
    {
    }
    ~JobFinishedEvent() override;

    // The job, still owned by the event; null once taken.
    IJob* GetJob() const { return m_job; }
    // Hands the job over to the caller.
    IJob* TakeJob()
    {
        IJob* job = m_job;
        m_job = nullptr;
        return job;
    }
    uint32_t GetStartTick() const { return m_startTick; }
    uint32_t GetEndTick() const { return m_endTick; }

private:
    IJob* m_job;
    uint32_t m_startTick;
    uint32_t m_endTick;
};

} // namespace common::thread
