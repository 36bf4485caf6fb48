// A written map of 1,000,000 short roads over about 100 km x 100 km: decoding every element, and
// walking the tile tree for 10,000 random regions of 1 km, beside a brute-force scan of the same
// elements' boxes held in a plain in-memory array, interleaved round by round.
#include "../support/SameResult.h"
#include "libs/common/ui/CacheList.h"
#include "libs/data/map/CacheAllocator.h"
#include "libs/data/map/MapArchive.h"
#include "libs/data/map/MapList.h"
#include "support/RegionWalk.h"
#include "tools/map_writer/MapContent.h"
#include "libs/data/elements/ElementReader.h"
#include "libs/data/elements/TileWalk.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using velmarlib::geomath::BoundingBox;
using velmarlib::geomath::GeoPoint;

constexpr int kElements = 1000000;
constexpr int kRegions = 10000;
// With the start point drawn as random() % kSide, every road begins inside the map bounds, which
// run from minX to minX + kSide.
constexpr std::int32_t kSide = 101000;     // about 100 km in units (1 unit is about 1 m north-south)
constexpr std::int32_t kRegionSide = 1010; // about 1 km

// One entry per element: the box comes from ElementBounds on the same spec the writer receives,
// and id equals the roadId, so the scan sees the same boxes the map stores.
struct Plain
{
    BoundingBox box;
    std::int32_t id;
};

struct Fixture
{
    std::string path;
    std::vector<Plain> plain; // the brute-force baseline's array
    std::vector<BoundingBox> regions;
    common::util::CacheList cacheList;
    data::map::CacheAllocator pool{256u << 20, nullptr, &cacheList};
    MapArchive map;
    data::map::MapList list;

    // Builds the elements, writes the map, opens it and installs the map list; the destructor
    // undoes the last steps in reverse, clearing the global list before closing the archive it
    // points to.
    Fixture()
    {
        const char* dir = std::getenv("TMPDIR");
        path = std::string(dir && *dir ? dir : "/tmp") + "/map_elements_bench_" + std::to_string(getpid()) +
               ".vel";
        tools::map_writer::MapParams params;
        params.bounds = {20000000, 15000000, 20000000 + kSide, 15000000 + kSide};
        tools::map_writer::MapContent content(params);
        std::mt19937 random(11);
        for (int i = 0; i < kElements; ++i)
        {
            tools::map_writer::ElementSpec spec;
            spec.type = 10;
            spec.roadId = static_cast<std::uint32_t>(i + 1);
            spec.flags = 0x04;
            spec.attributes.assign(32, 0x11);
            tools::map_writer::PartSpec part;
            GeoPoint at{
                params.bounds.minX + static_cast<std::int32_t>(random() % kSide),
                static_cast<std::uint32_t>(params.bounds.minY + static_cast<std::int32_t>(random() % kSide))};
            // Each road gets 2 to 6 points.
            const int points = 2 + static_cast<int>(random() % 5);
            for (int k = 0; k < points; ++k)
            {
                part.points.push_back(at);
                // Each step moves at most 30 units either way per axis and is clamped at maxX and
                // maxY; e.g. a point at maxX - 10 stepping +25 ends at maxX.
                at.x = std::min(at.x + static_cast<std::int32_t>(random() % 61) - 30, params.bounds.maxX);
                at.y = std::min<std::uint32_t>(at.y + random() % 61 - 30,
                                               static_cast<std::uint32_t>(params.bounds.maxY));
            }
            spec.parts.push_back(std::move(part));
            // The box must be taken before the spec is moved into the content on the next line.
            plain.push_back({tools::map_writer::ElementBounds(spec), static_cast<std::int32_t>(i + 1)});
            content.AddElement(std::move(spec));
        }
        std::fprintf(stderr, "writing %s...\n", path.c_str());
        tools::map_writer::ContentLayout layout;
        layout.tree.leafElements = 32;
        layout.tree.maxDepth = 16;
        std::string error;
        if (!content.Write(path, layout, &error))
            throw std::runtime_error(error);
        std::fprintf(stderr, "%zu tree nodes\n", content.GetTreeNodeCount());
        if (!map.Open(path, {&pool, &cacheList, 200u << 20, true}))
            throw std::runtime_error("cannot open " + path);
        list.Add(&map);
        data::map::SetMapList(&list);
        // Regions are drawn from the same generator after the elements, so seed 11 yields the same
        // regions every run; the largest x is minX + 99989, whose region ends at minX + 100999,
        // still inside the bounds.
        for (int i = 0; i < kRegions; ++i)
        {
            const std::int32_t x =
                params.bounds.minX + static_cast<std::int32_t>(random() % (kSide - kRegionSide));
            const std::int32_t y =
                params.bounds.minY + static_cast<std::int32_t>(random() % (kSide - kRegionSide));
            regions.push_back({x, y, x + kRegionSide, y + kRegionSide});
        }
    }

    ~Fixture()
    {
        data::map::SetMapList(nullptr);
        map.Close();
        unlink(path.c_str());
    }
};

Fixture* g_fixture = nullptr;

// Visits every tree node: each node's children are queued before the node's own elements are read,
// and Next moves to the next queued node until none is left; do-while makes sure the first node is
// read too.
std::int64_t DecodeAll(ElementReader& reader)
{
    std::int64_t count = 0;
    TileWalk walk(&g_fixture->map);
    do
    {
        for (const TileNode* child = walk.ChildrenBegin(); child != walk.ChildrenEnd(); ++child)
            walk.Queue().push_back(*child);
        for (reader._SetPosition(walk.Current()); reader.HasElement(); reader.Advance())
        {
            benchmark::DoNotOptimize(reader.GetElementData().bounds);
            ++count;
        }
    } while (walk.Next());
    return count;
}

// Touches each entry's fields so the loop stays in the build, and returns the element count that
// the decode's count must equal.
std::int64_t ScanAll()
{
    std::int64_t sum = 0;
    for (const Plain& p : g_fixture->plain)
        sum += p.box.maxX - p.box.minX + p.id;
    benchmark::DoNotOptimize(sum);
    return static_cast<std::int64_t>(g_fixture->plain.size());
}

// An element lying in several regions is counted once per region, as in ScanRegions, so the two
// totals can be compared directly.
std::int64_t WalkRegions(ElementReader& reader)
{
    std::int64_t found = 0;
    for (const BoundingBox& region : g_fixture->regions)
    {
        test_support::WalkRegion(&g_fixture->map, region, reader, [&](ElementReader&) { ++found; });
    }
    return found;
}

// Tests every element against every region: 10,000 × 1,000,000 box tests a round.
std::int64_t ScanRegions()
{
    std::int64_t found = 0;
    for (const BoundingBox& region : g_fixture->regions)
    {
        for (const Plain& p : g_fixture->plain)
        {
            if (velmarlib::geomath::Intersects(p.box, region))
                ++found;
        }
    }
    return found;
}

// The figures of each comparison, printed at the end.
tv::bench::Interleaved g_decode;
tv::bench::Interleaved g_regions;

// Each round times the walk and the scan separately, then the check throws through ExpectSame when
// the walk reached a different number of elements than the array holds.
void BM_DecodeAllElements(benchmark::State& state)
{
    ElementReader reader;
    reader.SetWantExtras(false);
    std::int64_t decoded = 0;
    std::int64_t scanned = 0;
    tv::bench::RunChecked(
        state, g_decode, [&] { return tv::bench::Interleaved::Time([&] { decoded = DecodeAll(reader); }); },
        [&] { return tv::bench::Interleaved::Time([&] { scanned = ScanAll(); }); },
        [&]
        {
            tv::bench::ExpectSame(decoded == scanned, "the walk reached " + std::to_string(decoded) + " of " +
                                                          std::to_string(scanned) + " elements");
        });
    // These figures come from the last round; every round decodes the same map, so each yields the
    // same count.
    state.counters["elements"] = static_cast<double>(decoded);
    state.SetItemsProcessed(state.iterations() * decoded);
}

void BM_Regions1km(benchmark::State& state)
{
    ElementReader reader;
    reader.SetWantExtras(false);
    std::int64_t walked = 0;
    std::int64_t scanned = 0;
    tv::bench::RunChecked(
        state, g_regions, [&] { return tv::bench::Interleaved::Time([&] { walked = WalkRegions(reader); }); },
        [&] { return tv::bench::Interleaved::Time([&] { scanned = ScanRegions(); }); },
        [&]
        {
            tv::bench::ExpectSame(walked == scanned, "the walk found " + std::to_string(walked) +
                                                         " elements in the regions, the scan " +
                                                         std::to_string(scanned));
        });
    // Average number of matches per region, where one element may count in several regions.
    state.counters["found_per_region"] = static_cast<double>(walked) / kRegions;
    state.SetItemsProcessed(state.iterations() * kRegions);
}

BENCHMARK(BM_DecodeAllElements)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
// The plain scan of 10,000 regions over a million elements takes seconds a round: fewer rounds do.
BENCHMARK(BM_Regions1km)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

// The fixture lives in its own scope, so its destructor clears the map list, closes the archive
// and deletes the file before Shutdown and the printed summary; g_fixture is reset so it never
// points at the destroyed object.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    bool ran = false;
    {
        Fixture fixture;
        g_fixture = &fixture;
        ran = tv::bench::RunBenchmarks();
        g_fixture = nullptr;
    }
    benchmark::Shutdown();
    g_decode.Print("decode every element", "plain scan");
    g_regions.Print("elements in 1 km regions", "plain scan");
    return ran ? 0 : 1;
}
