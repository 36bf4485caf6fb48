#pragma once

#include <cstdint>

namespace common::eventloop
{
class SignalBase;
}

namespace common::thread
{

class IJob;

// A job and the signal that hears of its end. The user creates the request with new. A successful
// ThreadManager::StartJob hands it to the pool, which frees it (the worker when it takes it, or the
// worker's queue clean-up, with its job, when the worker stops first); after a failed StartJob it
// still belongs to the user. A null finish signal means nobody listens: the pool then deletes the job
// when it ends.
struct JobRequest
{
    JobRequest(IJob* job, common::eventloop::SignalBase* finishSignal) : job(job), finishSignal(finishSignal)
    {
    }

    IJob* job;
    common::eventloop::SignalBase* finishSignal;
    uint32_t startTick = 0;
};

} // namespace common::thread
