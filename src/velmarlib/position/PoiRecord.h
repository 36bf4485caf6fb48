#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmarlib::position
{

// A point of interest or a favourite that a location was made from. Text 0 is the name, text 1 the
// category, text 2 the category's display name and text 9 the second name line; the others are
// carried for whoever fills the record.
struct PoiRecord
{
    static constexpr std::size_t kTextCount = 10;
    static constexpr std::uint32_t kHomeCategory = 253;
    static constexpr std::uint32_t kWorkCategory = 254;

    PoiRecord() = default;
    // A favourite record: the id (category index << 24 | point id) and the ten texts in order.
    PoiRecord(std::int32_t recordId, const std::array<std::string_view, kTextCount>& recordTexts);

    // An id of -1 means no record.
    bool HasRecord() const { return id != -1; }
    // A record without a category display name counts as no record at all.
    bool IsShown() const { return HasRecord() && !texts[2].empty(); }
    // The category index of a favourite's id.
    std::uint32_t Category() const { return static_cast<std::uint32_t>(id) >> 24; }

    std::int32_t id = -1;
    std::array<std::string, kTextCount> texts;
    std::int32_t favourite = 0; // 0 for a point of interest, 1 for a favourite
    std::int32_t carried = -1;

    bool operator==(const PoiRecord&) const = default;
};

} // namespace velmarlib::position
