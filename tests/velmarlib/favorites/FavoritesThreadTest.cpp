#include "FavoritesTestSupport.h"

#include "libs/common/thread/ScopedLock.h"
#include "velmarlib/favorites/Favorites.h"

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

} // namespace
