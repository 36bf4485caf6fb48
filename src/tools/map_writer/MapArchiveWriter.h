#pragma once

#include "libs/data/map/MapFormat.h"
#include "libs/geomath/BoundingBox.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tools::map_writer
{

// How a section is stored: whole (plain bytes, listed in the whole-section table) or as a table of
// chunks of chunkSize uncompressed bytes, each raw or LZMA-compressed.
struct SectionLayout
{
    enum class Kind
    {
        Whole,
        Chunked
    };
    Kind kind = Kind::Chunked;
    std::uint32_t chunkSize = 64 * 1024;
    bool compress = false;
    int preset = 6;

    static SectionLayout Whole() { return {Kind::Whole, 0, false, 6}; }
    static SectionLayout Raw(std::uint32_t chunkSize = 64 * 1024)
    {
        return {Kind::Chunked, chunkSize, false, 6};
    }
    static SectionLayout Lzma(std::uint32_t chunkSize = 64 * 1024, int preset = 6)
    {
        return {Kind::Chunked, chunkSize, true, preset};
    }
};

// One chunk of a chunked section, when a caller lays the chunks out itself.
struct ChunkSpec
{
    std::string bytes; // uncompressed
    bool compress = false;
    int preset = 6;         // the LZMA preset of a compressed chunk
    bool endMarker = false; // a compressed chunk also ends with an LZMA end marker
    std::uint32_t hole = 0; // when non-zero: a hole of that many bytes without data (bytes unused)
};

// Writes map archives from a description in code: header items and sections, in the layout the
// readers of libs/data/map expect (see ARCHIVE_LAYOUT.md beside this file). Tests, fuzz seeds,
// benchmarks and the command-line tool build their archives with it.
class MapArchiveWriter
{
public:
    MapArchiveWriter() = default;

    // Items, stored as given; an unset item is not written (its readers see it empty).
    void SetItem(data::map::MapItem item, std::string bytes);
    void SetNumberItem(data::map::MapItem item, std::uint32_t value); // 4 bytes little-endian
    void SetShortItem(data::map::MapItem item, std::uint16_t value);  // 2 bytes little-endian
    void SetByteItem(data::map::MapItem item, std::uint8_t value);
    // The three letters and a NUL.
    void SetAreaCode(std::string_view letters);
    void SetBounds(const velmarlib::geomath::BoundingBox& bounds);
    const std::optional<std::string>& GetItem(data::map::MapItem item) const;

    // Adds a section cut and stored as the layout says; a section added twice replaces the first.
    void AddSection(std::string_view tag, std::string bytes, SectionLayout layout = {});
    // Adds a chunked section whose chunks the caller lays out.
    void AddChunkedSection(std::string_view tag, std::vector<ChunkSpec> chunks);

    // Writes the archive (replacing the file). False, with the reason in *error, when a chunk cannot
    // be compressed, a file offset would not fit the format's 32 bits, or the file cannot be written.
    bool Write(const std::string& path, std::string* error = nullptr) const;

private:
    struct Section
    {
        std::uint32_t tag = 0;
        bool whole = false;
        std::string bytes;             // a whole section's bytes
        std::vector<ChunkSpec> chunks; // a chunked section's chunks
    };

    Section& _SectionFor(std::string_view tag);

    std::array<std::optional<std::string>, data::map::kMapItemCount> m_items;
    std::vector<Section> m_sections;
};

} // namespace tools::map_writer
