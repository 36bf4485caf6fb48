#pragma once

#include "libs/common/string/Utf8String.h"
#include "libs/geomath/GeoPoint.h"

#include <cstdint>

namespace velmarlib::favorites
{

class FavCat;

// The user interface's name of a point: the category's list index in the top byte, the low 24 bits
// of the point id below it. Ids from 2^24 on therefore share a uid with a smaller id.
constexpr std::uint32_t MakeUid(std::int32_t categoryIndex, std::int32_t pointId)
{
    return (static_cast<std::uint32_t>(categoryIndex) << 24) |
           (static_cast<std::uint32_t>(pointId) & 0xFFFFFF);
}

// One favourite point as a category file stores it. The category is not owned.
struct FavPoint
{
    std::int32_t id = -1; // -1 until stored
    FavCat* category = nullptr;
    velmarlib::geomath::GeoPoint position;
    common::string::Utf8String name;
    common::string::Utf8String comments;
    common::string::Utf8String address;
    common::string::Utf8String phone;
    common::string::Utf8String mail;
    common::string::Utf8String web;
};

// One result of a box query; distance in the units of ApproxDistance.
struct NearbyPoint
{
    std::int32_t id = 0;
    FavCat* category = nullptr;
    velmarlib::geomath::GeoPoint position;
    std::uint32_t distance = 0;
};

} // namespace velmarlib::favorites
