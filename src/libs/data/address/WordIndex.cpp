/*
 * Opens a map's word store and index for one lookup run. SeekWord moves the store's read position
 * back from any byte id to the first byte of its word, and AppendWord then reads up to the NUL.
 * JoinWords builds one WordIndex per call and concatenates the words of all the ids.
 */
#include "libs/data/address/WordIndex.h"

#include "libs/data/map/MapArchive.h"
#include "libs/data/map/MapList.h"

#include <cstring>

namespace velmarlib::address
{

WordIndex::WordIndex(MapArchive* map)
    : m_index(MapArchive::OpenSection("WRDI", map)), m_store(MapArchive::OpenSection("WRDS", map))
{
}

WordIndex::~WordIndex() = default;

std::int64_t WordIndex::SeekWord(std::uint32_t id)
{
    // Returns -1 for a missing store, a failed seek, or an id at or past the end.
    if (m_store == nullptr || m_store->pubseekpos(id) != std::streampos(id) ||
        m_store->sgetc() == std::char_traits<char>::eof())
    {
        return -1;
    }
    // Back to the byte after the previous word's NUL, across chunk ends if need be.
    std::int64_t start = id;
    // Example: in the bytes a, b, NUL, c, d, e, NUL, id 5 steps back over bytes 4 and 3 and stops
    // at the NUL at 2, giving 3.
    while (start > 0 && static_cast<std::int64_t>(id) - start < kMaxWordLength)
    {
        if (m_store->pubseekpos(start - 1) != std::streampos(start - 1) || m_store->sgetc() == 0)
        {
            break;
        }
        --start;
    }
    // The loop leaves the position one byte before start.
    m_store->pubseekpos(start);
    return start;
}

bool WordIndex::AppendWord(common::string::Utf8String& out)
{
    if (m_store == nullptr)
    {
        return false;
    }
    char word[kMaxWordLength + 1];
    int length = 0;
    for (; length < kMaxWordLength; ++length)
    {
        const auto c = m_store->sbumpc();
        // The NUL is consumed, so the position ends after the word.
        if (c == std::char_traits<char>::eof() || c == 0)
        {
            break;
        }
        word[length] = static_cast<char>(c);
    }
    word[length] = 0;
    out += word;
    return length > 0;
}

void JoinWords(std::uint32_t mapIndex, const std::vector<std::uint32_t>& ids, common::string::Utf8String& out)
{
    out.Clear();
    MapArchive* map = data::map::GetMap(mapIndex);
    if (map == nullptr)
    {
        return;
    }
    WordIndex index(map);
    for (std::uint32_t id : ids)
    {
        // Ids outside the store are skipped silently.
        if (index.SeekWord(id) >= 0)
        {
            index.AppendWord(out);
        }
    }
}

void SplitAtBar(const char* text, common::string::Utf8String& out)
{
    if (text == nullptr)
    {
        out.Clear();
        return;
    }
    const char* bar = std::strchr(text, '|');
    out = bar == nullptr ? common::string::Utf8String(text)
                         : common::string::Utf8String(text, static_cast<int>(bar - text));
}

} // namespace velmarlib::address
