// Imports 100,000 waypoints from a GPX file and 100,000 lines from a tab-separated file into new
// categories, beside the same points as CSV loaded by the sqlite3 command-line tool's ".import" into
// an equivalent table (the category's columns and indexes, the row id as id), and gpsbabel converting the GPX
// file to CSV, run by run in the same process, the order turning every round. The CSV holds the
// coordinates in degrees as the GPX and tab-separated files do: the sqlite3 side converts them to the
// stored fixed point in SQL, as our import converts them while it reads. After every round the points
// of both categories are compared with the sqlite3 table (name, fixed-point latitude and longitude,
// the text: GPX keeps its description as the comment, the other two the address), and the benchmark
// fails when they differ. Prints min and median of each and the ratios to the sqlite3 import.
#include "../support/SameResult.h"
#include "libs/common/file/File.h"
#include "support/TempFolder.h"
#include "velmarlib/favorites/FavCat.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace
{

using velmarlib::favorites::FavCat;

constexpr int kPoints = 100000;

struct Point
{
    std::string name;
    std::string address;
    double longitude;
    double latitude;
};

std::vector<Point> MakePoints()
{
    std::vector<Point> points;
    points.reserve(kPoints);
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < kPoints; ++i)
    {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        points.push_back({"Hütte " + std::to_string(i), "Weg " + std::to_string(i % 977) + ", Tirol",
                          10.0 + static_cast<double>(x % 2000000) / 1e6,
                          46.5 + static_cast<double>((x >> 21) % 1000000) / 1e6});
    }
    return points;
}

void WriteInputs(const tv::test::TempFolder& folder, const std::vector<Point>& points)
{
    std::ofstream gpx(folder.File("points.gpx"));
    std::ofstream tsv(folder.File("points.tsv"));
    std::ofstream csv(folder.File("points.csv"));
    gpx << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"bench\" "
           "xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
    tsv << "name\taddress\tphone\tmail\tweb\tlon\tlat\tcomment\n";
    char coordinates[64];
    for (const Point& p : points)
    {
        std::snprintf(coordinates, sizeof(coordinates), "lat=\"%.6f\" lon=\"%.6f\"", p.latitude, p.longitude);
        gpx << "  <wpt " << coordinates << "><name>" << p.name << "</name><desc>" << p.address
            << "</desc></wpt>\n";
        std::snprintf(coordinates, sizeof(coordinates), "%.6f\t%.6f", p.longitude, p.latitude);
        tsv << p.name << '\t' << p.address << "\t\t\t\t" << coordinates << "\t\n";
        std::snprintf(coordinates, sizeof(coordinates), "%.6f,%.6f", p.latitude, p.longitude);
        csv << '"' << p.name << "\",\"" << p.name << "\",\"\"," << coordinates << ",\"" << p.address
            << "\",\"\",\"\",\"\",0\n";
    }
    gpx << "</gpx>\n";
}

// Runs a program and waits for it; false unless it exits with 0.
bool Run(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

tv::test::TempFolder* g_folder = nullptr;
std::map<std::string, std::vector<double>> g_samples;

// Our import of one file into a new category at `path`; the points imported.
int ImportFile(const std::string& input, const std::string& path)
{
    std::filesystem::remove(path);
    // An import's category; its progress is delivered at once to nobody.
    FavCat category(nullptr);
    category.SetPath(path.c_str());
    if (!category._CreateTables())
        throw std::runtime_error("cannot create the category");
    category.SetImporting(true);
    bool complete = false;
    return FavCat::Import(category, std::make_shared<common::file::File>(input), complete);
}

// The CSV into a staging table, then into the category's table with the coordinates in fixed point
// (degrees plus 90 or 180, times 112,500, rounded), as our import stores them.
bool SqliteImport()
{
    const std::string db = g_folder->File("direct.db");
    std::filesystem::remove(db);
    return Run({"sqlite3", db,
                "create table fav(id integer primary key autoincrement, sname varchar, name varchar, comments "
                "varchar, lat integer, lon integer, address varchar, phone varchar, mail varchar, web varchar, "
                "type integer); create index name on fav(name); create index pos on fav(lat, lon); "
                "create temp table csv(sname, name, comments, lat real, lon real, address, phone, mail, web, "
                "type integer)",
                ".import --csv " + g_folder->File("points.csv") + " csv",
                "insert into fav(sname, name, comments, lat, lon, address, phone, mail, web, type) select sname, "
                "name, comments, cast((lat + 90) * 112500 + 0.5 as integer), cast((lon + 180) * 112500 + 0.5 "
                "as integer), address, phone, mail, web, type from csv"});
}

// The points of a category or of the sqlite3 table, in order: name, latitude, longitude, comment and
// address joined.
std::vector<std::string> Points(const std::string& path)
{
    sqlite3* db = nullptr;
    sqlite3_stmt* select = nullptr;
    std::vector<std::string> rows;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db,
                           "select name || '|' || lat || '|' || lon || '|' || coalesce(comments, '') || "
                           "coalesce(address, '') from fav order by id",
                           -1, &select, nullptr) == SQLITE_OK)
    {
        while (sqlite3_step(select) == SQLITE_ROW)
            rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)));
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    if (rows.size() != static_cast<size_t>(kPoints))
        throw std::runtime_error(path + " holds " + std::to_string(rows.size()) + " points");
    return rows;
}

void ExpectSamePoints(const std::string& ours, const std::vector<std::string>& baseline)
{
    const std::vector<std::string> mine = Points(ours);
    const auto differ = std::mismatch(mine.begin(), mine.end(), baseline.begin());
    tv::bench::ExpectSame(differ.first == mine.end(),
                          ours + ": point '" + (differ.first == mine.end() ? "" : *differ.first) +
                              "' where the sqlite3 import has '" +
                              (differ.first == mine.end() ? "" : *differ.second) + "'");
}

bool Gpsbabel()
{
    return Run({"gpsbabel", "-i", "gpx", "-f", g_folder->File("points.gpx"), "-o", "csv", "-F",
                g_folder->File("gpsbabel.csv")});
}

double Time(const std::function<bool()>& run)
{
    const auto start = std::chrono::steady_clock::now();
    if (!run())
        throw std::runtime_error("a run failed");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One round runs all four, in an order that turns with each round.
void BM_ImportRound(benchmark::State& state)
{
    const std::vector<std::pair<std::string, std::function<bool()>>> runs = {
        {"GPX import",
         [] { return ImportFile(g_folder->File("points.gpx"), g_folder->File("gpx.category")) == kPoints; }},
        {"TSV import",
         [] { return ImportFile(g_folder->File("points.tsv"), g_folder->File("tsv.category")) == kPoints; }},
        {"sqlite3 .import", SqliteImport},
        {"gpsbabel gpx to csv", Gpsbabel},
    };
    size_t round = 0;
    for (auto _ : state)
    {
        double ours = 0;
        for (size_t i = 0; i < runs.size(); ++i)
        {
            const auto& [name, run] = runs[(i + round) % runs.size()];
            const double seconds = Time(run);
            g_samples[name].push_back(seconds);
            if (name == "GPX import")
                ours = seconds;
        }
        state.SetIterationTime(ours);
        ++round;
        const std::vector<std::string> baseline = Points(g_folder->File("direct.db"));
        ExpectSamePoints(g_folder->File("gpx.category"), baseline);
        ExpectSamePoints(g_folder->File("tsv.category"), baseline);
    }
}

BENCHMARK(BM_ImportRound)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

double Median(const std::vector<double>& values)
{
    return tv::bench::Interleaved::Median(values);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    tv::test::TempFolder folder("fav-import-bench");
    g_folder = &folder;
    WriteInputs(folder, MakePoints());
    if (!Run({"sqlite3", "-version"}) || !Run({"gpsbabel", "-V"}))
    {
        std::fprintf(stderr, "sqlite3 and gpsbabel are needed (scripts/install-deps)\n");
        return 1;
    }
    const bool ran = tv::bench::RunBenchmarks();
    benchmark::Shutdown();
    if (!ran)
        return 1;
    if (g_samples.empty())
        return 0;
    const std::vector<double>& base = g_samples["sqlite3 .import"];
    const double baseMin = *std::min_element(base.begin(), base.end());
    const double baseMedian = Median(base);
    std::printf("\n%d points, %zu rounds; milliseconds; ratios to the sqlite3 import; points of both imports "
                "equal to the sqlite3 table in every round\n",
                kPoints, base.size());
    std::printf("%-22s %9s %9s %7s %7s\n", "run", "min", "median", "min x", "med x");
    for (const auto& [name, samples] : g_samples)
    {
        const double min = *std::min_element(samples.begin(), samples.end());
        const double median = Median(samples);
        std::printf("%-22s %9.1f %9.1f %7.2f %7.2f\n", name.c_str(), min * 1e3, median * 1e3, min / baseMin,
                    median / baseMedian);
    }
    return 0;
}
