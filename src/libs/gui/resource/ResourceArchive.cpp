/*
 * Reads the entries of a block container file in one of two modes chosen at open. Mapped, it maps
 * the whole file on first need and bounds the current entry by m_cursor and m_end; streamed, it
 * copies one entry at a time into m_stream. SeekEntry, LoadBitmap and LoadSound position the
 * readers, and ReadU8, ReadU16, ReadU32 and ReadString then consume the entry through _Take, which
 * refuses any read longer than what remains. Every positioning step first checks the entry's
 * stated length against its block with _DataLength.
 */
#include "libs/gui/resource/ResourceArchive.h"

#include "libs/common/debug/Log.h"
#include "libs/common/util/LittleEndian.h"
#include "libs/graphics/Bitmap.h"
#include "libs/system/Asound.h"

#include <algorithm>

namespace gui
{

using common::file::BlokInfo;

ResourceArchive::ResourceArchive() = default;

ResourceArchive::~ResourceArchive() = default;

bool ResourceArchive::OpenArchive(common::string::BasicStringRef path, bool mapped)
{
    // Closing the mapping and clearing the cursor first keeps no pointer into an old mapping; the
    // new mapping is opened lazily by _MapEntry.
    m_mapping.Close();
    m_cursor = m_end = nullptr;
    _EmptyStream();
    m_mapped = mapped;
    return Open(path, kModeRead);
}

bool ResourceArchive::_DataLength(const BlokInfo& info, std::uint64_t& length)
{
    // The data starts after the common header and the block's own header; with an overhead of 20
    // bytes, a block of 100 holds 80, so a stated length of 90 is refused.
    const std::uint64_t overhead = std::uint64_t(kCommonHeaderSize) + info.headerLength;
    // A block no larger than its headers holds 0, so the subtraction cannot wrap.
    const std::uint64_t held = info.size > overhead ? info.size - overhead : 0;
    length = info.values[0];
    if (length <= held)
        return true;
    LOG_ERROR(common::debug::channels::VelFile,
              "Entry of %u bytes does not fit its block of %u bytes in \"%s\"") %
        info.values[0] % info.size % GetPath();
    return false;
}

bool ResourceArchive::_MapEntry(const BlokInfo& info)
{
    // The cursor is cleared first so that every failure below leaves Remaining at 0.
    m_cursor = m_end = nullptr;
    if (!m_mapping.IsMapped() && !m_mapping.Open(GetPath()))
        return false;
    std::uint64_t length = 0;
    if (!_DataLength(info, length))
        return false;
    const std::uint64_t start = info.offset + kCommonHeaderSize + info.headerLength;
    // Comparing length with the bytes after start, not start plus length with the size, keeps the
    // sum from overflowing.
    if (start > m_mapping.GetMappedSize() || length > m_mapping.GetMappedSize() - start)
    {
        LOG_ERROR(common::debug::channels::VelFile, "Entry at %u runs past the end of \"%s\"") %
            static_cast<std::uint32_t>(info.offset) % GetPath();
        return false;
    }
    m_cursor = m_mapping.GetView() + start;
    m_end = m_cursor + length;
    return true;
}

void ResourceArchive::_EmptyStream()
{
    m_stream.Reset();
    m_stream.AddBlok(m_stream.m_blockSize);
}

bool ResourceArchive::_StreamEntry(unsigned index)
{
    BlokInfo info;
    std::uint64_t length = 0;
    // _DataLength only vets the entry here; the byte count read comes from SeekBlok.
    if (IsUnusable() || index >= GetBlokCount() || !GetBlok(index, &info) || !_DataLength(info, length))
        return false;
    const std::uint32_t size = SeekBlok(index);
    // A size of 0 from SeekBlok counts as failure.
    return size != 0 && m_stream.ReadFromFile(this, size);
}

bool ResourceArchive::SeekEntry(std::int32_t ident, std::int32_t set, std::int32_t variant)
{
    if (m_mapped)
    {
        BlokInfo info;
        if (FindBlokByKeys(ident, set, variant, &info))
            return _MapEntry(info);
        // A failed lookup clears the cursor so the readers yield 0 instead of reading the previous
        // entry.
        m_cursor = m_end = nullptr;
        return false;
    }
    // The stream is emptied before the search, so a failed search also leaves nothing to read.
    _EmptyStream();
    unsigned index = 0;
    return FindBlokByKeys(ident, set, variant, &index) && _StreamEntry(index);
}

std::uint64_t ResourceArchive::Remaining() const
{
    if (m_mapped)
        return m_cursor != nullptr ? static_cast<std::uint64_t>(m_end - m_cursor) : 0;
    return m_stream.m_byteCount;
}

bool ResourceArchive::_Take(std::uint8_t* out, std::uint32_t n)
{
    // Checking first means a short read consumes nothing, as the readers' header promises.
    if (Remaining() < n)
        return false;
    if (m_mapped)
    {
        std::copy(m_cursor, m_cursor + n, out);
        m_cursor += n;
        return true;
    }
    std::uint64_t got = n;
    return m_stream.Read(out, got) && got == n;
}

std::uint8_t ResourceArchive::ReadU8()
{
    std::uint8_t b[1] = {};
    return _Take(b, 1) ? b[0] : 0;
}

std::uint16_t ResourceArchive::ReadU16()
{
    std::uint8_t b[2] = {};
    // The first byte is the low one: bytes 0x34 0x12 give 0x1234.
    return _Take(b, 2) ? static_cast<std::uint16_t>(b[0] | b[1] << 8) : 0;
}

std::uint32_t ResourceArchive::ReadU32()
{
    std::uint8_t b[4] = {};
    return _Take(b, 4) ? common::util::LoadLe32(b) : 0;
}

std::string ResourceArchive::ReadString()
{
    std::string text;
    std::uint8_t c = 0;
    // The NUL is consumed but not kept, and bytes past kKeptStringBytes are consumed and dropped.
    while (_Take(&c, 1) && c != 0)
        if (text.size() < kKeptStringBytes)
            text.push_back(static_cast<char>(c));
    return text;
}

std::uint8_t ResourceArchive::PeekWidgetType()
{
    std::uint8_t head[11] = {};
    // Up to 11 bytes are copied or peeked without moving the readers.
    std::uint64_t have = std::min<std::uint64_t>(Remaining(), sizeof head);
    if (m_mapped)
        std::copy(m_cursor, m_cursor + have, head);
    else
        m_stream.Peek(head, have);
    // Bit 0x2 of the first byte says a type is present; bit 0x1 moves it from offset 6 to 10, so a
    // first byte 0x3 reads byte 10, 0x2 byte 6, and an entry too short for that offset gives 0.
    if (have == 0 || (head[0] & 0x2) == 0)
        return 0;
    const std::uint32_t at = (head[0] & 0x1) ? 10 : 6;
    return at < have ? head[at] : 0;
}

bool ResourceArchive::LoadBitmap(graphics::Bitmap& bitmap, const char* name)
{
    if (name == nullptr)
        return false;
    if (m_mapped)
    {
        BlokInfo info;
        // The mapped path searches by name alone and the streamed one by kKindNamed and name; the
        // bitmap decodes the entry's bytes straight from the mapping.
        return FindBlok(name, &info) && _MapEntry(info) &&
               bitmap.LoadFromMemory(m_cursor, static_cast<std::uint64_t>(m_end - m_cursor));
    }
    _EmptyStream();
    unsigned index = 0;
    return FindBlok(kKindNamed, name, &index) && _StreamEntry(index) && bitmap.Load(m_stream);
}

bool ResourceArchive::LoadSound(Asound& sound, const char* name)
{
    if (name == nullptr)
        return false;
    if (m_mapped)
    {
        BlokInfo info;
        // In the mapped path a size value of 0 refuses the sound before anything is mapped.
        return FindBlok(name, &info) && info.values[0] != 0 && _MapEntry(info) &&
               sound.LoadFromMemory(m_cursor, static_cast<std::uint64_t>(m_end - m_cursor), name);
    }
    _EmptyStream();
    unsigned index = 0;
    return FindBlok(kKindNamed, name, &index) && _StreamEntry(index) && sound.LoadFromStream(m_stream, name);
}

} // namespace gui
