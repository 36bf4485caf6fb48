#include "tools/map_writer/OverlayBuilder.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_map>

namespace tools::map_writer
{

namespace
{

constexpr std::uint32_t kNone = 0xFFFFFFFFu;
constexpr std::uint32_t kCostLimit = 1u << 24; // record costs are 24-bit
constexpr std::size_t kMaxVias = 127;          // a via list's count is 7-bit

// Bit fields least significant first into little-endian 32-bit words.
class RecordBitWriter
{
public:
    void Write(std::uint32_t value, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            m_current |= static_cast<std::uint64_t>((value >> i) & 1) << m_used;
            if (++m_used == 32)
            {
                Flush();
            }
        }
    }
    // Pads to a whole word.
    void Flush()
    {
        if (m_used == 0)
        {
            return;
        }
        for (int i = 0; i < 4; ++i)
        {
            m_bytes.push_back(static_cast<char>(m_current >> (8 * i)));
        }
        m_current = 0;
        m_used = 0;
    }
    std::string& Bytes() { return m_bytes; }

private:
    std::string m_bytes;
    std::uint64_t m_current = 0;
    int m_used = 0;
};

std::uint32_t Segment(const RoadNetwork& network, DirectedRoad road)
{
    return network.GetRoad(road.road).id | (road.against ? 0x80000000u : 0);
}

} // namespace

OverlayBuilder::OverlayBuilder(const RoadNetwork& network) : m_network(network) {}

std::uint32_t OverlayBuilder::VertexOf(DirectedRoad road) const
{
    const std::uint32_t index = m_vertexOf[_Index(road)];
    return index == kNone ? kNone : m_vertices[index].id;
}

void OverlayBuilder::_Search(bool backward, int level, std::uint32_t source, std::vector<Shortcut>& out)
{
    out.clear();
    // Level 1: a Dijkstra over the base arcs (nodes are directed roads) that passes through base
    // vertices only. Level 2: a Dijkstra over the level 1 shortcuts (nodes are overlay vertices) that
    // passes through level 1 vertices only. Every vertex of the level or above that it reaches is a
    // target and is not passed through.
    const std::uint32_t start = level == 1 ? _Index(m_vertices[source].road) : source;
    std::vector<std::pair<std::uint32_t, std::uint32_t>>& heap = m_heap; // cost, node: a min-heap
    heap.clear();
    const auto later = std::greater<>();
    const auto update = [&](std::uint32_t node, std::uint32_t cost, std::uint32_t parent, std::uint32_t hop)
    {
        if (m_dist[node] == kNone)
        {
            m_touched.push_back(node);
        }
        m_dist[node] = cost;
        m_parent[node] = parent;
        m_hop[node] = hop;
        heap.push_back({cost, node});
        std::push_heap(heap.begin(), heap.end(), later);
    };
    update(start, 0, kNone, 0);
    std::vector<std::uint32_t> targets;
    while (!heap.empty())
    {
        std::pop_heap(heap.begin(), heap.end(), later);
        const auto [cost, node] = heap.back();
        heap.pop_back();
        if (cost != m_dist[node] || m_settled[node] != 0)
        {
            continue;
        }
        m_settled[node] = 1;
        const std::uint32_t vertex = level == 1 ? m_vertexOf[node] : node;
        if (node != start && vertex != kNone && m_vertices[vertex].level >= level)
        {
            targets.push_back(node);
            continue;
        }
        // Structured bindings are captured by copy: not every compiler captures them by reference.
        const auto relax = [&, cost = cost, node = node](std::uint32_t next, std::uint32_t arcCost,
                                                         std::uint32_t hop)
        {
            const std::uint64_t total = std::min<std::uint64_t>(std::uint64_t{cost} + arcCost, kNone - 1);
            if (m_settled[next] != 0)
            {
                return;
            }
            if (m_dist[next] == kNone || total < m_dist[next])
            {
                update(next, static_cast<std::uint32_t>(total), node, hop);
            }
        };
        if (level == 1)
        {
            for (const RoadArc& arc : m_arcs[node])
            {
                relax(_Index(arc.to), arc.cost, 0);
            }
        }
        else
        {
            const std::vector<Shortcut>& hops = m_levelOne[node];
            for (std::uint32_t hop = 0; hop < hops.size(); ++hop)
            {
                relax(hops[hop].target, hops[hop].cost, hop);
            }
        }
    }
    for (std::uint32_t target : targets)
    {
        Shortcut shortcut{level == 1 ? m_vertexOf[target] : target, m_dist[target], {}};
        // Walk back to the source, collecting the roads in between in walk order.
        for (std::uint32_t node = target; node != start; node = m_parent[node])
        {
            const std::uint32_t parent = m_parent[node];
            if (level == 1)
            {
                if (parent != start)
                {
                    shortcut.interior.push_back(DirectedRoad{parent / 2, (parent & 1) != 0});
                }
                continue;
            }
            // A hop's roads are kept in travel order; the walk runs against travel order for forward
            // searches and along it for backward ones.
            const Shortcut& hop = m_levelOne[parent][m_hop[node]];
            if (backward)
                shortcut.interior.insert(shortcut.interior.end(), hop.interior.begin(), hop.interior.end());
            else
                shortcut.interior.insert(shortcut.interior.end(), hop.interior.rbegin(), hop.interior.rend());
            if (parent != start)
            {
                shortcut.interior.push_back(m_vertices[parent].road);
            }
        }
        // The walk runs from the target to the source: forward edges travel the other way.
        if (!backward)
        {
            std::reverse(shortcut.interior.begin(), shortcut.interior.end());
        }
        out.push_back(std::move(shortcut));
    }
    for (std::uint32_t node : m_touched)
    {
        m_dist[node] = kNone;
        m_settled[node] = 0;
    }
    m_touched.clear();
}

void OverlayBuilder::_AddShortcuts(std::uint32_t vertex, std::uint32_t slot, bool backward,
                                   const std::vector<Shortcut>& found)
{
    const std::uint16_t bits = backward ? 2 : 1;
    for (const Shortcut& shortcut : found)
    {
        if (shortcut.target == vertex)
        {
            continue;
        }
        // A backward shortcut is priced from its far end, so one that starts on a road travelled
        // against its allowed direction cannot fit a record. It is left out rather than turning this
        // vertex into a base vertex: that far end has no usable forward edge of its own (each costs
        // its road), so the forward search expands it over its road's turns and reaches this vertex
        // that way at the same cost.
        if (backward && m_network.Cost(m_vertices[shortcut.target].road, slot) >= kCostLimit)
        {
            continue;
        }
        // A cheapest way that a record cannot hold (a surcharge, or too many roads in between): the
        // vertex keeps no edge in this slot and the search makes its edges from its road instead.
        if (shortcut.cost >= kCostLimit || shortcut.interior.size() > kMaxVias)
        {
            m_vertices[vertex].baseOnly[slot] = true;
            continue;
        }
        std::vector<std::uint32_t> vias;
        for (const DirectedRoad& road : shortcut.interior)
        {
            vias.push_back(Segment(m_network, road));
        }
        std::vector<Edge>& edges = m_vertices[vertex].edges;
        auto edge =
            std::find_if(edges.begin(), edges.end(),
                         [&](const Edge& e) {
                             return e.target == shortcut.target && e.directionBits == bits && e.vias == vias;
                         });
        if (edge == edges.end())
        {
            edges.push_back(Edge{shortcut.target, bits, std::move(vias), {-1, -1, -1, -1, -1, -1, -1, -1}});
            edge = edges.end() - 1;
        }
        edge->costs[slot] = static_cast<std::int32_t>(shortcut.cost);
    }
}

bool OverlayBuilder::_Holds(const std::vector<Shortcut>& shortcuts)
{
    return std::none_of(shortcuts.begin(), shortcuts.end(),
                        [](const Shortcut& shortcut)
                        { return shortcut.cost >= kCostLimit || shortcut.interior.size() > kMaxVias; });
}

void OverlayBuilder::_Prune(std::vector<std::vector<Shortcut>>& sets, int level)
{
    // A shortcut u -> v is left out when the shortcuts of this level lead from u to v over more than
    // one edge for no more cost: the search then follows those at the same cost. Only vertices of
    // this level pass a witness on (their records are these sets), and only those whose records can
    // hold their shortcuts. Costs are positive, so no two shortcuts can witness for each other. The
    // witness search is kept small; a shortcut it does not disprove stays.
    constexpr int kWitnessSettles = 120;
    std::vector<bool> passes(sets.size());
    for (std::size_t vertex = 0; vertex < sets.size(); ++vertex)
    {
        passes[vertex] = _Holds(sets[vertex]) && m_vertices[vertex].level == level;
    }
    std::vector<std::uint32_t> direct(sets.size(), kNone);
    std::vector<std::uint32_t> onward(sets.size(), kNone); // best cost over two or more edges
    std::vector<std::uint32_t> touched;
    std::vector<std::vector<Shortcut>> kept(sets.size());
    // cost, vertex, reached over two or more edges: a min-heap
    std::vector<std::tuple<std::uint32_t, std::uint32_t, bool>>& heap = m_witnessHeap;
    const auto later = std::greater<>();
    for (std::uint32_t source = 0; source < sets.size(); ++source)
    {
        const std::vector<Shortcut>& own = sets[source];
        heap.clear();
        std::uint32_t bound = 0;
        for (const Shortcut& shortcut : own)
        {
            if (direct[shortcut.target] == kNone && onward[shortcut.target] == kNone)
                touched.push_back(shortcut.target);
            direct[shortcut.target] = shortcut.cost;
            bound = std::max(bound, shortcut.cost);
            heap.push_back({shortcut.cost, shortcut.target, false});
            std::push_heap(heap.begin(), heap.end(), later);
        }
        for (int settles = 0; !heap.empty() && settles < kWitnessSettles;)
        {
            std::pop_heap(heap.begin(), heap.end(), later);
            const auto [cost, vertex, far] = heap.back();
            heap.pop_back();
            if ((far ? onward[vertex] : direct[vertex]) != cost || vertex == source || !passes[vertex])
            {
                continue;
            }
            ++settles;
            for (const Shortcut& next : sets[vertex])
            {
                const std::uint64_t total = std::uint64_t{cost} + next.cost;
                if (total > bound || total >= onward[next.target])
                {
                    continue;
                }
                if (direct[next.target] == kNone && onward[next.target] == kNone)
                    touched.push_back(next.target);
                onward[next.target] = static_cast<std::uint32_t>(total);
                heap.push_back({static_cast<std::uint32_t>(total), next.target, true});
                std::push_heap(heap.begin(), heap.end(), later);
            }
        }
        for (const Shortcut& shortcut : own)
        {
            if (onward[shortcut.target] > shortcut.cost)
            {
                kept[source].push_back(shortcut);
            }
        }
        for (std::uint32_t vertex : touched)
        {
            direct[vertex] = kNone;
            onward[vertex] = kNone;
        }
        touched.clear();
    }
    sets = std::move(kept);
}

bool OverlayBuilder::Build()
{
    m_vertices.clear();
    m_vertexOf.assign(m_network.RoadCount() * 2, kNone);
    for (std::uint32_t road = 0; road < m_network.RoadCount(); ++road)
    {
        const std::uint8_t level = m_network.GetRoad(road).level;
        for (bool against : {false, true})
        {
            if (level >= 1)
            {
                m_vertexOf[_Index({road, against})] = static_cast<std::uint32_t>(m_vertices.size());
                m_vertices.push_back(
                    Vertex{{road, against}, std::min<std::uint8_t>(level, 2), {}, {}, 0, {}});
            }
        }
    }
    std::vector<Shortcut> found;
    const std::size_t nodes = std::max<std::size_t>(m_network.RoadCount() * 2, m_vertices.size());
    m_dist.assign(nodes, kNone);
    m_settled.assign(nodes, 0);
    m_parent.assign(nodes, kNone);
    m_hop.assign(nodes, 0);
    for (std::uint32_t slot = 0; slot < 8; ++slot)
    {
        for (bool backward : {false, true})
        {
            m_arcs.assign(m_network.RoadCount() * 2, {});
            for (std::uint32_t road = 0; road < m_network.RoadCount(); ++road)
            {
                for (bool against : {false, true})
                {
                    const DirectedRoad directed{road, against};
                    if (backward)
                        m_network.Backward(directed, slot, m_arcs[_Index(directed)]);
                    else
                        m_network.Forward(directed, slot, m_arcs[_Index(directed)]);
                }
            }
            m_levelOne.assign(m_vertices.size(), {});
            for (std::uint32_t vertex = 0; vertex < m_vertices.size(); ++vertex)
            {
                _Search(backward, 1, vertex, m_levelOne[vertex]);
            }
            _Prune(m_levelOne, 1);
            std::vector<std::vector<Shortcut>> levelTwo(m_vertices.size());
            for (std::uint32_t vertex = 0; vertex < m_vertices.size(); ++vertex)
            {
                if (m_vertices[vertex].level == 1)
                {
                    _AddShortcuts(vertex, slot, backward, m_levelOne[vertex]);
                }
                else
                {
                    _Search(backward, 2, vertex, levelTwo[vertex]);
                }
            }
            _Prune(levelTwo, 2);
            for (std::uint32_t vertex = 0; vertex < m_vertices.size(); ++vertex)
            {
                if (m_vertices[vertex].level == 2)
                {
                    _AddShortcuts(vertex, slot, backward, levelTwo[vertex]);
                }
            }
        }
    }
    m_arcs.clear();
    m_levelOne.clear();
    for (Vertex& vertex : m_vertices)
    {
        for (Edge& edge : vertex.edges)
        {
            for (std::uint32_t slot = 0; slot < 8; ++slot)
            {
                if (vertex.baseOnly[slot])
                {
                    edge.costs[slot] = -1;
                }
            }
        }
    }
    for (std::uint32_t vertex = 0; vertex < m_vertices.size(); ++vertex)
    {
        for (const Edge& edge : m_vertices[vertex].edges)
        {
            if (edge.directionBits == 1)
            {
                m_vertices[edge.target].incoming.push_back(vertex);
            }
        }
    }
    // Record sizes fix the vertex ids before any record is written.
    std::uint64_t position = 0;
    m_edgeCount = 0;
    for (Vertex& vertex : m_vertices)
    {
        vertex.id = static_cast<std::uint32_t>(position);
        std::uint64_t bits = 64 + 32 * std::min<std::size_t>(vertex.incoming.size(), 0xFFFF);
        for (const Edge& edge : vertex.edges)
        {
            std::map<std::int32_t, std::uint32_t> pairs;
            for (int slot = 0; slot < 8; ++slot)
                if (edge.costs[slot] != -1)
                    pairs[edge.costs[slot]] |= 1u << slot;
            bits += 36 + 32 * pairs.size() + 8 + 32 * edge.vias.size();
        }
        m_edgeCount += vertex.edges.size();
        position += (bits + 31) / 32 * 4;
        if (position >= (1u << 30) || vertex.edges.size() > 0xFFF)
        {
            return false;
        }
    }
    m_section = _Encode();
    return true;
}

std::string OverlayBuilder::_Encode()
{
    RecordBitWriter out;
    for (const Vertex& vertex : m_vertices)
    {
        const Road& road = m_network.GetRoad(vertex.road.road);
        out.Write(Segment(m_network, vertex.road), 32);
        out.Write(static_cast<std::uint32_t>(vertex.edges.size()), 12);
        out.Write(vertex.level, 2);
        out.Write((road.border[0] ? 1u : 0u) | (road.border[1] ? 2u : 0u), 2);
        const std::size_t incoming = std::min<std::size_t>(vertex.incoming.size(), 0xFFFF);
        out.Write(static_cast<std::uint32_t>(incoming), 16);
        for (std::size_t i = 0; i < incoming; ++i)
        {
            out.Write(m_vertices[vertex.incoming[i]].id, 32);
        }
        for (const Edge& edge : vertex.edges)
        {
            out.Write(m_vertices[edge.target].id, 30);
            out.Write(edge.directionBits, 2);
            std::map<std::int32_t, std::uint32_t> pairs;
            for (int slot = 0; slot < 8; ++slot)
                if (edge.costs[slot] != -1)
                    pairs[edge.costs[slot]] |= 1u << slot;
            out.Write(static_cast<std::uint32_t>(pairs.size()), 4);
            for (const auto& [cost, slots] : pairs)
            {
                out.Write(slots, 8);
                out.Write(static_cast<std::uint32_t>(cost), 24);
            }
            out.Write(0, 1); // a via list, not a single via vertex
            out.Write(static_cast<std::uint32_t>(edge.vias.size()), 7);
            for (std::uint32_t via : edge.vias)
            {
                out.Write(via, 32);
            }
        }
        out.Flush();
    }
    return out.Bytes();
}

} // namespace tools::map_writer
