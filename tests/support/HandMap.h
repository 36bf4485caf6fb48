#pragma once

// Maps whose section contents are assembled byte by byte in the tests (the archive around them comes
// from our writer, whose own layout is checked elsewhere), and a bit-string helper for element
// geometry written as text.
#include "libs/data/map/MapArchive.h"
#include "libs/data/map/MapList.h"
#include "support/MapStorage.h"
#include "support/TempFolder.h"
#include "tools/map_writer/MapArchiveWriter.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace hand
{

inline std::string U16(std::uint32_t v)
{
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
}

inline std::string U32(std::uint32_t v)
{
    return U16(v) + U16(v >> 16);
}

// Bits given as text ("000 0 0 000011"; spaces ignored), most significant first, zero-padded.
inline std::string Bits(const std::string& text)
{
    std::string bytes;
    int used = 0;
    unsigned char current = 0;
    for (char c : text)
    {
        if (c != '0' && c != '1')
            continue;
        current = static_cast<unsigned char>(current << 1 | (c == '1'));
        if (++used == 8)
        {
            bytes.push_back(static_cast<char>(current));
            current = 0;
            used = 0;
        }
    }
    if (used > 0)
        bytes.push_back(static_cast<char>(current << (8 - used)));
    return bytes;
}

// An element record: the 2-byte length in front of the body.
inline std::string Record(const std::string& body)
{
    return U16(static_cast<std::uint32_t>(body.size() + 2)) + body;
}

struct Section
{
    const char* tag;
    std::vector<std::string> chunks; // one chunk each; a single chunk for most sections
};

// Opened hand-made maps, in a map list installed for the test's lifetime.
class Maps
{
public:
    Maps() { data::map::SetMapList(&m_list); }
    ~Maps() { data::map::SetMapList(nullptr); }

    MapArchive* Add(tools::map_writer::MapArchiveWriter writer, const std::vector<Section>& sections)
    {
        for (const Section& section : sections)
        {
            std::vector<tools::map_writer::ChunkSpec> chunks;
            for (const std::string& bytes : section.chunks)
            {
                tools::map_writer::ChunkSpec chunk;
                chunk.bytes = bytes;
                chunks.push_back(chunk);
            }
            writer.AddChunkedSection(section.tag, chunks);
        }
        const std::string path = m_folder.File("map" + std::to_string(m_maps.size()));
        EXPECT_TRUE(writer.Write(path));
        m_maps.push_back(std::make_unique<MapArchive>());
        EXPECT_TRUE(m_maps.back()->Open(path, m_storage.Get()));
        m_list.Add(m_maps.back().get());
        return m_maps.back().get();
    }

    data::map::MapList& List() { return m_list; }

private:
    tv::test::TempFolder m_folder;
    test_support::MapStorage m_storage;
    std::vector<std::unique_ptr<MapArchive>> m_maps;
    data::map::MapList m_list;
};

// A newer-format map writer with the given area and its box's minimum corner at (1000, 2000).
inline tools::map_writer::MapArchiveWriter NewerMap(const char* area = "DEU", std::uint32_t version = 9)
{
    tools::map_writer::MapArchiveWriter writer;
    writer.SetNumberItem(data::map::MapItem::FormatVersion, version);
    writer.SetAreaCode(area);
    writer.SetBounds({1000, 2000, 900000, 900000});
    writer.SetNumberItem(data::map::MapItem::RoadIdWidth, 24);
    return writer;
}

} // namespace hand
