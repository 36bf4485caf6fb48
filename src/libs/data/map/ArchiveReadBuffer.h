#pragma once

#include "libs/data/map/BlockCache.h"
#include "libs/data/map/SectionInfo.h"

#include <cstddef>
#include <cstdint>
#include <streambuf>
#include <vector>

class MapArchive;

namespace data::map
{

// One section of a map archive as a read-only, seekable stream buffer: the get area is always the
// cached block (or mapped bytes) that holds the read position, so sequential reads walk the section
// chunk after chunk and a seek inside the exposed bytes costs nothing. The end of the section, a hole
// and a chunk that cannot be loaded all read as end-of-file. A buffer belongs to one thread.
class ArchiveReadBuffer : public std::basic_streambuf<char>
{
public:
    ArchiveReadBuffer();
    // Attached to the section with the tag; detached when the archive is null or has no such section.
    ArchiveReadBuffer(MapArchive* archive, const SectionTag& tag);
    ~ArchiveReadBuffer() override;

    ArchiveReadBuffer(const ArchiveReadBuffer&) = delete;
    ArchiveReadBuffer& operator=(const ArchiveReadBuffer&) = delete;

    // Attaches the buffer to a section; nothing changes when it is already open on that section of
    // that archive. False (the buffer detached) for a null archive or a missing section.
    bool Open(MapArchive* archive, const SectionTag& tag);

    MapArchive* GetArchive() const { return m_archive; }
    const SectionInfo& GetSection() const { return m_section; }
    // The block whose bytes are exposed now.
    const BlockRef& GetBlock() const { return m_block; }
    // The exposed bytes from the read position on: [ReadPointer, ReadEnd). Decoders that work on
    // memory read there directly; both are null while nothing is exposed.
    const char* ReadPointer() const { return gptr(); }
    const char* ReadEnd() const { return egptr(); }
    // Keeps up to `count` of the blocks last exposed (0: none, the default), so that a seek back into
    // one of them takes it again without the archive's span table and block cache. Each kept block
    // stays in memory while it is kept, beyond the cache's limit if need be: for readers that jump
    // between a few blocks, such as a search reading its records.
    void KeepRecentBlocks(std::size_t count);

protected:
    int_type underflow() override;
    pos_type seekoff(off_type off, std::ios_base::seekdir way,
                     std::ios_base::openmode which = std::ios_base::in) override;
    pos_type seekpos(pos_type target, std::ios_base::openmode which = std::ios_base::in) override;
    std::basic_streambuf<char>* setbuf(char* buffer, std::streamsize size) override;
    // Exposes the block at the position: 0, or -1 when there are no bytes there.
    int sync() override;

private:
    friend class ::MapArchive;

    // Forgets the archive, the section and the exposed block (the archive's set is left alone).
    void _Reset();
    void _Unregister();
    // Exposes a kept block that holds the position; false when none does.
    bool _TakeRecent(std::int32_t position);
    void _Remember();

    // A block once exposed, and the section positions its bytes hold.
    struct RecentBlock
    {
        BlockRef block;
        std::int32_t start = 0;
        std::int32_t end = 0;
    };

    MapArchive* m_archive = nullptr;
    std::int32_t m_position = 0; // the section position at the end of the get area
    BlockRef m_block;
    SectionInfo m_section;
    std::vector<RecentBlock> m_recent;
    std::size_t m_recentLimit = 0;
    std::size_t m_recentNext = 0; // the kept block replaced next
};

} // namespace data::map
