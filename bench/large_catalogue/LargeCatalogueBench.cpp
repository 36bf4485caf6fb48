// A large catalogue through the real wizard (the headless page driver, demo_driver --no-pictures
// --marks) from the demo server on 127.0.0.1 onto a card folder: 20,000 and 100,000 map packages in
// areas of about 50 below ten regions, three files each, besides the required application. Each run
// starts from an empty work folder and target, waits for the package list, chooses one map and
// installs it with the application. Two figures per run, from the driver's marks:
// - the list is usable: from the catalogue page (the main dialog's install page, just shown) until the
//   synchronised list shows its rows and the page takes clicks;
// - the result shows: from the end of the install's process run (the service's report) until the
//   result dialog shows, the work the result does with the choice included.
// The baseline is reading the rows: the cells the list shows, read from the package database the run
// wrote, by plain queries (one over the groups, one over the packages with their memberships). Runs of
// the wizard and of the baseline alternate, the order swapping every round. After every round the
// list must have shown as many rows as the baseline read, and the run must have installed the chosen
// map's files and reported success. Prints the minimum and median of both figures and their ratio to
// the baseline (no goal: the figures are read against the seconds a user waits).
//
// Needs a display (run it under xvfb-run -a -s "-screen 0 1280x1024x24 -noreset"). Choose a size with
// --benchmark_filter=/100000.
#include "../support/SameResult.h"
#include "../support/WizardRun.h"
#include "tools/demo_server/DemoRepository.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using tools::demo_server::DemoFile;
using tools::demo_server::DemoPackage;

constexpr int kRegions = 10;
constexpr int kPackagesPerArea = 50;
constexpr int kFilesPerPackage = 3;
constexpr int kChosen = 42;
constexpr const char* kApplicationFile = "Tarvessa.exe";

std::string MapName(int index)
{
    char name[32];
    std::snprintf(name, sizeof name, "Map %06d", index);
    return name;
}

std::string Escaped(const std::string& text)
{
    std::string out;
    for (const char c : text)
        out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '"' ? "&quot;" : std::string(1, c);
    return out;
}

// The repository: updates.xml and the files of the two packages an install fetches (the application
// and the chosen map); the other packages' files are named in the catalogue only.
class Repository
{
public:
    Repository(const fs::path& folder, const std::string& baseUrl, int packages)
    {
        const int areas = packages / kPackagesPerArea / kRegions;
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<updates>\n<groups>\n"
                          "<group name=\"application\" type=\"app\"><display-name>Navigation</display-name>"
                          "</group>\n";
        for (int region = 0; region < kRegions; ++region)
        {
            xml += "<group name=\"region-" + std::to_string(region) +
                   "\" type=\"map\"><display-name>Region " + std::to_string(region) +
                   "</display-name><description>All maps of region " + std::to_string(region) +
                   "</description></group>\n";
            for (int area = 0; area < areas; ++area)
                xml += "<group name=\"" + AreaName(region, area) + "\" type=\"map\"><display-name>Area " +
                       std::to_string(region) + "." + std::to_string(area) +
                       "</display-name><in-group>region-" + std::to_string(region) + "</in-group></group>\n";
        }
        xml += "</groups>\n<packages>\n";
        DemoPackage application;
        application.name = "tarvessa";
        application.version = "2.4.1";
        application.files = {DemoFile{"", kApplicationFile, 400 * 1024}};
        xml += Package(folder, baseUrl, application, "application", "Tarvessa Navigation", "application",
                       " required=\"true\"", true);
        for (int i = 0; i < packages; ++i)
        {
            DemoPackage map;
            map.name = "map-" + std::to_string(i);
            map.version = "2026.1";
            for (int f = 0; f < kFilesPerPackage; ++f)
                map.files.push_back(DemoFile{"maps/" + std::to_string(i % 50),
                                             "area-" + std::to_string(i) + "." + std::to_string(f) + ".dat",
                                             uint64_t(20000 + 1000 * f)});
            const int area = (i / kRegions) % areas;
            xml += Package(folder, baseUrl, map, "map", MapName(i), AreaName(i % kRegions, area), "",
                           i == kChosen);
            if (i == kChosen)
                m_chosenFiles = map.files;
        }
        xml += "</packages>\n</updates>\n";
        tv::bench::WriteText(folder / "updates.xml", xml);
        m_groups = 1 + kRegions + kRegions * areas;
        m_packages = packages + 1;
    }

    // The rows the list shows: every group and every package.
    size_t Rows() const { return static_cast<size_t>(m_groups + m_packages); }
    const std::vector<DemoFile>& ChosenFiles() const { return m_chosenFiles; }

private:
    static std::string AreaName(int region, int area)
    {
        return "area-" + std::to_string(region) + "-" + std::to_string(area);
    }

    // One package's catalogue entry; its files are written (and their real digests given) only when
    // `served`.
    static std::string Package(const fs::path& folder, const std::string& baseUrl, const DemoPackage& package,
                               const char* type, const std::string& shown, const std::string& group,
                               const char* attributes, bool served)
    {
        std::string xml = "<package name=\"" + Escaped(package.name) + "\" version=\"" + package.version +
                          "\" type=\"" + type + "\"" + attributes + "><size>";
        uint64_t size = 0;
        for (const DemoFile& file : package.files)
            size += file.size;
        xml += std::to_string(size) + "</size><display-name>" + Escaped(shown) + "</display-name>" +
               "<description>Roads and places of " + Escaped(shown) + "</description><in-group>" + group +
               "</in-group>";
        for (const DemoFile& file : package.files)
        {
            std::string digest = "0123456789abcdef0123456789abcdef";
            const std::string path = tools::demo_server::RepositoryPath(package, file);
            if (served)
            {
                const std::string bytes = tools::demo_server::MakeFileContent(file);
                fs::create_directories((folder / path).parent_path());
                tv::bench::WriteText(folder / path, bytes);
                digest = tools::demo_server::Md5Hex(bytes);
            }
            xml += "<file><path dstdir=\"" + file.targetDir + "\">" + file.path + "</path><checksum>" +
                   digest + "</checksum><url>" + baseUrl + "/" + path + "</url></file>";
        }
        return xml + "</package>\n";
    }

    int m_groups = 0;
    int m_packages = 0;
    std::vector<DemoFile> m_chosenFiles;
};

// The baseline: the cells the list shows, read from the database by plain queries; the rows read.
size_t ReadRows(const std::string& databasePath)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(databasePath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    {
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + databasePath);
    }
    static const char* const kQueries[] = {
        "SELECT id, COALESCE(translation, name), description, type FROM rov_groups",
        "SELECT p.id, COALESCE(p.translation, p.name), p.description, p.size, p.status, p.type, p.mandatory, "
        "gp.gid FROM rov_packages AS p JOIN rov_grouped_packages AS gp ON gp.pkgid = p.id "
        "WHERE p.outdated = 0"};
    size_t rows = 0;
    std::vector<std::string> texts;
    for (const char* sql : kQueries)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        {
            sqlite3_close(db);
            throw std::runtime_error(std::string("cannot read the rows: ") + sql);
        }
        while (sqlite3_step(statement) == SQLITE_ROW)
        {
            int64_t sum = 0;
            for (int column = 0; column < sqlite3_column_count(statement); ++column)
            {
                if (sqlite3_column_type(statement, column) == SQLITE_TEXT)
                    texts.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)));
                else
                    sum += sqlite3_column_int64(statement, column);
            }
            benchmark::DoNotOptimize(sum);
            ++rows;
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return rows;
}

// One size of catalogue: its folders, server and figures.
struct Catalogue
{
    explicit Catalogue(int packages) : size(packages)
    {
        fs::create_directories(temp.Path() / "repo");
        tv::bench::UseWizardFolders(temp.Path());
        server =
            std::make_unique<tv::bench::DemoServerProcess>(LARGE_CATALOGUE_BIN_DIR, temp.Path() / "repo");
        std::fprintf(stderr, "writing a catalogue of %d packages...\n", packages);
        repository = std::make_unique<Repository>(temp.Path() / "repo", server->BaseUrl(), packages);
    }
    ~Catalogue() { server.reset(); }

    const int size;
    tv::bench::TempRoot temp{"tv-large-catalogue"};
    std::unique_ptr<tv::bench::DemoServerProcess> server;
    std::unique_ptr<Repository> repository;
    tv::bench::Interleaved list;
    tv::bench::Interleaved result;
};

// What one run of the wizard gives: its two figures and what the list showed.
struct WizardRun
{
    double list = 0;
    double result = 0;
    size_t rows = 0;
};

WizardRun RunWizard(Catalogue& catalogue)
{
    const fs::path root = catalogue.temp.Path();
    tv::bench::PrepareWizardRun(root, catalogue.server->BaseUrl() + "/updates.xml");
    std::string output;
    const int status = tv::bench::RunProgram(
        tv::bench::DriverCommand(LARGE_CATALOGUE_BIN_DIR,
                                 {"--no-pictures", "--marks", "--card", "--package", MapName(kChosen)}),
        &output);
    if (status != 0)
        throw std::runtime_error("the wizard failed:\n" + output);
    std::map<std::string, double> marks;
    for (const auto& [stage, time] : tv::bench::ParseMarks(output))
        marks[stage] = time;
    for (const char* stage : {"catalogue", "choose-packages", "run-end", "result"})
        tv::bench::ExpectSame(marks.count(stage) == 1, std::string("the driver printed no mark ") + stage);
    WizardRun run;
    run.list = marks["choose-packages"] - marks["catalogue"];
    run.result = marks["result"] - marks["run-end"];
    const std::string shows = "demo: the list shows ";
    const size_t at = output.find(shows);
    run.rows = at == std::string::npos ? 0 : std::stoul(output.substr(at + shows.size()));
    return run;
}

void CheckInstalled(const Catalogue& catalogue)
{
    const fs::path installed = catalogue.temp.Path() / "card/Corvanta Tarvessa";
    for (const DemoFile& file : catalogue.repository->ChosenFiles())
        tv::bench::ExpectSameFile(
            (installed / file.targetDir / file.path).string(),
            (catalogue.temp.Path() / "repo" / ("files/2026.1/" + file.targetDir + "/" + file.path)).string());
    tv::bench::ExpectSame(fs::exists(installed / kApplicationFile), "the application was not installed");
}

void BM_LargeCatalogue(benchmark::State& state)
{
    Catalogue catalogue(static_cast<int>(state.range(0)));
    const std::string database = (catalogue.temp.Path() / "work/packages").string();
    WizardRun run;
    double baseline = 0;
    size_t read = 0;
    const auto ours = [&]
    {
        run = RunWizard(catalogue);
        return run.list;
    };
    const auto readRows = [&] { return tv::bench::Interleaved::Time([&] { read = ReadRows(database); }); };
    const auto check = [&]
    {
        tv::bench::ExpectSame(run.rows == catalogue.repository->Rows() && read == run.rows,
                              "the list showed " + std::to_string(run.rows) + " rows, the baseline read " +
                                  std::to_string(read) + ", the catalogue has " +
                                  std::to_string(catalogue.repository->Rows()));
        CheckInstalled(catalogue);
    };
    // One unrecorded round of each way first, then the rounds: the wizard and the baseline alternate;
    // the result's figure comes from the same run of the wizard, beside the same reading of the rows.
    ours();
    baseline = readRows();
    check();
    for (auto _ : state)
    {
        catalogue.list.TimedRound(state, ours, [&] { return baseline = readRows(); });
        catalogue.result.Add(run.result, baseline);
        check();
    }
    catalogue.list.Report(state);
    const std::string what = std::to_string(catalogue.size) + " packages: ";
    catalogue.list.Print(what + "the list is usable after the catalogue page", "read the rows", "s", 1);
    catalogue.result.Print(what + "the result shows after the run's end", "read the rows", "s", 1);
}

BENCHMARK(BM_LargeCatalogue)
    ->Arg(20000)
    ->Arg(100000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (std::getenv("DISPLAY") == nullptr)
    {
        std::fprintf(stderr, "bench_large_catalogue needs a display: run it under xvfb-run\n");
        return 2;
    }
    const bool ran = tv::bench::RunBenchmarks();
    benchmark::Shutdown();
    std::printf("list rows compared with the rows read and installed files with the served ones after every "
                "round: %s\n",
                ran ? "all equal" : "see the failure");
    return ran ? 0 : 1;
}
