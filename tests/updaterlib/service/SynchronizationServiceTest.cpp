/*
 * Drives SynchronizationService directly, without the updater service, through a host object that
 * records the published steps, the merged catalogues and the failure codes. One test checks that a
 * request that cannot be set up ends after the prepare step alone, with its own code and no
 * request id. The other checks the query sent to the catalogue address for each combination of
 * screen size and release status.
 */
#include "updaterlib/service/ServiceTestSupport.h"

#include "updaterlib/StatusCodes.h"
#include "updaterlib/SynchronizationService.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace updaterlib::test
{
namespace
{

// Stands in for the update service: records the ends and the steps of a synchronisation.
class StubHost : public SynchronizationHost
{
public:
    // This code comes back as the lang parameter of the request query.
    std::string GetLanguageCode() const override { return "1031"; }
    void PublishStepProgress(ProgressEvent* event) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        steps.push_back(event->first);
        // The host owns each step event it receives and deletes it after keeping the step number.
        delete event;
    }
    void OnDatabaseInfo(const std::vector<Package>& packages, const std::vector<Group>&) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        merged.push_back(packages.size());
        m_changed.notify_all();
    }
    void _TaskDone(int32_t code, const std::string&) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        codes.push_back(code);
        m_changed.notify_all();
    }
    void _OnSynchronizationLeft() override {}

    bool WaitEnds(size_t count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // A synchronisation ends either with a merge or with a code, so the two counts together
        // say how many have ended.
        return m_changed.wait_for(lock, kWait, [&] { return merged.size() + codes.size() >= count; });
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<uint64_t> steps;
    std::vector<size_t> merged;
    std::vector<int32_t> codes;
};

std::shared_ptr<common::network::http::HttpDownloadManager> MakeManager()
{
    auto manager = common::network::http::HttpDownloadManager::Create();
    manager->SetHttpFactory(std::make_unique<HttpFactoryWizard>());
    return manager;
}

TEST(SynchronizationServiceTest, RequestThatCannotBePreparedEndsWithItsCode)
{
    TempFolder temp;
    // A plain file, so a catalogue path below it cannot have its folder created.
    std::ofstream(temp.File("plain-file")) << "x";
    // A folder with content at the catalogue's own path, so the old catalogue cannot be deleted.
    std::filesystem::create_directories(temp.File("busy/updates.xml/inside"));
    auto manager = MakeManager();
    const struct
    {
        const char* name;
        bool withManager;
        std::string cachePath;
        int32_t code;
    } kCases[] = {
        {"no download manager", false, temp.File("cache/updates.xml"), kStatusNoDownloadManager},
        {"no parent folder", true, "updates.xml", kStatusCataloguePathNoParent},
        {"parent is a file", true, temp.File("plain-file/updates.xml"), kStatusCatalogueFolderNotCreated},
        {"old catalogue cannot be deleted", true, temp.File("busy/updates.xml"), kStatusCatalogueNotDeleted},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        StubHost host;
        // The checks below read the host without waiting, so each of these failures must be
        // reported before Synchronize returns.
        SynchronizationService sync(nullptr, nullptr, c.cachePath, c.withManager ? manager : nullptr, &host,
                                    "52", "wince", "", "WIN32", "9.8.7");
        sync.Begin();
        sync.Synchronize();
        EXPECT_EQ(host.codes, std::vector<int32_t>{c.code});
        EXPECT_EQ(host.steps, std::vector<uint64_t>{SynchronizationService::kStepPrepare});
        // -1 means no download request was issued.
        EXPECT_EQ(sync.GetRequestId(), -1);
    }
    common::network::http::HttpDownloadManager::Destroy(std::move(manager));
}

TEST(SynchronizationServiceTest, RequestCarriesScreenAndReleaseOnlyWhenKnown)
{
    TempFolder temp;
    std::filesystem::create_directories(temp.File("config"));
    velmarlib::core::Settings settings(temp.Path(), temp.File("download/"), temp.File("user"),
                                       temp.File("config"));
    test_support::LoopbackHttpServer server;
    settings.SetValue("Updater", "PackagesUrl", server.Url("/catalogue"));
    server.SetRoute("/catalogue", {200, MakeCatalogue("updates.xml", server.Url("")).xml, "text/xml"});
    auto manager = MakeManager();

    // Sent in every case; appversion is empty because the constructor gets an empty string for it,
    // while brand and platform come from the other arguments.
    const std::string common =
        "platform=wince&appversion=&installer=9.8.7&installer_platform=WIN32&brand=52&lang=1031";
    const SynchronizationService::ScreenSize wide{800, 480};
    const SynchronizationService::ScreenSize noWidth{0, 480};
    // Width and height are sent only for a screen with a nonzero width, and rcstatus only when the
    // release status is not -1, so a status of 0 is still sent.
    const struct
    {
        const SynchronizationService::ScreenSize* screen;
        int32_t releaseStatus;
        std::string query;
    } kCases[] = {
        {nullptr, -1, common},
        {&wide, 2, common + "&width=800&height=480&rcstatus=2"},
        {&noWidth, 0, common + "&rcstatus=0"},
    };
    for (size_t i = 0; i < std::size(kCases); ++i)
    {
        SCOPED_TRACE(kCases[i].query);
        StubHost host;
        SynchronizationService sync(&settings, kCases[i].screen, temp.File("download/updates/updates.xml"),
                                    manager, &host, "52", "wince", "", "WIN32", "9.8.7");
        EXPECT_EQ(sync.GetCatalogueUrl(), server.Url("/catalogue"));
        sync.SetReleaseStatus(kCases[i].releaseStatus);
        sync.Begin();
        sync.Synchronize();
        ASSERT_TRUE(host.WaitEnds(1));
        // Lets the request end before the next case builds a new service over the same manager and
        // server.
        sync.WaitUntilIdle();
        EXPECT_EQ(host.codes, std::vector<int32_t>{});
        // The fixture catalogue holds nine packages.
        EXPECT_EQ(host.merged, std::vector<size_t>{9});
        // Steps 0, 25 and 50 reach the host through PublishStepProgress; no merge step comes
        // through it here.
        EXPECT_EQ(host.steps, (std::vector<uint64_t>{0, 25, 50}));
        const auto received = server.GetReceived("/catalogue");
        // The server keeps every request across cases, so the i-th case's query is the latest one.
        ASSERT_EQ(received.size(), i + 1);
        EXPECT_EQ(received[i].rawQuery, kCases[i].query);
    }
    common::network::http::HttpDownloadManager::Destroy(std::move(manager));
}

} // namespace
} // namespace updaterlib::test
