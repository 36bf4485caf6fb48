#pragma once

#include "libs/common/eventloop/Event.h"

#include <cstdint>

namespace common::thread
{

class IJob;

// Published on the request's finish signal when a job ended, finished or cancelled. It hands the job
// back to its user, who deletes it; the event does not.
class JobFinishedEvent : public common::eventloop::Event
{
public:
    JobFinishedEvent(IJob* job, uint32_t startTick, uint32_t endTick)
        : m_job(job), m_startTick(startTick), m_endTick(endTick)
    {
    }

    IJob* GetJob() const { return m_job; }
    uint32_t GetStartTick() const { return m_startTick; }
    uint32_t GetEndTick() const { return m_endTick; }

private:
    IJob* m_job;
    uint32_t m_startTick;
    uint32_t m_endTick;
};

} // namespace common::thread
