#pragma once

#include <array>
#include <cstdint>
#include <streambuf>

namespace velmarlib::geomath
{

// A set of up to 256 POI categories as a 32-byte bit set.
class PoiCategories
{
public:
    // Reads n bytes (n at most 32) from the stream and zero-fills the rest. A wider set is logged as a
    // failed assertion and skipped in the stream, so the reader stays aligned; the set keeps its value.
    bool Set(std::streambuf& stream, std::uint32_t n);
    bool Has(int category) const
    {
        return category >= 0 && category < 256 && (m_data[category / 8] >> (category % 8) & 1) != 0;
    }
    const std::array<std::uint8_t, 32>& Bytes() const { return m_data; }
    bool operator==(const PoiCategories&) const = default;

private:
    std::array<std::uint8_t, 32> m_data{};
};

} // namespace velmarlib::geomath
