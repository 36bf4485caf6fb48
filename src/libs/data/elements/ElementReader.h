#pragma once

#include "libs/data/map/ArchiveReadBuffer.h"
#include "libs/data/elements/ElementData.h"
#include "libs/data/elements/TileNode.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class MapArchive;

namespace velmarlib::geomath
{
class BitReader;
}

// Finds elements of a map's "GRAF" section by id (through "GIDX") or steps through a tile's range, and
// decodes the current element on demand into its inline ElementData. Every count, length and width
// read from the archive is checked: a bad element decodes as far as its data allows and never makes
// the reader read outside the element or its block. A reader belongs to one thread; it is large (the
// element's inline geometry area), so it is best kept on the heap or on a roomy stack.
class ElementReader
{
public:
    ElementReader();
    ~ElementReader();
    ElementReader(const ElementReader&) = delete;
    ElementReader& operator=(const ElementReader&) = delete;

    // Positions on the element with the id in the map of the index (of the process-wide map list).
    bool FindElement(std::uint32_t mapIndex, std::int32_t id);
    // Positions on a tile's element range.
    void _SetPosition(const TileNode& node);
    // Steps to the next element of the range; at the end (or on a corrupt length) the range empties.
    void Advance();
    // True while the position names an element.
    bool HasElement() const { return m_position.archive != nullptr && m_position.start < m_position.end; }
    const TileNode& GetPosition() const { return m_position; }

    // The current element, decoded on the first call per position.
    ElementData& GetElementData();

    void SetWantGeometry(bool want) { m_wantGeometry = want; }
    void SetWantExtras(bool want) { m_wantExtras = want; }
    // Whether the name entries (the word lists of forms 2 and 3) are kept; a name number always is.
    void SetWantNames(bool want) { m_wantNames = want; }
    // Keeps up to `count` recently read blocks of each section it reads (see ArchiveReadBuffer), for
    // readers that jump between the elements of a few blocks again and again.
    void KeepRecentBlocks(std::size_t count)
    {
        m_graf.KeepRecentBlocks(count);
        m_index.KeepRecentBlocks(count);
    }

    bool _Seek(MapArchive* map, std::int32_t id);

private:
    void _Decode();
    bool _DecodeHeader(bool wantExtras);
    void _DecodeGeometry(velmarlib::geomath::BitReader& bits, bool wanted);
    void _DecodeLegacy();
    void _ClampLevel();
    bool _ReadAttributes(std::uint32_t count, const std::uint8_t* bytes);
    // Reads past the name entries of form 2 (one word) or 3 (a counted list of word lists).
    bool _SkipNames(int form);
    void _SetAttributeFlag(bool set);
    const std::uint8_t* _ExposedBytes(std::uint32_t& available);

    TileNode m_position;
    std::unique_ptr<ElementData> m_element;
    bool m_decoded = false;
    bool m_wantGeometry = true;
    bool m_wantExtras = true;
    bool m_wantNames = true;
    data::map::ArchiveReadBuffer m_graf;
    data::map::ArchiveReadBuffer m_index; // "GIDX" of the map last searched by id
};
