/*
 * Presents one archive section as a seekable streambuf whose get area is a block fetched from the
 * owning archive. m_position is always the section position just past the get area, so the block's
 * first byte sits at m_position minus the block's length. A seek inside those bytes only moves the
 * read pointer, a seek into a kept recent block reuses that block, and any other seek fetches
 * again through sync. The buffer attaches itself to the archive on Open and detaches when it is
 * destroyed or reopened.
 */
#include "libs/data/map/ArchiveReadBuffer.h"

#include "libs/data/map/MapArchive.h"

#include <limits>

namespace data::map
{

namespace
{

const std::streampos kFailed = std::streampos(std::streamoff(-1));

char* Bytes(const std::uint8_t* p)
{
    // The get area never writes through these pointers: the buffer is read-only.
    return reinterpret_cast<char*>(const_cast<std::uint8_t*>(p));
}

} // namespace

ArchiveReadBuffer::ArchiveReadBuffer() = default;

ArchiveReadBuffer::ArchiveReadBuffer(MapArchive* archive, const SectionTag& tag)
{
    Open(archive, tag);
}

ArchiveReadBuffer::~ArchiveReadBuffer()
{
    _Unregister();
}

bool ArchiveReadBuffer::Open(MapArchive* archive, const SectionTag& tag)
{
    // Reopening on the same attached block section does nothing, so the exposed block and the kept
    // blocks survive.
    if (archive != nullptr && archive == m_archive && archive->_IsAttached(this) &&
        m_section.kind == static_cast<std::int32_t>(kSectionBlockKind) && m_section.tag == tag)
    {
        return true;
    }
    // Detaching must come before the reset, because _Reset drops the archive pointer that
    // _Unregister uses.
    _Unregister();
    _Reset();
    if (archive == nullptr)
    {
        return false;
    }
    SectionInfo section;
    if (!archive->_FindSection(tag, section))
    {
        return false;
    }
    archive->_Attach(this);
    m_archive = archive;
    m_section = section;
    return true;
}

void ArchiveReadBuffer::_Reset()
{
    m_archive = nullptr;
    m_position = 0;
    m_block = BlockRef();
    m_section = SectionInfo();
    m_recent.clear();
    m_recentNext = 0;
    setg(nullptr, nullptr, nullptr);
}

void ArchiveReadBuffer::KeepRecentBlocks(std::size_t count)
{
    m_recentLimit = count;
    // Shrinking drops the kept blocks beyond the new limit, and replacement starts again at the
    // first slot.
    if (m_recent.size() > count)
    {
        m_recent.resize(count);
    }
    m_recentNext = 0;
}

void ArchiveReadBuffer::_Remember()
{
    // A limit of 0 also keeps the modulo below from dividing by zero.
    if (m_recentLimit == 0)
    {
        return;
    }
    // The exposed block holds the positions from its first byte to its last.
    const auto held = static_cast<std::int32_t>(m_block.GetEnd() - m_block.GetData());
    // Example: if sync at position 1000 exposes a 4096-byte block whose begin is 100 bytes past
    // its data, m_position becomes 4996 and the block holds positions 900 to 4995.
    const RecentBlock recent{m_block, m_position - held, m_position};
    if (m_recent.size() < m_recentLimit)
    {
        m_recent.push_back(recent);
        return;
    }
    // Once the list is full, slots are overwritten in turn, the oldest first.
    m_recent[m_recentNext] = recent;
    m_recentNext = (m_recentNext + 1) % m_recentLimit;
}

bool ArchiveReadBuffer::_TakeRecent(std::int32_t position)
{
    for (const RecentBlock& recent : m_recent)
    {
        if (position >= recent.start && position < recent.end)
        {
            m_block = recent.block;
            char* first = Bytes(m_block.GetData());
            setg(first, first + (position - recent.start), Bytes(m_block.GetEnd()));
            // Setting m_position to the block's end keeps it marking the end of the get area.
            m_position = recent.end;
            return true;
        }
    }
    return false;
}

void ArchiveReadBuffer::_Unregister()
{
    if (m_archive != nullptr)
    {
        m_archive->_Detach(this);
    }
}

int ArchiveReadBuffer::sync()
{
    if (m_archive == nullptr)
    {
        return -1;
    }
    // The block returned is the one holding m_position; its begin is that position's byte, and its
    // data may start earlier.
    BlockRef block = m_archive->_GetBlock(m_section, m_position);
    if (block.IsEmpty() || block.GetBegin() == block.GetEnd())
    {
        // No bytes at the position: nothing stays exposed, so no stale bytes can be read.
        m_block = BlockRef();
        setg(nullptr, nullptr, nullptr);
        return -1;
    }
    m_block = std::move(block);
    setg(Bytes(m_block.GetData()), Bytes(m_block.GetBegin()), Bytes(m_block.GetEnd()));
    m_position += static_cast<std::int32_t>(m_block.GetEnd() - m_block.GetBegin());
    _Remember();
    return 0;
}

ArchiveReadBuffer::int_type ArchiveReadBuffer::underflow()
{
    if (gptr() != nullptr && gptr() < egptr())
    {
        return traits_type::to_int_type(*gptr());
    }
    // Once the get area is drained, m_position is the first unread position, so sync loads the
    // following block and sequential reads go on.
    if (m_archive == nullptr || sync() != 0)
    {
        return traits_type::eof();
    }
    return traits_type::to_int_type(*gptr());
}

ArchiveReadBuffer::pos_type ArchiveReadBuffer::seekoff(off_type off, std::ios_base::seekdir way,
                                                       std::ios_base::openmode which)
{
    if (m_archive == nullptr)
    {
        return kFailed;
    }
    off_type target = 0;
    if (way == std::ios_base::beg)
    {
        target = off;
    }
    else if (way == std::ios_base::cur)
    {
        // Without a get area the read position is the position itself.
        target = static_cast<off_type>(m_position) - (egptr() - gptr()) + off;
    }
    else
    {
        std::int64_t size = 0;
        if (!m_archive->_GetSectionSize(m_section, size))
        {
            return kFailed;
        }
        target = size + off;
    }
    return seekpos(pos_type(target), which);
}

ArchiveReadBuffer::pos_type ArchiveReadBuffer::seekpos(pos_type target, std::ios_base::openmode)
{
    const off_type position = off_type(target);
    // m_position is 32 bits wide, so a larger target cannot be represented and fails.
    if (m_archive == nullptr || position < 0 || position > std::numeric_limits<std::int32_t>::max())
    {
        return kFailed;
    }
    if (eback() != nullptr)
    {
        const off_type exposedStart = static_cast<off_type>(m_position) - (egptr() - eback());
        // A target inside the exposed bytes only moves the read pointer, without any archive call.
        if (position >= exposedStart && position < m_position)
        {
            setg(eback(), eback() + (position - exposedStart), egptr());
            return target;
        }
    }
    if (_TakeRecent(static_cast<std::int32_t>(position)))
    {
        return target;
    }
    m_position = static_cast<std::int32_t>(position);
    // On failure the get area stays empty and m_position stays at the target, so the next read
    // tries this position again and gives end-of-file.
    if (sync() != 0)
    {
        // The end of the section is a valid place to stand; reads there give end-of-file.
        std::int64_t size = 0;
        return m_archive->_GetSectionSize(m_section, size) && position == size ? target : kFailed;
    }
    return target;
}

std::basic_streambuf<char>* ArchiveReadBuffer::setbuf(char*, std::streamsize)
{
    // Any buffer passed in is ignored: the get area always points into archive blocks.
    return nullptr;
}

} // namespace data::map
