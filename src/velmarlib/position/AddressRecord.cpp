/*
 * Unpacks a map's country code value into the NUL-terminated letter code.
 */
#include "velmarlib/position/AddressRecord.h"

namespace velmarlib::position
{

void AddressRecord::SetCode(std::uint32_t countryCode)
{
    for (std::size_t i = 0; i < 3; ++i)
    {
        // Byte i, counted from the low end, becomes letter i.
        code[i] = static_cast<char>((countryCode >> (8 * i)) & 0xFF);
    }
    code[3] = '\0';
}

} // namespace velmarlib::position
