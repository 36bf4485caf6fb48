/*
 * Adapts a GUI resource archive to the RecordReader interface. Each read and the remaining count
 * pass straight to the referenced archive, so every read moves the archive's own position.
 */
#include "libs/gui/widget/ArchiveRecordReader.h"

#include "libs/gui/resource/ResourceArchive.h"

namespace gui::widget
{

// The build fails unless RecordReader and the archive agree on kKeptStringBytes, because strings
// pass through unchanged.
static_assert(RecordReader::kKeptStringBytes == gui::ResourceArchive::kKeptStringBytes);

std::uint8_t ArchiveRecordReader::ReadU8()
{
    return m_archive.ReadU8();
}

std::uint16_t ArchiveRecordReader::ReadU16()
{
    return m_archive.ReadU16();
}

std::uint32_t ArchiveRecordReader::ReadU32()
{
    return m_archive.ReadU32();
}

std::string ArchiveRecordReader::ReadString()
{
    return m_archive.ReadString();
}

std::uint64_t ArchiveRecordReader::Remaining() const
{
    return m_archive.Remaining();
}

} // namespace gui::widget
