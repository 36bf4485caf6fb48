/*
 * Tests the background import of chosen files into favourite categories, with the Favorites model
 * living on a thread of its own. The fixture sends every call through OnModel, which posts a
 * packaged task to that thread and blocks on its future. SetUp must create the thread before the
 * model is built and loaded there, and TearDown must drop the listener registry and the model on
 * that thread before stopping it. A test picks files through a three-column string table, starts
 * the import and polls IsImportRunning until the import ends. It then checks the categories,
 * progress, status text, listener changes and the files left in the import folder. Several tests
 * hand FavImportProgressEvent objects straight to the model to drive late arrivals, name clashes
 * and progress overflow.
 */
#include "FavoritesTestSupport.h"

#include "libs/common/eventloop/AsyncCallLoopSource.h"
#include "libs/common/thread/ScopedLock.h"
#include "libs/common/thread/Thread.h"
#include "libs/common/thread/ThreadManager.h"
#include "libs/common/translation/MoWriter.h"
#include "libs/common/translation/TranslationDomain.h"
#include "libs/common/ui/ModelListenerRegistry.h"
#include "libs/common/ui/StringTable.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "velmarlib/favorites/FavImportProgressEvent.h"
#include "velmarlib/favorites/Favorites.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

using common::string::Utf8String;
using favorites_test::Query;
using velmarlib::favorites::FavCat;
using velmarlib::favorites::FavImportProgressEvent;
using velmarlib::favorites::Favorites;
using Rows = std::vector<std::string>;
namespace fs = std::filesystem;

// A GPX file of n waypoints.
std::string Waypoints(int n)
{
    // Every waypoint has the same position and differs only in its name, P0, P1 and so on, so the
    // byte size grows linearly with n; n = 0 gives just the enclosing tags.
    std::string bytes = "<gpx>";
    for (int i = 0; i < n; ++i)
        bytes += "<wpt lat=\"47\" lon=\"11\"><name>P" + std::to_string(i) + "</name></wpt>\n";
    return bytes + "</gpx>";
}

// The favourites on a thread of their own, as the navigation application keeps them, with the job
// pool; calls reach the model through its thread.
class FavoritesImportJobTest : public ::testing::Test
{
protected:
    // Runs the call on the model's thread and waits for it.
    template <class Call> auto OnModel(Call call)
    {
        // The task's type is taken from call(), so OnModel returns whatever the lambda returns,
        // void included; the task lives in this frame, which is why the posted lambda may capture
        // it by reference while get() waits.
        std::packaged_task<decltype(call())()> task(call);
        auto result = task.get_future();
        EXPECT_TRUE(modelThread.GetAsyncCallSource()->Post([&task] { task(); }));
        // Blocks until the model thread has run the task; an exception thrown by the call is
        // rethrown here on the test's thread.
        return result.get();
    }

    void SetUp() override
    {
        // The thread has to exist before the first OnModel, which posts to it.
        ASSERT_TRUE(modelThread.CreateThread());
        // Imported categories end up in folder; the tests place the source files in Import and
        // later check Import/TMP for leftovers.
        folder = settings.Temp().File("favorites");
        importFolder = folder + "/Import";
        fs::create_directories(importFolder);
        OnModel(
            [this]
            {
                // The model thread is handed to the model; AModelWithoutThreadDoesNotImport shows
                // that a model built without one refuses to start an import.
                favorites = std::make_unique<Favorites>(settings.Get(), folder, &modelThread);
                favorites->Load();
            });
    }

    void TearDown() override
    {
        OnModel(
            [this]
            {
                // The registry holds a registration on the model, so it is released first, and
                // both go on the model's thread before HardStop ends that thread.
                registry.reset();
                favorites.reset();
            });
        modelThread.HardStop();
    }

    // Chooses the files (all others of the table stay unchosen) and starts the import, on the model's
    // thread.
    void StartHere(const std::vector<std::string>& chosen, const std::vector<std::string>& others = {})
    {
        // Column 0 holds the file name and column 2 holds "1" for a chosen file or "0" for an
        // unchosen one; column 1 is left unset.
        auto table = std::make_shared<common::util::StringTable>(3);
        for (const std::string& name : chosen)
        {
            auto row = table->AddRow();
            row[0] = name;
            row[2] = "1";
        }
        for (const std::string& name : others)
        {
            auto row = table->AddRow();
            row[0] = name;
            row[2] = "0";
        }
        favorites->SetImportFileTable(table);
        // Must run on the model's thread, so callers either use Start or call this inside an
        // OnModel lambda.
        favorites->_StartImport();
    }

    // The same from the test's thread.
    void Start(const std::vector<std::string>& chosen, const std::vector<std::string>& others = {})
    {
        // Capturing by reference is sound because OnModel does not return until the lambda has
        // run.
        OnModel([&] { StartHere(chosen, others); });
    }

    bool WaitForEnd()
    {
        // Gives up after 120 seconds, so a hung import fails the test instead of blocking it; each
        // poll is one round trip to the model thread plus a 5 ms sleep.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (OnModel([this] { return favorites->IsImportRunning(); }))
        {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // "name:points" of every category, in list order.
    Rows Categories()
    {
        return OnModel(
            [this]
            {
                Rows rows;
                for (int i = 0; i < favorites->GetCategoryCount(); ++i)
                {
                    FavCat* category = favorites->GetCategoryAt(i);
                    // An empty filter counts every point, so the row reads like "Shops1:2".
                    rows.push_back(std::string(category->GetCatName().c_str()) + ":" +
                                   std::to_string(category->CountMatching("")));
                }
                return rows;
            });
    }

    void WriteImport(const std::string& name, const std::string& bytes)
    {
        tv::test::WriteFile(importFolder + "/" + name, bytes);
    }

    // The property changes the GUI hears of, registered on the model's thread.
    std::vector<std::uint32_t> Changes()
    {
        return OnModel(
            [this]
            {
                // Listening starts with the first call, so changes made earlier are never
                // recorded; tests therefore call Changes() once before starting an import.
                if (!registry)
                {
                    registry = std::make_unique<common::ui::ModelListenerRegistry>();
                    registry->Register(*favorites, changes);
                }
                return changes.changes;
            });
    }

    struct ChangeRecorder : common::ui::IModelListener
    {
        void OnModelChanged(const common::ui::IModel&, std::uint32_t hash) override
        {
            // Hashes are kept in arrival order, duplicates included, so a test can tell one notice
            // from several.
            changes.push_back(hash);
        }
        std::vector<std::uint32_t> changes;
    };

    favorites_test::TestSettings settings;
    // Not used by name; as a member declared before modelThread it is built before that thread and
    // destroyed after it.
    common::thread::ThreadManager pool;
    common::thread::Thread modelThread;
    ChangeRecorder changes;
    std::unique_ptr<common::ui::ModelListenerRegistry> registry;
    std::unique_ptr<Favorites> favorites;
    std::string folder;
    std::string importFolder;
};

TEST_F(FavoritesImportJobTest, ChosenFilesBecomeCategoriesBesideTakenNames)
{
    // A category named Shops already exists, so both imported Shops files must take free names:
    // the tsv, queued first, becomes Shops1 and the gpx becomes Shops2.
    OnModel([this] { return favorites->Add("Shops"); });
    WriteImport("Shops.tsv", "name\tlon\tlat\nBakery\t\t\t\t\t11\t47\t\nButcher\t\t\t\t\t11.1\t47\t\n");
    WriteImport("Shops.gpx", Waypoints(3));
    WriteImport("Passes.gpx", Waypoints(2));
    WriteImport("skipped.tsv", "h\nA\t\t\t\t\t11\t47\t\n");
    EXPECT_EQ(OnModel([this] { return favorites->GetImportStatusText(); }), "Finished.");
    // This first call only registers the listener; it must come before Start for the import's
    // notice to be heard.
    EXPECT_TRUE(Changes().empty());
    Start({"Shops.tsv", "Shops.gpx", "Passes.gpx"}, {"skipped.tsv"});
    ASSERT_TRUE(WaitForEnd());
    // Three categories arrive, but exactly one change, the finished property, is expected.
    EXPECT_EQ(Changes(), std::vector<std::uint32_t>{Favorites::kImportFinishedProperty}) << "the GUI is told";
    // Categories are listed in name order, and My POI exists after Load with no points.
    EXPECT_EQ(Categories(), (Rows{"My POI:0", "Passes:2", "Shops:0", "Shops1:2", "Shops2:3"}));
    EXPECT_EQ(OnModel([this] { return favorites->GetImportProgress(); }), 100);
    EXPECT_EQ(OnModel([this] { return favorites->GetImportStatusText(); }), "Finished.");
    // The imported files live in the folder under their names; nothing stays in the temporary folder.
    EXPECT_EQ(
        Query(folder + "/Shops1", "select catName, voice from opt"),
        Rows{"Shops1|" + std::to_string(static_cast<std::int32_t>(velmarlib::favorites::kImportVoice))});
    EXPECT_TRUE(fs::is_empty(importFolder + "/TMP"));
    // The unchosen file is neither imported nor removed.
    EXPECT_TRUE(fs::exists(importFolder + "/skipped.tsv"));
}

// The status texts of the import in the user's language, with a catalogue installed.
TEST_F(FavoritesImportJobTest, TheStatusSpeaksTheUsersLanguage)
{
    tv::test::TempFolder catalogue;
    TranslationDomain domain;
    ASSERT_TRUE(domain.LoadLanguage("de_DE", catalogue.Write("de.mo", translation::test::MakeCatalogue({
                                                                          {"Finished.", "Fertig."},
                                                                          {"Importing...", "Importiere..."},
                                                                      }))));
    // The global domain is reset at the end so that later tests see untranslated texts.
    TranslationDomain::SetGlobal(&domain);
    WriteImport("small.gpx", Waypoints(3));
    EXPECT_EQ(OnModel([this] { return favorites->GetImportStatusText(); }), "Fertig.");
    // Just started, before the first file's name arrives on the model's thread.
    const std::string starting = OnModel(
        [this]
        {
            // Starting and reading happen in one task on the model thread, so no progress event
            // can be handled in between and the status is still the starting text.
            StartHere({"small.gpx"});
            return favorites->GetImportStatusText();
        });
    EXPECT_EQ(starting, "Importiere...");
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(OnModel([this] { return favorites->GetImportStatusText(); }), "Fertig.");
    TranslationDomain::SetGlobal(nullptr);
}

TEST_F(FavoritesImportJobTest, OneImportAtATime)
{
    // 20000 waypoints keep the first import running while the second Start arrives.
    WriteImport("big.gpx", Waypoints(20000));
    WriteImport("small.gpx", Waypoints(1));
    // Captures the Favorites log at level 1; deleting the capture before the next Start ends it.
    auto* log = new test_support::LogCapture("Favorites", 1);
    Start({"big.gpx"});
    Start({"small.gpx"});
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(Categories(), (Rows{"My POI:0", "big:20000"}));
    const Rows logged = log->Take();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], "Favorites|1|Failed to start import: an import is running.");
    delete log;
    // Once it has ended, the next one starts.
    Start({"small.gpx"});
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(Categories(), (Rows{"My POI:0", "big:20000", "small:1"}));
}

TEST_F(FavoritesImportJobTest, ACancelLeavesTheCategoriesAsTheyWere)
{
    WriteImport("big.gpx", Waypoints(100000));
    // The same file is queued twice so the import is still going when the cancel comes.
    Start({"big.gpx", "big.gpx"});
    // Cancelled once the first bytes arrived.
    while (OnModel([this] { return favorites->GetImportProgress(); }) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Registers the listener before the cancel, so any notice the cancel caused would be recorded.
    EXPECT_TRUE(Changes().empty());
    OnModel([this] { favorites->CancelImport(); });
    ASSERT_TRUE(WaitForEnd());
    EXPECT_TRUE(Changes().empty()) << "a cancelled import reports nothing";
    EXPECT_EQ(Categories(), Rows{"My POI:0"});
    EXPECT_LT(OnModel([this] { return favorites->GetImportProgress(); }), 100);
    EXPECT_TRUE(fs::is_empty(importFolder + "/TMP"));
    // The existing category keeps its zero points: the cancelled import added nothing to it.
    EXPECT_EQ(OnModel([this] { return favorites->GetCategory("My POI")->CountMatching(""); }), 0);
}

TEST_F(FavoritesImportJobTest, TheFirstFailingFileEndsTheImport)
{
    WriteImport("a.gpx", Waypoints(2));
    // "<gpx>" is 5 bytes and each waypoint line is 45, so 60 bytes hold the first waypoint whole
    // and 10 bytes of the second, which leaves b with one point.
    WriteImport("b.gpx", Waypoints(3).substr(0, 60) + "<junk></gpx>");
    WriteImport("c.gpx", Waypoints(4));
    // The capture keeps the GPX reader's error for b out of the test output.
    auto* log = new test_support::LogCapture("FavImportGPX", 1);
    Start({"a.gpx", "b.gpx", "c.gpx"});
    ASSERT_TRUE(WaitForEnd());
    delete log;
    // The points of b before its break are kept; c is never read.
    EXPECT_EQ(Categories(), (Rows{"My POI:0", "a:2", "b:1"}));
}

TEST_F(FavoritesImportJobTest, AnImportedCategoryNeverReplacesOne)
{
    OnModel(
        [this]
        {
            FavCat* shops = favorites->Add("Shops");
            shops->InsertPoint(favorites_test::PointAt("mine", 11, 47));
            const std::string tmp = favorites->GetImportFolder() + "/TMP";
            fs::create_directories(tmp);
            // A finished import named like a category made meanwhile.
            auto arrived = std::make_unique<FavCat>();
            arrived->SetPath((tmp + "/Shops").c_str());
            arrived->_CreateTables();
            arrived->InsertPoint(favorites_test::PointAt("imported", 11, 47));
            arrived->Close();
            // One whose temporary file has gone: nothing can be copied.
            auto lost = std::make_unique<FavCat>();
            lost->SetPath((tmp + "/Lost").c_str());
            lost->_CreateTables();
            lost->Close();
            // The temporary file is removed after the category was closed, so this arrival has
            // nothing to copy.
            fs::remove(tmp + "/Lost");

            favorites->SetImportFileTable(std::make_shared<common::util::StringTable>(3));
            favorites->_StartImport(); // an empty queue: the job ends at its first step
            // release() hands each category's ownership to the event, which the handler then works
            // with.
            for (auto* category : {arrived.release(), lost.release()})
            {
                FavImportProgressEvent event(FavImportProgressEvent::kCategoryImported, 0, 0);
                event.category.reset(category);
                favorites->OnFavImportProgressEvent(&event);
            }
        });
    ASSERT_TRUE(WaitForEnd());
    // The arrival named Shops becomes Shops1 beside the existing Shops, and the one whose file was
    // removed adds no category.
    EXPECT_EQ(Categories(), (Rows{"My POI:0", "Shops:1", "Shops1:1"}));
    EXPECT_EQ(Query(folder + "/Shops", "select name from fav"), Rows{"mine"});
    EXPECT_EQ(Query(folder + "/Shops1", "select catName from opt"), Rows{"Shops1"});
    EXPECT_FALSE(fs::exists(folder + "/Lost"));
}

// A category that arrives after its import was cancelled is dropped with its temporary file.
TEST_F(FavoritesImportJobTest, ACategoryArrivingAfterACancelLeavesNoFile)
{
    WriteImport("big.gpx", Waypoints(1000));
    const std::string tmp = importFolder + "/TMP";
    OnModel(
        [&]
        {
            StartHere({"big.gpx"});
            favorites->CancelImport();
            fs::create_directories(tmp);
            auto arrived = std::make_unique<FavCat>();
            arrived->SetPath((tmp + "/Late").c_str());
            arrived->_CreateTables();
            arrived->Close();
            FavImportProgressEvent event(FavImportProgressEvent::kCategoryImported, 0, 0);
            event.category = std::move(arrived);
            favorites->OnFavImportProgressEvent(&event);
        });
    // Checked right after the task returns: the handler deleted the late file while handling the
    // event, not at some later time.
    EXPECT_FALSE(fs::exists(tmp + "/Late"));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(Categories(), Rows{"My POI:0"});
}

TEST_F(FavoritesImportJobTest, ProgressStaysWithinTheQueuedBytes)
{
    WriteImport("small.gpx", Waypoints(1));
    const std::vector<int> progress = OnModel(
        [this]
        {
            StartHere({"small.gpx"});
            // Counts beyond 32 bits, and more bytes reported than queued: at most 100 per cent.
            std::vector<int> seen{favorites->GetImportProgress()};
            // 5 << 32 is 21474836480 bytes, beyond 32 bits, against a queued file of 56 bytes.
            FavImportProgressEvent event(FavImportProgressEvent::kProgress, std::int64_t{5} << 32, 7);
            favorites->OnFavImportProgressEvent(&event);
            seen.push_back(favorites->GetImportProgress());
            return seen;
        });
    EXPECT_EQ(progress, (std::vector<int>{0, 100}));
    ASSERT_TRUE(WaitForEnd());
}

TEST_F(FavoritesImportJobTest, TheModelGoesWhileItsImportRuns)
{
    WriteImport("big.gpx", Waypoints(100000));
    Start({"big.gpx"});
    // Waits until the import is partway through a file before the model is destroyed.
    while (OnModel([this] { return favorites->GetImportProgress(); }) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    OnModel([this] { favorites.reset(); });
    EXPECT_EQ(Favorites::GetInstance(), nullptr);
    EXPECT_TRUE(fs::is_empty(importFolder + "/TMP"));
}

// A caller that holds the instance lock for its whole use of the model, as callers that may meet the
// update service must, destroys it while its import runs: the import needs nothing that lock guards.
TEST_F(FavoritesImportJobTest, TheModelGoesUnderTheInstanceLockWhileItsImportRuns)
{
    WriteImport("big.gpx", Waypoints(1000));
    // Running on another thread lets the test detect a hang instead of blocking on OnModel
    // forever.
    auto gone = std::async(std::launch::async,
                           [this]
                           {
                               OnModel(
                                   [this]
                                   {
                                       common::thread::ScopedLock lock(Favorites::InstanceLock());
                                       StartHere({"big.gpx"});
                                       favorites.reset();
                                   });
                           });
    if (gone.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
    {
        ADD_FAILURE() << "the model's destruction under the instance lock never ends";
        // _Exit runs no destructors, so neither the future's blocking destructor nor TearDown's
        // post to a possibly stuck model thread can hang the run.
        std::_Exit(1);
    }
    EXPECT_EQ(Favorites::GetInstance(), nullptr);
    const std::string tmp = importFolder + "/TMP";
    // TMP may never have been created if the import was cancelled before it wrote anything.
    EXPECT_TRUE(!fs::exists(tmp) || fs::is_empty(tmp)) << "the cancelled import leaves nothing behind";
}

TEST(FavoritesImportWithoutThreadTest, AModelWithoutThreadDoesNotImport)
{
    favorites_test::TestSettings settings;
    common::thread::ThreadManager pool;
    Favorites favorites(settings.Get(), settings.Temp().File("favorites"));
    auto* log = new test_support::LogCapture("Favorites", 1);
    // The model was built without a thread, so the import is refused and logged, and nothing runs.
    favorites._StartImport();
    EXPECT_FALSE(favorites.IsImportRunning());
    EXPECT_EQ(log->Take(), Rows{"Favorites|1|Failed to start import."});
    delete log;
}

} // namespace
