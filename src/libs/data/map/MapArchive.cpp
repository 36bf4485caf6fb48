/*
 * Opens a map archive through its container index, checks it, and serves its sections to read
 * buffers. Whole sections are read straight from the file bytes, which come from a memory mapping
 * or from a whole-file copy cached under key -1. Chunked sections go through a table of spans to
 * chunks that _LoadBlock reads into allocator pages, decoding LZMA where a chunk is packed, and
 * caches by file offset. m_fileLock serializes use of the chunk file, the container and the
 * scratch buffer; m_buffersLock guards the set of attached read buffers that Close resets.
 */
#include "libs/data/map/MapArchive.h"

#include "libs/common/debug/Log.h"
#include "libs/common/thread/ScopedLock.h"
#include "libs/common/util/LittleEndian.h"
#include "libs/data/map/ArchiveReadBuffer.h"
#include "libs/data/map/CacheAllocator.h"
#include "libs/data/map/LzmaChunk.h"

#include <algorithm>
#include <limits>

using data::map::ArchiveReadBuffer;
using data::map::BlockRef;
using data::map::BlockSpan;
using data::map::CachedBlock;
using data::map::MapItem;
using data::map::SectionInfo;
using data::map::SectionTag;

namespace
{

using common::util::LoadLe32;

// Only the upper 24 bits of a whole-table entry's first word are compared with the section block
// kind; the low byte is masked off.
constexpr std::uint32_t kKindMask = 0xFFFFFF00u;
// Section sizes and chunk ends are kept within the signed 32-bit range that span starts use.
constexpr std::int64_t kMaxPosition = std::numeric_limits<std::int32_t>::max();

// The length of a block's data: what follows its common and kind headers.
std::uint64_t DataLength(const common::file::BlokInfo& info)
{
    // info.size also counts the common header and the kind header, and both are subtracted to
    // leave the payload.
    return info.size - common::file::VelFile::kCommonHeaderSize - info.headerLength;
}

} // namespace

MapArchive::MapArchive() = default;

MapArchive::~MapArchive()
{
    Close();
}

bool MapArchive::Open(std::string_view path, const Storage& storage)
{
    // Closing first lets an open archive be reopened without keeping any of its earlier state.
    Close();
    if (storage.allocator == nullptr || storage.cacheList == nullptr)
    {
        LOG_ERROR(common::debug::channels::MapArchive,
                  "Map \"%s\" needs a block allocator and a cache list") %
            path;
        return false;
    }
    m_path = std::string(path);
    // Every blok of the container must have loaded; a partial index is treated as damage.
    if (!m_container.Open(m_path) || m_container.GetTag() != data::map::kMapContainerTag ||
        m_container.GetLoadedCount() != m_container.GetBlokCount())
    {
        LOG_ERROR(common::debug::channels::MapArchive, "\"%s\" is not a map archive, or a damaged one") %
            m_path;
        Close();
        return false;
    }
    m_fileSize = m_container.GetFileSize();
    // A second file handle reads items and chunks, so seeks on it do not disturb the container's
    // own reads.
    if (!m_chunkFile.privOpen(common::file::File::kModeRead, m_path) ||
        (storage.mapped && !m_mapping.Open(m_path)))
    {
        LOG_ERROR(common::debug::channels::MapArchive, "Cannot open map \"%s\" for reading") % m_path;
        Close();
        return false;
    }
    // A mapping whose size differs from the index's file size means the file changed between the
    // two opens, so offsets taken from the index could fall outside the view.
    if (m_mapping.IsMapped() && m_mapping.GetMappedSize() != m_fileSize)
    {
        LOG_ERROR(common::debug::channels::MapArchive, "Map \"%s\" changed while it was opened") % m_path;
        Close();
        return false;
    }
    m_allocator = storage.allocator;
    // Each archive gets its own BlockCache, but it shares the cache list, and so the eviction
    // order, with any other archive given the same list.
    m_cache = std::make_unique<data::map::BlockCache>(*storage.cacheList, storage.cacheLimit);
    // Any failure closes the archive again, so a half-read archive is never left open.
    if (!_ReadWholeSectionTable() || !_ReadItems())
    {
        Close();
        return false;
    }
    m_state = kStateOpen;
    return true;
}

void MapArchive::Close()
{
    {
        common::thread::ScopedLock lock(m_buffersLock);
        if (!m_buffers.empty())
        {
            LOG_ERROR(common::debug::channels::MapArchive,
                      "Map \"%s\" closes with %u read buffers attached") %
                m_path % m_buffers.size();
        }
        // Buffers still attached are reset so that they drop their hold on this archive before its
        // cache and files go away.
        for (ArchiveReadBuffer* buffer : m_buffers)
        {
            buffer->_Reset();
        }
        m_buffers.clear();
    }
    // The cache goes before m_allocator is cleared; its destructor gives each block back through
    // the allocator stored in that block.
    m_cache.reset();
    m_allocator = nullptr;
    m_mapping.Close();
    m_chunkFile.Close();
    m_container.Close();
    m_scratch.clear();
    // shrink_to_fit releases the scratch memory that packed chunks made grow.
    m_scratch.shrink_to_fit();
    m_wholeTableOffset = 0;
    m_wholeTableLength = 0;
    // Each item slot is emptied rather than removed, so an item missing from the next archive
    // reads as empty.
    for (std::string& item : m_items)
    {
        item.clear();
    }
    m_bounds = {};
    m_fileSize = 0;
    m_state = 0;
}

bool MapArchive::_ReadWholeSectionTable()
{
    unsigned index = 0;
    // Without the table block, m_wholeTableLength stays 0, which _IsWholeSection treats as having
    // no whole sections.
    if (!m_container.FindBlok(static_cast<int>(data::map::kWholeTableBlockKind), nullptr, &index))
    {
        return true; // every section is chunked
    }
    common::file::BlokInfo info;
    if (!m_container.GetBlok(index, &info))
    {
        return false;
    }
    const std::uint64_t offset = info.offset + common::file::VelFile::kCommonHeaderSize + info.headerLength;
    const std::uint32_t length = info.values[0];
    // The table is a list of 8-byte pairs (kind word, tag word), so its length must be a multiple
    // of 8 and fit the block's payload; the offset must fit the 32-bit field it is kept in.
    if (length % 8 != 0 || length > DataLength(info) || offset > std::numeric_limits<std::uint32_t>::max())
    {
        LOG_ERROR(common::debug::channels::MapArchive,
                  "The whole-section table of \"%s\" does not fit its block") %
            m_path;
        return false;
    }
    m_wholeTableOffset = static_cast<std::uint32_t>(offset);
    m_wholeTableLength = length;
    return true;
}

bool MapArchive::_ReadItems()
{
    for (int i = 0; i < data::map::kMapItemCount; ++i)
    {
        const auto item = static_cast<MapItem>(i);
        common::file::BlokInfo info;
        // Items are found in the container's index of loaded blocks.
        if (!m_container.FindBlok(data::map::GetMapItemKey(item), &info))
        {
            continue;
        }
        const std::uint32_t length = info.values[0];
        // The length is checked against the block's payload and the item limit before the string
        // is allocated, so a damaged header cannot request a huge buffer.
        if (length > DataLength(info) || length > data::map::kMaxItemLength)
        {
            LOG_ERROR(common::debug::channels::MapArchive, "Item \"%s\" of \"%s\" claims %u bytes") %
                data::map::GetMapItemKey(item) % m_path % length;
            return false;
        }
        std::string bytes(length, '\0');
        std::uint64_t got = 0;
        const auto offset = static_cast<std::int64_t>(info.offset + common::file::VelFile::kCommonHeaderSize +
                                                      info.headerLength);
        // A zero-length item skips the read and is stored as an empty string.
        if (length > 0 && (m_chunkFile.Seek(offset, 0) < 0 || !m_chunkFile.Read(bytes.data(), length, &got) ||
                           got != length))
        {
            LOG_ERROR(common::debug::channels::MapArchive, "Cannot read item \"%s\" of \"%s\"") %
                data::map::GetMapItemKey(item) % m_path;
            return false;
        }
        m_items[static_cast<std::size_t>(i)] = std::move(bytes);
    }
    const std::string& bounds = m_items[static_cast<std::size_t>(MapItem::Bounds)];
    // Bounds are four little-endian 32-bit values (minX, minY, maxX, maxY); a shorter item leaves
    // m_bounds at the zeros that Close set.
    if (bounds.size() >= 16)
    {
        const auto* p = reinterpret_cast<const std::uint8_t*>(bounds.data());
        m_bounds.minX = static_cast<std::int32_t>(LoadLe32(p));
        m_bounds.minY = static_cast<std::int32_t>(LoadLe32(p + 4));
        m_bounds.maxX = static_cast<std::int32_t>(LoadLe32(p + 8));
        m_bounds.maxY = static_cast<std::int32_t>(LoadLe32(p + 12));
    }
    return true;
}

std::unique_ptr<ArchiveReadBuffer> MapArchive::OpenSection(std::string_view tag, MapArchive* archive)
{
    if (archive == nullptr)
    {
        return nullptr;
    }
    return std::make_unique<ArchiveReadBuffer>(archive, SectionTag(tag));
}

bool MapArchive::_IsUsable() const
{
    return m_container.IsOpen() && m_chunkFile.IsOpen() && !m_container.IsUnusable() && m_cache != nullptr;
}

bool MapArchive::_FindSection(const SectionTag& tag, SectionInfo& out)
{
    common::thread::ScopedLock lock(m_fileLock);
    if (!_IsUsable())
    {
        return false;
    }
    const std::uint32_t value = tag.Value();
    unsigned index = 0;
    common::file::BlokInfo info;
    if (!m_container.FindBlok(static_cast<int>(data::map::kSectionBlockKind), &value, &index) ||
        !m_container.GetBlok(index, &info))
    {
        return false;
    }
    const std::uint32_t sizeWord = info.values[0];
    // sizeWord is the section's length for a whole section, or the length of its span table for a
    // chunked one; either must fit the payload and the 32-bit position range.
    if (sizeWord > DataLength(info) || sizeWord > kMaxPosition)
    {
        LOG_ERROR(common::debug::channels::MapArchive, "Section %.4s of \"%s\" claims %u bytes") %
            tag.letters % m_path % sizeWord;
        return false;
    }
    out.whole = _IsWholeSection(tag);
    out.kind = static_cast<std::int32_t>(data::map::kSectionBlockKind);
    out.tag = tag;
    out.dataOffset =
        static_cast<std::int64_t>(info.offset + common::file::VelFile::kCommonHeaderSize + info.headerLength);
    out.sizeWord = sizeWord;
    out.blockIndex = static_cast<std::int32_t>(index);
    // A section of size 0 counts as not found.
    return out.dataOffset != -1 && out.sizeWord != 0;
}

bool MapArchive::_IsWholeSection(const SectionTag& tag)
{
    if (m_wholeTableLength == 0)
    {
        return false;
    }
    // table.entry is null when the bytes come from the mapping; otherwise hold takes over the use
    // that the cache lookup counted and drops it when the method returns.
    const FileBytes table = _GetFileBytes(m_wholeTableOffset);
    const BlockRef hold(table.entry, table.bytes, table.bytes, table.bytes);
    if (table.bytes == nullptr)
    {
        return false;
    }
    // Example: a 16-byte table holds two pairs, which are checked at offsets 0 and 8.
    for (std::uint32_t pair = 0; pair < m_wholeTableLength; pair += 8)
    {
        if ((LoadLe32(table.bytes + pair) & kKindMask) == data::map::kSectionBlockKind &&
            LoadLe32(table.bytes + pair + 4) == tag.Value())
        {
            return true;
        }
    }
    return false;
}

bool MapArchive::_GetSectionSize(const SectionInfo& section, std::int64_t& size)
{
    if (!_IsUsable() || section.blockIndex < 0)
    {
        return false;
    }
    if (section.whole)
    {
        size = section.sizeWord;
        return true;
    }
    // A chunked section's sizeWord must be a whole, non-zero number of spans.
    if (section.sizeWord % data::map::kSpanSize != 0 || section.sizeWord < data::map::kSpanSize)
    {
        return false;
    }
    const FileBytes table = _GetFileBytes(static_cast<std::uint64_t>(section.dataOffset));
    const BlockRef hold(table.entry, table.bytes, table.bytes, table.bytes);
    if (table.bytes == nullptr)
    {
        return false;
    }
    const std::uint8_t* last = table.bytes + section.sizeWord - data::map::kSpanSize;
    // The section's size is where its last span ends, that span's signed start plus its length;
    // for example, 8192 + 1000 gives 9192.
    size = static_cast<std::int64_t>(static_cast<std::int32_t>(LoadLe32(last + 4))) + LoadLe32(last + 8);
    return true;
}

MapArchive::FileBytes MapArchive::_GetFileBytes(std::uint64_t offset)
{
    // An offset equal to the file size is still accepted, and it points at the end of the bytes.
    if (offset > m_fileSize)
    {
        return {};
    }
    if (m_mapping.IsMapped())
    {
        // Mapped bytes carry no cache entry and no use count.
        return {nullptr, m_mapping.GetView() + offset};
    }
    // Key -1 holds the copy of the whole file, shared by every reader of this archive.
    if (CachedBlock* entry = m_cache->Find(-1))
    {
        return {entry, entry->data + offset};
    }
    common::thread::ScopedLock lock(m_fileLock);
    // The copy is one allocator block with a 32-bit size, so a larger file cannot be copied and
    // gets no bytes.
    if (m_fileSize > std::numeric_limits<std::uint32_t>::max())
    {
        return {};
    }
    const auto size = static_cast<std::uint32_t>(m_fileSize);
    std::uint8_t* copy = m_allocator->AllocBlock(size);
    if (copy == nullptr)
    {
        return {};
    }
    std::uint64_t got = 0;
    // The whole file is read in one call through the container's handle, starting at offset 0.
    if (m_container.Seek(0, 0) < 0 || !m_container.Read(copy, size, &got) || got != size)
    {
        m_allocator->FreeBlock(copy, size);
        return {};
    }
    bool inserted = false;
    CachedBlock* entry = m_cache->Insert(-1, size, copy, m_allocator, &inserted);
    // Another thread inserted the copy first, so this copy is freed and the shared one is
    // returned, with a use counted for this caller.
    if (!inserted)
    {
        m_allocator->FreeBlock(copy, size);
    }
    return {entry, entry->data + offset};
}

bool MapArchive::_FindSpan(const SectionInfo& section, std::int64_t position, BlockSpan& out)
{
    if (section.sizeWord < data::map::kSpanSize)
    {
        return false;
    }
    const FileBytes table = _GetFileBytes(static_cast<std::uint64_t>(section.dataOffset));
    const BlockRef hold(table.entry, table.bytes, table.bytes, table.bytes);
    if (table.bytes == nullptr)
    {
        return false;
    }
    // Each span's first four little-endian 32-bit words are its file offset, start position,
    // decoded length and packed length.
    const std::size_t index = common::file::FindSpan(table.bytes, section.sizeWord, position);
    const std::uint8_t* span = table.bytes + index * data::map::kSpanSize;
    out.fileOffset = static_cast<std::int32_t>(LoadLe32(span));
    out.start = static_cast<std::int32_t>(LoadLe32(span + 4));
    out.length = LoadLe32(span + 8);
    out.packedLength = LoadLe32(span + 12);
    // Example: a span starting at 4096 with length 4096 covers positions 4096 to 8191; end is
    // computed in 64 bits so start + length cannot overflow.
    const std::int64_t end = std::int64_t{out.start} + out.length;
    // A position before the first span is not in it, and no chunk may reach past the 32-bit positions.
    return out.start >= 0 && position >= out.start && position < end && end <= kMaxPosition;
}

BlockRef MapArchive::_GetBlock(const SectionInfo& section, std::int64_t position)
{
    if (!_IsUsable() || position < 0)
    {
        return {};
    }
    if (section.whole)
    {
        // A position at or past the section's end gives an empty reference.
        if (position >= section.sizeWord)
        {
            return {};
        }
        const FileBytes bytes = _GetFileBytes(static_cast<std::uint64_t>(section.dataOffset));
        if (bytes.bytes == nullptr)
        {
            return {};
        }
        // begin is the requested position inside the section and end is one past the section's
        // last byte, so the holder sees the rest of the section.
        return BlockRef(bytes.entry, bytes.bytes, bytes.bytes + position, bytes.bytes + section.sizeWord);
    }
    BlockSpan span;
    if (!_FindSpan(section, position, span) || span.fileOffset == -1)
    {
        return {};
    }
    // Chunks are cached by file offset, so spans that name the same offset share one block.
    CachedBlock* entry = m_cache->Find(span.fileOffset);
    if (entry == nullptr)
    {
        std::uint32_t size = 0;
        std::uint8_t* data = _LoadBlock(span, &size);
        if (data == nullptr)
        {
            return {};
        }
        bool inserted = false;
        entry = m_cache->Insert(span.fileOffset, size, data, m_allocator, &inserted);
        // Another thread cached this chunk first, so the bytes just loaded go back to the
        // allocator.
        if (!inserted)
        {
            m_allocator->FreeBlock(data, size);
        }
    }
    // The reference is built before the check so that the early return below still releases the
    // use taken by Find or Insert. Example: a span start of 4096 and a position of 5000 give begin
    // = data + 904.
    BlockRef block(entry, entry->data, entry->data + (position - span.start), entry->data + entry->size);
    // Two spans of a hostile table may name one chunk with different lengths.
    if (position - span.start >= entry->size)
    {
        return {};
    }
    return block;
}

std::uint8_t* MapArchive::_LoadBlock(const BlockSpan& span, std::uint32_t* size)
{
    // The lock is held across seek, read and decode, since the chunk file's position and m_scratch
    // are shared by all callers.
    common::thread::ScopedLock lock(m_fileLock);
    // An unpacked chunk occupies its decoded length in the file, and a packed one occupies
    // packedLength bytes.
    const std::uint32_t stored = span.packedLength != 0 ? span.packedLength : span.length;
    // The check is made in 64 bits, so an offset near the 32-bit limit plus the stored length
    // cannot wrap past the file size.
    if (span.length == 0 || span.fileOffset < 0 ||
        std::uint64_t{static_cast<std::uint32_t>(span.fileOffset)} + stored > m_fileSize)
    {
        LOG_ERROR(common::debug::channels::MapArchive, "Chunk at %d of \"%s\" lies outside the file") %
            span.fileOffset % m_path;
        return nullptr;
    }
    if (m_chunkFile.Seek(span.fileOffset, 0) < 0)
    {
        return nullptr;
    }
    std::uint8_t* data = m_allocator->AllocBlock(span.length);
    if (data == nullptr)
    {
        return nullptr;
    }
    std::uint64_t got = 0;
    // A packedLength of 0 means the chunk is stored raw and is read straight into the block.
    if (span.packedLength == 0)
    {
        if (!m_chunkFile.Read(data, span.length, &got) || got != span.length)
        {
            m_allocator->FreeBlock(data, span.length);
            return nullptr;
        }
        *size = span.length;
        return data;
    }
    // m_scratch only grows, to the largest packed chunk read so far, until Close releases it.
    if (m_scratch.size() < span.packedLength)
    {
        m_scratch.resize(span.packedLength);
    }
    std::uint32_t length = span.length;
    if (!m_chunkFile.Read(m_scratch.data(), span.packedLength, &got) || got != span.packedLength ||
        _DecodeLzma(span.packedLength, m_scratch.data(), length, data) != 0)
    {
        LOG_ERROR(common::debug::channels::MapArchive, "Chunk at %d of \"%s\" does not decode to %u bytes") %
            span.fileOffset % m_path % span.length;
        m_allocator->FreeBlock(data, span.length);
        return nullptr;
    }
    *size = length;
    return data;
}

int MapArchive::_DecodeLzma(std::uint32_t packedLength, const std::uint8_t* packed, std::uint32_t& length,
                            std::uint8_t* destination)
{
    // Maps the decoder's success to 0 and its failure to 1, the result that _LoadBlock tests.
    return data::map::DecodeLzmaChunk(packed, packedLength, destination, length) ? 0 : 1;
}

void MapArchive::_Attach(ArchiveReadBuffer* buffer)
{
    common::thread::ScopedLock lock(m_buffersLock);
    // Attached buffers are recorded so that Close can reset any that are still attached.
    m_buffers.insert(buffer);
}

void MapArchive::_Detach(ArchiveReadBuffer* buffer)
{
    common::thread::ScopedLock lock(m_buffersLock);
    m_buffers.erase(buffer);
}

bool MapArchive::_IsAttached(ArchiveReadBuffer* buffer)
{
    common::thread::ScopedLock lock(m_buffersLock);
    return m_buffers.count(buffer) != 0;
}
