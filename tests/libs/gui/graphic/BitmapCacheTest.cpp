/*
 * Checks that BitmapCache gives out one shared, reference-counted bitmap per name and colour pair,
 * reading images from a resource archive and handing names the archive lacks to registered
 * ExternalImageLoaders. SetUp writes a small archive with ResourceArchiveWriter, opens it and
 * registers a counting loader before any Load. Each Load adds one use, and each bitmap must be
 * released once per load before the cache drops it and its size. The tests also cover recoloured
 * copies, animations that share one entry and advance through Animate, and loaders consulted only
 * on a miss.
 */
#include "libs/gui/graphic/BitmapCache.h"

#include "libs/gui/resource/ResourceArchive.h"
#include "support/TempFolder.h"
#include "tools/map_writer/ResourceArchiveWriter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

using graphics::Bitmap;

constexpr std::uint32_t kTag = 0x11A40CF4;

// Fills each frame of a 2 × 2 bitmap with alternating 0x0000 and 0xFFFF pixels, so the recolouring
// tests can tell the two kinds apart, and gives every frame a delay of 100.
void Fill(Bitmap& bitmap, std::uint32_t frames)
{
    ASSERT_TRUE(bitmap.Create(2, 2, frames));
    for (std::uint32_t q = 0; q < 4 * frames; ++q)
        bitmap.pixels[q] = q % 2 ? 0xFFFF : 0x0000;
    for (std::uint32_t f = 0; f < frames; ++f)
        bitmap.delays[f] = 100;
}

class CountingLoader : public velmarlib::graphic::ExternalImageLoader
{
public:
    // Counts every call and can supply only "external.png"; any other name gets null.
    std::unique_ptr<Bitmap> LoadImage(const std::string& name) override
    {
        ++calls;
        if (name != "external.png")
            return nullptr;
        auto bitmap = std::make_unique<Bitmap>();
        Fill(*bitmap, 1);
        return bitmap;
    }
    int calls = 0;
};

class BitmapCacheTest : public testing::Test
{
protected:
    void SetUp() override
    {
        tools::map_writer::ResourceArchiveWriter writer;
        Bitmap one, three;
        Fill(one, 1);
        Fill(three, 3);
        ASSERT_TRUE(writer.AddBitmap("one.api", one));
        ASSERT_TRUE(writer.AddBitmap("anim.api", three));
        ASSERT_TRUE(writer.AddBitmap("photo.JPG", one));
        const std::string path = folder.File("gui.vel");
        ASSERT_TRUE(writer.Write(path, common::file::VelFile::kTagI));
        ASSERT_TRUE(archive.OpenArchive(path, true));
        cache.AddImageLoader(&loader);
    }

    Bitmap* Load(const char* name, std::uint32_t color1 = 0, std::uint32_t color2 = 0,
                 bool withArchive = true)
    {
        // Passing a null archive makes the cache go straight to its loaders.
        return cache.Load(name, std::strlen(name), kTag, withArchive ? &archive : nullptr, color1, color2);
    }

    tv::test::TempFolder folder;
    gui::ResourceArchive archive;
    CountingLoader loader;
    BitmapCache cache;
};

TEST_F(BitmapCacheTest, SharesOneBitmapPerNameAndReleasesAtZero)
{
    Bitmap* first = Load("one.api");
    ASSERT_NE(first, nullptr);
    const std::uint64_t size = cache.GetTotalSize();
    // The total grows by this amount for the single-frame 2 × 2 bitmap and falls back to zero when
    // it is released.
    EXPECT_EQ(size, 88u + 8 + 4);
    EXPECT_EQ(Load("one.api"), first);
    EXPECT_EQ(first->useCount, 2);
    EXPECT_EQ(first->containerTag, kTag);
    // After two loads, the first release leaves the entry cached and only the second one removes
    // it.
    cache.Release(first);
    EXPECT_EQ(cache.GetCachedCount(), 1u);
    cache.Release(first);
    EXPECT_EQ(cache.GetCachedCount(), 0u);
    EXPECT_EQ(cache.GetTotalSize(), 0u);

    EXPECT_EQ(Load("photo.JPG"), nullptr);
    EXPECT_EQ(cache.Load(nullptr, 0, kTag, &archive, 0, 0), nullptr);
    EXPECT_EQ(cache.GetCachedCount(), 0u);
    Bitmap stranger;
    // Releasing a bitmap the cache never handed out, or null, must be tolerated.
    cache.Release(&stranger);
    cache.Release(nullptr);
}

TEST_F(BitmapCacheTest, RecolouredCopiesAndAnimations)
{
    Bitmap* plain = Load("one.api");
    Bitmap* red = Load("one.api", 0xFFFF0000, 0x0000FF);
    ASSERT_NE(red, nullptr);
    EXPECT_NE(red, plain);
    EXPECT_EQ(red->tintColor, 0xFFFF0000u);
    EXPECT_EQ(red->tintColor2, 0x0000FFu);
    // The 0xFFFF pixels take the first colour: 0xF800 is the RGB565 form of its red part 0xFF0000.
    EXPECT_EQ(red->pixels[1], 0xF800);
    // A second load with the same colours returns the same recoloured copy.
    EXPECT_EQ(Load("one.api", 0xFFFF0000, 0x0000FF), red);

    // Every frame of an animation is recoloured, and the animation is shared whatever the colours.
    Bitmap* anim = Load("anim.api", 0xFFFF0000, 0x0000FF);
    ASSERT_NE(anim, nullptr);
    for (std::uint32_t frame = 0; frame < 3; ++frame)
    {
        // The 0x0000 pixels take the second colour, 0x0000FF, which is 0x001F in RGB565.
        EXPECT_EQ(anim->pixels[4 * frame], 0x001F) << frame;
        EXPECT_EQ(anim->pixels[4 * frame + 1], 0xF800) << frame;
    }
    EXPECT_EQ(anim->currentFrame, 0u);
    EXPECT_EQ(Load("anim.api"), anim);
    // Different colours, or none at all, still return the one animation entry, so the use count
    // reaches 3.
    EXPECT_EQ(Load("anim.api", 0xFF00FF00, 0), anim);
    EXPECT_EQ(anim->useCount, 3);

    EXPECT_TRUE(cache.Animate(1000)); // starts the clock
    EXPECT_FALSE(cache.Animate(1050));
    // 100 ms after the clock started equals the frame delay set by Fill, so the frame advances
    // from 0 to 1; 50 ms is too soon for that.
    EXPECT_TRUE(cache.Animate(1100));
    EXPECT_EQ(anim->currentFrame, 1u);
    for (int i = 0; i < 3; ++i)
        cache.Release(anim);
    // Once the last animation has been released, Animate has nothing to advance and returns false.
    EXPECT_FALSE(cache.Animate(5000));
    cache.Release(red);
    cache.Release(red);
    cache.Release(plain);
    EXPECT_EQ(cache.GetCachedCount(), 0u);
    EXPECT_EQ(cache.GetTotalSize(), 0u);
}

TEST_F(BitmapCacheTest, LoadersServeWhatNoContainerHolds)
{
    Bitmap* external = Load("external.png");
    ASSERT_NE(external, nullptr);
    // The second load is a cache hit and must not call the loader again.
    EXPECT_EQ(loader.calls, 1);
    EXPECT_EQ(Load("external.png"), external);
    EXPECT_EQ(loader.calls, 1);
    EXPECT_EQ(Load("missing.api"), nullptr);

    // Without a container the loaders are asked straight away.
    Bitmap* again = Load("one.api", 0, 0, false);
    EXPECT_EQ(again, nullptr);
    // The third call comes from the load without a container; "missing.api" made the second, after
    // the archive missed.
    EXPECT_EQ(loader.calls, 3);
    cache.Release(external);
    cache.Release(external);
}

} // namespace
