/*
 * Builds a favourite record (favourite set to 1), copying each text out of its view so the record
 * owns its strings.
 */
#include "velmarlib/position/PoiRecord.h"

namespace velmarlib::position
{

PoiRecord::PoiRecord(std::int32_t recordId, const std::array<std::string_view, kTextCount>& recordTexts)
    : id(recordId), favourite(1)
{
    for (std::size_t i = 0; i < kTextCount; ++i)
    {
        texts[i].assign(recordTexts[i].data(), recordTexts[i].size());
    }
}

} // namespace velmarlib::position
