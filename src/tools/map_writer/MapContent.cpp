/*
 * Gathers map parameters and element specs, and Write turns them into one archive. Header items
 * come from the parameters. The elements are encoded in tile-tree order into GRAF chunks, and the
 * offsets recorded while laying out GRAF feed the GIDX road index and the TREE section, so GRAF
 * has to come first. The name sections come from m_names. The indices that AddElement returns are
 * what the offsets and boxes are indexed by.
 */
#include "tools/map_writer/MapContent.h"

#include "tools/map_writer/ByteOut.h"

namespace tools::map_writer
{

MapContent::MapContent(const MapParams& params) : m_params(params)
{
    // The origin always comes from the bounds' minimum corner, whatever params.format held.
    m_params.format.origin = {params.bounds.minX, static_cast<std::uint32_t>(params.bounds.minY)};
}

std::size_t MapContent::AddElement(ElementSpec spec)
{
    m_elements.push_back(std::move(spec));
    return m_elements.size() - 1;
}

bool MapContent::Write(const std::string& path, const ContentLayout& layout, std::string* error)
{
    using data::map::MapItem;
    const auto fail = [error](std::string text)
    {
        if (error != nullptr)
            *error = std::move(text);
        return false;
    };
    const ElementFormat& format = m_params.format;
    m_archive.SetNumberItem(MapItem::FormatVersion, format.version);
    m_archive.SetNumberItem(MapItem::AddressTreeVersion, m_params.addressTreeVersion);
    m_archive.SetAreaCode(m_params.area);
    m_archive.SetNumberItem(MapItem::Supplier, m_params.supplier);
    m_archive.SetItem(MapItem::Name, m_params.name);
    m_archive.SetBounds(m_params.bounds);
    m_archive.SetNumberItem(MapItem::RoadAttributeFlag, m_params.roadAttributeFlag ? 1 : 0);
    m_archive.SetNumberItem(MapItem::RoadIdWidth, format.roadIdWidth);
    m_archive.SetNumberItem(MapItem::ReferenceWidth, format.referenceWidth);
    m_archive.SetNumberItem(MapItem::HouseReferenceWidth, format.houseReferenceWidth);
    m_archive.SetShortItem(MapItem::ReferenceCountWidth, format.referenceCountWidth);
    m_archive.SetNumberItem(MapItem::CategorySetWidth, m_params.categorySetWidth);
    m_archive.SetNumberItem(MapItem::ClassValue7, format.classValue7);
    m_archive.SetNumberItem(MapItem::ClassValue13, format.classValue13);
    m_archive.SetByteItem(MapItem::ClassLimit1, m_params.classLimit1);
    m_archive.SetByteItem(MapItem::ClassLimit9, m_params.classLimit9);
    // An empty add-on marker is not written at all.
    if (!m_params.addOnMarker.empty())
    {
        m_archive.SetItem(MapItem::AddOnMarker, m_params.addOnMarker);
    }

    // boxes is indexed like m_elements, which is the index the tree's order refers to.
    std::vector<velmarlib::geomath::BoundingBox> boxes;
    boxes.reserve(m_elements.size());
    for (const ElementSpec& element : m_elements)
    {
        boxes.push_back(ElementBounds(element));
    }
    TileTreeBuilder::Options treeOptions = layout.tree;
    // The category width always comes from the map parameters, not from the layout.
    treeOptions.categoryWidth = m_params.categorySetWidth;
    const TileTreeBuilder tree(boxes, treeOptions);
    m_treeNodes = tree.NodeCount();

    // Elements in tree order, in chunks that end on element boundaries.
    m_offsets.assign(m_elements.size(), 0);
    std::vector<ChunkSpec> chunks;
    ChunkSpec chunk;
    chunk.compress = layout.grafCompressed;
    std::uint32_t offset = 0;
    std::uint32_t maxRoadId = 0;
    for (std::size_t index : tree.Order())
    {
        const std::string record = EncodeElement(m_elements[index], format);
        if (record.empty())
        {
            return fail("element " + std::to_string(index) + " cannot be encoded");
        }
        // A new chunk starts when the record would pass grafChunk, but a chunk is never left
        // empty, so a record larger than grafChunk gets a chunk of its own. With 100: records 60
        // and 50 go into two chunks.
        if (!chunk.bytes.empty() && chunk.bytes.size() + record.size() > layout.grafChunk)
        {
            chunks.push_back(chunk);
            chunk.bytes.clear();
        }
        chunk.bytes += record;
        // The offset counts across all chunks: it is the record's position in the whole
        // uncompressed GRAF section.
        m_offsets[index] = offset;
        offset += static_cast<std::uint32_t>(record.size());
        if (m_elements[index].type == ElementData::kTypeRoad)
        {
            maxRoadId = std::max(maxRoadId, m_elements[index].roadId);
        }
    }
    if (!chunk.bytes.empty())
    {
        chunks.push_back(chunk);
    }
    m_archive.AddChunkedSection("GRAF", std::move(chunks));

    // Entry roadId - 1 holds that road's GRAF offset; ids with no road stay all ones, and road id
    // 0 is skipped. Ids 1 and 3 give [off1, FFFFFFFF, off3].
    std::vector<std::uint32_t> index(maxRoadId, 0xFFFFFFFFu);
    for (std::size_t i = 0; i < m_elements.size(); ++i)
    {
        if (m_elements[i].type == ElementData::kTypeRoad && m_elements[i].roadId != 0)
        {
            index[m_elements[i].roadId - 1] = m_offsets[i];
        }
    }
    std::string gidx;
    for (std::uint32_t entry : index)
    {
        PutLe32(gidx, entry);
    }
    m_archive.AddSection("GIDX", std::move(gidx), SectionLayout::Raw(64 * 1024));
    // The tree receives every element's offset and the total GRAF size.
    m_archive.AddSection("TREE", tree.Serialize(m_offsets, offset), SectionLayout::Raw(64 * 1024));

    // The same layout is used for all six name sections.
    const SectionLayout names = layout.namesCompressed ? SectionLayout::Lzma(layout.namesChunk)
                                                       : SectionLayout::Raw(layout.namesChunk);
    m_archive.AddSection("AIMU", m_names.TreeBytes(NameStore::Tree::Municipalities), names);
    m_archive.AddSection("AIST", m_names.TreeBytes(NameStore::Tree::Streets), names);
    m_archive.AddSection("AIHN", m_names.TreeBytes(NameStore::Tree::HouseNumbers), names);
    m_archive.AddSection("WRDS", m_names.Words(), names);
    m_archive.AddSection("WRDI", m_names.WordIndex(), names);
    m_archive.AddSection("ARNM", m_names.WordLists(), names);
    // m_archive keeps its items, and re-added sections replace earlier ones by tag, so Write can
    // run again.
    return m_archive.Write(path, error);
}

} // namespace tools::map_writer
