/*
 * Out-of-line virtual destructors for Event and NotifiedBase.
 */
#include "libs/common/eventloop/Event.h"
#include "libs/common/eventloop/NotifiedBase.h"

namespace common::eventloop
{

Event::~Event() = default;

NotifiedBase::~NotifiedBase() = default;

} // namespace common::eventloop
