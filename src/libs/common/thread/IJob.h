#pragma once

#include <cstdint>

namespace common::thread
{

// Background work done in small steps on a job thread. The user creates the job with new and owns it,
// except while the pool runs it: from a successful ThreadManager::StartJob until its JobFinishedEvent
// is published the job belongs to the pool and the user must not delete it. The event hands it back
// (JobFinishedEvent::TakeJob) and the user deletes it; an end event that reaches nobody deletes its
// job. A job the pool drops before it ends (its worker stopped first) is deleted by the pool, and no
// event follows.
class IJob
{
public:
    // One piece of work; true while more steps are needed, false when the job is done. Runs on the
    // worker thread; steps never overlap.
    virtual bool Step() = 0;
    virtual ~IJob();
    // Asks the job to end by itself; called on the cancelling thread while Step may run on the worker.
    // True when the job takes the request (its next Step should return false), false when the pool
    // must stop it.
    virtual bool Cancel() { return false; }
    virtual bool IsCancelled() const { return false; }
    // The kind of job, as a bit mask, so cancels and listeners can tell jobs apart.
    virtual uint32_t GetTypeMask() const { return 0; }
};

} // namespace common::thread
