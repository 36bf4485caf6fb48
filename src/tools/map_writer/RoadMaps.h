#pragma once

#include "tools/map_writer/MapContent.h"
#include "tools/map_writer/OverlayBuilder.h"
#include "tools/map_writer/RoadNetwork.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tools::map_writer
{

// A0 of a road: category in bits 2-4, class factor index in bits 5-8, both travel directions open,
// speed in bits 15-22, no distance surcharge (bit 26).
std::uint32_t RoadFlags(std::uint32_t category, std::uint32_t factor, std::uint32_t speed);

// The road networks of one or more maps and the crossings between them, as a synthetic place that
// our writer turns into map archives: it builds each map's overlay and writes one archive per map.
// Its networks are also what the tests' oracle searches.
class RoadMaps
{
public:
    // A crossing between maps: leaving `from` (in fromMap) at a border junction onto `to` (in toMap).
    struct BorderArc
    {
        int fromMap;
        DirectedRoad from;
        int toMap;
        DirectedRoad to;
    };
    static constexpr std::uint32_t kBorderCost = 30;

    virtual ~RoadMaps();
    RoadMaps(const RoadMaps&) = delete;
    RoadMaps& operator=(const RoadMaps&) = delete;

    int MapCount() const { return static_cast<int>(m_networks.size()); }
    const RoadNetwork& Network(int map) const { return *m_networks[static_cast<std::size_t>(map)]; }
    const std::vector<BorderArc>& BorderArcs() const { return m_borderArcs; }
    // Roads of a part joined to nothing else, which no route reaches or leaves (none unless the place
    // has such a part).
    virtual bool IsIsland(int, std::uint32_t) const { return false; }

    // Builds the overlays and writes one archive per map (named after the place and its index).
    bool Write(const std::vector<std::string>& paths, const ContentLayout& layout = {},
               std::string* error = nullptr);
    // After Write: the graph vertex of a directed road (its overlay vertex, else its base vertex).
    std::uint32_t VertexOf(int map, DirectedRoad road) const;

protected:
    explicit RoadMaps(std::string name) : m_name(std::move(name)) {}
    RoadNetwork& _NewMap();
    RoadNetwork& _Map(int map) { return *m_networks[static_cast<std::size_t>(map)]; }

    std::vector<BorderArc> m_borderArcs;

private:
    std::string _BorderSection(int map) const;

    std::string m_name;
    std::vector<std::unique_ptr<RoadNetwork>> m_networks;
    std::vector<std::unique_ptr<OverlayBuilder>> m_overlays;
};

} // namespace tools::map_writer
