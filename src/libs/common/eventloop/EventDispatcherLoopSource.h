#pragma once

#include "libs/common/eventloop/EventLoopSource.h"

namespace common::eventloop
{

// Delivers the events posted to the thread (message WM_USER+3): emits each on its target signal.
class EventDispatcherLoopSource : public EventLoopSource
{
public:
    static constexpr int32_t kPriority = 1000;

    EventDispatcherLoopSource();

    bool Prepare(int32_t* timeout) override;
    bool Check() override;
    bool Dispatch() override;
};

} // namespace common::eventloop
