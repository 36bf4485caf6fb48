#pragma once

#include "libs/platform/ThreadMessageQueue.h"

#include <cstdint>

namespace common::eventloop
{

// The system's thread messages; each carries its object in lParam.
constexpr uint32_t kJobStartMessage = platform::WM_USER + 1;  // the job request; wParam kJobStartWParam
constexpr uint32_t kJobCancelMessage = platform::WM_USER + 2; // the job to cancel, or 0 for any job
constexpr uint32_t kEventMessage = platform::WM_USER + 3;     // the event to deliver
constexpr uint32_t kAsyncCallMessage = platform::WM_USER + 8; // nothing: the calls wait in their queue
constexpr uintptr_t kJobStartWParam = 129;

} // namespace common::eventloop
