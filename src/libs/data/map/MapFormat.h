#pragma once

#include "libs/common/file/VelFile.h"
#include "libs/data/map/AreaNames.h"

#include <cstdint>
#include <string_view>

// The layout of a map archive inside its block container, shared by the reader and our writer. The
// text beside the writer (src/tools/map_writer/ARCHIVE_LAYOUT.md) explains each choice.
namespace data::map
{

// Map archives carry this container tag.
constexpr std::uint32_t kMapContainerTag = common::file::VelFile::kTagM;

// Header items are named blocks: the name is the item's key, the kind header's value the item's
// length, the data the item's bytes.
constexpr std::uint32_t kItemBlockKind = common::file::VelFile::kKindNamed;
// An item longer than this is refused when an archive is opened.
constexpr std::uint32_t kMaxItemLength = 4096;

// Sections are blocks of kind 0x4xx with the values {size word, uncompressed size, tag}.
constexpr std::uint32_t kSectionBlockKind = common::file::VelFile::kKindTagged;

// The whole-section table is the data of the first block of kind 0x6xx; its first value is the
// table's length in bytes, a multiple of 8: pairs {kind 0x400, tag}.
constexpr std::uint32_t kWholeTableBlockKind = common::file::VelFile::kKindPair;

// A span of a chunked section's chunk table: {fileOffset (-1: a hole), start, length, packedLength}.
constexpr std::uint32_t kSpanSize = 16;
// A compressed chunk begins with the five LZMA property bytes.
constexpr std::uint32_t kLzmaPropertiesSize = 5;

// Tags as the four letters read as a little-endian value.
constexpr std::uint32_t MakeSectionTag(std::string_view letters)
{
    return PackAreaCode(letters);
}

constexpr std::uint32_t kTagGidx = MakeSectionTag("GIDX");
constexpr std::uint32_t kTagGraf = MakeSectionTag("GRAF");
constexpr std::uint32_t kTagTree = MakeSectionTag("TREE");
constexpr std::uint32_t kTagAiic = MakeSectionTag("AIIC");
constexpr std::uint32_t kTagAimu = MakeSectionTag("AIMU");
constexpr std::uint32_t kTagArnm = MakeSectionTag("ARNM");
constexpr std::uint32_t kTagAist = MakeSectionTag("AIST");
constexpr std::uint32_t kTagAihn = MakeSectionTag("AIHN");
constexpr std::uint32_t kTagWrdi = MakeSectionTag("WRDI");
constexpr std::uint32_t kTagWrds = MakeSectionTag("WRDS");
// The routing section (overlay vertex records) and the border section (20-byte crossings).
constexpr std::uint32_t kTagRout = MakeSectionTag("ROUT");
constexpr std::uint32_t kTagBord = MakeSectionTag("BORD");

// The header items of a map, in the order the archive keeps them.
enum class MapItem : int
{
    FormatVersion,       // number: above 8 selects the newer element and name formats
    AddressTreeVersion,  // number: below 8 selects the older name-node layout
    AreaCode,            // three letters and a NUL
    Supplier,            // number: row of the supplier table
    Bounds,              // 16 bytes: minX, minY, maxX, maxY
    RoadAttributeFlag,   // copied into bit 51 of every road's attribute bits
    RoadIdWidth,         // number: bits of a road's id
    ReferenceWidth,      // number: bits of an older element's single address reference
    HouseReferenceWidth, // number: bits of an older type 7 or 13 element's house reference
    CategorySetWidth,    // number: bytes per category set in tile nodes
    Name,                // text
    ClassValue13,        // number: the class value of type 13 elements
    ClassValue7,         // number: the class value of type 7 elements
    ReferenceCountWidth, // 16-bit number: bits of an older element's reference count
    ClassLimit1,         // one byte: class limit of type 1 elements
    AddOnMarker,         // text: non-empty for an add-on map
    ClassLimit9,         // one byte: class limit of type 9 elements
    Count
};

constexpr int kMapItemCount = static_cast<int>(MapItem::Count);

// The key (block name) under which an item is stored.
const char* GetMapItemKey(MapItem item);

} // namespace data::map
