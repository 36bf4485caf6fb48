/*
 * Collects header items and sections in memory and writes them in one pass through VelFile. Items
 * sit in one slot per MapItem; sections keep the order of their first addition, and re-adding a
 * tag resets the section in place. Write emits the set items, then a table of whole sections, then
 * one block per section; each chunked block holds its chunk table followed by the chunks' stored
 * bytes, compressing chunks only at that point. Write is const, so the same description can be
 * written more than once.
 */
#include "tools/map_writer/MapArchiveWriter.h"

#include "tools/map_writer/ByteOut.h"

#include "libs/common/file/VelFile.h"
#include "tools/map_writer/LzmaChunkEncoder.h"

#include <cstring>
#include <limits>

namespace tools::map_writer
{

namespace
{

// Always returns false, so callers can return its result directly; the message is dropped when no
// sink is given.
bool Fail(std::string* error, std::string text)
{
    if (error != nullptr)
    {
        *error = std::move(text);
    }
    return false;
}

// Values that are not given stay 0.
common::file::BlokInfo BlockOf(std::uint32_t kind, std::uint32_t v0, std::uint32_t v1 = 0,
                               std::uint32_t v2 = 0)
{
    common::file::BlokInfo info;
    info.kind = kind;
    info.values[0] = v0;
    info.values[1] = v1;
    info.values[2] = v2;
    return info;
}

} // namespace

void MapArchiveWriter::SetItem(data::map::MapItem item, std::string bytes)
{
    m_items[static_cast<std::size_t>(item)] = std::move(bytes);
}

void MapArchiveWriter::SetNumberItem(data::map::MapItem item, std::uint32_t value)
{
    std::string bytes;
    PutLe32(bytes, value);
    SetItem(item, std::move(bytes));
}

void MapArchiveWriter::SetShortItem(data::map::MapItem item, std::uint16_t value)
{
    // Low byte first: 0x1234 is stored as 34 12.
    SetItem(item, std::string{static_cast<char>(value), static_cast<char>(value >> 8)});
}

void MapArchiveWriter::SetByteItem(data::map::MapItem item, std::uint8_t value)
{
    SetItem(item, std::string(1, static_cast<char>(value)));
}

void MapArchiveWriter::SetAreaCode(std::string_view letters)
{
    // At most three letters are kept and the rest is padded with NULs to four bytes: "AB" becomes
    // 'A', 'B', 0, 0.
    std::string code(letters.substr(0, 3));
    code.resize(4, '\0');
    SetItem(data::map::MapItem::AreaCode, std::move(code));
}

void MapArchiveWriter::SetBounds(const velmarlib::geomath::BoundingBox& bounds)
{
    std::string bytes;
    // Sixteen bytes in the order min x, min y, max x, max y.
    PutLe32(bytes, static_cast<std::uint32_t>(bounds.minX));
    PutLe32(bytes, static_cast<std::uint32_t>(bounds.minY));
    PutLe32(bytes, static_cast<std::uint32_t>(bounds.maxX));
    PutLe32(bytes, static_cast<std::uint32_t>(bounds.maxY));
    SetItem(data::map::MapItem::Bounds, std::move(bytes));
}

const std::optional<std::string>& MapArchiveWriter::GetItem(data::map::MapItem item) const
{
    return m_items[static_cast<std::size_t>(item)];
}

// An existing section with the tag is reset to empty, so it keeps its place but loses its old
// content; otherwise a new one is appended.
MapArchiveWriter::Section& MapArchiveWriter::_SectionFor(std::string_view tag)
{
    const std::uint32_t value = data::map::MakeSectionTag(tag);
    for (Section& section : m_sections)
    {
        if (section.tag == value)
        {
            section = Section{};
            section.tag = value;
            return section;
        }
    }
    m_sections.push_back(Section{});
    m_sections.back().tag = value;
    return m_sections.back();
}

void MapArchiveWriter::AddSection(std::string_view tag, std::string bytes, SectionLayout layout)
{
    Section& section = _SectionFor(tag);
    if (layout.kind == SectionLayout::Kind::Whole)
    {
        section.whole = true;
        section.bytes = std::move(bytes);
        return;
    }
    // A chunk size of 0 gives a single chunk. For example, 150000 bytes with 65536 are cut into
    // 65536, 65536 and 18928; empty bytes give no chunks at all.
    const std::size_t step = layout.chunkSize > 0 ? layout.chunkSize : bytes.size();
    for (std::size_t at = 0; at < bytes.size(); at += step)
    {
        ChunkSpec chunk;
        chunk.bytes = bytes.substr(at, step);
        chunk.compress = layout.compress;
        chunk.preset = layout.preset;
        section.chunks.push_back(std::move(chunk));
    }
}

void MapArchiveWriter::AddChunkedSection(std::string_view tag, std::vector<ChunkSpec> chunks)
{
    // After the reset, whole is false, so the section is written as chunked.
    _SectionFor(tag).chunks = std::move(chunks);
}

bool MapArchiveWriter::Write(const std::string& path, std::string* error) const
{
    // File offsets and uncompressed positions must stay within the largest int32.
    constexpr std::uint64_t kMaxOffset = std::numeric_limits<std::int32_t>::max();
    common::file::VelFile file;
    if (!file.Create(path, data::map::kMapContainerTag))
    {
        return Fail(error, "cannot create " + path);
    }
    // Items are written in MapItem order and unset slots are skipped; the name copy leaves room
    // for a terminator.
    for (int i = 0; i < data::map::kMapItemCount; ++i)
    {
        const auto& item = m_items[static_cast<std::size_t>(i)];
        if (!item)
        {
            continue;
        }
        common::file::BlokInfo info =
            BlockOf(data::map::kItemBlockKind, static_cast<std::uint32_t>(item->size()));
        std::strncpy(info.name, data::map::GetMapItemKey(static_cast<data::map::MapItem>(i)),
                     sizeof info.name - 1);
        if (!file.AppendBlok(info, item->data(), static_cast<std::uint32_t>(item->size())))
        {
            return Fail(error, "cannot write an item");
        }
    }

    // Each whole section gives one pair of (kind, tag), in section order; with no whole sections
    // this block is left out.
    std::string wholeTable;
    for (const Section& section : m_sections)
    {
        if (section.whole)
        {
            PutLe32(wholeTable, data::map::kSectionBlockKind);
            PutLe32(wholeTable, section.tag);
        }
    }
    if (!wholeTable.empty() &&
        !file.AppendBlok(
            BlockOf(data::map::kWholeTableBlockKind, static_cast<std::uint32_t>(wholeTable.size())),
            wholeTable.data(), static_cast<std::uint32_t>(wholeTable.size())))
    {
        return Fail(error, "cannot write the whole-section table");
    }

    for (const Section& section : m_sections)
    {
        std::string data;
        std::uint32_t sizeWord = 0;
        std::uint64_t uncompressed = 0;
        if (section.whole)
        {
            data = section.bytes;
            sizeWord = static_cast<std::uint32_t>(data.size());
            uncompressed = data.size();
        }
        else
        {
            // The chunk table comes first; the chunks follow it inside the same block.
            std::vector<std::string> stored;
            for (const ChunkSpec& chunk : section.chunks)
            {
                // Holes store no bytes, compressed chunks are encoded here, and raw chunks are
                // stored as they are.
                if (chunk.hole == 0 && chunk.compress)
                {
                    stored.push_back(EncodeLzmaChunk(chunk.bytes, chunk.preset, chunk.endMarker));
                    if (stored.back().empty())
                    {
                        return Fail(error, "cannot compress a chunk");
                    }
                }
                else
                {
                    stored.push_back(chunk.hole == 0 ? chunk.bytes : std::string());
                }
            }
            // The chunks start at the current file size plus the block's headers (the common
            // header and 12 more bytes) plus the table, so each table entry can hold an absolute
            // file offset.
            sizeWord = static_cast<std::uint32_t>(section.chunks.size() * data::map::kSpanSize);
            const std::uint64_t dataOffset =
                file.GetFileSize() + common::file::VelFile::kCommonHeaderSize + 12 + sizeWord;
            std::string table;
            std::string chunks;
            for (std::size_t i = 0; i < section.chunks.size(); ++i)
            {
                const ChunkSpec& chunk = section.chunks[i];
                const std::uint32_t length =
                    chunk.hole != 0 ? chunk.hole : static_cast<std::uint32_t>(chunk.bytes.size());
                const std::uint64_t offset = dataOffset + chunks.size();
                // Both the stored end and the uncompressed end are checked before the entry is
                // written.
                if (offset + stored[i].size() > kMaxOffset || uncompressed + length > kMaxOffset)
                {
                    return Fail(error, "a chunk lies beyond the 2 GiB that 32-bit offsets reach");
                }
                // Each entry holds the file offset (all ones for a hole), the uncompressed start,
                // the length, and the stored size, which is 0 for raw chunks and holes. Two raw
                // 65536-byte chunks give (off, 0, 65536, 0) and (off + 65536, 65536, 65536, 0).
                PutLe32(table, chunk.hole != 0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(offset));
                PutLe32(table, static_cast<std::uint32_t>(uncompressed));
                PutLe32(table, length);
                PutLe32(table,
                        chunk.compress && chunk.hole == 0 ? static_cast<std::uint32_t>(stored[i].size()) : 0);
                chunks += stored[i];
                // A hole advances the uncompressed position without adding any stored bytes.
                uncompressed += length;
            }
            data = table + chunks;
        }
        if (data.size() > std::numeric_limits<std::uint32_t>::max() - 64)
        {
            return Fail(error, "a section is too large for one block");
        }
        // The block carries the size word (the data size for a whole section, the table size for a
        // chunked one), the total uncompressed size and the tag.
        if (!file.AppendBlok(BlockOf(data::map::kSectionBlockKind, sizeWord,
                                     static_cast<std::uint32_t>(uncompressed), section.tag),
                             data.data(), static_cast<std::uint32_t>(data.size())))
        {
            return Fail(error, "cannot write a section");
        }
    }
    if (!file.Close())
    {
        return Fail(error, "cannot finish " + path);
    }
    return true;
}

} // namespace tools::map_writer
