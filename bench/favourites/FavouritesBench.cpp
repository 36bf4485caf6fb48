// The favourites page's count and the map's box query on a category of 100,000 points, beside the
// same SQL run directly through the sqlite3 C API, interleaved run by run in the same process. Prints
// min and median of both and the ratio of the library to the direct SQL.
#include "../support/SameResult.h"
#include "libs/common/string/Utf8String.h"
#include "support/TempFolder.h"
#include "velmarlib/favorites/FavCat.h"
#include "libs/geomath/BoundingBox.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using velmarlib::favorites::FavCat;
using velmarlib::favorites::FavPoint;
using velmarlib::favorites::NearbyPoint;
using velmarlib::geomath::BoundingBox;
using velmarlib::geomath::GeoPoint;

constexpr int kPoints = 100000;
// The points cover 2 x 2 degrees around the centre (about 220 x 150 km at 47 degrees north).
constexpr double kCentreLongitude = 11.0;
constexpr double kCentreLatitude = 47.0;
// Points are uniform over [centre − 1, centre + 1) degrees on both axes.
constexpr double kSpread = 2.0;
// Bound as LIMIT and passed to the library, larger than kPoints, so no query is cut short.
constexpr int kNoLimit = 1000000;

// Names are built from two of these words; both sides must agree on the count for the umlaut
// search below.
const char* const kWords[] = {"Café",     "Tankstelle", "Gasthof",  "Hütte",  "Pass",   "Brücke",
                              "Bäckerei", "Werkstatt",  "Aussicht", "Kirche", "Museum", "Schloss"};

// The setters do the conversion to the stored fixed-point x and y that BoxOf and DirectSql read.
GeoPoint At(double longitude, double latitude)
{
    GeoPoint point;
    point.SetLongitude(longitude);
    point.SetLatitude(latitude);
    return point;
}

// A box of the given width around the centre (degrees of latitude; longitude widened for 47 N).
BoundingBox BoxOf(double kilometres)
{
    // 111.32 km per degree of latitude; dividing by 0.682 widens longitude for 47 N. For 1 km:
    // halfLat 0.00449°, halfLon 0.00659°. For 50 km: 0.2246° and 0.3293°.
    const double halfLat = kilometres / 2 / 111.32;
    const double halfLon = halfLat / 0.682;
    const GeoPoint low = At(kCentreLongitude - halfLon, kCentreLatitude - halfLat);
    const GeoPoint high = At(kCentreLongitude + halfLon, kCentreLatitude + halfLat);
    // The order is min x, min y, max x, max y; DirectSql binds y to lat and x to lon.
    return {low.x, static_cast<std::int32_t>(low.y), high.x, static_cast<std::int32_t>(high.y)};
}

void WriteCategory(const std::string& path)
{
    FavCat category;
    category.SetPath(path.c_str());
    // One transaction for all 100,000 inserts, closed by Commit below; every failure throws, and
    // main does not catch it.
    if (!category._CreateTables() || !category.ExecuteNonQuery("begin transaction"))
        throw std::runtime_error("cannot create the category");
    // A fixed seed for the xorshift steps below, so every run writes the same points.
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    const auto next = [&x]
    {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    };
    for (int i = 0; i < kPoints; ++i)
    {
        FavPoint point;
        const std::uint64_t r = next();
        // Two words picked from the low bits and from bits 8 upwards of one draw; the index keeps
        // every name distinct.
        point.name = (std::string(kWords[r % std::size(kWords)]) + " " +
                      kWords[(r >> 8) % std::size(kWords)] + " " + std::to_string(i))
                         .c_str();
        point.address = "Hauptstraße 1";
        // Two further draws give 1,000,000 steps across 2 degrees, e.g. k = 500000 gives exactly
        // the centre.
        point.position =
            At(kCentreLongitude - kSpread / 2 + kSpread * static_cast<double>(next() % 1000000) / 1e6,
               kCentreLatitude - kSpread / 2 + kSpread * static_cast<double>(next() % 1000000) / 1e6);
        if (!category.InsertPoint(point))
            throw std::runtime_error("insert failed");
    }
    if (!category.Commit())
        throw std::runtime_error("commit failed");
}

// The direct SQL: one connection, the count prepared per call as the library does, the box query
// prepared once as the library caches it.
class DirectSql
{
public:
    explicit DirectSql(const std::string& path)
    {
        // Without SQLITE_OPEN_CREATE a missing file fails here instead of creating an empty
        // database.
        if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(m_db,
                               "select id, lat, lon from fav where lat>=? and lat<=? and\n lon>=? and lon<=? "
                               "limit 0, ?",
                               -1, &m_box, nullptr) != SQLITE_OK)
        {
            throw std::runtime_error("cannot open the category directly");
        }
    }
    ~DirectSql()
    {
        sqlite3_finalize(m_box);
        sqlite3_close(m_db);
    }

    // SQLITE_STATIC is enough because the statement is finalized before pattern can go; no result
    // row yields 0.
    int Count(const char* pattern)
    {
        sqlite3_stmt* count = nullptr;
        sqlite3_prepare_v2(m_db, "select count(*) from fav\nwhere sname like ?", -1, &count, nullptr);
        sqlite3_bind_text(count, 1, pattern, -1, SQLITE_STATIC);
        const int result = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int(count, 0) : 0;
        sqlite3_finalize(count);
        return result;
    }

    // Appends to the caller's vector and returns its total size, so the caller clears it first;
    // the reset lets the next call rebind.
    size_t Box(const BoundingBox& box, std::vector<NearbyPoint>& rows)
    {
        sqlite3_bind_int(m_box, 1, box.minY);
        sqlite3_bind_int(m_box, 2, box.maxY);
        sqlite3_bind_int(m_box, 3, box.minX);
        sqlite3_bind_int(m_box, 4, box.maxX);
        sqlite3_bind_int(m_box, 5, kNoLimit);
        while (sqlite3_step(m_box) == SQLITE_ROW)
        {
            NearbyPoint point;
            point.id = sqlite3_column_int(m_box, 0);
            point.position.y = static_cast<std::uint32_t>(sqlite3_column_int(m_box, 1));
            point.position.x = sqlite3_column_int(m_box, 2);
            rows.push_back(point);
        }
        sqlite3_reset(m_box);
        return rows.size();
    }

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_box = nullptr;
};

// result keeps the last round's count for the printed rows column.
struct Samples
{
    std::vector<double> ours;
    std::vector<double> direct;
    long long result = 0;
};

tv::test::TempFolder* g_folder = nullptr;
FavCat* g_category = nullptr;
DirectSql* g_direct = nullptr;
// Keyed by benchmark name; the std::map makes the final table print in name order.
std::map<std::string, Samples> g_samples;

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs the library's call and the direct SQL alternately, each first in every other round, and
// reports the library's time to the benchmark.
template <class Ours, class Direct>
void Interleaved(benchmark::State& state, const std::string& name, Ours ours, Direct direct)
{
    // Samples append to any earlier entry of the same name.
    Samples& samples = g_samples[name];
    bool oursFirst = true;
    for (auto _ : state)
    {
        double oursTime = 0;
        double directTime = 0;
        long long oursResult = 0;
        long long directResult = 0;
        for (int turn = 0; turn < 2; ++turn)
        {
            const auto start = std::chrono::steady_clock::now();
            // With oursFirst true, turn 0 runs the library and turn 1 the direct SQL; the next
            // round swaps them.
            if ((turn == 0) == oursFirst)
            {
                oursResult = ours();
                oursTime = Seconds(start);
            }
            else
            {
                directResult = direct();
                directTime = Seconds(start);
            }
        }
        // Each round checks that both sides returned the same count.
        tv::bench::ExpectSame(oursResult == directResult, name + ": the library gives " + std::to_string(oursResult) +
                                                              ", the direct SQL " + std::to_string(directResult));
        samples.result = oursResult;
        oursFirst = !oursFirst;
        samples.ours.push_back(oursTime);
        samples.direct.push_back(directTime);
        // Only the library's time feeds the benchmark's own report; direct times appear only in
        // main's table.
        state.SetIterationTime(oursTime);
    }
}

void BM_CountAll(benchmark::State& state)
{
    Interleaved(
        state, "CountMatching(\"\")", [] { return g_category->CountMatching(""); },
        [] { return g_direct->Count("%%"); });
}

void BM_CountSearch(benchmark::State& state)
{
    Interleaved(
        state, "CountMatching(\"hütte\")", [] { return g_category->CountMatching("hütte"); },
        [] { return g_direct->Count("%HUTTE%"); });
}

void BoxQuery(benchmark::State& state, double kilometres)
{
    const BoundingBox box = BoxOf(kilometres);
    const GeoPoint centre = At(kCentreLongitude, kCentreLatitude);
    // One vector is shared by both sides; reserving kPoints keeps reallocation out of the timed
    // calls, while the clear stays inside them.
    std::vector<NearbyPoint> rows;
    rows.reserve(kPoints);
    char name[64];
    // Gives "GetPointsInBox 1 km" or "GetPointsInBox 50 km".
    std::snprintf(name, sizeof(name), "GetPointsInBox %g km", kilometres);
    Interleaved(
        state, name,
        [&]
        {
            rows.clear();
            g_category->GetPointsInBox(nullptr, "", centre, box, rows, kNoLimit);
            return static_cast<long long>(rows.size());
        },
        [&]
        {
            rows.clear();
            return static_cast<long long>(g_direct->Box(box, rows));
        });
}

void BM_Box1km(benchmark::State& state)
{
    BoxQuery(state, 1);
}

void BM_Box50km(benchmark::State& state)
{
    BoxQuery(state, 50);
}

BENCHMARK(BM_CountAll)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountSearch)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);
// Small queries are fast, so they get more iterations: 2000 for 1 km, 200 for 50 km.
BENCHMARK(BM_Box1km)->Iterations(2000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Box50km)->Iterations(200)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Takes a copy; an empty vector would dereference end(), which the check in main avoids.
double Min(std::vector<double> values)
{
    return *std::min_element(values.begin(), values.end());
}

double Median(std::vector<double> values)
{
    // Reorders a copy; for an even count it takes the upper middle, e.g. index 20 of 40 samples,
    // not an average.
    std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    tv::test::TempFolder folder("fav-bench");
    const std::string path = folder.File("Points");
    // The file is written and committed before both the library and DirectSql open it as two
    // separate connections.
    WriteCategory(path);
    FavCat category;
    if (!category.Open(path.c_str()))
    {
        std::fprintf(stderr, "the written category does not open\n");
        return 1;
    }
    DirectSql direct(path);
    // The benchmarks read these globals; they point at locals of main, which outlive
    // RunBenchmarks.
    g_folder = &folder;
    g_category = &category;
    g_direct = &direct;
    const bool ran = tv::bench::RunBenchmarks();
    benchmark::Shutdown();
    if (!ran)
        return 1;

    std::printf("\n%d points; times in microseconds (library | direct sqlite3 SQL); both gave the same count "
                "in every round\n",
                kPoints);
    std::printf("%-26s %8s %10s %10s %10s %10s %7s %7s\n", "query", "rows", "ours min", "ours med", "sql min",
                "sql med", "min x", "med x");
    for (const auto& [name, samples] : g_samples)
    {
        if (samples.ours.empty())
            continue;
        // Seconds times 1e6 gives microseconds; a ratio above 1 means the library is slower, e.g.
        // 120 µs against 100 µs gives 1.20.
        const double oursMin = Min(samples.ours) * 1e6;
        const double oursMedian = Median(samples.ours) * 1e6;
        const double directMin = Min(samples.direct) * 1e6;
        const double directMedian = Median(samples.direct) * 1e6;
        std::printf("%-26s %8lld %10.1f %10.1f %10.1f %10.1f %7.2f %7.2f\n", name.c_str(), samples.result,
                    oursMin, oursMedian, directMin, directMedian, oursMin / directMin,
                    oursMedian / directMedian);
    }
    return 0;
}
