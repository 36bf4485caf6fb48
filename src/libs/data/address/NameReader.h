#pragma once

#include "libs/common/string/Utf8String.h"
#include "libs/data/map/SectionInfo.h"
#include "libs/data/address/NameCache.h"
#include "libs/data/address/Node.h"

#include <cstdint>

namespace velmarlib::address
{

// Resolves (map index, offset) pairs to names: streets ("AIST"), municipalities ("AIMU", or word
// lists "ARNM" in the newer format) and house numbers ("AIHN"), through the maps of the process-wide
// map list. Keeps the recently used names of each kind. Returned texts stay valid until the next
// call on the same reader. A reader belongs to one thread.
class NameReader
{
public:
    static constexpr std::size_t kDefaultCacheCapacity = 256;

    explicit NameReader(std::size_t cacheCapacity = kDefaultCacheCapacity);

    // Null for offset 0, an unknown map or an unreadable name.
    const char16_t* GetStreetName(std::uint32_t offset, std::uint32_t mapIndex);
    // Empties out, then fills it; stays empty for an unknown map or no name.
    void GetMunicipalityName(std::uint32_t mapIndex, std::uint32_t offset, common::string::Utf8String& out);
    // A value with bit 31 set is the number in its low 31 bits; others are "AIHN" offsets. Null for 0.
    const char16_t* GetHouseNumber(std::uint32_t value, std::uint32_t mapIndex);

    // Section reads done (cache misses that reached a section), for statistics and tests.
    std::uint64_t GetSectionReads() const { return m_sectionReads; }

private:
    static constexpr std::uint32_t kNoMap = 0xFFFFFFFFu;

    // A name from the cache, or read from the section and kept; null for offset 0 or no name.
    const char16_t* _CachedName(NameCache& cache, std::uint32_t offset, std::uint32_t mapIndex,
                                const data::map::SectionTag& tag);
    const char16_t* _ReadMunicipality(std::uint32_t offset, std::uint32_t mapIndex);
    void _ReadWordName(std::uint32_t offset, std::uint32_t mapIndex, common::string::Utf8String& out);
    const char16_t* _ReadName(std::uint32_t offset, std::uint32_t mapIndex, const data::map::SectionTag& tag);
    bool _Select(std::uint32_t mapIndex, const data::map::SectionTag& tag);
    Node& _Active() { return m_useDeprecated ? static_cast<Node&>(m_deprecated) : m_node; }

    NameCache m_streets;
    NameCache m_municipalities;
    NameCache m_houseNumbers;
    Node m_node;
    NodeDeprecated m_deprecated;
    bool m_useDeprecated = false;
    std::uint32_t m_mapIndex = kNoMap;
    data::map::SectionTag m_tag;
    std::uint64_t m_sectionReads = 0;
};

// The process-wide name reader; null until something installs one.
NameReader* GetNameReader();
void SetNameReader(NameReader* reader);

} // namespace velmarlib::address
