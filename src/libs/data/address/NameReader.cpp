/*
 * Resolves names by checking the cache for their kind first and reading the map section only on a
 * miss. _Select attaches the active node reader to a map's section, choosing the deprecated layout
 * for address trees below version 8, and reattaches only when something changed. _ReadName then
 * walks the name tree into the node's text area, and _CachedName copies the result into the cache.
 * Newer-format municipality names are instead joined from the words of an "ARNM" list.
 */
#include "libs/data/address/NameReader.h"

#include "libs/data/map/MapArchive.h"
#include "libs/data/map/MapList.h"
#include "libs/data/map/StreamBytes.h"
#include "libs/data/address/WordIndex.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

namespace velmarlib::address
{

namespace
{

// Release on store and acquire on load let a thread that loads the pointer see the reader as it
// was when it was installed.
std::atomic<NameReader*> g_nameReader{nullptr};

} // namespace

NameReader* GetNameReader()
{
    return g_nameReader.load(std::memory_order_acquire);
}

void SetNameReader(NameReader* reader)
{
    g_nameReader.store(reader, std::memory_order_release);
}

NameReader::NameReader(std::size_t cacheCapacity)
    : m_streets(cacheCapacity), m_municipalities(cacheCapacity), m_houseNumbers(cacheCapacity)
{
}

bool NameReader::_Select(std::uint32_t mapIndex, const data::map::SectionTag& tag)
{
    MapArchive* map = data::map::GetMap(mapIndex);
    if (map == nullptr)
    {
        // An unknown map never falls back to the map read last.
        m_mapIndex = kNoMap;
        return false;
    }
    // Reattaches only when the map index or tag changed, or when the active node is attached to
    // another archive.
    if (mapIndex != m_mapIndex || !(tag == m_tag) || _Active().GetArchive() != map)
    {
        m_useDeprecated = map->GetNumberItem(data::map::MapItem::AddressTreeVersion) < 8;
        if (!_Active().Attach(map, tag))
        {
            m_mapIndex = kNoMap;
            return false;
        }
    }
    m_mapIndex = mapIndex;
    m_tag = tag;
    return true;
}

const char16_t* NameReader::_ReadName(std::uint32_t offset, std::uint32_t mapIndex,
                                      const data::map::SectionTag& tag)
{
    if (!_Select(mapIndex, tag))
    {
        return nullptr;
    }
    ++m_sectionReads;
    Node& node = _Active();
    // Writing starts below the last unit, which stays 0, so the name comes out terminated; a
    // 5-unit name leaves index at 994.
    int index = Node::kTextUnits - 1;
    if (!node.ReadName(offset, index))
    {
        return nullptr;
    }
    return node.Text() + index;
}

const char16_t* NameReader::_CachedName(NameCache& cache, std::uint32_t offset, std::uint32_t mapIndex,
                                        const data::map::SectionTag& tag)
{
    if (offset == 0)
    {
        return nullptr;
    }
    // The map index in the high half keeps equal offsets of different maps apart.
    const std::uint64_t key = NameCache::Key(mapIndex, offset);
    if (const char16_t* cached = cache.Find(key))
    {
        return cached;
    }
    const char16_t* text = _ReadName(offset, mapIndex, tag);
    // A single space is how an empty municipality name is stored.
    if (text == nullptr || (&cache == &m_municipalities && text[0] == u' ' && text[1] == 0))
    {
        return nullptr;
    }
    // With a nonzero capacity, the kept copy is returned rather than the node's text area.
    return cache.Insert(key, text);
}

const char16_t* NameReader::GetStreetName(std::uint32_t offset, std::uint32_t mapIndex)
{
    return _CachedName(m_streets, offset, mapIndex, data::map::SectionTag("AIST"));
}

const char16_t* NameReader::_ReadMunicipality(std::uint32_t offset, std::uint32_t mapIndex)
{
    return _CachedName(m_municipalities, offset, mapIndex, data::map::SectionTag("AIMU"));
}

void NameReader::GetMunicipalityName(std::uint32_t mapIndex, std::uint32_t offset,
                                     common::string::Utf8String& out)
{
    out.Clear();
    MapArchive* map = data::map::GetMap(mapIndex);
    if (map == nullptr)
    {
        return;
    }
    if (map->IsNewerFormat())
    {
        _ReadWordName(offset, mapIndex, out);
        return;
    }
    out = _ReadMunicipality(offset, mapIndex);
}

void NameReader::_ReadWordName(std::uint32_t offset, std::uint32_t mapIndex, common::string::Utf8String& out)
{
    if (!_Select(mapIndex, data::map::SectionTag("ARNM")))
    {
        return;
    }
    ++m_sectionReads;
    std::streambuf& list = _Active().Buffer();
    std::uint8_t count = 0;
    // The record is a count byte followed by that many 32-bit word ids; any failed read leaves out
    // empty.
    if (!data::map::ReadU8At(list, offset, count))
    {
        return;
    }
    std::vector<std::uint32_t> ids(count);
    for (std::uint32_t& id : ids)
    {
        if (!data::map::ReadU32(list, id))
        {
            return;
        }
    }
    JoinWords(mapIndex, ids, out);
}

const char16_t* NameReader::GetHouseNumber(std::uint32_t value, std::uint32_t mapIndex)
{
    if (value == 0)
    {
        return nullptr;
    }
    if ((value & 0x80000000u) != 0)
    {
        const std::u16string digits = [&]
        {
            // The digits go into the active node's text area without caching, so the next read
            // overwrites them; 0x8000002A gives "42".
            const std::string text = std::to_string(value & 0x7FFFFFFFu);
            return std::u16string(text.begin(), text.end());
        }();
        char16_t* area = _Active().Text();
        std::copy(digits.begin(), digits.end(), area);
        area[digits.size()] = 0;
        return area;
    }
    return _CachedName(m_houseNumbers, value, mapIndex, data::map::SectionTag("AIHN"));
}

} // namespace velmarlib::address
