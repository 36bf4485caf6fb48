// map_writer: writes a map archive from files, or lists what an archive holds.
//
//   map_writer pack OUT [--item KEY=VALUE]... TAG=FILE[:whole|:raw[/CHUNK]|:lzma[/CHUNK]]...
//   map_writer list ARCHIVE
//
// Items whose key names a number (FormatVersion, Supplier, the widths and class values) take a
// decimal value, ReferenceCountWidth a 16-bit one, ClassLimit1 and ClassLimit9 one byte, Bounds four
// comma-separated values, AreaCode three letters; the others take the text itself.
#include "libs/common/file/VelFile.h"
#include "libs/common/ui/CacheList.h"
#include "libs/data/map/ArchiveReadBuffer.h"
#include "libs/data/map/CacheAllocator.h"
#include "libs/data/map/MapArchive.h"
#include "tools/map_writer/MapArchiveWriter.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

using data::map::MapItem;
using tools::map_writer::MapArchiveWriter;
using tools::map_writer::SectionLayout;

namespace
{

// Exit status 2 marks a command line that could not be used; Pack and List return 1 when writing
// or opening fails.
int Usage()
{
    std::cerr
        << "usage: map_writer pack OUT [--item KEY=VALUE]... TAG=FILE[:whole|:raw[/CHUNK]|:lzma[/CHUNK]]...\n"
           "       map_writer list ARCHIVE\n";
    return 2;
}

// The key must match an item's key text exactly, and items are tried in index order. On a miss,
// out is left unchanged.
bool FindItem(const std::string& key, MapItem& out)
{
    for (int i = 0; i < data::map::kMapItemCount; ++i)
    {
        if (key == data::map::GetMapItemKey(static_cast<MapItem>(i)))
        {
            out = static_cast<MapItem>(i);
            return true;
        }
    }
    return false;
}

bool SetItem(MapArchiveWriter& writer, const std::string& assignment)
{
    // Only the first '=' splits, so the value itself may contain '='.
    const std::size_t equals = assignment.find('=');
    MapItem item{};
    if (equals == std::string::npos || !FindItem(assignment.substr(0, equals), item))
    {
        std::cerr << "unknown item: " << assignment << "\n";
        return false;
    }
    const std::string value = assignment.substr(equals + 1);
    switch (item)
    {
    case MapItem::Name:
    case MapItem::AddOnMarker:
        writer.SetItem(item, value);
        return true;
    case MapItem::AreaCode:
        writer.SetAreaCode(value);
        return true;
    case MapItem::Bounds:
    {
        velmarlib::geomath::BoundingBox box;
        // Each separator is read as one character after skipping spaces, so any single character
        // between the four numbers is accepted. For example, "5.8,47.2,15.1,55.1" fills minX,
        // minY, maxX, maxY in that order.
        char comma = 0;
        std::istringstream in(value);
        in >> box.minX >> comma >> box.minY >> comma >> box.maxX >> comma >> box.maxY;
        // This fails when any of the four numbers is missing or malformed; text after maxY is not
        // checked.
        if (!in)
        {
            std::cerr << "Bounds takes minX,minY,maxX,maxY\n";
            return false;
        }
        writer.SetBounds(box);
        return true;
    }
    case MapItem::ReferenceCountWidth:
        // strtoul stops at the first non-digit, and text with no digits gives 0.
        writer.SetShortItem(item, static_cast<std::uint16_t>(std::strtoul(value.c_str(), nullptr, 10)));
        return true;
    case MapItem::ClassLimit1:
    case MapItem::ClassLimit9:
        writer.SetByteItem(item, static_cast<std::uint8_t>(std::strtoul(value.c_str(), nullptr, 10)));
        return true;
    default:
        writer.SetNumberItem(item, static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 10)));
        return true;
    }
}

// "GRAF=g.bin:lzma/32768" gives tag GRAF, file g.bin and Lzma with 32768-byte chunks; without
// "/CHUNK" the chunk size is 65536.
bool AddSection(MapArchiveWriter& writer, const std::string& spec)
{
    const std::size_t equals = spec.find('=');
    // The tag is the text before the first '=' and must be 1 to 4 characters long.
    if (equals == std::string::npos || equals == 0 || equals > 4)
    {
        std::cerr << "a section is TAG=FILE[:whole|:raw[/CHUNK]|:lzma[/CHUNK]]: " << spec << "\n";
        return false;
    }
    std::string file = spec.substr(equals + 1);
    SectionLayout layout = SectionLayout::Raw();
    // Only the last colon is looked at, so colons earlier in the path are kept.
    const std::size_t colon = file.rfind(':');
    if (colon != std::string::npos)
    {
        std::string kind = file.substr(colon + 1);
        const std::size_t slash = kind.find('/');
        const auto chunkSize =
            slash == std::string::npos
                ? 64u * 1024
                : static_cast<std::uint32_t>(std::strtoul(kind.c_str() + slash + 1, nullptr, 10));
        kind = kind.substr(0, slash);
        // An unknown suffix leaves the colon as part of the file name, and the section is stored
        // Raw.
        if (kind == "whole" || kind == "raw" || kind == "lzma")
        {
            layout = kind == "whole"  ? SectionLayout::Whole()
                     : kind == "lzma" ? SectionLayout::Lzma(chunkSize)
                                      : SectionLayout::Raw(chunkSize);
            file.resize(colon);
        }
    }
    std::ifstream in(file, std::ios::binary);
    if (!in)
    {
        std::cerr << "cannot read " << file << "\n";
        return false;
    }
    // The whole file is read into memory and handed to the writer together with the tag.
    writer.AddSection(spec.substr(0, equals), std::string(std::istreambuf_iterator<char>(in), {}), layout);
    return true;
}

int Pack(int argc, char** argv)
{
    if (argc < 3)
    {
        return Usage();
    }
    MapArchiveWriter writer;
    // Items and sections are applied in command-line order; "--item" takes the next argument as
    // its assignment.
    for (int i = 3; i < argc; ++i)
    {
        const std::string argument = argv[i];
        const bool ok =
            argument == "--item" ? (++i < argc && SetItem(writer, argv[i])) : AddSection(writer, argument);
        if (!ok)
        {
            return Usage();
        }
    }
    std::string error;
    if (!writer.Write(argv[2], &error))
    {
        std::cerr << "map_writer: " << error << "\n";
        return 1;
    }
    return 0;
}

int List(int argc, char** argv)
{
    if (argc != 3)
    {
        return Usage();
    }
    common::util::CacheList cacheList;
    // 64u << 20 is 64 MiB and 32u << 20 is 32 MiB.
    data::map::CacheAllocator allocator(64u << 20, nullptr, &cacheList);
    MapArchive archive;
    if (!archive.Open(argv[2], {&allocator, &cacheList, 32u << 20, true}))
    {
        std::cerr << "map_writer: cannot open " << argv[2] << " as a map archive\n";
        return 1;
    }
    std::cout << "key ";
    archive.GetMapKey(std::cout);
    std::cout << "\n";
    for (int i = 0; i < data::map::kMapItemCount; ++i)
    {
        // Items that are absent or empty come back as empty strings and are not listed.
        const std::string& bytes = archive.GetItem(static_cast<MapItem>(i));
        if (!bytes.empty())
        {
            std::cout << "item " << data::map::GetMapItemKey(static_cast<MapItem>(i)) << " " << bytes.size()
                      << " bytes\n";
        }
    }
    // The same file is opened a second time as a plain container, so its blocks can be enumerated
    // to find the section tags.
    common::file::VelFile container;
    container.Open(argv[2]);
    for (unsigned index = 0; index < container.GetLoadedCount(); ++index)
    {
        common::file::BlokInfo info;
        // Only blocks whose kind matches the section kind in its upper 24 bits are sections; the
        // low byte is ignored.
        if (!container.GetBlok(index, &info) || (info.kind & 0xFFFFFF00u) != data::map::kSectionBlockKind)
        {
            continue;
        }
        // The four tag letters are read from the block's third value.
        const data::map::SectionTag tag(std::string_view(reinterpret_cast<const char*>(&info.values[2]), 4));
        data::map::ArchiveReadBuffer section(&archive, tag);
        // Seeking to the end of the section's read buffer yields its full size, whether it is
        // stored whole or in chunks.
        const auto size = section.pubseekoff(0, std::ios_base::end);
        std::cout << "section " << std::string(tag.letters, 4) << " "
                  << (section.GetSection().whole ? "whole" : "chunked") << " " << static_cast<long long>(size)
                  << " bytes\n";
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The first argument picks the command; anything else, or no argument at all, prints usage.
    if (argc >= 2 && std::string(argv[1]) == "pack")
    {
        return Pack(argc, argv);
    }
    if (argc >= 2 && std::string(argv[1]) == "list")
    {
        return List(argc, argv);
    }
    return Usage();
}
