#pragma once

#include "libs/common/string/Utf8String.h"

#include <array>
#include <cstdint>

namespace velmarlib::position
{

// The address of a location. Only the code, municipality and street are read from a map; house
// number and cross street stay as a caller sets them.
struct AddressRecord
{
    std::array<char, 4> code{}; // three-letter map code and a NUL
    common::string::Utf8String municipality;
    common::string::Utf8String street;
    common::string::Utf8String houseNumber;
    common::string::Utf8String crossStreet;

    // The code from a map's country code value (first letter in the low byte).
    void SetCode(std::uint32_t countryCode);
    const char* Code() const { return code.data(); }
    // The cross street does not count.
    bool IsEmpty() const
    {
        return code[0] == '\0' && municipality.IsEmpty() && street.IsEmpty() && houseNumber.IsEmpty();
    }
};

} // namespace velmarlib::position
