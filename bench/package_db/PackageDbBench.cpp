// Parses and merges a generated catalogue of 20,000 packages with 60,000 files into an empty package
// database, then merges it again unchanged, beside a plain bulk insert of the same rows in one
// transaction, in the same run. Prints the times and their ratios to the bulk insert.
#include "libs/data/sqlite/Command.h"
#include "libs/data/sqlite/Transaction.h"
#include "updaterlib/Md5Hex.h"
#include "updaterlib/PackageDatabase.h"
#include "updaterlib/PackageParser.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

constexpr int kTopGroups = 10;
constexpr int kSubGroups = 19; // below each top group
constexpr int kPackages = 20000;
constexpr int kFilesPerPackage = 3;

class BenchFolder
{
public:
    BenchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "pkgdb-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~BenchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

std::string SubGroupName(int top, int sub)
{
    return "group-" + std::to_string(top) + "-" + std::to_string(sub);
}

void WriteCatalogue(const std::string& path)
{
    std::ofstream out(path);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<updates>\n<groups>\n";
    for (int top = 0; top < kTopGroups; ++top)
    {
        out << "<group name=\"group-" << top << "\" type=\"map\"><display-name>Region " << top
            << "</display-name></group>\n";
        for (int sub = 0; sub < kSubGroups; ++sub)
            out << "<group name=\"" << SubGroupName(top, sub) << "\" type=\"map\"><display-name>Area " << top << "."
                << sub << "</display-name><in-group>group-" << top << "</in-group></group>\n";
    }
    out << "</groups>\n<packages>\n";
    for (int i = 0; i < kPackages; ++i)
    {
        out << "<package name=\"map-" << i << "\" version=\"2026." << (i % 12 + 1) << "\" type=\"map\">"
            << "<size>" << (100000000ull + i) << "</size><display-name>Map " << i << "</display-name>"
            << "<description>Roads and places of area " << i << "</description><country>C" << (i % 100) << "</country>"
            << "<map format=\"1A\" provider=\"OS\" release=\"" << (i % 9) << "\"/>"
            << "<in-group>" << SubGroupName(i % kTopGroups, (i / kTopGroups) % kSubGroups) << "</in-group>";
        for (int f = 0; f < kFilesPerPackage; ++f)
        {
            char md5[33];
            std::snprintf(md5, sizeof md5, "%08x%08x%08x%08x", i, f, i * 2654435761u, f * 40503u + 7);
            out << "<file><path dstdir=\"maps/" << i % 50 << "\">area-" << i << "." << f << ".dat</path><checksum>" << md5
                << "</checksum><url>https://updates.example/files/maps/area-" << i << "." << f << ".dat</url></file>";
        }
        out << "</package>\n";
    }
    out << "</packages>\n</updates>\n";
}

struct Fixture
{
    BenchFolder folder;
    std::string cataloguePath;
    std::vector<updaterlib::Group> groups;
    std::vector<updaterlib::Package> packages;
};

Fixture* g_fixture = nullptr;
double g_bestBulk = std::numeric_limits<double>::max();
double g_bestMerge = std::numeric_limits<double>::max();
double g_bestParseMerge = std::numeric_limits<double>::max();
double g_bestRemerge = std::numeric_limits<double>::max();

// A fresh database file with the current schema.
std::unique_ptr<updaterlib::PackageDatabase> FreshDatabase()
{
    const std::string dbFolder = g_fixture->folder.Path() + "/db";
    std::filesystem::remove_all(dbFolder);
    std::filesystem::create_directories(dbFolder);
    auto db = std::make_unique<updaterlib::PackageDatabase>(nullptr);
    if (db->Init(nullptr, dbFolder) != updaterlib::kDbOk)
        throw std::runtime_error("cannot create the database");
    return db;
}

// The same rows the merge writes, in one transaction, with statements prepared once.
void BulkInsert(updaterlib::PackageDatabase& db)
{
    using data::sqlite::Command;
    data::sqlite::Transaction transaction(db);
    Command group(db);
    Command closure(db);
    Command package(db);
    Command file(db);
    Command member(db);
    if (!group.Create("INSERT INTO rov_groups (id, name, translation, type, parent, description, required) "
                      "VALUES (?, ?, ?, ?, ?, ?, ?)") ||
        !closure.Create("INSERT INTO rov_recursive_groups (gid, contains) VALUES (?, ?)") ||
        !package.Create("INSERT INTO rov_packages (id, name, mandatory, translation, description, version, type, "
                        "status, operation, size, skin_width, skin_height, skin_density, voice_speaker, voice_lang, "
                        "country_code, map_format, map_provider, map_release, recommended) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?, 1, 1, ?, -1, -1, -1, '', '', ?, ?, ?, ?, ?)") ||
        !file.Create("INSERT INTO rov_package_files (pkgid, file_path, md5, target_dir, source_path, mode) "
                     "VALUES (?, ?, ?, ?, ?, 1)") ||
        !member.Create("INSERT INTO rov_grouped_packages (pkgid, gid) VALUES (?, ?)"))
        throw std::runtime_error("prepare failed");

    const std::vector<updaterlib::Group>& groups = g_fixture->groups;
    std::map<std::string, int32_t> ids;
    for (std::size_t i = 0; i < groups.size(); ++i)
        ids[groups[i].name] = static_cast<int32_t>(i + 1);
    for (const updaterlib::Group& g : groups)
    {
        const int32_t id = ids[g.name];
        group.Bind(id, 1);
        group.Bind(std::string_view(g.name), 2);
        group.Bind(std::string_view(g.translation), 3);
        group.Bind(g.type, 4);
        if (g.parentName.empty())
            group.BindNull(5);
        else
            group.Bind(ids[g.parentName], 5);
        group.Bind(std::string_view(g.description), 6);
        group.Bind(g.required, 7);
        group.Execute();
        closure.Bind(id, 1);
        closure.Bind(id, 2);
        closure.Execute();
        if (!g.parentName.empty())
        {
            closure.Bind(ids[g.parentName], 1);
            closure.Bind(id, 2);
            closure.Execute();
        }
    }
    int32_t packageId = 0;
    for (const updaterlib::Package& p : g_fixture->packages)
    {
        ++packageId;
        package.Bind(packageId, 1);
        package.Bind(std::string_view(p.name), 2);
        package.Bind(int32_t{p.mandatory}, 3);
        package.Bind(std::string_view(p.translation), 4);
        package.Bind(std::string_view(p.description), 5);
        package.Bind(std::string_view(p.version), 6);
        package.Bind(p.type, 7);
        package.Bind(p.size, 8);
        package.Bind(std::string_view(p.countryCode), 9);
        package.Bind(p.mapFormat, 10);
        package.Bind(p.mapProvider, 11);
        package.Bind(p.mapRelease, 12);
        package.Bind(int32_t{p.recommended}, 13);
        package.Execute();
        for (const updaterlib::PackageFile& f : p.files)
        {
            file.Bind(packageId, 1);
            file.Bind(std::string_view(f.filePath), 2);
            file.Bind(std::string_view(updaterlib::Md5ToHex(f)), 3);
            file.Bind(std::string_view(f.targetDir), 4);
            file.Bind(std::string_view(f.sourcePath), 5);
            file.Execute();
        }
        for (const std::string& name : p.groups)
        {
            member.Bind(packageId, 1);
            member.Bind(ids[name], 2);
            member.Execute();
        }
    }
    group.Finalize();
    closure.Finalize();
    package.Finalize();
    file.Finalize();
    member.Finalize();
    if (!transaction.Commit())
        throw std::runtime_error("commit failed");
}

template <typename Prepare, typename Run>
void Measure(benchmark::State& state, Prepare prepare, Run run, double& best)
{
    for (auto _ : state)
    {
        std::unique_ptr<updaterlib::PackageDatabase> db = prepare();
        const auto start = std::chrono::steady_clock::now();
        run(*db);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        best = std::min(best, elapsed.count());
    }
}

void Merge(updaterlib::PackageDatabase& db)
{
    if (db.UpdateDatabase(g_fixture->groups, g_fixture->packages) != updaterlib::kDbOk)
        throw std::runtime_error("merge failed");
}

void BM_BulkInsert(benchmark::State& state)
{
    Measure(state, FreshDatabase, BulkInsert, g_bestBulk);
}

void BM_MergeIntoEmpty(benchmark::State& state)
{
    Measure(state, FreshDatabase, Merge, g_bestMerge);
}

void BM_ParseAndMergeIntoEmpty(benchmark::State& state)
{
    Measure(
        state, FreshDatabase,
        [](updaterlib::PackageDatabase& db) {
            updaterlib::PackageParser parser;
            if (!parser.ParseFile(g_fixture->cataloguePath) ||
                db.UpdateDatabase(parser.GetGroups(), parser.GetPackages()) != updaterlib::kDbOk)
                throw std::runtime_error("parse and merge failed");
        },
        g_bestParseMerge);
}

void BM_MergeUnchanged(benchmark::State& state)
{
    Measure(
        state,
        [] {
            std::unique_ptr<updaterlib::PackageDatabase> db = FreshDatabase();
            Merge(*db);
            return db;
        },
        Merge, g_bestRemerge);
}

BENCHMARK(BM_BulkInsert)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeIntoEmpty)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndMergeIntoEmpty)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeUnchanged)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Fixture fixture;
    fixture.cataloguePath = fixture.folder.Path() + "/updates.xml";
    WriteCatalogue(fixture.cataloguePath);
    updaterlib::PackageParser parser;
    if (!parser.ParseFile(fixture.cataloguePath))
    {
        std::fprintf(stderr, "generated catalogue does not parse\n");
        return 1;
    }
    fixture.groups = parser.GetGroups();
    fixture.packages = parser.GetPackages();
    g_fixture = &fixture;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_bestBulk < std::numeric_limits<double>::max() && g_bestMerge < std::numeric_limits<double>::max() &&
        g_bestParseMerge < std::numeric_limits<double>::max() && g_bestRemerge < std::numeric_limits<double>::max())
    {
        std::printf("%zu packages, %d files, %zu groups (best of runs)\n"
                    "bulk insert:            %8.1f ms\n"
                    "merge into empty:       %8.1f ms  ratio to bulk insert %.2f\n"
                    "parse + merge:          %8.1f ms  ratio to bulk insert %.2f\n"
                    "merge again, unchanged: %8.1f ms  ratio to bulk insert %.2f\n",
                    fixture.packages.size(), kPackages * kFilesPerPackage, fixture.groups.size(), g_bestBulk * 1e3,
                    g_bestMerge * 1e3, g_bestMerge / g_bestBulk, g_bestParseMerge * 1e3, g_bestParseMerge / g_bestBulk,
                    g_bestRemerge * 1e3, g_bestRemerge / g_bestBulk);
    }
    return 0;
}
