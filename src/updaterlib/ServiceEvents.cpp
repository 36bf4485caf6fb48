/*
 * Defines the progress event's constructors and the three events' destructors. The copy
 * constructor starts a fresh base Event and duplicates only the payload fields.
 */
#include "updaterlib/ServiceEvents.h"

namespace updaterlib
{

ProgressEvent::ProgressEvent(int32_t kind, const char* text, uint64_t first, uint64_t third)
    : kind(kind), first(first), third(third), text(text != nullptr ? text : "")
{
}

ProgressEvent::ProgressEvent(const ProgressEvent& other)
    : common::eventloop::Event(), kind(other.kind), first(other.first), second(other.second),
      third(other.third), fourth(other.fourth), text(other.text)
{
}

ProgressEvent::~ProgressEvent() = default;
StateChangedEvent::~StateChangedEvent() = default;
TaskDoneEvent::~TaskDoneEvent() = default;

} // namespace updaterlib
