#pragma once

#include "libs/common/file/File.h"
#include "libs/common/file/MemoryMappedFile.h"
#include "libs/common/file/VelFile.h"
#include "libs/common/thread/CriticalSection.h"
#include "libs/data/map/BlockCache.h"
#include "libs/data/map/MapFormat.h"
#include "libs/data/map/SectionInfo.h"
#include "libs/geomath/BoundingBox.h"

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace common::util
{
class CacheList;
}

namespace data::map
{
class ArchiveReadBuffer;
class CacheAllocator;
class MapList;
} // namespace data::map

// One open map archive: a block container whose sections the readers see as seekable streams
// (data::map::ArchiveReadBuffer) and whose header items describe the map.
//
// Sections are stored whole or as a table of chunks, each raw or LZMA-compressed. Chunks are loaded
// once into pages of the shared CacheAllocator and kept in this archive's BlockCache, in the recency
// order of a cache list shared with other archives. Every size, count and offset taken from the file
// is checked against the file before it is used.
//
// Several threads may read one archive: chunk and whole-file reads and the container lookups are
// serialised by the file lock, the block cache by the cache list's lock. Opening and closing belong to
// one thread, and the archive must outlive the read buffers and block references taken from it.
class MapArchive
{
public:
    static constexpr std::int32_t kStateOpen = 1;

    // What an archive reads its chunks into; shared by the archives of one process.
    struct Storage
    {
        data::map::CacheAllocator* allocator = nullptr;
        common::util::CacheList* cacheList = nullptr;
        std::uint32_t cacheLimit = 0; // the cache list is trimmed to this total after each insertion
        bool mapped = true;           // read whole sections and chunk tables through a memory mapping
    };

    MapArchive();
    ~MapArchive();

    MapArchive(const MapArchive&) = delete;
    MapArchive& operator=(const MapArchive&) = delete;

    // Opens a map archive; a file that is no map archive, or whose items or whole-section table do
    // not fit the file, is refused with a logged error and the archive stays closed.
    bool Open(std::string_view path, const Storage& storage);
    // Frees every cached block and closes the files. Read buffers still attached are detached.
    void Close();

    std::int32_t GetState() const { return m_state; }
    const std::string& GetPath() const { return m_path; }

    // A new read buffer on the section with that tag (up to four letters), or null for a null
    // archive; detached when the section is missing.
    static std::unique_ptr<data::map::ArchiveReadBuffer> OpenSection(std::string_view tag,
                                                                     MapArchive* archive);

    // Header items. A number item is the little-endian value of its first 4 bytes (0 when shorter), a
    // 16-bit item that of its first 2 bytes, a byte item its first byte (0 when empty).
    const std::string& GetItem(data::map::MapItem item) const;
    std::uint32_t GetNumberItem(data::map::MapItem item) const;
    std::uint16_t GetShortItem(data::map::MapItem item) const;
    std::uint8_t GetByteItem(data::map::MapItem item) const;

    // The format version is above 8: the newer element and name formats.
    bool IsNewerFormat() const;
    // The road-attribute flag as the newer format tests it: at least 4 bytes, the first not 0.
    bool GetRoadAttributeFlag() const;
    // The class limit of element type 1 or 9; 0 for other types.
    std::uint8_t GetClassLimit(int type) const;
    // The class value of element type 7 or 13; 0 for other types.
    std::uint32_t GetClassValue(int type) const;
    // An add-on map has a non-empty add-on marker.
    bool IsAddOn() const;

    // The area code's first 4 bytes with the fourth cleared ("DEU" is 0x554544); 0 when shorter.
    std::uint32_t GetCountryCode() const;
    // The map's own area code, or one listed in its "AIIC" section, equals the code.
    bool HasCountry(std::uint32_t code);
    // The position of the first open, non-add-on map of the list that has the country; the list's
    // size when none has.
    static std::size_t FindMapWithCountry(const data::map::MapList& list, std::uint32_t code);
    // Writes "<supplier code>_<area code>_<map name>".
    void GetMapKey(std::ostream& out) const;

    // The map's index in the map list, set when the map is added to it.
    std::int32_t GetMapNumber() const { return m_mapNumber; }
    void SetMapNumber(std::int32_t number) { m_mapNumber = number; }
    // The map's bounding box; its minimum corner is the origin of element geometry.
    const velmarlib::geomath::BoundingBox& GetBounds() const { return m_bounds; }

    std::uint64_t GetFileSize() const { return m_fileSize; }
    data::map::BlockCache* GetBlockCache() { return m_cache.get(); }
    data::map::CacheAllocator* GetAllocator() { return m_allocator; }

private:
    friend class data::map::ArchiveReadBuffer;

    // Bytes of the file from an offset on: the mapping's, or the whole-file copy's (then entry
    // carries one use). Null bytes when the copy cannot be made or the offset lies beyond the file.
    struct FileBytes
    {
        data::map::CachedBlock* entry = nullptr;
        const std::uint8_t* bytes = nullptr;
    };

    bool _FindSection(const data::map::SectionTag& tag, data::map::SectionInfo& out);
    bool _IsWholeSection(const data::map::SectionTag& tag);
    bool _GetSectionSize(const data::map::SectionInfo& section, std::int64_t& size);
    FileBytes _GetFileBytes(std::uint64_t offset);
    bool _FindSpan(const data::map::SectionInfo& section, std::int64_t position, data::map::BlockSpan& out);
    data::map::BlockRef _GetBlock(const data::map::SectionInfo& section, std::int64_t position);
    // Loads one chunk into allocator pages; *size receives the bytes held. Null on failure.
    std::uint8_t* _LoadBlock(const data::map::BlockSpan& span, std::uint32_t* size);
    int _DecodeLzma(std::uint32_t packedLength, const std::uint8_t* packed, std::uint32_t& length,
                    std::uint8_t* destination);
    bool _IsUsable() const;
    bool _ReadItems();
    bool _ReadWholeSectionTable();

    void _Attach(data::map::ArchiveReadBuffer* buffer);
    void _Detach(data::map::ArchiveReadBuffer* buffer);
    bool _IsAttached(data::map::ArchiveReadBuffer* buffer);

    std::string m_path;
    common::file::VelFile m_container;
    common::file::File m_chunkFile;
    common::file::MemoryMappedFile m_mapping;
    common::thread::CriticalSection m_fileLock;
    std::vector<std::uint8_t> m_scratch; // the packed bytes of the chunk being loaded (file lock)
    std::unique_ptr<data::map::BlockCache> m_cache;
    data::map::CacheAllocator* m_allocator = nullptr;
    std::uint32_t m_wholeTableOffset = 0;
    std::uint32_t m_wholeTableLength = 0;
    common::thread::CriticalSection m_buffersLock;
    std::set<data::map::ArchiveReadBuffer*> m_buffers;
    std::array<std::string, data::map::kMapItemCount> m_items;
    std::int32_t m_mapNumber = 0;
    velmarlib::geomath::BoundingBox m_bounds;
    std::uint64_t m_fileSize = 0;
    std::int32_t m_state = 0;
};
