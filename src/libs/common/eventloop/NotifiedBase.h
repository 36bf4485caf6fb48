#pragma once

#include <cstdint>

namespace common::eventloop
{

// Anything that can be posted to. Note the argument order: lParam before wParam.
class NotifiedBase
{
public:
    virtual ~NotifiedBase();
    virtual bool PostMsg(uint32_t message, intptr_t lParam, uintptr_t wParam) = 0;
};

} // namespace common::eventloop
