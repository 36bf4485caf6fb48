/*
 * Fills a category bit set from a stream, consuming exactly the stored width so that later fields
 * of the record stay aligned.
 */
#include "libs/data/elements/PoiCategories.h"

#include "libs/common/debug/Log.h"

namespace velmarlib::geomath
{

bool PoiCategories::Set(std::streambuf& stream, std::uint32_t n)
{
    if (n > sizeof(m_data))
    {
        LOG_ERROR(common::debug::channels::MapArchive, "Assertion \"count <= sizeof(m_data)\" failed");
        const auto skipped = stream.pubseekoff(static_cast<std::streamoff>(n), std::ios_base::cur);
        return skipped != std::streampos(-1);
    }
    std::array<std::uint8_t, 32> bytes{};
    // A short read fails and leaves the set as it was, because m_data is replaced only after all n
    // bytes have arrived.
    if (stream.sgetn(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(n)) !=
        static_cast<std::streamsize>(n))
    {
        return false;
    }
    m_data = bytes;
    return true;
}

} // namespace velmarlib::geomath
