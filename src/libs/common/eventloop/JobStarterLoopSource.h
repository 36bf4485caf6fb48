#pragma once

#include "libs/common/eventloop/EventLoopSource.h"

namespace common::eventloop
{

// Every thread's job starter: message WM_USER+1 (wParam 129) carries a job request, which it turns
// into a JobLoopSource on this loop; it frees the request.
class JobStarterLoopSource : public EventLoopSource
{
public:
    static constexpr int32_t kPriority = 4000;

    JobStarterLoopSource();

    bool Prepare(int32_t* timeout) override;
    bool Check() override;
    bool Dispatch() override;
};

} // namespace common::eventloop
