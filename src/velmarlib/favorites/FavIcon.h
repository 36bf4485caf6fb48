#pragma once

#include "libs/common/string/Utf8String.h"

#include <cstdint>
#include <string>

namespace velmarlib::favorites
{

// Icon idents with a fixed meaning.
constexpr std::uint32_t kDefaultCategoryIcon = 0x35598525;
constexpr std::uint32_t kDefaultHomeIcon = 0xD6F00755;
constexpr std::uint32_t kDefaultWorkIcon = 0xF4686305;
constexpr std::uint32_t kLayerIcon = 0x13AF4025;

// Where an icon comes from.
constexpr std::int32_t kIconSetNone = 0;
constexpr std::int32_t kIconSetAll = 2;       // the GUI container's set "all"
constexpr std::int32_t kIconSetFavorites = 3; // the GUI container's set "favorites"
constexpr std::int32_t kIconSetStored = 4;    // a row of a category file's images table

// The CRC-32 (zlib, start value 0) of a text's bytes: the ident of a stored icon.
std::uint32_t IconIdentOf(const char* text);

// One known icon: a picture stored in a category file, or an icon of the GUI container. A plain value.
struct FavIcon
{
    FavIcon() = default;
    // A stored icon: both names are the name, ident its CRC-32.
    explicit FavIcon(const common::string::Utf8String& name);
    // An icon shown under `name` whose picture loads as `imageName`; ident the CRC-32 of imageName.
    FavIcon(const common::string::Utf8String& name, const common::string::Utf8String& imageName);

    // The ident as upper-case hexadecimal without leading zeros.
    std::string GetIdentText() const;

    common::string::Utf8String name;
    common::string::Utf8String imageName;
    std::uint32_t iconWidth = 0;
    std::uint32_t iconHeight = 0;
    std::int32_t set = kIconSetNone;
    std::uint32_t ident = 0;
    std::int32_t rowId = 0; // images.id of a stored icon
};

} // namespace velmarlib::favorites
