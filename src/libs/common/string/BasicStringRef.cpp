/*
 * Implements the string reference's out-of-line members. substr checks its start position, and
 * find and rfind hand over to std::string_view.
 */
#include "libs/common/string/BasicStringRef.h"

#include <stdexcept>

namespace common::string
{

BasicStringRef BasicStringRef::substr(size_type pos, size_type count) const
{
    // pos equal to the length is allowed and gives an empty reference. With length 5, substr(5) is
    // empty and substr(6) throws.
    if (pos > length_)
        throw std::out_of_range("string_ref::substr");
    return BasicStringRef(data_ + pos, std::min(count, length_ - pos));
}

BasicStringRef::size_type BasicStringRef::find(char c, size_type pos) const noexcept
{
    return view().find(c, pos);
}

BasicStringRef::size_type BasicStringRef::rfind(char c, size_type pos) const noexcept
{
    return view().rfind(c, pos);
}

} // namespace common::string
