#pragma once

#include "libs/data/map/BlockCache.h"
#include "libs/data/map/SectionInfo.h"

#include <cstdint>
#include <streambuf>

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

    MapArchive* m_archive = nullptr;
    std::int32_t m_position = 0; // the section position at the end of the get area
    BlockRef m_block;
    SectionInfo m_section;
};

} // namespace data::map
