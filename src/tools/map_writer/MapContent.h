#pragma once

#include "tools/map_writer/ElementEncoder.h"
#include "tools/map_writer/MapArchiveWriter.h"
#include "tools/map_writer/NameStore.h"
#include "tools/map_writer/TileTreeBuilder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tools::map_writer
{

// The header items of a map as our tools set them.
struct MapParams
{
    ElementFormat format;                 // the version and widths the elements are encoded with
    std::uint32_t addressTreeVersion = 8; // below 8: the older name-node layout
    std::string area = "DEU";
    std::uint32_t supplier = 0;
    std::string name = "map";
    velmarlib::geomath::BoundingBox bounds; // its minimum corner becomes format.origin
    bool roadAttributeFlag = false;
    std::uint32_t categorySetWidth = 0;
    std::uint8_t classLimit1 = 0;
    std::uint8_t classLimit9 = 0;
    std::string addOnMarker;
};

// How the element and name sections are stored.
struct ContentLayout
{
    std::uint32_t grafChunk = 64 * 1024; // "GRAF" chunks end on element boundaries
    bool grafCompressed = false;
    std::uint32_t namesChunk = 16 * 1024; // the name sections, cut anywhere
    bool namesCompressed = false;
    TileTreeBuilder::Options tree;
};

// A whole map: header items, elements with their index and tile tree, and the name sections, written
// through MapArchiveWriter. Roads (type 10) with a non-zero road id are listed in "GIDX".
class MapContent
{
public:
    explicit MapContent(const MapParams& params);

    NameStore& Names() { return m_names; }
    // Adds an element; returns its index.
    std::size_t AddElement(ElementSpec spec);
    const ElementSpec& GetElement(std::size_t index) const { return m_elements[index]; }
    std::size_t ElementCount() const { return m_elements.size(); }

    // The archive writer, for further sections (routing, borders, country index).
    MapArchiveWriter& Archive() { return m_archive; }

    // Encodes everything and writes the archive. False with the reason in *error.
    bool Write(const std::string& path, const ContentLayout& layout = {}, std::string* error = nullptr);

    // After Write: the element's "GRAF" offset, and the number of tile tree nodes.
    std::uint32_t GetOffset(std::size_t index) const { return m_offsets[index]; }
    std::size_t GetTreeNodeCount() const { return m_treeNodes; }
    const MapParams& Params() const { return m_params; }

private:
    MapParams m_params;
    NameStore m_names;
    std::vector<ElementSpec> m_elements;
    std::vector<std::uint32_t> m_offsets;
    std::size_t m_treeNodes = 0;
    MapArchiveWriter m_archive;
};

} // namespace tools::map_writer
