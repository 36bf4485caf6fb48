/*
 * Tests the glyph cache against a real face: it holds at most 512 glyphs and evicts the least
 * recently used, returns the same entry on a hit, keeps sizes and outline widths apart, and stays
 * unchanged when rendering fails. Each test gets a new fixture, so its cache starts empty.
 */
#include "libs/graphics/text/GlyphCache.h"
#include "support/TestFonts.h"

#include <gtest/gtest.h>

namespace
{

using graphics::GlyphCache;
using graphics::GlyphKey;

class GlyphCacheTest : public ::testing::Test
{
protected:
    GlyphCacheTest() : fonts({tv::test::kDejaVuSans}), cache(fonts.Library(), fonts.Stroker()) {}

    const graphics::Glyph* Get(uint32_t glyph, int size = 16, int outline = 0)
    {
        return cache.GetGlyph(glyph, fonts.Set(), size, outline);
    }
    // Face id 1 is the id the fixture's face renders under, as HitReturnsTheCachedGlyph checks.
    static GlyphKey Key(uint32_t glyph, int size = 16, int outline = 0) { return {glyph, 1, size, outline}; }

    // Declared before the cache so that the library and stroker exist when the cache is built.
    tv::test::TestFonts fonts;
    GlyphCache cache;
};

TEST_F(GlyphCacheTest, EvictsTheLeastRecentlyUsed)
{
    // Glyphs 1..512 fill the cache; glyph 1 is used again, so glyph 2 is the oldest.
    for (uint32_t g = 1; g <= 512; ++g)
        ASSERT_NE(Get(g), nullptr) << g;
    // The cache is full now: any new glyph evicts one instead of growing it.
    EXPECT_EQ(cache.Size(), 512u);
    const graphics::Glyph* again = Get(1);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->glyphIndex, 1u);
    EXPECT_EQ(cache.Size(), 512u);

    // Glyph 513 evicts glyph 2, the oldest since glyph 1 was used again; glyph 514 then evicts
    // glyph 3.
    ASSERT_NE(Get(513), nullptr);
    EXPECT_EQ(cache.Size(), 512u);
    EXPECT_TRUE(cache.Contains(Key(1)));
    EXPECT_FALSE(cache.Contains(Key(2)));
    EXPECT_TRUE(cache.Contains(Key(3)));
    EXPECT_TRUE(cache.Contains(Key(513)));

    ASSERT_NE(Get(514), nullptr);
    EXPECT_FALSE(cache.Contains(Key(3)));
    EXPECT_TRUE(cache.Contains(Key(1)));
}

TEST_F(GlyphCacheTest, HitReturnsTheCachedGlyph)
{
    const uint32_t a = FT_Get_Char_Index(fonts.Face(0).face, 'a');
    const graphics::Glyph* first = Get(a, 18);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->coverage, nullptr);
    EXPECT_EQ(first->faceId, 1);
    EXPECT_EQ(first->pixelSize, 18);
    // Another size renders a new entry; the first one is then found again, unchanged.
    ASSERT_NE(Get(a, 30), nullptr);
    const graphics::Glyph* hit = Get(a, 18);
    EXPECT_EQ(hit, first);
    EXPECT_EQ(hit->rows, first->rows);
    EXPECT_EQ(cache.Size(), 2u);
}

TEST_F(GlyphCacheTest, KeysKeepOutlinesAndLargeSizesApart)
{
    const uint32_t a = FT_Get_Char_Index(fonts.Face(0).face, 'a');
    const graphics::Glyph* plain = Get(a, 44, 0);
    ASSERT_NE(plain, nullptr);
    const int plainWidth = plain->width;
    const graphics::Glyph* outlined = Get(a, 44, 2);
    ASSERT_NE(outlined, nullptr);
    EXPECT_EQ(outlined->outlineWidth, 2);
    // A 2-pixel outline adds 2 columns on each side: 44-pixel plain width plus 4.
    EXPECT_EQ(outlined->width, plainWidth + 4);
    EXPECT_EQ(cache.Size(), 2u);

    // Size 300 is not set on the face (it stays at 44) and has an entry of its own, apart from 44.
    const graphics::Glyph* large = Get(a, 300, 0);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(large->pixelSize, 300);
    EXPECT_EQ(fonts.Face(0).pixelSize, 44);
    EXPECT_EQ(cache.Size(), 3u);
    EXPECT_TRUE(cache.Contains(Key(a, 44)));
    EXPECT_TRUE(cache.Contains(Key(a, 300)));
    EXPECT_EQ(Get(a, 44, 0)->pixelSize, 44);
}

TEST_F(GlyphCacheTest, FailedRenderLeavesCacheUnchanged)
{
    ASSERT_NE(Get(5), nullptr);
    // A glyph index past the face's last glyph fails, and nothing is added.
    EXPECT_EQ(Get(static_cast<uint32_t>(fonts.Face(0).face->num_glyphs) + 1), nullptr);
    EXPECT_EQ(cache.Size(), 1u);
    fonts.Set().currentFace = nullptr;
    // With no current face, even glyph 5, already cached, gives null.
    EXPECT_EQ(Get(5), nullptr);
}

TEST_F(GlyphCacheTest, EmptyGlyphIsCachedWithoutCoverage)
{
    const graphics::Glyph* space = Get(FT_Get_Char_Index(fonts.Face(0).face, ' '));
    ASSERT_NE(space, nullptr);
    // A space has no ink, yet it is cached with one row and no coverage buffer.
    EXPECT_EQ(space->rows, 1);
    EXPECT_EQ(space->coverage, nullptr);
    EXPECT_EQ(cache.Size(), 1u);
}

} // namespace
