// The whole install a user waits for: the real wizard, its pages driven headless without pictures
// (demo_driver --no-pictures), fetches the catalogue from our demo server on 127.0.0.1, downloads the
// application and an 8 x 128 MiB map (about 1 GiB), checks their MD5 sums and installs them onto a
// card folder and onto the simulated device. Beside it, on the same files from the same server, the
// same work by hand: one curl for all files, md5sum -c, cp -r. The rounds alternate the wizard and
// the work by hand (and swap their order every round), so both meet the same page cache and load;
// before each run the data the previous one wrote goes to the disk (sync), so no run pays for the
// write-back of another. Onto the card folder the wizard flushes each installed file to its medium
// before recording it, so the work by hand follows cp -r with sync -d of the files it copied; onto
// the simulated device neither side flushes (the device's remote file calls have no flush), and both
// end when the kernel holds the files. After every round
// each file the wizard installed is compared byte for byte with the one copied by hand, and the
// benchmark fails when one differs.
//
// Prints, for each target, the minimum and median of both, their ratio (goal: at most 1.15 onto the
// card, 1.3 onto the device) and the median share of each stage: for the wizard the stages between
// the driver's marks (the favourites page the driver shows after the install is left out), for the
// work by hand curl, md5sum and cp (with sync -d onto the card).
//
// Needs a display (run it under xvfb-run -a -s "-screen 0 1280x1024x24 -noreset"); the repository
// goes below $TMPDIR (default /tmp) and needs about 3.5 GiB there.
//
// TV_WIZARD_PREFIX, when set, is put before the wizard's command line (for example "strace -f -c -o
// FILE" or "perf record -g -o FILE"), to see where a run of the wizard spends its time.
#include "../support/SameResult.h"
#include "../support/WizardRun.h"
#include "tools/demo_server/DemoRepository.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using tools::demo_server::DemoCatalogue;
using tools::demo_server::DemoFile;
using tools::demo_server::DemoPackage;
using tv::bench::Now;
using tv::bench::RunProgram;
using tv::bench::WriteText;

constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr int kMapFiles = 8;
constexpr uint64_t kMapFileSize = 128 * kMiB;
const char* const kMapName = "Benchmark Region";

// The application (required, so always installed) and one large map in a group.
DemoCatalogue MakeCatalogue()
{
    DemoCatalogue catalogue;
    catalogue.groups = {{"application", "app", true, "Navigation", "The navigation application", ""},
                        {"maps", "map", false, "Maps", "Road maps", ""}};
    DemoPackage app;
    app.name = "tarvessa";
    app.version = "2.4.1";
    app.type = "application";
    app.required = true;
    app.displayName = "Tarvessa Navigation";
    app.description = "Navigation for motorbikes";
    app.groups = {"application"};
    app.files = {DemoFile{"", "Tarvessa.exe", 12 * kMiB}, DemoFile{"config", "settings.dat", 300 * 1024}};
    DemoPackage map;
    map.name = "map-bench";
    map.version = "2026.1";
    map.type = "map";
    map.displayName = kMapName;
    map.description = "Roads and points of interest";
    map.groups = {"maps"};
    map.country = "BR";
    map.mapFormat = "1A";
    map.mapProvider = "CV";
    map.mapRelease = "1";
    for (int i = 0; i < kMapFiles; ++i)
        map.files.push_back(DemoFile{"maps", "region-" + std::to_string(i) + ".map", kMapFileSize});
    catalogue.packages = {app, map};
    return catalogue;
}

// The figures of one way onto one target: the total of each run and each stage's seconds.
struct Way
{
    std::vector<double> total;
    std::map<std::string, std::vector<double>> stages;
    std::vector<std::string> stageOrder;

    void AddStage(const std::string& name, double seconds)
    {
        if (stages.find(name) == stages.end())
            stageOrder.push_back(name);
        stages[name].push_back(seconds);
    }
};

struct Target
{
    std::string name;
    bool device = false;
    tv::bench::Interleaved figures;
    Way wizard;
    Way byHand;
    // The first run of each way warms up and is not recorded.
    int wizardRuns = 0;
    int byHandRuns = 0;
    mutable int checkedRounds = 0; // rounds whose installed files were compared
};

class Rig
{
public:
    Rig()
    {
        for (const char* sub : {"repo", "hand"})
            fs::create_directories(m_root / sub);
        tv::bench::UseWizardFolders(m_root);
        m_server = std::make_unique<tv::bench::DemoServerProcess>(END_TO_END_BIN_DIR, m_root / "repo");
        const DemoCatalogue catalogue = MakeCatalogue();
        const std::string failure =
            tools::demo_server::WriteRepository((m_root / "repo").string(), m_server->BaseUrl(), catalogue);
        if (!failure.empty())
            throw std::runtime_error(failure);
        // The file list and the sums file of the work by hand, from the catalogue the server gives.
        for (const DemoPackage& package : catalogue.packages)
            for (const DemoFile& file : package.files)
            {
                // Laid out as the wizard lays them out on the target, so the two can be compared.
                const std::string local = (file.targetDir.empty() ? "" : file.targetDir + "/") + file.path;
                m_files.push_back(
                    {m_server->BaseUrl() + "/" + tools::demo_server::RepositoryPath(package, file), local});
                m_totalBytes += file.size;
            }
        WriteSums();
    }
    ~Rig() { m_server.reset(); }

    uint64_t TotalBytes() const { return m_totalBytes; }

    // One install through the wizard from a fresh work folder onto an empty target. The stages run
    // from the process start to the driver's first mark, between its marks, and from the last mark to
    // the process's end.
    double Wizard(Target& target)
    {
        tv::bench::PrepareWizardRun(m_root, m_server->BaseUrl() + "/updates.xml");
        std::vector<std::string> arguments = {"--no-pictures", "--marks", "--package", kMapName};
        if (!target.device)
            arguments.push_back("--card");
        std::string output;
        const double start = Now();
        const int status = RunProgram(tv::bench::DriverCommand(END_TO_END_BIN_DIR, arguments), &output);
        const double end = Now();
        if (status != 0)
            throw std::runtime_error("the wizard failed:\n" + output);
        // The stages between the driver's marks; the favourites page it shows after the install is
        // no part of the install and stays out of the time.
        std::vector<std::pair<std::string, double>> stages;
        std::string previous = "start-up";
        double previousTime = start;
        double favourites = 0;
        for (const auto& [stage, time] : tv::bench::ParseMarks(output))
        {
            if (previous == "favourites")
                favourites = time - previousTime;
            else
                stages.emplace_back(previous, time - previousTime);
            previous = stage;
            previousTime = time;
        }
        stages.emplace_back(previous, end - previousTime);
        const double seconds = end - start - favourites;
        if (++target.wizardRuns == 1)
            return seconds;
        for (const auto& [stage, duration] : stages)
            target.wizard.AddStage(stage, duration);
        target.wizard.total.push_back(seconds);
        return seconds;
    }

    // The same files by hand: one curl for all, md5sum -c, cp -r onto an empty target (and sync -d of
    // the copies onto the card folder).
    double ByHand(Target& target)
    {
        const fs::path downloads = m_root / "hand/downloads";
        const fs::path destination = HandTarget(target);
        tv::bench::FreshFolder(downloads);
        tv::bench::FreshFolder(destination);
        ::sync();
        std::vector<std::string> curl = {"curl", "-fsS", "--create-dirs"};
        for (const auto& [url, local] : m_files)
        {
            curl.push_back("-o");
            curl.push_back((downloads / local).string());
            curl.push_back(url);
        }
        const double start = Now();
        if (RunProgram(curl) != 0)
            throw std::runtime_error("curl failed");
        const double downloaded = Now();
        const std::string sums = (m_root / "hand/sums.md5").string();
        if (RunProgram({"sh", "-c", "cd '" + downloads.string() + "' && md5sum --quiet -c '" + sums + "'"}) !=
            0)
            throw std::runtime_error("md5sum -c failed");
        const double checked = Now();
        if (RunProgram({"cp", "-r", downloads.string() + "/.", destination.string()}) != 0)
            throw std::runtime_error("cp failed");
        if (!target.device)
        {
            std::vector<std::string> sync = {"sync", "-d"};
            for (const auto& file : m_files)
                sync.push_back((destination / file.second).string());
            if (RunProgram(sync) != 0)
                throw std::runtime_error("sync failed");
        }
        const double end = Now();
        if (++target.byHandRuns == 1)
            return end - start;
        target.byHand.AddStage("curl", downloaded - start);
        target.byHand.AddStage("md5sum -c", checked - downloaded);
        target.byHand.AddStage(target.device ? "cp -r" : "cp -r + sync -d", end - checked);
        target.byHand.total.push_back(end - start);
        return end - start;
    }

    // Each file installed by the wizard holds the bytes of the one copied by hand.
    void Check(const Target& target) const
    {
        const fs::path installed = target.device ? m_root / "device/Storage Card/Corvanta Tarvessa"
                                                 : m_root / "card/Corvanta Tarvessa";
        for (const auto& [url, local] : m_files)
            tv::bench::ExpectSameFile((installed / local).string(), (HandTarget(target) / local).string());
        ++target.checkedRounds;
    }

private:
    fs::path HandTarget(const Target& target) const
    {
        return target.device ? m_root / "hand/device/Storage Card/Corvanta Tarvessa"
                             : m_root / "hand/card/Corvanta Tarvessa";
    }

    void WriteSums()
    {
        std::string text;
        const DemoCatalogue catalogue = MakeCatalogue();
        size_t index = 0;
        for (const DemoPackage& package : catalogue.packages)
            for (const DemoFile& file : package.files)
            {
                const std::string bytes = tools::demo_server::MakeFileContent(file);
                text += tools::demo_server::Md5Hex(bytes) + "  " + m_files[index++].second + "\n";
            }
        WriteText(m_root / "hand/sums.md5", text);
    }

    tv::bench::TempRoot m_temp{"tv-end-to-end"};
    const fs::path m_root = m_temp.Path();
    std::unique_ptr<tv::bench::DemoServerProcess> m_server;
    std::vector<std::pair<std::string, std::string>> m_files; // URL, path below the downloads
    uint64_t m_totalBytes = 0;
};

Rig* g_rig = nullptr;
Target g_card{"card folder", false, {}, {}, {}};
Target g_device{"simulated device", true, {}, {}, {}};

void BM_EndToEnd(benchmark::State& state, Target* target)
{
    tv::bench::RunChecked(
        state, target->figures, [target] { return g_rig->Wizard(*target); },
        [target] { return g_rig->ByHand(*target); }, [target] { g_rig->Check(*target); });
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_rig->TotalBytes()));
}

BENCHMARK_CAPTURE(BM_EndToEnd, card, &g_card)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EndToEnd, device, &g_device)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void PrintStages(const char* who, const Way& way)
{
    const double total = tv::bench::Interleaved::Median(way.total);
    if (way.total.empty())
        return;
    std::printf("  %s, median stages:", who);
    for (const std::string& name : way.stageOrder)
    {
        const double seconds = tv::bench::Interleaved::Median(way.stages.at(name));
        std::printf(" %s %.3f s (%.0f%%);", name.c_str(), seconds, total > 0 ? 100 * seconds / total : 0);
    }
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (std::getenv("DISPLAY") == nullptr)
    {
        std::fprintf(stderr, "bench_end_to_end needs a display: run it under xvfb-run\n");
        return 2;
    }
    int result = 0;
    try
    {
        Rig rig;
        g_rig = &rig;
        benchmark::RunSpecifiedBenchmarks();
        g_rig = nullptr;
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "benchmark failed: %s\n", error.what());
        result = 1;
    }
    benchmark::Shutdown();
    std::printf("installed files compared with the ones copied by hand: %d rounds onto the card folder, %d "
                "onto the simulated device, %s\n",
                g_card.checkedRounds, g_device.checkedRounds, result == 0 ? "all equal" : "see the failure");
    g_card.figures.Print("install onto the card folder", "by hand", "s", 1, 1.15);
    PrintStages("wizard", g_card.wizard);
    PrintStages("by hand", g_card.byHand);
    g_device.figures.Print("install onto the simulated device", "by hand", "s", 1, 1.3);
    PrintStages("wizard", g_device.wizard);
    PrintStages("by hand", g_device.byHand);
    return result;
}
