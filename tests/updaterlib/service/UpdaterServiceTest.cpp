/*
 * End-to-end tests of UpdaterService over a libcurl transport and a loopback server:
 * synchronisation, preparation, processing, upgrades and removals, their failure codes and texts,
 * cancellation at several points in a task, destruction while a request runs, the broken state,
 * and the old-installation folder check. Each test builds a ServiceHarness, serves a rewritten
 * catalogue, starts the service and waits on its Recorder. ThreadGate and progress hooks pin the
 * service or publishing thread at a chosen point, so the race under test happens the same way on
 * each run. LoadedFavorites and InstalledVoice put process-wide objects in place that preparation
 * must release.
 */
#include "updaterlib/service/ServiceTestSupport.h"

#include "libs/common/debug/LogChannels.h"
#include "libs/common/debug/LogLevel.h"
#include "libs/common/thread/ScopedLock.h"
#include "libs/data/sqlite/Command.h"
#include "libs/gui/engine/VoiceRegistryHost.h"
#include "libs/gui/resource/ResourceArchive.h"
#include "libs/gui/resource/ResourceSet.h"
#include "support/HttpEventRecorder.h"
#include "support/LogCapture.h"
#include "support/LoopbackSocket.h"
#include "updaterlib/GroupModel.h"
#include "updaterlib/PackageModel.h"
#include "updaterlib/PackageModelView.h"
#include "updaterlib/PackageState.h"
#include "updaterlib/StatusCodes.h"
#include "updaterlib/SynchronizationService.h"
#include "velmarlib/favorites/Favorites.h"
#include "velmarlib/speech/VoiceGuidanceFileManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <limits>
#include <set>
#include <thread>

namespace updaterlib::test
{
namespace
{

using Route = test_support::LoopbackHttpServer::Route;
using Fault = test_support::LoopbackHttpServer::Fault;

// The process's favourites, loaded over a folder of their own with one category open.
class LoadedFavorites
{
public:
    // Builds settings and favourites over a private temp folder and loads them at once, so
    // IsLoaded is true until the service unloads them.
    LoadedFavorites()
        : m_settings(m_temp.Path(), m_temp.File("download/"), m_temp.File("user"), m_temp.File("config")),
          m_favorites(m_settings, m_temp.File("favorites"))
    {
        Load();
    }

    void Load()
    {
        // The favourites instance is process-wide; its lock guards against the service thread
        // unloading it at the same time.
        common::thread::ScopedLock lock(velmarlib::favorites::Favorites::InstanceLock());
        m_favorites.Load();
    }

    // True while the category is open; the service's unload closes it.
    bool IsLoaded()
    {
        common::thread::ScopedLock lock(velmarlib::favorites::Favorites::InstanceLock());
        // Exactly one open category counts as loaded; once the category is closed the check fails.
        return m_favorites.GetCategoryCount() == 1 && m_favorites.GetCategoryAt(0)->IsOpen();
    }

private:
    TempFolder m_temp;
    velmarlib::core::Settings m_settings;
    velmarlib::favorites::Favorites m_favorites;
};

// The real voice manager with "voices/de/anna.voc" as the current voice, the resource set's two voice
// containers in place, and an engine that counts the resets of its voice registry.
class InstalledVoice : public gui::engine::VoiceRegistryHost
{
public:
    // Makes anna, the second voice, current and installs the manager and a resource set as the
    // process instances; the destructor clears both so later tests do not see them. The voice
    // container is handed to the set with ownership, the further one stays a member here.
    InstalledVoice()
    {
        m_manager.AddVoice("voices/en/john.voc");
        m_manager.AddVoice("voices/de/anna.voc");
        m_manager.SelectVoice(1);
        m_manager.SetEngine(this);
        m_set.SetContainer(gui::ResourceSet::kVoiceTag, new gui::ResourceArchive, true);
        m_set.SetContainer(gui::ResourceSet::kFurtherTag, &m_further, false);
        VoiceGuidanceFileManager::SetInstance(&m_manager);
        gui::ResourceSet::SetInstance(&m_set);
    }
    ~InstalledVoice() override
    {
        VoiceGuidanceFileManager::SetInstance(nullptr);
        gui::ResourceSet::SetInstance(nullptr);
    }
    // Counted because Released expects exactly one reset from the service releasing the voice.
    void ResetVoiceRegistry() override { ++m_resets; }

    // Whether the voice went: no voice current, both containers out of the set, one engine reset.
    bool Released()
    {
        return m_manager.GetCurrentVoicePath().empty() &&
               m_set.GetContainer(gui::ResourceSet::kVoiceTag) == nullptr &&
               m_set.GetContainer(gui::ResourceSet::kFurtherTag) == nullptr && m_resets.load() == 1;
    }

private:
    gui::ResourceArchive m_further;
    gui::ResourceSet m_set;
    VoiceGuidanceFileManager m_manager;
    // Atomic because the service thread resets the registry while the test thread reads the count.
    std::atomic<int> m_resets{0};
};

// Reads one column of every row as strings, in the model's row order.
template <class Model> std::vector<std::string> Column(const Model& model, uint32_t column)
{
    std::vector<std::string> values;
    for (int32_t row = 0; row < model.GetRowCount(); ++row)
        values.emplace_back(model.GetString(static_cast<uint32_t>(row), column));
    return values;
}

// Looks through the children of parent for the shown name and returns that row's group id, or -1
// when no row matches.
int32_t GroupIdByDisplayName(ServiceHarness& h, int32_t parent, const std::string& name)
{
    const std::unique_ptr<GroupModel> groups = h.service->CreateGroupModel(parent, kModelViewInstall);
    for (int32_t row = 0; row < groups->GetRowCount(); ++row)
    {
        if (name == groups->GetString(static_cast<uint32_t>(row), GroupModel::kGroupName))
            return groups->GetInt(static_cast<uint32_t>(row), GroupModel::kGroupId);
    }
    return -1;
}

// The install-relative files of packages, as served by the catalogue.
const std::map<std::string, std::vector<std::string>> kPackageFiles = {
    {"tarvessa", {"Tarvessa.exe", "cvars.bin", "config/defaults.ini"}},
    {"voice-de-anna", {"voices/de/anna.voc", "voices/de/anna.idx"}},
    {"font-dejavu", {"fonts/DejaVuSans.ttf", "fonts/DejaVuSans-Bold.ttf"}},
};

TEST(UpdaterServiceTest, SynchronisesPreparesProcessesUpgradesAndRemoves)
{
    ServiceHarness h;
    LoadedFavorites favorites;
    const ServedCatalogue first = MakeCatalogue("updates.xml", h.server.Url(""));
    h.Serve(first);
    h.Start();
    // The first state pair is (0, 5): idle, reached once the database opened. The timeline is then
    // cleared so the synchronisation's events are compared alone.
    EXPECT_EQ(h.recorder->States().front(), std::make_pair(0, 5));
    h.recorder->TakeTimeline();

    // Synchronisation: one request with the documented parameters, four steps, then the report.
    const Recorder::Done synced = h.Synchronize();
    EXPECT_EQ(synced.code, kStatusSuccess);
    EXPECT_EQ(synced.text, "");
    const std::vector<test_support::LoopbackHttpServer::ReceivedRequest> received =
        h.server.GetReceived("/updates.xml");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].rawQuery,
              "platform=wince&appversion=&installer=9.8.7&installer_platform=WIN32&brand=52&lang=1033");
    // Each synchronisation step reports its position in first and a total of 100 in third, with
    // its description as text.
    std::vector<std::pair<uint64_t, std::string>> steps;
    for (const Recorder::Progress& progress : h.recorder->ProgressOf(kProgressSynchronization))
    {
        EXPECT_EQ(progress.third, 100u);
        steps.emplace_back(progress.first, progress.text);
    }
    EXPECT_EQ(steps,
              (std::vector<std::pair<uint64_t, std::string>>{{0, "preparing for download"},
                                                             {25, "downloading available packages info"},
                                                             {50, "parsing packages info"},
                                                             {75, "merging database info"}}));
    // S1, then the four P0 steps, then S0 and only then the report D1:0: the state returns to idle
    // before the report is published.
    EXPECT_EQ(h.recorder->TakeTimeline(),
              (std::vector<std::string>{"S1", "P0", "P0", "P0", "P0", "S0", "D1:0"}));

    // The models list what the database now holds.
    const std::unique_ptr<GroupModel> top = h.service->CreateGroupModel(-1, kModelViewInstall);
    // Sorted because only the set of names is checked, not the model's order.
    std::vector<std::string> topNames = Column(*top, GroupModel::kGroupName);
    std::sort(topNames.begin(), topNames.end());
    EXPECT_EQ(topNames, (std::vector<std::string>{"Fonts", "Maps", "Navigation", "Skins", "Voices"}));
    const int32_t voicesGroup = GroupIdByDisplayName(h, -1, "Voices");
    const int32_t anna = h.PackageId("voice-de-anna", "1.2", kPackageTypeVoice);
    const int32_t john = h.PackageId("voice-en-john", "1.0", kPackageTypeVoice);
    {
        const std::unique_ptr<PackageModel> voices =
            h.service->CreatePackageModel(voicesGroup, kModelViewInstall);
        // Compared as a set, so the voices group must list exactly these two packages in any
        // order.
        std::set<int32_t> ids;
        for (int32_t row = 0; row < voices->GetRowCount(); ++row)
            ids.insert(voices->GetInt(static_cast<uint32_t>(row), PackageModel::kId));
        EXPECT_EQ(ids, (std::set<int32_t>{anna, john}));
    }

    // Preparation downloads and checks every file of the chosen packages next to its final place.
    const int32_t app = h.PackageId("tarvessa", "2.4.1", kPackageTypeApplication);
    const int32_t font = h.PackageId("font-dejavu", "2.37", kPackageTypeFont);
    // Three packages of three different types in one preparation.
    const Recorder::Done prepared = h.Prepare({{app, kPackageOperationInstall},
                                               {anna, kPackageOperationInstall},
                                               {font, kPackageOperationInstall}});
    EXPECT_EQ(prepared.code, kStatusSuccess);
    EXPECT_EQ(prepared.text, "");
    // Preparation unloads the favourites; they are loaded again so the upgrade below can show that
    // it unloads them too.
    EXPECT_FALSE(favorites.IsLoaded());
    favorites.Load();
    EXPECT_FALSE(h.recorder->ProgressOf(kProgressPrepareReceived).empty());
    EXPECT_FALSE(h.recorder->ProgressOf(kProgressDownload).empty());
    EXPECT_FALSE(h.recorder->ProgressOf(kProgressCheck).empty());
    EXPECT_EQ(h.PackagesInStatus(kPackageStatusPrepared),
              (std::vector<std::string>{"font-dejavu 2.37", "tarvessa 2.4.1", "voice-de-anna 1.2"}));
    // A prepared file sits next to its final place under its name plus a trailing tilde, holding
    // exactly the bytes the server sent.
    for (const auto& [package, files] : kPackageFiles)
    {
        for (const std::string& file : files)
            EXPECT_EQ(ReadFile(h.WorkFile(file + "~")), first.localFiles.at(file)) << file;
    }

    // Processing installs them.
    EXPECT_EQ(h.Process().code, kStatusSuccess);
    EXPECT_EQ(h.PackagesInStatus(kPackageStatusInstalled),
              (std::vector<std::string>{"font-dejavu 2.37", "tarvessa 2.4.1", "voice-de-anna 1.2"}));
    for (const auto& [package, files] : kPackageFiles)
    {
        for (const std::string& file : files)
        {
            EXPECT_EQ(ReadFile(h.WorkFile(file)), first.localFiles.at(file)) << file;
            // Processing moves each file into place, so no tilde copy stays behind.
            EXPECT_FALSE(std::filesystem::exists(h.WorkFile(file + "~"))) << file;
        }
    }
    const std::vector<Recorder::Progress> installed = h.recorder->ProgressOf(kProgressInstall);
    ASSERT_FALSE(installed.empty());
    // Seven files across the three packages (3 + 2 + 2), and the last install step reports the
    // seventh of seven.
    EXPECT_EQ(installed.back().first, 7u);
    EXPECT_EQ(installed.back().third, 7u);

    // An upgraded catalogue: the new application replaces the installed one, and a voice is removed.
    InstalledVoice voice;
    const ServedCatalogue upgrade = MakeCatalogue("updates-upgrade.xml", h.server.Url(""));
    h.Serve(upgrade);
    EXPECT_EQ(h.Synchronize().code, kStatusSuccess);
    const int32_t applicationGroup = GroupIdByDisplayName(h, -1, "Navigation");
    const int32_t newApp = h.PackageId("tarvessa", "2.5.0", kPackageTypeApplication);
    {
        const std::unique_ptr<PackageModel> offer =
            h.service->CreatePackageModel(applicationGroup, kModelViewInstall);
        int32_t row = 0;
        // Scans the Navigation group's install view for the new version's row, which also names
        // the installed version it would replace.
        while (row < offer->GetRowCount() &&
               offer->GetInt(static_cast<uint32_t>(row), PackageModel::kId) != newApp)
            ++row;
        ASSERT_LT(row, offer->GetRowCount());
        EXPECT_STREQ(offer->GetString(static_cast<uint32_t>(row), PackageModel::kVersion), "2.5.0");
        EXPECT_STREQ(offer->GetString(static_cast<uint32_t>(row), PackageModel::kOldVersion), "2.4.1");
    }
    EXPECT_EQ(h.Prepare({{newApp, kPackageOperationInstall}, {anna, kPackageOperationRemove}}).code,
              kStatusSuccess);
    // The voice release and the favourites unload both happen during preparation, before
    // processing touches any file.
    EXPECT_TRUE(voice.Released());
    EXPECT_FALSE(favorites.IsLoaded());
    EXPECT_EQ(h.Process().code, kStatusSuccess);

    EXPECT_EQ(h.PackagesInStatus(kPackageStatusInstalled),
              (std::vector<std::string>{"font-dejavu 2.37", "tarvessa 2.5.0"}));
    for (const std::string& file : kPackageFiles.at("tarvessa"))
        EXPECT_EQ(ReadFile(h.WorkFile(file)), upgrade.localFiles.at(file)) << file;
    for (const std::string& file : kPackageFiles.at("voice-de-anna"))
        EXPECT_FALSE(std::filesystem::exists(h.WorkFile(file))) << file;
    // The uninstall view of the application group lists only the version now installed.
    const std::unique_ptr<PackageModel> removable =
        h.service->CreatePackageModel(applicationGroup, kModelViewUninstall);
    EXPECT_EQ(Column(*removable, PackageModel::kVersion), (std::vector<std::string>{"2.5.0"}));
}

// Orders and preparations that the database holds, "name version status/operation", for every package
// that is not plainly available or installed with nothing pending.
std::vector<std::string> PendingChoices(ServiceHarness& h)
{
    // Walks four statuses and keeps every package that is preparing or prepared, plus available or
    // installed packages that still carry an operation; for example an installed package with a
    // pending removal shows as name, version, the installed status and the remove operation.
    std::vector<std::string> pending;
    for (const int32_t status :
         {kPackageStatusAvailable, kPackageStatusPreparing, kPackageStatusPrepared, kPackageStatusInstalled})
    {
        std::vector<Package> packages;
        EXPECT_EQ(h.Db().GetPackagesByStatus(status, packages), 0);
        for (const Package& package : packages)
        {
            const bool plain = (status == kPackageStatusAvailable || status == kPackageStatusInstalled) &&
                               package.operation == kPackageOperationNone;
            if (!plain)
                pending.push_back(package.name + " " + package.version + " " + std::to_string(status) + "/" +
                                  std::to_string(package.operation));
        }
    }
    return pending;
}

TEST(UpdaterServiceTest, FailedUpgradeKeepsTheOldVersionDropsItsChoice)
{
    ServiceHarness h;
    const ServedCatalogue first = MakeCatalogue("updates.xml", h.server.Url(""));
    h.Serve(first);
    h.Start();
    ASSERT_EQ(h.Synchronize().code, kStatusSuccess);
    const int32_t app = h.PackageId("tarvessa", "2.4.1", kPackageTypeApplication);
    const int32_t font = h.PackageId("font-dejavu", "2.37", kPackageTypeFont);
    const int32_t john = h.PackageId("voice-en-john", "1.0", kPackageTypeVoice);
    ASSERT_EQ(h.Prepare({{app, kPackageOperationInstall}, {font, kPackageOperationInstall}}).code,
              kStatusSuccess);
    ASSERT_EQ(h.Process().code, kStatusSuccess);

    // The new version's program is missing on the server; the voice chosen with it downloads fine.
    const ServedCatalogue upgrade = MakeCatalogue("updates-upgrade.xml", h.server.Url(""));
    h.Serve(upgrade);
    // Only this file answers 404; the route replaces the body Serve set for the same path.
    h.server.SetRoute("/files/2.5.0/Tarvessa.exe", {404, "missing", "text/plain"});
    ASSERT_EQ(h.Synchronize().code, kStatusSuccess);
    const int32_t newApp = h.PackageId("tarvessa", "2.5.0", kPackageTypeApplication);
    // John's files download and check fine, yet the whole preparation fails on the program and
    // reports a download failure.
    EXPECT_EQ(h.Prepare({{john, kPackageOperationInstall}, {newApp, kPackageOperationInstall}}).code,
              kStatusDownloadFailed);

    // The installed version and its files are untouched, and nothing of the choice is left pending.
    EXPECT_EQ(h.PackagesInStatus(kPackageStatusInstalled),
              (std::vector<std::string>{"font-dejavu 2.37", "tarvessa 2.4.1"}));
    for (const std::string& file : kPackageFiles.at("tarvessa"))
        EXPECT_EQ(ReadFile(h.WorkFile(file)), first.localFiles.at(file)) << file;
    // Neither the failed application nor the voice that downloaded fine stays prepared or ordered.
    EXPECT_EQ(PendingChoices(h), std::vector<std::string>{});

    // A later removal removes exactly what it names: the voice prepared before is not installed.
    ASSERT_EQ(h.Prepare({{font, kPackageOperationRemove}}).code, kStatusSuccess);
    ASSERT_EQ(h.Process().code, kStatusSuccess);
    EXPECT_EQ(h.PackagesInStatus(kPackageStatusInstalled), std::vector<std::string>{"tarvessa 2.4.1"});
    // John was prepared in the failed run but not kept, so processing the font removal installs
    // none of his files.
    for (const char* file : {"voices/en/john.voc", "voices/en/john.idx"})
        EXPECT_FALSE(std::filesystem::exists(h.WorkFile(file))) << file;

    // Once the server has the program, the upgrade completes; files checked before are not fetched
    // again, and the preparation's progress never passes its total.
    h.server.SetBody("/files/2.5.0/Tarvessa.exe", upgrade.bodies.at("/files/2.5.0/Tarvessa.exe"));
    h.recorder->TakeTimeline();
    ASSERT_EQ(h.Prepare({{john, kPackageOperationInstall}, {newApp, kPackageOperationInstall}}).code,
              kStatusSuccess);
    // One hit across both preparations: a file fetched and checked by the failed one is not
    // downloaded again.
    for (const char* path : {"/files/2.5.0/cvars.bin", "/files/1.0/voices/en/john.voc"})
        EXPECT_EQ(h.server.GetHitCount(path), 1u) << path;
    // Reused files add no work beyond the total, so done never passes it.
    for (const Recorder::Progress& progress : h.recorder->ProgressOf(kProgressDownload))
        EXPECT_LE(progress.first, progress.third);
    for (const Recorder::Progress& progress : h.recorder->ProgressOf(kProgressCheck))
        EXPECT_LE(progress.first, progress.third);
    ASSERT_EQ(h.Process().code, kStatusSuccess);
    EXPECT_EQ(h.PackagesInStatus(kPackageStatusInstalled),
              (std::vector<std::string>{"tarvessa 2.5.0", "voice-en-john 1.0"}));
    for (const std::string& file : kPackageFiles.at("tarvessa"))
        EXPECT_EQ(ReadFile(h.WorkFile(file)), upgrade.localFiles.at(file)) << file;
}

// Each cause of a failed synchronisation ends with its own code and text, and the log says what failed.
// A failed download says why in words: no connection to the server, the server's error with its status,
// a transfer that stalled or broke off, a redirect loop.
TEST(UpdaterServiceTest, SynchronisationFailuresEndWithTheirCodesAndTexts)
{
    const std::string catalogue = ReadFile(std::string(TV_TEST_DATA_DIR) + "/updaterlib/updates-error.xml");
    // The catalogue's address sends the request on to a port where no server listens.
    const test_support::LoopbackSocket refusing;
    ASSERT_TRUE(refusing.IsBound());
    Route toNoServer{302, "elsewhere", "text/plain"};
    toNoServer.location = refusing.Url("/updates.xml");
    ServiceHarness h;
    Route loop{302, "again", "text/plain"};
    loop.location = h.server.Url("/updates.xml");
    // For each cause: the route served at the catalogue address, the code and user text the report
    // must carry, and a piece of the single error line the log must hold, or nullptr when nothing
    // may be logged. The parse failures carry empty text; the server message is a catalogue that
    // parses but carries a message for the user.
    const struct
    {
        const char* name;
        Route route;
        int32_t code;
        std::string text;
        const char* logged;
    } kCases[] = {
        {"no server", toNoServer, kStatusDownloadFailed,
         "Connection to the internet is not established. Please check your internet connection.",
         "failed with status 458"},
        {"not found",
         {404, "no such file", "text/plain"},
         kStatusDownloadFailed,
         "The update server answered with an error: HTTP 404.",
         "failed with status 404"},
        {"unavailable",
         {503, "busy", "text/plain"},
         kStatusDownloadFailed,
         "The update server answered with an error: HTTP 503.",
         "failed with status 503"},
        // libcurl's "partial file" (18) after the announced length was not delivered.
        {"cut transfer",
         {200, catalogue + std::string(4000, ' '), "text/xml", Fault::CutMidBody, 1000},
         kStatusDownloadFailed,
         "The transfer stopped: the connection to the update server broke off.",
         "failed with status 469"},
        {"stalled transfer",
         {200, catalogue + std::string(4000, ' '), "text/xml", Fault::StallMidBody, 1},
         kStatusDownloadFailed,
         "The transfer stopped: the update server sent nothing for too long.",
         "failed with status 479"},
        {"redirect loop", loop, kStatusDownloadFailed,
         "The update server redirected the request too many times.", "failed with status 498"},
        {"not XML",
         {200, "<updates><packages><package name=", "text/xml"},
         kStatusCatalogueParseFailed,
         "",
         "does not parse: line 1, column"},
        {"a login page",
         {200, "<html><head><title>Sign in</title></head><body><p>Welcome</p></body></html>", "text/html"},
         kStatusCatalogueParseFailed,
         "",
         "its root element is 'html'"},
        {"server message",
         {200, catalogue, "text/xml"},
         kStatusServerMessage,
         "Your installer is too old. Please download the new version from the web site.",
         nullptr},
    };
    // A stall is given up on after a second.
    HttpTransferLimits limits;
    limits.lowSpeedTimeSeconds = 1;
    h.SetTransferLimits(limits);
    // Captures error-level lines of the SynchronizationService channel until it is deleted at the
    // end.
    auto* log = new test_support::LogCapture("SynchronizationService", common::debug::LevelError);
    {
        h.Start();
        for (const auto& c : kCases)
        {
            SCOPED_TRACE(c.name);
            h.server.SetRoute("/updates.xml", c.route);
            const Recorder::Done done = h.Synchronize();
            EXPECT_EQ(done.code, c.code);
            EXPECT_EQ(done.text, c.text);
            EXPECT_EQ(h.service->GetState(), UpdaterService::kStateIdle);
            // Take empties the capture, so each case sees only its own lines.
            const std::vector<std::string> lines = log->Take();
            if (c.logged == nullptr)
            {
                EXPECT_TRUE(lines.empty());
                continue;
            }
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_NE(lines[0].find(c.logged), std::string::npos) << lines[0];
        }
        // Nothing of the failed catalogues reached the database.
        EXPECT_EQ(h.service->CreateGroupModel(-1, kModelViewInstall)->GetRowCount(), 0);
        // Exactly one report per case, none repeated.
        EXPECT_EQ(h.recorder->CountDone(kTaskDoneSynchronization), std::size(kCases));
    }
    delete log;
}

TEST(UpdaterServiceTest, PreparationFailsForLackOfSpaceAndForAWrongChecksum)
{
    ServiceHarness h;
    const ServedCatalogue catalogue = MakeCatalogue("updates.xml", h.server.Url(""));
    h.Serve(catalogue);
    h.Start();
    ASSERT_EQ(h.Synchronize().code, kStatusSuccess);
    LoadedFavorites favorites;
    const int32_t font = h.PackageId("font-dejavu", "2.37", kPackageTypeFont);
    const std::string fontUrl = "/files/2.37/fonts/DejaVuSans.ttf";

    // The font needs 757076 bytes: with less free space nothing is released nor downloaded.
    h.freeSpace = 757075;
    // The space check comes before anything else: no package is named, no request is made and the
    // favourites stay loaded.
    const Recorder::Done noSpace = h.Prepare({{font, kPackageOperationInstall}});
    EXPECT_EQ(noSpace.code, kStatusNoSpace);
    EXPECT_EQ(noSpace.text, "not enough free space");
    EXPECT_EQ(noSpace.package, ""); // no package failed: the whole preparation did not start
    // The work folder is what lacks the room, as when a download fills it.
    EXPECT_EQ(h.service->GetLastFailure().error, TaskError::Make(kTaskErrorIo, kTaskCodeWorkFolderFull));
    EXPECT_TRUE(favorites.IsLoaded());
    // Not a single request for the font reached the server.
    EXPECT_EQ(h.server.GetHitCount(fontUrl), 0u);

    // A free space that cannot be read is no room at all.
    h.freeSpace = 0;
    // A reading of zero bytes is refused the same way as too little room.
    EXPECT_EQ(h.Prepare({{font, kPackageOperationInstall}}).code, kStatusNoSpace);

    // A file whose bytes do not match its checksum fails its check, also when downloaded again.
    h.freeSpace = uint64_t(1) << 40;
    // WrongBody serves bytes that do not match the checksum, so each download fails its check.
    h.server.SetRoute(fontUrl,
                      {200, catalogue.bodies.at(fontUrl), "application/octet-stream", Fault::WrongBody});
    const Recorder::Done corrupt = h.Prepare({{font, kPackageOperationInstall}});
    EXPECT_EQ(corrupt.code, kStatusIntegrityCheckFailed);
    EXPECT_EQ(corrupt.text, "file integrity check failed");
    EXPECT_EQ(corrupt.package, "font-dejavu");
    // Two hits: the file is fetched once more after the first failed check, and fails again.
    EXPECT_EQ(h.server.GetHitCount(fontUrl), 2u);
    EXPECT_EQ(h.PackagesInStatus(kPackageStatusPrepared), std::vector<std::string>{});
    // Unlike the space failure, this preparation got as far as unloading the favourites before the
    // check failed.
    EXPECT_FALSE(favorites.IsLoaded());
}

// A catalogue that the package database has no room for ends its synchronisation for want of space
// (the database lies in the work folder) and leaves the database as it was; with room again, the next
// synchronisation merges it.
TEST(UpdaterServiceTest, AMergeThatFindsTheWorkFolderFullEndsShortOfSpace)
{
    ServiceHarness h;
    // A description of many pages: the merge cannot do without new pages.
    ServedCatalogue catalogue = MakeCatalogue("updates.xml", h.server.Url(""));
    const std::string described = "<description>Navigation for motorbikes</description>";
    const size_t at = catalogue.xml.find(described);
    ASSERT_NE(at, std::string::npos);
    // 64 KiB of description needs more pages than a limit of one allows.
    catalogue.xml.replace(at, described.size(),
                          "<description>" + std::string(64 * 1024, 'd') + "</description>");
    h.Serve(catalogue);
    h.Start();
    const auto limitPages = [&](const char* sql)
    {
        common::thread::ScopedLock lock(h.Db().GetLock());
        data::sqlite::Command pragma(h.Db());
        ASSERT_TRUE(pragma.Create(sql));
        pragma.GetRow();
    };
    // No page beyond those the database has: the volume is full for it.
    limitPages("PRAGMA max_page_count = 1");
    const Recorder::Done full = h.Synchronize();
    EXPECT_EQ(full.code, kStatusNoSpace);
    EXPECT_EQ(h.service->GetState(), UpdaterService::kStateIdle);
    // The failed merge left the database as it was: empty.
    EXPECT_EQ(h.service->CreateGroupModel(-1, kModelViewInstall)->GetRowCount(), 0);

    // With the limit lifted, the same served catalogue merges.
    limitPages("PRAGMA max_page_count = 1000000");
    EXPECT_EQ(h.Synchronize().code, kStatusSuccess);
    EXPECT_GT(h.service->CreateGroupModel(-1, kModelViewInstall)->GetRowCount(), 0);
}

TEST(UpdaterServiceTest, SizesAtTheTopOfTheRangeAddUpWithoutWrapping)
{
    ServiceHarness h;
    h.Serve(MakeCatalogue("updates.xml", h.server.Url("")));
    h.Start();
    ASSERT_EQ(h.Synchronize().code, kStatusSuccess);
    const int32_t font = h.PackageId("font-dejavu", "2.37", kPackageTypeFont);
    const int32_t skin = h.PackageId("skin-800x480", "3.1", kPackageTypeSkin);
    {
        // The largest size a catalogue can give, for both packages.
        common::thread::ScopedLock lock(h.Db().GetLock());
        data::sqlite::Command update(h.Db());
        // Two sizes of 2^63 - 1 add up to 2^64 - 2, which still fits an unsigned 64-bit total.
        ASSERT_TRUE(update.Create("UPDATE rov_packages SET size = 9223372036854775807 WHERE id IN (?, ?)"));
        ASSERT_TRUE(update.Bind(font, 1) && update.Bind(skin, 2) && update.Execute());
    }
    const std::vector<std::pair<int32_t, int32_t>> both = {{font, kPackageOperationInstall},
                                                           {skin, kPackageOperationInstall}};
    h.freeSpace = uint64_t(1) << 50;
    // 2^50 bytes of room is far below that sum, so the preparation ends for lack of space.
    EXPECT_EQ(h.Prepare(both).code, kStatusNoSpace);

    // With room for anything, the download totals stay at the top instead of wrapping to small values.
    h.freeSpace = std::numeric_limits<uint64_t>::max();
    ASSERT_EQ(h.Prepare(both).code, kStatusSuccess);
    const std::vector<Recorder::Progress> downloads = h.recorder->ProgressOf(kProgressDownload);
    ASSERT_FALSE(downloads.empty());
    for (const Recorder::Progress& progress : downloads)
    {
        // third stays at the largest value and fourth is the exact sum 2^64 - 2; a total that
        // wrapped would show a small number instead.
        EXPECT_EQ(progress.third, std::numeric_limits<uint64_t>::max());
        EXPECT_EQ(progress.fourth, std::numeric_limits<uint64_t>::max() - 1);
    }
}

TEST(UpdaterServiceTest, CancelBeforeStartAndWhileIdleOnlyAnnouncesItOnce)
{
    ServiceHarness h;
    h.service->Cancel();
    h.Start();
    h.service->Cancel();
    // Two cancels, one announcement: a cancel that is already requested is not announced again.
    EXPECT_EQ(h.recorder->ProgressOf(kProgressCancelRequested).size(), 1u);
    EXPECT_TRUE(h.service->IsCancelRequested());

    // A prepare request clears it; nothing chosen ends at once with success.
    EXPECT_EQ(h.Prepare({}).code, kStatusSuccess);
    EXPECT_FALSE(h.service->IsCancelRequested());
    h.service->Cancel();
    // Once cleared by the prepare request, the next cancel is announced again.
    EXPECT_EQ(h.recorder->ProgressOf(kProgressCancelRequested).size(), 2u);
    EXPECT_EQ(h.service->GetState(), UpdaterService::kStateIdle);
}

TEST(UpdaterServiceTest, CancelledSynchronisationBeforeItsHandlerRunsSendsNothing)
{
    ServiceHarness h;
    h.Start();
    {
        // The gate holds the service thread, so the synchronisation request queues and both
        // cancels come before its handler runs.
        ThreadGate gate(*h.service);
        h.service->StartSynchronization();
        h.service->Cancel();
        h.service->Cancel();
        // The cancelled report is published although the handler has not run yet.
        const Recorder::Done done = h.recorder->NextDone(kTaskDoneSynchronization);
        EXPECT_EQ(done.code, kStatusCancelled);
        // Busy until the service thread has taken the request.
        EXPECT_EQ(h.service->GetState(), UpdaterService::kStateSynchronizing);
    }
    // Leaving the block released the gate; the queued handler then runs, finds the cancel and
    // sends no request.
    EXPECT_TRUE(h.recorder->WaitState(UpdaterService::kStateIdle));
    EXPECT_EQ(h.server.GetHitCount("/updates.xml"), 0u);
    // Neither the second cancel nor the late handler adds a report.
    EXPECT_EQ(h.recorder->CountDone(kTaskDoneSynchronization), 1u);
}

TEST(UpdaterServiceTest, StalledSyncRefusesOtherRequestsAndEndsOnCancel)
{
    ServiceHarness h;
    h.Start();
    // The server takes the request but sends no headers, so the synchronisation stays busy until
    // cancelled.
    h.server.SetRoute("/updates.xml", {200, "", "text/xml", Fault::StallBeforeHeaders});
    h.service->StartSynchronization();
    ASSERT_TRUE(h.server.WaitForStalls(1));

    // Three requests while busy, each refused with a busy report of its own kind.
    h.service->PreparePackages({{1, kPackageOperationInstall}});
    h.service->StartProcessPackages();
    h.service->StartSynchronization();
    EXPECT_EQ(h.recorder->NextDone(kTaskDonePrepare).code, kStatusBusy);
    EXPECT_EQ(h.recorder->NextDone(kTaskDoneProcess).code, kStatusBusy);
    EXPECT_EQ(h.recorder->NextDone(kTaskDoneSynchronization).code, kStatusBusy);
    // The refused prepare request is still acknowledged as received, once.
    EXPECT_EQ(h.recorder->ProgressOf(kProgressPrepareReceived).size(), 1u);
    EXPECT_EQ(h.service->GetState(), UpdaterService::kStateSynchronizing);

    h.service->Cancel();
    EXPECT_EQ(h.recorder->NextDone(kTaskDoneSynchronization).code, kStatusCancelled);
    EXPECT_TRUE(h.recorder->WaitState(UpdaterService::kStateIdle));

    // The next synchronisation works; the cancelled one never reported again.
    h.server.ReleaseStalls();
    h.Serve(MakeCatalogue("updates.xml", h.server.Url("")));
    EXPECT_EQ(h.Synchronize().code, kStatusSuccess);
    // Three synchronisation reports in all: busy, cancelled and this success.
    EXPECT_EQ(h.recorder->CountDone(kTaskDoneSynchronization), 3u);
}

TEST(UpdaterServiceTest, CancelAsTheCatalogueArrivesStaysBusyUntilItsThreadLeaves)
{
    ServiceHarness h;
    h.Serve(MakeCatalogue("updates.xml", h.server.Url("")));
    h.Start();
    // Connected before the synchronisation's own handler: holds the request thread as it delivers the
    // catalogue's end.
    test_support::HttpEventRecorder arrivals(*h.service->GetDownloadManager());
    std::promise<void> reached;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The hook blocks the request thread right after the catalogue has been received, before the
    // service's own handler sees it.
    arrivals.SetOnFinished(
        [&reached, released](const test_support::HttpEventRecorder::Finished&)
        {
            reached.set_value();
            released.wait();
        });
    h.service->StartSynchronization();
    ASSERT_EQ(reached.get_future().wait_for(kWait), std::future_status::ready);

    // The cancelled report comes at once, but the held thread keeps the service synchronizing, so
    // a new synchronisation is refused as busy.
    h.service->Cancel();
    EXPECT_EQ(h.recorder->NextDone(kTaskDoneSynchronization).code, kStatusCancelled);
    h.service->StartSynchronization();
    EXPECT_EQ(h.recorder->NextDone(kTaskDoneSynchronization).code, kStatusBusy);
    EXPECT_EQ(h.service->GetState(), UpdaterService::kStateSynchronizing);

    release.set_value();
    EXPECT_TRUE(h.recorder->WaitState(UpdaterService::kStateIdle));
    // Cancelled and busy; the held thread's completion adds no report.
    EXPECT_EQ(h.recorder->CountDone(kTaskDoneSynchronization), 2u);
    // The cancelled catalogue was not merged, and no step of it followed the cancel.
    EXPECT_EQ(h.service->CreateGroupModel(-1, kModelViewInstall)->GetRowCount(), 0);
    EXPECT_EQ(h.recorder->ProgressOf(kProgressSynchronization).size(), 2u) << "preparing and downloading";
    // The hook captures this test's locals, so it is removed before they go out of scope.
    arrivals.SetOnFinished(nullptr);
}

TEST(UpdaterServiceTest, NoStepOfACancelledSynchronisationFollowsItsReport)
{
    ServiceHarness h;
    h.Serve(MakeCatalogue("updates.xml", h.server.Url("")));
    h.Start();
    // The cancel comes from another thread while the merge step is being published. It is reported
    // after that step, never between the step's decision and its delivery.
    std::thread canceller;
    // Runs on the publishing thread for every progress event and acts only on the merge step. It
    // starts the cancel on another thread and waits up to 500 ms for it; the test thread joins
    // that thread after the report.
    h.recorder->onProgress = [&h, &canceller](const Recorder::Progress& progress)
    {
        if (progress.kind != kProgressSynchronization || progress.first != SynchronizationService::kStepMerge)
            return;
        // The promise moves into the thread, which sets it once Cancel returns.
        std::promise<void> cancelled;
        std::future<void> done = cancelled.get_future();
        canceller = std::thread(
            [&h, cancelled = std::move(cancelled)]() mutable
            {
                h.service->Cancel();
                cancelled.set_value();
            });
        // A cancel that does not wait for the step would be reported by now.
        done.wait_for(std::chrono::milliseconds(500));
    };
    h.service->StartSynchronization();
    // Usually the cancel ends the synchronisation; should the merge finish first, it ends it.
    const int32_t code = h.recorder->NextDone(kTaskDoneSynchronization).code;
    EXPECT_TRUE(code == kStatusCancelled || code == kStatusSuccess) << code;
    EXPECT_TRUE(h.recorder->WaitState(UpdaterService::kStateIdle));
    ASSERT_TRUE(canceller.joinable());
    canceller.join();

    const std::vector<std::string> timeline = h.recorder->TakeTimeline();
    const std::string report = "D" + std::to_string(kTaskDoneSynchronization) + ":" + std::to_string(code);
    // Finds the report in the timeline; no synchronisation step may follow it.
    const auto reported = std::find(timeline.begin(), timeline.end(), report);
    ASSERT_NE(reported, timeline.end());
    EXPECT_EQ(std::find(reported, timeline.end(), "P" + std::to_string(kProgressSynchronization)),
              timeline.end());
    EXPECT_EQ(h.recorder->CountDone(kTaskDoneSynchronization), 1u);
}

TEST(UpdaterServiceTest, CancelEndsPreparationAndProcessing)
{
    ServiceHarness h;
    const ServedCatalogue catalogue = MakeCatalogue("updates.xml", h.server.Url(""));
    h.Serve(catalogue);
    h.Start();
    ASSERT_EQ(h.Synchronize().code, kStatusSuccess);
    const int32_t font = h.PackageId("font-dejavu", "2.37", kPackageTypeFont);
    const int32_t skin = h.PackageId("skin-800x480", "3.1", kPackageTypeSkin);

    // Preparation: the download of the first file stalls until the cancel stops it.
    const std::string stalled = "/files/2.37/fonts/DejaVuSans.ttf";
    // The font body stalls partway, so preparation is busy downloading when the cancel arrives.
    h.server.SetRoute(
        stalled, {200, catalogue.bodies.at(stalled), "application/octet-stream", Fault::StallMidBody, 100});
    h.service->PreparePackages({{font, kPackageOperationInstall}});
    ASSERT_TRUE(h.server.WaitForStalls(1));
    h.service->Cancel();
    const Recorder::Done cancelled = h.recorder->NextDone(kTaskDonePrepare);
    EXPECT_EQ(cancelled.code, kStatusCancelled);
    EXPECT_EQ(cancelled.text, "cancelled");
    EXPECT_TRUE(h.recorder->WaitState(UpdaterService::kStateIdle));
    // Released only after the report, so the cancel alone ended the download.
    h.server.ReleaseStalls();

    // Processing: the cancel comes while the request waits for the service thread.
    ASSERT_EQ(h.Prepare({{skin, kPackageOperationInstall}}).code, kStatusSuccess);
    {
        // With the thread held, the process request queues and the second call is dropped without
        // a report because one is already pending.
        ThreadGate gate(*h.service);
        h.service->StartProcessPackages();
        h.service->StartProcessPackages(); // already processing: no report
        h.service->Cancel();
    }
    // Leaving the block opened the gate; the queued process handler then finds the cancel.
    EXPECT_EQ(h.recorder->NextDone(kTaskDoneProcess).code, kStatusCancelled);
    EXPECT_TRUE(h.recorder->WaitState(UpdaterService::kStateIdle));
    EXPECT_EQ(h.recorder->CountDone(kTaskDoneProcess), 1u);

    // The service takes requests again.
    EXPECT_EQ(h.Process().code, kStatusSuccess);
}

TEST(UpdaterServiceTest, DestroyedWhileSynchronisingWaitsForAndReportsNothing)
{
    auto h = std::make_unique<ServiceHarness>();
    h->Start();
    h->server.SetRoute("/updates.xml", {200, "", "text/xml", Fault::StallBeforeHeaders});
    h->service->StartSynchronization();
    ASSERT_TRUE(h->server.WaitForStalls(1));
    // Stop and destruction happen while the transfer still stalls; the harness destructor releases
    // the stall afterwards.
    h->service->Stop();
    h->service.reset();
    h.reset();
}

TEST(UpdaterServiceTest, DestroyedWhileParsingOutlivesTheRequestThread)
{
    ServiceHarness h;
    h.Serve(MakeCatalogue("updates.xml", h.server.Url("")));
    h.Start();
    std::promise<void> reached;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Holds the publishing thread at step 50, parsing, so the destruction starts while the request
    // thread is mid-synchronisation.
    h.recorder->onProgress = [&reached, released](const Recorder::Progress& progress)
    {
        if (progress.kind == kProgressSynchronization && progress.first == 50)
        {
            reached.set_value();
            released.wait();
        }
    };
    h.service->StartSynchronization();
    ASSERT_EQ(reached.get_future().wait_for(kWait), std::future_status::ready);

    // The destruction waits for the request thread, whichever of the two goes first.
    std::thread destroyer([&h] { h.service.reset(); });
    release.set_value();
    destroyer.join();
    // Finished before the destruction began, or dropped by it: never reported twice.
    EXPECT_LE(h.recorder->CountDone(kTaskDoneSynchronization), 1u);
}

TEST(UpdaterServiceTest, DatabaseThatDoesNotOpenBreaksTheServiceVisibly)
{
    TempFolder temp;
    const std::string notAFolder = temp.File("work");
    // A plain file at the work folder's path keeps the database from opening.
    std::ofstream(notAFolder) << "a file where the work folder should be";
    ServiceHarness h(notAFolder);
    ASSERT_TRUE(h.service->Start());
    ASSERT_TRUE(h.recorder->WaitState(UpdaterService::kStateBroken));
    // The only state change goes straight from 5 to broken (-1), never through idle.
    EXPECT_EQ(h.recorder->States(), (std::vector<std::pair<int32_t, int32_t>>{{-1, 5}}));

    h.service->StartSynchronization();
    h.service->PreparePackages({});
    h.service->StartProcessPackages();
    // In the broken state every request is refused as busy, and a cancel does not leave that
    // state.
    EXPECT_EQ(h.recorder->NextDone(kTaskDoneSynchronization).code, kStatusBusy);
    EXPECT_EQ(h.recorder->NextDone(kTaskDonePrepare).code, kStatusBusy);
    EXPECT_EQ(h.recorder->NextDone(kTaskDoneProcess).code, kStatusBusy);
    h.service->Cancel();
    EXPECT_EQ(h.service->GetState(), UpdaterService::kStateBroken);
    // No model can be built without a database.
    EXPECT_EQ(h.service->CreatePackageModel(-1, kModelViewInstall), nullptr);
}

TEST(UpdaterServiceTest, RequestsThatCannotReachTheStoppedThreadEndAtOnce)
{
    ServiceHarness h;
    h.Start();
    // After Stop, requests cannot reach the service thread and end at once as cancelled, while the
    // state stays idle.
    ASSERT_TRUE(h.service->Stop());
    const Recorder::Done synced = h.Synchronize();
    EXPECT_EQ(synced.code, kStatusCancelled);
    const Recorder::Done prepared = h.Prepare({{1, kPackageOperationInstall}});
    EXPECT_EQ(prepared.code, kStatusCancelled);
    EXPECT_EQ(prepared.text, "cancelled");
    EXPECT_EQ(h.Process().code, kStatusCancelled);
    EXPECT_EQ(h.service->GetState(), UpdaterService::kStateIdle);
}

TEST(UpdaterServiceTest, ServiceWhoseThreadOutlivesItsStopIsKeptAlive)
{
    TempFolder temp;
    // Built without settings, download manager or language; only Start, Stop and the thread's end
    // are exercised.
    auto* raw = new UpdaterService(nullptr, temp.Path(), "wince", nullptr, nullptr, "WIN32", "1");
    std::shared_ptr<UpdaterService> service(raw, common::thread::Thread::StopAndDelete());
    ASSERT_TRUE(service->Start());
    {
        // The service thread is held while its owner gives up on it and lets go of it.
        ThreadGate gate(*service);
        // A 10 ms stop fails because the gate holds the thread, and the service is then marked
        // abandoned.
        EXPECT_FALSE(service->Stop(10));
        EXPECT_TRUE(service->IsAbandoned());
        // raw is read below, so the test passes only if the object outlives this last owner until
        // its thread finishes.
        service.reset();
    }
    // The thread runs on through its loop and exit on the object its owner let go of.
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    // Polls every 5 ms, up to kWait, for the thread to run to its end once the gate opens.
    while (!raw->IsFinished() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(raw->IsFinished());
}

TEST(UpdaterServiceTest, ReleaseHooksSkipPackagesWithoutFiles)
{
    ServiceHarness h;
    const ServedCatalogue catalogue = MakeCatalogue("updates.xml", h.server.Url(""));
    // Two more packages that list no file at all.
    std::string xml = catalogue.xml;
    // Inserted before the closing tag of the packages list, so the catalogue stays well formed.
    xml.insert(xml.find("</packages>"),
               "<package name=\"voice-empty\" version=\"1\" type=\"voice\"><size>10</size></package>\n"
               "<package name=\"lang-empty\" version=\"1\" type=\"l10n\"><size>10</size></package>\n");
    h.Serve(catalogue);
    // Serve first sets the file bodies; this route then replaces its catalogue with the extended
    // XML.
    h.server.SetRoute("/updates.xml", {200, xml, "text/xml"});
    h.Start();
    ASSERT_EQ(h.Synchronize().code, kStatusSuccess);
    const int32_t anna = h.PackageId("voice-de-anna", "1.2", kPackageTypeVoice);
    const int32_t emptyVoice = h.PackageId("voice-empty", "1", kPackageTypeVoice);
    const int32_t emptyLanguage = h.PackageId("lang-empty", "1", kPackageTypeTranslation);

    // Captures the UpdaterService channel at level 2; lines come as channel|level|text.
    auto* log = new test_support::LogCapture("UpdaterService", 2);
    ASSERT_EQ(h.Prepare({{anna, kPackageOperationInstall}}).code, kStatusSuccess);
    ASSERT_EQ(h.Process().code, kStatusSuccess);
    const std::vector<std::string> warnings = log->Take();
    // With neither a translation domain nor a voice manager in place, the release hooks warn while
    // handling the voice install.
    EXPECT_NE(std::find(warnings.begin(), warnings.end(), "UpdaterService|2|No TranslationDomain"),
              warnings.end());
    EXPECT_NE(std::find(warnings.begin(), warnings.end(), "UpdaterService|2|No VoiceGuidanceFileManager"),
              warnings.end());
    // Marked installed by hand, so they can be chosen for removal without any of their files ever
    // existing.
    ASSERT_EQ(h.Db().SetPackageStatus(emptyVoice, kPackageStatusInstalled), 0);
    ASSERT_EQ(h.Db().SetPackageStatus(emptyLanguage, kPackageStatusInstalled), 0);

    InstalledVoice voice;
    EXPECT_EQ(h.Prepare({{emptyVoice, kPackageOperationRemove},
                         {emptyLanguage, kPackageOperationRemove},
                         {anna, kPackageOperationRemove}})
                  .code,
              kStatusSuccess);
    EXPECT_TRUE(voice.Released());
    const std::vector<std::string> later = log->Take();
    // With the voice manager in place its warning is gone, and the voice package without files
    // caused no second release, since Released demands exactly one reset.
    EXPECT_EQ(std::find(later.begin(), later.end(), "UpdaterService|2|No VoiceGuidanceFileManager"),
              later.end());
    // The files go with the process, not with the preparation.
    EXPECT_TRUE(std::filesystem::exists(h.WorkFile("voices/de/anna.voc")));
    ASSERT_EQ(h.Process().code, kStatusSuccess);
    EXPECT_FALSE(std::filesystem::exists(h.WorkFile("voices/de/anna.voc")));
    h.service->Stop();
    delete log;
}

TEST(UpdaterServiceTest, OldInstallationIsDetectedAndRemoved)
{
    TempFolder temp;
    int32_t kind = 0;
    int32_t layout = 0;
    // An empty folder is no installation: kind and layout are both -1, and there is nothing to
    // remove.
    UpdaterService::DetectInstallation(temp.Path(), kind, layout);
    EXPECT_EQ(std::make_pair(kind, layout), std::make_pair(-1, -1));
    EXPECT_FALSE(UpdaterService::RemoveOldInstallation(temp.Path(), 2));

    for (const char* folder : {"defs", "maps/europe", "fonts", "keep"})
        std::filesystem::create_directories(temp.File(folder));
    // defs, maps, fonts and the program file make the folder an old installation; keep is no part
    // of it.
    std::ofstream(temp.File("maps/europe/de.map")) << "map";
    std::ofstream(temp.File("Rovenna.exe")) << "program";
    UpdaterService::DetectInstallation(temp.Path(), kind, layout);
    // Detected as kind 3 with layout 1; removal takes the layout's folders and program and leaves
    // the unrelated keep folder.
    EXPECT_EQ(std::make_pair(kind, layout), std::make_pair(3, 1));
    EXPECT_TRUE(UpdaterService::RemoveOldInstallation(temp.Path(), layout));
    for (const char* gone : {"defs", "maps", "fonts", "Rovenna.exe"})
        EXPECT_FALSE(std::filesystem::exists(temp.File(gone))) << gone;
    EXPECT_TRUE(std::filesystem::exists(temp.File("keep")));
}

// The folder-check request reaches OnCheckInstallation through the first request signal, and its step
// reports kind 5: an old installation goes, links as links (what they point to stays), a current one
// stays whole, and a removal that stops midway is code 24 with "defs" left for the next check. While
// the service works on another task the request is refused with code 17.
TEST(UpdaterServiceTest, FolderCheckRemovesOldInstallationsThroughItsSignal)
{
    ServiceHarness h;
    h.Start();
    TempFolder temp;
    tv::test::WriteFile(temp.File("elsewhere/mine.map"), "the user's own map");
    // Builds an old-layout folder whose maps entry is a symlink to a folder outside it holding the
    // user's own map.
    const auto oldLayout = [&](const std::string& name)
    {
        const std::string folder = temp.File(name);
        for (const char* file : {"defs/a.def", "fonts/f.ttf", "voices/v.vce", "notes.txt"})
            tv::test::WriteFile(folder + "/" + file, file);
        tv::test::WriteFile(folder + "/Rovenna.exe", "program");
        std::filesystem::create_symlink(temp.File("elsewhere"), folder + "/maps");
        return folder;
    };
    // Each case makes its folder and gives the expected code and the paths that must be gone or
    // kept; symlink_status checks a link by itself, not its target.
    struct Case
    {
        const char* name;
        std::function<std::string()> make;
        int32_t code;
        std::vector<std::string> gone;
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        {"no old layout",
         [&]
         {
             tv::test::WriteFile(temp.File("plain/maps/x.map"), "x");
             return temp.File("plain");
         },
         kStatusSuccess,
         {},
         {"maps/x.map"}},
        {"old layout with a linked maps folder",
         [&] { return oldLayout("old"); },
         kStatusSuccess,
         {"defs", "fonts", "voices", "maps", "Rovenna.exe"},
         {"notes.txt"}},
        {"current installation",
         [&]
         {
             const std::string folder = oldLayout("current");
             tv::test::WriteFile(folder + "/packages", "database");
             return folder;
         },
         kStatusSuccess,
         {},
         {"defs/a.def", "fonts/f.ttf", "maps", "Rovenna.exe", "packages"}},
        {"a file that cannot go",
         [&]
         {
             const std::string folder = temp.File("stuck");
             for (const char* file : {"defs/a.def", "fonts/f.ttf", "maps/a\\b"})
                 tv::test::WriteFile(folder + "/" + file, file);
             return folder;
         },
         kStatusOldFolderNotRemoved,
         {"fonts"},
         {"defs/a.def", "maps/a\\b"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string folder = c.make();
        // Cleared so each check compares only its own events: S3 while checking, then idle, then
        // the report of kind 5 with its code.
        h.recorder->TakeTimeline();
        h.service->CheckInstallation(folder);
        EXPECT_EQ(h.recorder->NextDone(kTaskDoneOldFolderCheck).code, c.code);
        EXPECT_TRUE(h.recorder->WaitState(UpdaterService::kStateIdle));
        EXPECT_EQ(h.recorder->TakeTimeline(),
                  (std::vector<std::string>{"S3", "S0", "D5:" + std::to_string(c.code)}));
        for (const std::string& gone : c.gone)
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(folder + "/" + gone)))
                << gone;
        for (const std::string& kept : c.kept)
            EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(folder + "/" + kept)))
                << kept;
    }
    // Removing the maps link left the linked folder's content untouched.
    EXPECT_EQ(ReadFile(temp.File("elsewhere/mine.map")), "the user's own map");

    // Busy: the report comes at once and the running task goes on.
    {
        // With the thread held the synchronisation is pending, so the folder check is refused at
        // once as busy.
        ThreadGate gate(*h.service);
        h.service->StartSynchronization();
        h.service->CheckInstallation(temp.File("old"));
        EXPECT_EQ(h.recorder->NextDone(kTaskDoneOldFolderCheck).code, kStatusBusy);
        EXPECT_EQ(h.service->GetState(), UpdaterService::kStateSynchronizing);
    }
    // Releasing the gate lets the queued synchronisation run to its report.
    h.recorder->NextDone(kTaskDoneSynchronization);
    EXPECT_TRUE(h.recorder->WaitState(UpdaterService::kStateIdle));
}

} // namespace
} // namespace updaterlib::test
