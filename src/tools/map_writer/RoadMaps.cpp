/*
 * Turns the road networks held by RoadMaps into one map archive each. Write first builds an
 * OverlayBuilder for every network, so a routing section too large for any map stops it before any
 * archive is written. It then emits one road element per road, whose attribute bytes carry the
 * road's two overlay vertex ids. Each archive also gets a ROUT section from the overlay and, when
 * some road ends on a border, a BORD section. VertexOf reads the stored overlays, so it needs
 * Write to have run.
 */
#include "tools/map_writer/RoadMaps.h"

#include "tools/map_writer/ByteOut.h"
#include "velmarlib/routing/OverlayVertex.h"

#include <array>
#include <map>

namespace tools::map_writer
{

// Fields are ORed without masking, so each argument must fit its bit range. For example
// RoadFlags(1, 2, 50) gives 0x4 | 0x40 | 0x6000 | 0x190000 | 0x4000000 = 0x4196044.
std::uint32_t RoadFlags(std::uint32_t category, std::uint32_t factor, std::uint32_t speed)
{
    constexpr std::uint32_t kNoDistanceSurcharge = 1u << 26;
    return category << 2 | factor << 5 | kTravelAlong | kTravelAgainst | speed << 15 | kNoDistanceSurcharge;
}

RoadMaps::~RoadMaps() = default;

RoadNetwork& RoadMaps::_NewMap()
{
    m_networks.push_back(std::make_unique<RoadNetwork>());
    return *m_networks.back();
}

std::uint32_t RoadMaps::VertexOf(int map, DirectedRoad road) const
{
    // Indexes m_overlays, which stays empty until Write has filled it. An overlay vertex id wins;
    // a direction without one gets a base vertex id built from the segment id.
    const std::uint32_t overlay = m_overlays[static_cast<std::size_t>(map)]->VertexOf(road);
    if (overlay != 0xFFFFFFFFu)
    {
        return overlay;
    }
    return Network(map).GetRoad(road.road).id | velmarlib::routing::kBaseVertex |
           (road.against ? velmarlib::routing::kAgainst : 0);
}

std::string RoadMaps::_BorderSection(int map) const
{
    const RoadNetwork& network = Network(map);
    // std::map keeps the records sorted by key, and a later record with the same key replaces the
    // earlier one.
    std::map<std::uint32_t, std::array<std::uint32_t, 4>> records;
    for (std::uint32_t road = 0; road < network.RoadCount(); ++road)
    {
        const Road& r = network.GetRoad(road);
        for (int end = 0; end < 2; ++end)
        {
            if (!r.border[end])
                continue;
            // Travel against leaves by the `from` end, along by the `to` end.
            const DirectedRoad leaving{road, end == 0};
            // At the from end (end 0) leaving means travelling against, so leaving.against is true
            // exactly there; entering is always the opposite direction.
            const DirectedRoad entering{road, end != 0};
            const velmarlib::geomath::GeoPoint point = network.Junction(end == 0 ? r.from : r.to);
            // The key is the segment id, with kAgainst set when leaving travels against.
            const std::uint32_t key = r.id | (leaving.against ? velmarlib::routing::kAgainst : 0);
            // Base vertices: they are the vertices of the road in every route mode.
            const auto base = [&](DirectedRoad directed) {
                return r.id | velmarlib::routing::kBaseVertex |
                       (directed.against ? velmarlib::routing::kAgainst : 0);
            };
            records[key] = {static_cast<std::uint32_t>(point.x), point.y, base(leaving), base(entering)};
        }
    }
    std::string bytes;
    // Each record is five little-endian 32-bit words (20 bytes): key, x, y, leaving base vertex
    // and entering base vertex.
    for (const auto& [key, fields] : records)
    {
        PutLe32(bytes, key);
        for (std::uint32_t field : fields)
            PutLe32(bytes, field);
    }
    return bytes;
}

bool RoadMaps::Write(const std::vector<std::string>& paths, const ContentLayout& layout, std::string* error)
{
    const auto fail = [error](std::string text)
    {
        if (error != nullptr)
            *error = std::move(text);
        return false;
    };
    if (paths.size() != m_networks.size())
    {
        return fail("one path per map");
    }
    // Cleared so that a second Write rebuilds the overlays from the current networks instead of
    // appending to the old ones.
    m_overlays.clear();
    for (const auto& network : m_networks)
    {
        auto overlay = std::make_unique<OverlayBuilder>(*network);
        if (!overlay->Build())
        {
            return fail("the routing section is too large");
        }
        m_overlays.push_back(std::move(overlay));
    }
    for (int map = 0; map < MapCount(); ++map)
    {
        const RoadNetwork& network = Network(map);
        const OverlayBuilder& overlay = *m_overlays[static_cast<std::size_t>(map)];
        MapParams params;
        params.name = m_name + std::to_string(map);
        // Map 0 is tagged "DEU" and every other map "AUT".
        params.area = map == 0 ? "DEU" : "AUT";
        velmarlib::geomath::BoundingBox bounds;
        for (std::uint32_t junction = 0; junction < network.JunctionCount(); ++junction)
            bounds.Extend(network.Junction(junction));
        // Widens the box by 50 on each side, so the outermost junctions lie inside it rather than
        // on its edge.
        bounds.minX -= 50;
        bounds.minY -= 50;
        bounds.maxX += 50;
        bounds.maxY += 50;
        params.bounds = bounds;
        MapContent content(params);
        for (std::uint32_t road = 0; road < network.RoadCount(); ++road)
        {
            const Road& r = network.GetRoad(road);
            ElementSpec spec;
            spec.type = 10;
            // Level 2 roads get class 1, level 1 roads class 3, and any other level class 6.
            spec.classByte = static_cast<std::uint8_t>(r.level == 2 ? 1 : (r.level == 1 ? 3 : 6));
            spec.flags = 0x04 | 0x02;
            spec.roadId = r.id;
            spec.attributes =
                network.Attributes(road, overlay.VertexOf({road, false}), overlay.VertexOf({road, true}));
            ElementNameEntry name;
            name.primary = true;
            name.words = {content.Names().AddWord("Road" + std::to_string(r.id))};
            spec.names.entries.push_back(name);
            PartSpec part;
            part.points = r.points;
            spec.parts.push_back(part);
            content.AddElement(std::move(spec));
        }
        content.Archive().AddSection("ROUT", overlay.Section(), SectionLayout::Raw(64 * 1024));
        const std::string border = _BorderSection(map);
        if (!border.empty())
        {
            content.Archive().AddSection("BORD", border, SectionLayout::Raw(64 * 1024));
        }
        // A failing archive stops the loop; the archives of lower map indexes have already been
        // written.
        if (!content.Write(paths[static_cast<std::size_t>(map)], layout, error))
        {
            return false;
        }
    }
    return true;
}

} // namespace tools::map_writer
