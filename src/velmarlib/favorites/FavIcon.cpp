/*
 * Computes icon idents as the CRC-32 of a name and builds FavIcon values from names.
 */
#include "velmarlib/favorites/FavIcon.h"

#include "libs/common/string/StringCrc32.h"

#include <cstdio>

namespace velmarlib::favorites
{

std::uint32_t IconIdentOf(const char* text)
{
    return common::util::StringCrc32(text, 0);
}

// Only this constructor marks the icon as stored in a category file.
FavIcon::FavIcon(const common::string::Utf8String& name_)
    : name(name_), imageName(name_), set(kIconSetStored), ident(IconIdentOf(name_.c_str()))
{
}

FavIcon::FavIcon(const common::string::Utf8String& name_, const common::string::Utf8String& imageName_)
    : name(name_), imageName(imageName_), ident(IconIdentOf(imageName_.c_str()))
{
}

std::string FavIcon::GetIdentText() const
{
    // Eight hex digits and the NUL fit in the 12 bytes.
    char text[12];
    std::snprintf(text, sizeof(text), "%X", ident);
    return text;
}

} // namespace velmarlib::favorites
