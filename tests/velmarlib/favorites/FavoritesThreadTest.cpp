#include "FavoritesTestSupport.h"

#include "libs/common/thread/ScopedLock.h"
#include "support/RecordingMapLink.h"
#include "velmarlib/favorites/Favorites.h"
#include "velmarlib/favorites/MapMarks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{

using velmarlib::favorites::FavCat;
using velmarlib::favorites::Favorites;

// The wizard's page builds, loads, reads and destroys favourites objects on its thread while the
// update service unloads the instance from its own.
TEST(FavoritesThreadTest, UnloadFromAnotherThreadWhileThePageReads)
{
    favorites_test::TestSettings settings;
    const std::string folder = settings.Temp().File("favorites");
    {
        Favorites favorites(settings.Get(), folder);
        favorites.Load();
        FavCat* category = favorites.GetCategory("My POI");
        ASSERT_NE(category, nullptr);
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(category->InsertPoint(favorites_test::PointAt("p", 10, 50)));
    }

    std::atomic<bool> done{false};
    std::thread service(
        [&]
        {
            while (!done.load())
                Favorites::UnloadInstance();
        });
    for (int round = 0; round < 200; ++round)
    {
        common::thread::ScopedLock lock(Favorites::InstanceLock());
        Favorites favorites(settings.Get(), folder);
        favorites.Load();
        FavCat* category = favorites.GetCategory("My POI");
        ASSERT_NE(category, nullptr);
        EXPECT_EQ(category->CountMatching(""), 5);
    }
    done = true;
    service.join();
    EXPECT_EQ(Favorites::GetInstance(), nullptr);
}

// The update service unloads the favourites from its thread while the map keeps a mark: the map's
// listeners, which live on the model's thread, are not called from there, and the mark finds its
// category gone.
TEST(FavoritesThreadTest, MarksUnloadedFromAnotherThreadOnlyGo)
{
    favorites_test::TestSettings settings;
    Favorites favorites(settings.Get(), settings.Temp().File("favorites"));
    favorites.Load();
    FavCat* category = favorites.GetCategory("My POI");
    ASSERT_NE(category, nullptr);
    velmarlib::favorites::FavPoint point = favorites_test::PointAt("p", 10, 50);
    ASSERT_TRUE(category->GetLastInsertId(point));
    tv::test::RecordingMapLink link;
    favorites.SetMapLink(&link);
    struct Listener : common::ui::IMapModelListener
    {
        void OnItemChanged(std::shared_ptr<common::ui::IMapItem>) override { ++calls; }
        int calls = 0;
    } listener;
    favorites.AddListener(listener);
    const std::shared_ptr<velmarlib::favorites::FavMark> mark = favorites._CreateMark(point, false);
    ASSERT_NE(mark, nullptr);
    std::thread service([] { Favorites::UnloadInstance(); });
    service.join();
    EXPECT_EQ(listener.calls, 0);
    EXPECT_EQ(favorites.GetMarkCount(), 0u);
    EXPECT_EQ(mark->GetCategory(), nullptr);
    favorites.RemoveListener(listener);
}

} // namespace
