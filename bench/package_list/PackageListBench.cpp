// The install page's package list built from a package database of 20,000 packages, beside reading
// the same rows from the database (the group and package tables the list asks for, every cell the
// list uses), in the same run, the order swapping every round, so both see the same cache; after
// every round the list must hold as many rows as were read. Two catalogues: the packages spread over
// 10 regions of 19 areas each, and all of them in one group.
// Prints the minimum and the median of both and their ratio (goal: at most 2).
#include "../support/SameResult.h"
#include "support/TempFolder.h"
#include "tools/rovenna_wizard/grid/model/InstallGridModel.h"
#include "updaterlib/GroupModel.h"
#include "updaterlib/PackageDatabase.h"
#include "updaterlib/PackageModel.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

constexpr int kPackages = 20000;
constexpr int kRegions = 10;
constexpr int kAreas = 19; // below each region

// Gives each area group its name; the package loop calls it with the same arguments, so each
// package names a group that the nested catalogue actually defines.
std::string AreaName(int region, int area)
{
    return "area-" + std::to_string(region) + "-" + std::to_string(area);
}

// A database holding the catalogue, merged as a synchronisation merges it.
std::unique_ptr<updaterlib::PackageDatabase> MakeDatabase(const std::string& folder, bool flat)
{
    std::vector<updaterlib::Group> groups;
    if (flat)
    {
        groups.emplace_back("all");
        groups.back().translation = "All maps";
    }
    // The `!flat` in the condition skips the regions entirely for the flat catalogue. That leaves
    // 1 group there, against 10 regions plus 190 areas in the nested one.
    for (int region = 0; !flat && region < kRegions; ++region)
    {
        groups.emplace_back("region-" + std::to_string(region));
        groups.back().translation = "Region " + std::to_string(region);
        for (int area = 0; area < kAreas; ++area)
        {
            groups.emplace_back(AreaName(region, area));
            groups.back().translation = "Area " + std::to_string(region) + "." + std::to_string(area);
            // Only areas get a parent, so the 10 regions are the top level.
            groups.back().parentName = "region-" + std::to_string(region);
        }
    }
    std::vector<updaterlib::Package> packages;
    // Reserving the full 20,000 up front avoids reallocations while packages are added one by one.
    packages.reserve(kPackages);
    for (int i = 0; i < kPackages; ++i)
    {
        // Package i goes to region i % 10 and area (i / 10) % 19. For example, i = 123 lands in
        // area-3-12. Each region gets 2,000 packages, which is 105 per area with 5 left over, so
        // areas 0 to 4 hold 106.
        updaterlib::Package& package =
            packages.emplace_back("map-" + std::to_string(i), "2026." + std::to_string(i % 12 + 1), 3, false);
        package.size = 100000000 + i;
        package.SetTranslation("Map " + std::to_string(i));
        package.SetDescription("Roads and places of area " + std::to_string(i));
        package.groups.push_back(flat ? "all" : AreaName(i % kRegions, (i / kRegions) % kAreas));
    }
    // The folder is created before Init, which is given it as its location.
    std::filesystem::create_directories(folder);
    auto db = std::make_unique<updaterlib::PackageDatabase>(nullptr);
    // A failure in either step throws, so no benchmark runs on a catalogue that was not fully
    // built.
    if (db->Init(nullptr, folder) != updaterlib::kDbOk ||
        db->UpdateDatabase(groups, packages) != updaterlib::kDbOk)
        throw std::runtime_error("cannot build the database in " + folder);
    return db;
}

GridModelSource SourceOf(updaterlib::PackageDatabase& db)
{
    // Both makers capture the database by reference, so it must outlive the source. Every call
    // opens a new table.
    return {[&db](int32_t parent, int32_t view) -> GridModelSource::Table
            { return std::make_unique<updaterlib::GroupModel>(db, parent, view); },
            [&db](int32_t group, int32_t view) -> GridModelSource::Table
            { return std::make_unique<updaterlib::PackageModel>(db, group, view); }};
}

// The baseline: the tables the list asks for, and every cell it reads, without a list.
size_t ReadRows(const GridModelSource& source, int32_t parent, std::vector<std::string>& texts)
{
    using updaterlib::PackageModel;
    size_t rows = 0;
    // Run starts with -1 as the parent, which reads the top level. Each recursive call passes a
    // group's id instead.
    const GridModelSource::Table groups = source.createGroupModel(parent, InstallGridModel::kViewInstall);
    for (int32_t g = 0; g < groups->GetRowCount(); ++g)
    {
        const auto r = static_cast<uint32_t>(g);
        // The same id serves as the group whose packages are read and as the parent of the next
        // level down.
        const int32_t id = groups->GetInt(r, updaterlib::GroupModel::kGroupId);
        texts.emplace_back(std::string(groups->GetString(r, updaterlib::GroupModel::kGroupName)) + " (" +
                           groups->GetString(r, updaterlib::GroupModel::kDescription) + ")");
        const GridModelSource::Table packages = source.createPackageModel(id, InstallGridModel::kViewInstall);
        for (int32_t p = 0; p < packages->GetRowCount(); ++p)
        {
            const auto row = static_cast<uint32_t>(p);
            // All the integer cells are summed and passed to DoNotOptimize, so the reads cannot be
            // dropped.
            int64_t sum =
                packages->GetInt(row, PackageModel::kId) + packages->GetInt(row, PackageModel::kStatus) +
                packages->GetInt(row, PackageModel::kType) + packages->GetInt(row, PackageModel::kMandatory) +
                packages->GetInt64(row, PackageModel::kSize) +
                packages->GetInt64(row, PackageModel::kOldSize);
            texts.emplace_back(std::string(packages->GetString(row, PackageModel::kName)) + " (" +
                               packages->GetString(row, PackageModel::kDescription) + ")");
            benchmark::DoNotOptimize(sum);
            ++rows;
        }
        // A group counts its own row, its package rows and everything below it. For example, a
        // group with 105 packages and no subgroups adds 106.
        rows += 1 + ReadRows(source, id, texts);
    }
    return rows;
}

struct Figures
{
    // Holds the times of both sides for every round, and is printed after the runs.
    tv::bench::Interleaved times;
    // Records the row count of the last round, for the printed heading.
    size_t rows = 0;
};

void Run(benchmark::State& state, updaterlib::PackageDatabase& db, Figures& figures)
{
    const GridModelSource source = SourceOf(db);
    // The one list is kept across rounds, and each round reloads it from the source.
    InstallGridModel list;
    list.InitColumns("Name", "Size");
    // Filled in by the baseline and compared with the list after every round.
    size_t read = 0;
    const auto build = [&]
    {
        return tv::bench::Interleaved::Time(
            [&]
            {
                // A failed load throws rather than being timed as a fast, empty list.
                if (!list.Reload(source))
                    throw std::runtime_error("the list did not load");
            });
    };
    const auto readRows = [&]
    {
        return tv::bench::Interleaved::Time(
            [&]
            {
                std::vector<std::string> texts;
                read = ReadRows(source, -1, texts);
            });
    };
    // The third function is the check run after each round.
    tv::bench::RunChecked(state, figures.times, build, readRows,
                          [&]
                          {
                              // The list must show exactly as many rows as the tables gave, group
                              // rows included.
                              tv::bench::ExpectSame(static_cast<size_t>(list.GetRowCount()) == read,
                                                    "the list has " + std::to_string(list.GetRowCount()) +
                                                        " rows, the tables " + std::to_string(read));
                          });
    figures.rows = read;
}

struct Setup
{
    // Holds the folders of both databases, under a nested and a flat subfolder.
    tv::test::TempFolder folder{"pkglist-bench"};
    std::unique_ptr<updaterlib::PackageDatabase> nested;
    std::unique_ptr<updaterlib::PackageDatabase> flat;
};

// Set in main before any benchmark runs, because the benchmark functions dereference it without
// checking.
Setup* g_setup = nullptr;
// Global, so that main can still print the figures after the benchmarks have shut down.
Figures g_nested;
Figures g_flat;

void BM_ListNestedGroups(benchmark::State& state)
{
    Run(state, *g_setup->nested, g_nested);
}

void BM_ListOneGroup(benchmark::State& state)
{
    Run(state, *g_setup->flat, g_flat);
}

// Uses a fixed 15 iterations with manual time, so only the times measured by the rounds are
// reported.
BENCHMARK(BM_ListNestedGroups)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListOneGroup)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

void Print(const char* name, const Figures& figures)
{
    // A benchmark that never ran leaves no times, and is not printed.
    if (figures.times.Ours().empty())
        return;
    // The 1e3 turns seconds into milliseconds, and 2.0 is the goal for the ratio.
    figures.times.Print(std::string(name) + ", " + std::to_string(figures.rows) + " rows: build the list",
                        "read the rows", "ms", 1e3, 2.0);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Setup setup;
    // Both databases are built before the benchmarks start, so building them is never timed.
    setup.nested = MakeDatabase(setup.folder.Path() + "/nested", false);
    setup.flat = MakeDatabase(setup.folder.Path() + "/flat", true);
    g_setup = &setup;
    // If the run fails, the process exits with 1, but the figures are still printed.
    const bool ran = tv::bench::RunBenchmarks();
    benchmark::Shutdown();
    Print("10 regions of 19 areas", g_nested);
    Print("one group", g_flat);
    return ran ? 0 : 1;
}
