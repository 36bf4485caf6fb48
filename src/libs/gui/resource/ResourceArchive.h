#pragma once

#include "libs/common/file/Astream.h"
#include "libs/common/file/MemoryMappedFile.h"
#include "libs/common/file/VelFile.h"

#include <cstdint>
#include <string>

class Asound;

namespace graphics
{
class Bitmap;
}

namespace gui
{

// A GUI resource container: widget records under three integer keys (ident, set, variant; -1 is an
// ordinary key value) and bitmaps (".api") and sounds under their names, each an entry of the block
// container. It reads through a read-only mapping of the whole file (made when the first entry is
// needed) or, one entry at a time, through a block stream. Either way the record readers never read
// past the entry they were positioned at: past its end they yield 0. An entry that claims more bytes
// than its block holds is refused with a logged error. Used from one thread (the engine's).
class ResourceArchive : public common::file::VelFile
{
public:
    // Record strings keep at most this many bytes; the rest up to the NUL is read and dropped.
    static constexpr std::size_t kKeptStringBytes = 1022;

    ResourceArchive();
    ~ResourceArchive();

    // Opens the container file for reading, mapped or streamed for the archive's whole life.
    bool OpenArchive(common::string::BasicStringRef path, bool mapped);
    bool IsMapped() const { return m_mapped; }

    // Positions the readers at the data of the widget record with these keys.
    bool SeekEntry(std::int32_t ident, std::int32_t set, std::int32_t variant);

    // The next value of the current entry, little-endian; 0 (and nothing consumed) when fewer bytes
    // than the value's size remain.
    std::uint8_t ReadU8();
    std::uint16_t ReadU16();
    std::uint32_t ReadU32();
    // A NUL-terminated string, consumed up to and including its NUL (or the entry's end).
    std::string ReadString();
    // Bytes left in the current entry.
    std::uint64_t Remaining() const;

    // The type code of the record at the readers' position, without moving them: 0 when the record's
    // mask says it carries no type, else the byte at offset 10 (with an id field) or 6.
    std::uint8_t PeekWidgetType();

    // The named bitmap (".api") or sound entry. A sound entry's size value must not be 0.
    bool LoadBitmap(graphics::Bitmap& bitmap, const char* name);
    bool LoadSound(Asound& sound, const char* name);

private:
    bool _MapEntry(const common::file::BlokInfo& info);
    bool _StreamEntry(unsigned index);
    void _EmptyStream();
    bool _DataLength(const common::file::BlokInfo& info, std::uint64_t& length);
    bool _Take(std::uint8_t* out, std::uint32_t n);

    bool m_mapped = false;
    common::file::MemoryMappedFile m_mapping;
    const std::uint8_t* m_cursor = nullptr;
    const std::uint8_t* m_end = nullptr; // end of the current mapped entry
    common::file::legacy::Astream m_stream;
};

} // namespace gui
