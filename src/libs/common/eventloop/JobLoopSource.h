#pragma once

#include "libs/common/eventloop/EventLoopSource.h"

#include <cstdint>

namespace common::thread
{
class IJob;
struct JobRequest;
} // namespace common::thread

namespace common::eventloop
{

class SignalBase;

// Runs one job on the loop's thread, one Step per pass, until the job is done or a cancel message
// (WM_USER+2 naming this job, or 0 for any) arrives; then publishes a JobFinishedEvent on the finish
// signal and ends. Destroyed before the job ended (its loop went first), it deletes the job.
class JobLoopSource : public EventLoopSource
{
public:
    static constexpr int32_t kPriority = 5500;

    explicit JobLoopSource(const common::thread::JobRequest& request);
    ~JobLoopSource() override;

    bool Attach(EventLoop* loop) override;
    bool Prepare(int32_t* timeout) override;
    bool Check() override;
    bool Dispatch() override;

    // Unique per started job: a cancel carries it in wParam, so it can never reach a later job that
    // happens to live at the address of an ended one.
    uint64_t GetJobId() const { return m_jobId; }

private:
    void _Finish();

    common::thread::IJob* m_job;
    SignalBase* m_finishSignal;
    uint32_t m_startTick;
    bool m_done = false;
    bool m_finished = false;
    const uint64_t m_jobId;
};

} // namespace common::eventloop
