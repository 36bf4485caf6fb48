// Fallback, cutting and removed-glyph handling of the layout over an engine of our own that needs no
// font: HarfBuzz never removes a glyph, and real fonts do not make clusters with missing tails.
#include "libs/graphics/text/FontSet.h"
#include "libs/graphics/text/TextLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace
{

using graphics::TextLayout;
using graphics::TextRun;
namespace le = graphics::le;

constexpr int kAdvance = 10;

// One glyph per character, kAdvance wide, its id the character itself, or 0 where the current face
// lacks it. '~' is removed into the character before it (a filler glyph of no width); '^' makes two
// glyphs of one cluster whose second is missing from every face.
struct FakeFonts
{
    std::map<int32_t, std::u16string> missing;
    int engines = 0;
    bool failing = false;
};
FakeFonts g_fake;

class FakeEngine : public le::LayoutEngine
{
public:
    explicit FakeEngine(int32_t faceId) : m_faceId(faceId) {}

private:
    void Shape(const le::LEUnicode chars[], le::le_int32 offset, le::le_int32 count, le::le_int32,
               bool rightToLeft, float x, float y, le::LEErrorCode&) override
    {
        std::vector<std::tuple<le::LEGlyphID, int32_t, int>> glyphs;
        const std::u16string& missing = g_fake.missing[m_faceId];
        for (int32_t i = 0; i < count; ++i)
        {
            const char16_t ch = chars[offset + i];
            const le::LEGlyphID id = missing.find(ch) == std::u16string::npos ? ch : 0;
            if (ch == u'~')
                glyphs.emplace_back(le::kFillerGlyph, i, 0);
            else
                glyphs.emplace_back(id, i, kAdvance);
            if (ch == u'^')
                glyphs.emplace_back(0, i, 0);
        }
        if (rightToLeft)
            std::reverse(glyphs.begin(), glyphs.end());
        float pen = x;
        for (const auto& [id, index, advance] : glyphs)
        {
            StoreGlyph(id, index, pen, y);
            pen += static_cast<float>(advance);
        }
        StoreEnd(pen, y);
    }

    int32_t m_faceId;
};

std::unique_ptr<le::LayoutEngine> MakeFakeEngine(const le::LEFontInstance* font, le::le_int32, le::le_int32,
                                                 le::LEErrorCode& success)
{
    ++g_fake.engines;
    if (g_fake.failing)
    {
        success = le::LE_INTERNAL_ERROR;
        return nullptr;
    }
    return std::make_unique<FakeEngine>(static_cast<const graphics::FontSet*>(font)->currentFace->id);
}

using RunList = std::vector<std::tuple<int32_t, int32_t, int32_t, int>>;

class TextLayoutFallbackTest : public ::testing::Test
{
protected:
    TextLayoutFallbackTest() : layout(&set, -1, &MakeFakeEngine)
    {
        g_fake = {};
        for (int32_t id = 1; id <= 3; ++id)
            faces[id - 1].id = id;
        set.faceGroups = {{&faces[0]}, {&faces[1]}, {&faces[2]}};
        set.fallbackGroups = {{&faces[0]}, {&faces[1]}};
        set.lastResortGroups = {{&faces[2]}};
        set.MakeCurrent(set.faceGroups[0]);
    }

    bool LayOut(const std::u16string& text)
    {
        return layout.Layout(text.data(), static_cast<int32_t>(text.size()));
    }

    // {first character, characters, face id, pen x} of every run.
    RunList LaidOut() const
    {
        RunList runs;
        for (const TextRun& run : layout.runs())
            runs.emplace_back(run.firstChar, run.charCount, run.faceId, run.X(0));
        return runs;
    }

    graphics::FontFace faces[3];
    graphics::FontSet set;
    TextLayout layout;
};

TEST_F(TextLayoutFallbackTest, FirstCompleteGroupWins)
{
    g_fake.missing[1] = u"b";
    ASSERT_TRUE(LayOut(u"abc"));
    EXPECT_EQ(LaidOut(), (RunList{{0, 3, 2, 0}}));
    EXPECT_EQ(set.currentFace->id, 2);
    EXPECT_EQ(set.nextFace, nullptr);
}

// Neither group has the whole run: the last group cuts it where its glyphs go missing, and each piece
// is shaped from the first group again.
TEST_F(TextLayoutFallbackTest, PiecesAreShapedFromTheFirstGroupAgain)
{
    g_fake.missing[1] = u"x";
    g_fake.missing[2] = u"y";
    ASSERT_TRUE(LayOut(u"axyb"));
    // The last group misses "y": "ax" comes before the gap, "b" after it.
    EXPECT_EQ(LaidOut(), (RunList{{0, 2, 2, 0}, {2, 1, 1, 20}, {3, 1, 1, 30}}));
    EXPECT_EQ(layout.GetWidth(), 40);
}

TEST_F(TextLayoutFallbackTest, RightToLeftPiecesKeepVisualOrder)
{
    g_fake.missing[1] = u"א";
    g_fake.missing[2] = u"ב";
    ASSERT_TRUE(LayOut(u"אב"));
    // The logically second character is drawn first, on the left.
    EXPECT_EQ(LaidOut(), (RunList{{1, 1, 1, 0}, {0, 1, 2, 10}}));
}

TEST_F(TextLayoutFallbackTest, LastResortShapesWhatNoGroupHas)
{
    g_fake.missing[1] = u"z";
    g_fake.missing[2] = u"z";
    ASSERT_TRUE(LayOut(u"z"));
    EXPECT_EQ(LaidOut(), (RunList{{0, 1, 3, 0}}));

    g_fake.missing[3] = u"z";
    ASSERT_TRUE(LayOut(u"azb"));
    EXPECT_EQ(LaidOut(), (RunList{{0, 1, 1, 0}, {2, 1, 1, 10}}));
    EXPECT_EQ(layout.GetWidth(), 20);
    EXPECT_EQ(set.lastResortCursor, 0u);
    EXPECT_EQ(set.reverseCursor, set.fallbackGroups.size());
}

// A cluster whose first glyph exists and a later one does not starts the missing range at the
// cluster, so the pieces are smaller than the run and the layout ends.
TEST_F(TextLayoutFallbackTest, ClusterWithMissingTailEnds)
{
    for (const std::u16string text : {u"ab^cd", u"^ab", u"ab^", u"^"})
    {
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        g_fake.engines = 0;
        ASSERT_TRUE(LayOut(text));
        int32_t laidOut = 0;
        for (const TextRun& run : layout.runs())
        {
            EXPECT_EQ(std::count(run.glyphs.begin(), run.glyphs.end(), 0u), 0);
            laidOut += run.charCount;
        }
        EXPECT_EQ(laidOut, static_cast<int32_t>(text.size()) - 1);
        EXPECT_LT(g_fake.engines, 40);
    }
}

// Every gap cuts the run and shapes its rest again; a run of many gaps stops being cut once the work
// outgrows the run, and the rest is drawn as the first group shapes it.
TEST_F(TextLayoutFallbackTest, ManyGapsStopCuttingAtTheBudget)
{
    g_fake.missing[1] = g_fake.missing[2] = g_fake.missing[3] = u"z";
    std::u16string text;
    for (int i = 0; i < 3000; ++i)
        text += u"az";
    ASSERT_TRUE(LayOut(text));
    EXPECT_LT(g_fake.engines, 1000);
    ASSERT_GT(layout.runs().size(), 2u);
    const TextRun& rest = layout.runs().back();
    EXPECT_EQ(rest.firstChar + rest.charCount, static_cast<int32_t>(text.size()));
    EXPECT_GT(std::count(rest.glyphs.begin(), rest.glyphs.end(), 0u), 100);
    EXPECT_EQ(layout.runs()[0].charCount, 1);
}

TEST_F(TextLayoutFallbackTest, RemovedGlyphsBelongToTheCharacterBefore)
{
    ASSERT_TRUE(LayOut(u"ab~c"));
    ASSERT_EQ(layout.runs().size(), 1u);
    EXPECT_EQ(layout.GetCharAdvance(1), kAdvance);
    EXPECT_EQ(layout.GetCharAdvance(2), 0);
    bool leading = true;
    // The right half of "b" ends after the removed character.
    EXPECT_EQ(layout.HitTest(16, leading), 3);
    EXPECT_FALSE(leading);
    EXPECT_EQ(layout.HitTest(14, leading), 1);
    EXPECT_TRUE(leading);

    // Removed glyphs are yielded like any other.
    std::vector<uint32_t> glyphs;
    uint32_t glyph = 0;
    int x = 0, y = 0, index = 0, advance = 0;
    while (layout.NextGlyph(glyph, x, y, index, advance))
        glyphs.push_back(glyph);
    EXPECT_EQ(glyphs, (std::vector<uint32_t>{u'a', u'b', le::kFillerGlyph, u'c'}));

    // A missing character before a removed one is cut together with it.
    g_fake.missing[1] = u"c";
    g_fake.missing[2] = u"b";
    ASSERT_TRUE(LayOut(u"ab~c"));
    EXPECT_EQ(LaidOut(), (RunList{{0, 1, 1, 0}, {1, 2, 1, 10}, {3, 1, 2, 20}}));
}

TEST_F(TextLayoutFallbackTest, EngineErrorFailsTheLayout)
{
    g_fake.failing = true;
    EXPECT_FALSE(LayOut(u"abc"));
    const graphics::LineRecord line{1, 0};
    const graphics::LineSegment segment{0, 3};
    EXPECT_FALSE(layout.LayoutLines(&line, &segment, 1, 20, u"abc", 3));
}

TEST_F(TextLayoutFallbackTest, GlyphIteratorSwitchesFacesAndRewinds)
{
    g_fake.missing[1] = u"y";
    g_fake.missing[2] = u"x";
    ASSERT_TRUE(LayOut(u"xy"));
    ASSERT_EQ(LaidOut(), (RunList{{0, 1, 1, 0}, {1, 1, 2, 10}}));
    set.MakeCurrent(set.faceGroups[2]);
    std::vector<int32_t> faceIds;
    uint32_t glyph = 0;
    int x = 0, y = 0, index = 0, advance = 0;
    for (int pass = 0; pass < 2; ++pass)
    {
        while (layout.NextGlyph(glyph, x, y, index, advance))
            faceIds.push_back(set.currentFace->id);
    }
    EXPECT_EQ(faceIds, (std::vector<int32_t>{1, 2, 1, 2}));
}

} // namespace
