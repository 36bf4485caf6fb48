#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace data::map
{

// A section tag as the readers pass it: the four letters followed by zero bytes.
struct SectionTag
{
    char letters[8] = {};

    SectionTag() = default;
    // Up to four letters; more are ignored.
    SectionTag(std::string_view text) // NOLINT: tags are written as plain text at the call sites
    {
        std::memcpy(letters, text.data(), text.size() < 4 ? text.size() : 4);
    }
    // The four letters read as a little-endian 32-bit value, as the container stores them.
    std::uint32_t Value() const
    {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(letters[0])) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(letters[1])) << 8 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(letters[2])) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(letters[3])) << 24;
    }
    bool operator==(const SectionTag& other) const { return std::memcmp(letters, other.letters, 4) == 0; }
};

// The open state of one section of an archive.
struct SectionInfo
{
    std::int64_t dataOffset = -1; // file offset of the section's data; -1 when not open
    SectionTag tag;
    std::int32_t kind = -1;       // 0x400 once open
    std::uint32_t sizeWord = 0;   // a whole section's length, or a chunked section's table length
    std::int32_t blockIndex = -1; // the container block
    bool whole = false;           // listed in the whole-section table
};

// One entry of a chunked section's chunk table.
struct BlockSpan
{
    std::int32_t fileOffset = -1;   // of the chunk's stored bytes; -1: a hole without data
    std::int32_t start = 0;         // of the chunk's first byte in the section's uncompressed bytes
    std::uint32_t length = 0;       // uncompressed
    std::uint32_t packedLength = 0; // stored length when compressed; 0 when stored raw
};

} // namespace data::map
