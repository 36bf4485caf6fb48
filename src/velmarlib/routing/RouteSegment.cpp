/*
 * Reads a segment's element on first request and keeps it in the second element slot, where copies
 * of the segment share it.
 */
#include "velmarlib/routing/RouteSegment.h"

#include "libs/common/debug/Log.h"
#include "libs/data/elements/ARelement.h"
#include "libs/data/elements/ElementReader.h"

namespace velmarlib::journey
{

std::shared_ptr<ARelement> RouteSegment::GetElement()
{
    // Already read: no reader is made.
    if (elements[1] != nullptr)
    {
        return elements[1];
    }
    ElementReader reader;
    return GetElement(reader);
}

std::shared_ptr<ARelement> RouteSegment::GetElement(ElementReader& reader)
{
    if (elements[1] == nullptr)
    {
        // Failure leaves the slot empty, so each later call tries and logs again.
        if (!reader.FindElement(mapIndex, static_cast<std::int32_t>(segmentId)))
        {
            LOG_ERROR(common::debug::channels::Journey, "ElementReader::FindElement() failed!");
            return nullptr;
        }
        elements[1] = std::make_shared<ARelement>(reader.GetElementData());
    }
    return elements[1];
}

} // namespace velmarlib::journey
