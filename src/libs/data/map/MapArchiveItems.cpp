// The header items of a map archive and what the readers derive from them.
#include "libs/data/map/ArchiveReadBuffer.h"
#include "libs/data/map/MapArchive.h"
#include "libs/data/map/MapList.h"
#include "libs/data/map/Suppliers.h"

#include <ostream>

using data::map::MapItem;

// Turns the header items, kept as raw byte strings indexed by MapItem, into the numbers, flags and
// text the readers use. Every getter goes through GetItem, which answers an index outside the
// array with one shared empty string, so a missing or short item reads as 0 or false instead of
// failing. HasCountry also reads the archive's AIIC section through a read buffer, and the map key
// joins a supplier-table code, the area code and the name.
const std::string& MapArchive::GetItem(MapItem item) const
{
    static const std::string kEmpty;
    const auto index = static_cast<std::size_t>(item);
    return index < m_items.size() ? m_items[index] : kEmpty;
}

std::uint32_t MapArchive::GetNumberItem(MapItem item) const
{
    const std::string& bytes = GetItem(item);
    if (bytes.size() < 4)
    {
        return 0;
    }
    std::uint32_t value = 0;
    // Walks from the fourth byte down so the first byte ends up least significant: bytes 09 00 00
    // 00 give 9, and bytes 00 01 00 00 give 256.
    for (int i = 3; i >= 0; --i)
    {
        value = value << 8 | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    }
    return value;
}

std::uint16_t MapArchive::GetShortItem(MapItem item) const
{
    const std::string& bytes = GetItem(item);
    if (bytes.size() < 2)
    {
        return 0;
    }
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[0]) |
                                      static_cast<unsigned char>(bytes[1]) << 8);
}

std::uint8_t MapArchive::GetByteItem(MapItem item) const
{
    const std::string& bytes = GetItem(item);
    return bytes.empty() ? 0 : static_cast<std::uint8_t>(bytes[0]);
}

bool MapArchive::IsNewerFormat() const
{
    return GetItem(MapItem::FormatVersion).size() >= 4 && GetNumberItem(MapItem::FormatVersion) > 8;
}

bool MapArchive::GetRoadAttributeFlag() const
{
    const std::string& flag = GetItem(MapItem::RoadAttributeFlag);
    // Only the first byte is tested, yet an item of one to three bytes still counts as unset.
    return flag.size() >= 4 && flag[0] != 0;
}

std::uint8_t MapArchive::GetClassLimit(int type) const
{
    if (type == 1)
    {
        return GetByteItem(MapItem::ClassLimit1);
    }
    return type == 9 ? GetByteItem(MapItem::ClassLimit9) : 0;
}

std::uint32_t MapArchive::GetClassValue(int type) const
{
    if (type == 7)
    {
        return GetNumberItem(MapItem::ClassValue7);
    }
    return type == 13 ? GetNumberItem(MapItem::ClassValue13) : 0;
}

bool MapArchive::IsAddOn() const
{
    const std::string& marker = GetItem(MapItem::AddOnMarker);
    return !marker.empty() && marker[0] != 0;
}

std::uint32_t MapArchive::GetCountryCode() const
{
    return GetNumberItem(MapItem::AreaCode) & 0x00FFFFFFu;
}

bool MapArchive::HasCountry(std::uint32_t code)
{
    if (GetCountryCode() == code)
    {
        return true;
    }
    data::map::ArchiveReadBuffer countries(this, data::map::SectionTag("AIIC"));
    // The first byte is the entry count, 0 to 255; when that byte cannot be read, no listed codes
    // are checked.
    const auto count = countries.sbumpc();
    if (count == std::char_traits<char>::eof())
    {
        return false;
    }
    for (int entry = 0; entry < count; ++entry)
    {
        unsigned char area[4] = {};
        // Each entry is one skipped byte followed by a four-byte area code, of which only the
        // first three bytes are compared; a short entry ends the search with false.
        if (countries.sbumpc() == std::char_traits<char>::eof() ||
            countries.sgetn(reinterpret_cast<char*>(area), sizeof area) != sizeof area)
        {
            return false;
        }
        if (static_cast<std::uint32_t>(area[0] | area[1] << 8 | area[2] << 16) == code)
        {
            return true;
        }
    }
    return false;
}

std::size_t MapArchive::FindMapWithCountry(const data::map::MapList& list, std::uint32_t code)
{
    for (std::size_t i = 0; i < list.Size(); ++i)
    {
        MapArchive* map = list.Get(i);
        // Null slots, closed maps and add-ons are passed over; each remaining candidate reads its
        // AIIC section until one matches.
        if (map != nullptr && map->GetState() == kStateOpen && !map->IsAddOn() && map->HasCountry(code))
        {
            return i;
        }
    }
    return list.Size();
}

void MapArchive::GetMapKey(std::ostream& out) const
{
    const std::uint32_t supplier = GetNumberItem(MapItem::Supplier);
    // A supplier number outside the table falls back to row 0 instead of reading past the array.
    const int row = supplier < data::map::kSupplierCount ? static_cast<int>(supplier) : 0;
    const std::uint32_t area = GetCountryCode();
    // The fourth char terminates the text, so at most three letters print, and fewer when an
    // earlier byte is zero.
    const char letters[4] = {static_cast<char>(area & 0xFF), static_cast<char>(area >> 8 & 0xFF),
                             static_cast<char>(area >> 16 & 0xFF), 0};
    const std::string& name = GetItem(MapItem::Name);
    // The name item may carry its terminating NUL.
    const std::size_t nameLength = name.find('\0');
    out << data::map::kSuppliers[row].code << '_' << letters << '_'
        << name.substr(0, nameLength == std::string::npos ? name.size() : nameLength);
}
