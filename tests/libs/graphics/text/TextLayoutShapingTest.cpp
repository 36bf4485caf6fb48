/*
 * Checks that TextLayout, run over real test fonts at pixel size 16, shapes text the way HarfBuzz
 * shapes it and picks faces by coverage. The fixture lays out UTF-16 text over a set of two fonts.
 * Runs from the first font carry face id 1 and runs from the second carry id 2. A parameterised
 * suite compares each single-script run glyph by glyph with a direct hb_shape call. The other
 * tests cover fallback runs, cutting a run into pieces, dropping uncovered characters, the
 * last-resort face and layout without fonts.
 */
#include "libs/graphics/text/TextLayout.h"
#include "support/TestFonts.h"

#include <gtest/gtest.h>
#include <hb-ft.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace
{

using graphics::TextLayout;
using graphics::TextRun;

constexpr int kSize = 16;

class TextShapingTest : public ::testing::Test
{
protected:
    TextShapingTest()
        : fonts({tv::test::kDejaVuSans, tv::test::kLohitDevanagari}), layout(&fonts.Set(), kSize)
    {
    }

    bool LayOut(const std::u16string& text)
    {
        return layout.Layout(text.data(), static_cast<int32_t>(text.size()));
    }

    // Face id of every glyph as the glyph iterator makes it current.
    std::vector<int> FacesOfGlyphs()
    {
        std::vector<int> faces;
        uint32_t glyph = 0;
        int x = 0, y = 0, index = 0, advance = 0;
        while (layout.NextGlyph(glyph, x, y, index, advance))
            faces.push_back(fonts.Set().currentFace->id);
        return faces;
    }

    tv::test::TestFonts fonts;
    TextLayout layout;
};

struct ShapingCase
{
    const char* name;
    std::u16string text;
    hb_script_t script;
    bool rtl;
};

// CTest names each case by what this prints.
void PrintTo(const ShapingCase& c, std::ostream* os)
{
    *os << c.name;
}

// Each case holds one script in one direction, so the layout is expected to give a single run from
// face id 1.
const ShapingCase kShapingCases[] = {
    {"Latin", u"Typography: AV Wa To, fluffy?", HB_SCRIPT_LATIN, false},
    {"Cyrillic", u"Съешь же ещё этих мягких булок", HB_SCRIPT_CYRILLIC, false},
    {"Greek", u"Ξεσκεπάζω την ψυχοφθόρα βδελυγμία", HB_SCRIPT_GREEK, false},
    {"Arabic", u"نص حكيم له سر قاطع وذو شأن عظيم", HB_SCRIPT_ARABIC, true},
    {"Hebrew", u"דג סקרן שט בים מאוכזב", HB_SCRIPT_HEBREW, true},
    {"LatinMarks", u"x\u0301q\u0308y\u0323\u0302", HB_SCRIPT_LATIN, false},
};

class ShapingCases : public TextShapingTest, public ::testing::WithParamInterface<ShapingCase>
{
};

// A run of one script is shaped exactly as HarfBuzz shapes it directly: the same glyphs, clusters
// and pen positions.
TEST_P(ShapingCases, MatchesHarfBuzz)
{
    const ShapingCase& c = GetParam();
    ASSERT_TRUE(LayOut(c.text));
    ASSERT_EQ(layout.runs().size(), 1u);
    const TextRun& run = layout.runs().front();
    EXPECT_EQ(run.rtl, c.rtl);
    EXPECT_EQ(run.faceId, 1);

    hb_font_t* font = hb_ft_font_create_referenced(fonts.Face(0).face);
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(c.text.data()),
                        static_cast<int>(c.text.size()), 0, -1);
    hb_buffer_set_script(buffer, c.script);
    hb_buffer_set_direction(buffer, c.rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    // With monotone character clusters, each cluster value is the index of a UTF-16 unit in the
    // buffer, which is the value charIndices is compared with.
    hb_buffer_set_cluster_level(buffer, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
    hb_shape(font, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);

    ASSERT_EQ(run.glyphCount, static_cast<int32_t>(count));
    // HarfBuzz gives 26.6 fixed-point values, so the pen is summed in 64ths of a pixel and divided
    // by 64 only when compared. For example, an x_advance of 640 is 10 pixels. The y offset is
    // compared with its sign flipped.
    int penX = 0;
    for (unsigned i = 0; i < count; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(run.glyphs[i], infos[i].codepoint);
        EXPECT_EQ(run.charIndices[i], static_cast<int32_t>(infos[i].cluster));
        EXPECT_FLOAT_EQ(run.positions[2 * i], static_cast<float>(penX + positions[i].x_offset) / 64);
        EXPECT_FLOAT_EQ(run.positions[2 * i + 1], static_cast<float>(-positions[i].y_offset) / 64);
        penX += positions[i].x_advance;
    }
    // The width is the total advance truncated to an int. For example, a pen of 1000 gives 15.625
    // pixels and a width of 15.
    EXPECT_EQ(layout.GetWidth(), static_cast<int>(static_cast<float>(penX) / 64));
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
}

INSTANTIATE_TEST_SUITE_P(Text, ShapingCases, ::testing::ValuesIn(kShapingCases));

TEST_F(TextShapingTest, MissingScriptComesFromFallbackFace)
{
    ASSERT_TRUE(LayOut(u"abc कमल def"));
    ASSERT_EQ(layout.runs().size(), 3u);
    EXPECT_EQ(layout.runs()[0].faceId, 1);
    EXPECT_EQ(layout.runs()[1].faceId, 2);
    EXPECT_EQ(layout.runs()[1].firstChar, 4);
    EXPECT_EQ(layout.runs()[2].faceId, 1);
    const FT_Face lohit = fonts.Face(1).face;
    const TextRun& devanagari = layout.runs()[1];
    EXPECT_EQ(devanagari.glyphs[0], FT_Get_Char_Index(lohit, U'क'));
    EXPECT_EQ(devanagari.glyphs[1], FT_Get_Char_Index(lohit, U'म'));

    // Drawing walks the glyphs with each run's face current.
    std::vector<int> expected(4, 1);
    expected.insert(expected.end(), static_cast<size_t>(devanagari.glyphCount), 2);
    expected.insert(expected.end(), static_cast<size_t>(layout.runs()[2].glyphCount), 1);
    EXPECT_EQ(FacesOfGlyphs(), expected);
}

TEST_F(TextShapingTest, CombiningMarksStayWithTheirBase)
{
    // The vowel sign is drawn before its consonant, from the same face in the same run.
    ASSERT_TRUE(LayOut(u"कि"));
    ASSERT_EQ(layout.runs().size(), 1u);
    const TextRun& devanagari = layout.runs().front();
    EXPECT_EQ(devanagari.faceId, 2);
    EXPECT_EQ(std::count(devanagari.glyphs.begin(), devanagari.glyphs.end(), 0u), 0);

    // A mark on a Latin letter sits over the letter, not after it.
    ASSERT_TRUE(LayOut(u"x\u0301"));
    const TextRun& latin = layout.runs().front();
    ASSERT_EQ(latin.glyphCount, 2);
    EXPECT_EQ(latin.charIndices[1], 1);
    // positions[2] is the x of glyph 1, the mark. X(2) is the pen after both glyphs. The mark must
    // lie before that pen and not left of its base.
    EXPECT_LT(latin.positions[2], static_cast<float>(latin.X(2)));
    EXPECT_GE(latin.positions[2], latin.positions[0]);
}

TEST_F(TextShapingTest, RunCoveredOnlyByFallbackTakesItWhole)
{
    // The danda is missing from the first face; the second has every character of the run.
    ASSERT_TRUE(LayOut(u"ab।cd"));
    ASSERT_EQ(layout.runs().size(), 1u);
    EXPECT_EQ(layout.runs()[0].faceId, 2);
}

TEST_F(TextShapingTest, PartlyCoveredRunIsCutIntoPieces)
{
    // "ŋ" exists only in the first face, the danda only in the second.
    ASSERT_TRUE(LayOut(u"aŋ।b"));
    std::vector<std::tuple<int32_t, int32_t, int32_t>> runs;
    int penX = 0;
    for (const TextRun& run : layout.runs())
    {
        runs.emplace_back(run.firstChar, run.charCount, run.faceId);
        // Each piece has to start at the pen where the previous piece ended. X(glyphCount) is the
        // pen after a run's last glyph.
        EXPECT_EQ(run.X(0), penX);
        penX = run.X(run.glyphCount);
    }
    // "a" and "ŋ" come out as separate pieces from face 1. The danda and the "b" after it form one
    // piece from face 2.
    EXPECT_EQ(runs, (std::vector<std::tuple<int32_t, int32_t, int32_t>>{{0, 1, 1}, {1, 1, 1}, {2, 2, 2}}));
}

TEST_F(TextShapingTest, UncoveredMiddleIsDropped)
{
    // The character at index 2 is covered by no face, so it is left out. The text splits into two
    // runs, and the right run starts at the left run's end pen.
    ASSERT_TRUE(LayOut(u"ab\uA7C2cd"));
    ASSERT_EQ(layout.runs().size(), 2u);
    const TextRun& left = layout.runs()[0];
    const TextRun& right = layout.runs()[1];
    EXPECT_EQ(left.firstChar, 0);
    EXPECT_EQ(left.charCount, 2);
    EXPECT_EQ(right.firstChar, 3);
    EXPECT_EQ(right.charCount, 2);
    EXPECT_EQ(right.X(0), left.X(left.glyphCount));
    EXPECT_EQ(layout.GetWidth(), right.X(right.glyphCount));
}

TEST(TextShaping, LastResortFaceShapesWhatNoFallbackHas)
{
    // The second list holds the last-resort faces, and the single last-resort face gets id 2 here.
    // Once the run has been shaped from it, that face stays current and lastResortCursor is back
    // at 0.
    tv::test::TestFonts fonts({tv::test::kLohitDevanagari}, {tv::test::kDejaVuSans});
    TextLayout layout(&fonts.Set(), kSize);
    ASSERT_TRUE(layout.Layout(u"Жук", 3));
    ASSERT_EQ(layout.runs().size(), 1u);
    EXPECT_EQ(layout.runs()[0].faceId, 2);
    EXPECT_EQ(fonts.Set().currentFace->id, 2);
    EXPECT_EQ(fonts.Set().lastResortCursor, 0u);
}

TEST(TextShaping, NoFontsLayOutNothing)
{
    // Both a null font set and a set without groups count as a successful layout that yields no
    // runs and a width of 0.
    TextLayout withoutFonts(nullptr, kSize);
    EXPECT_TRUE(withoutFonts.Layout(u"abc", 3));
    EXPECT_TRUE(withoutFonts.runs().empty());
    graphics::FontSet empty;
    TextLayout withoutGroups(&empty, -1);
    EXPECT_TRUE(withoutGroups.Layout(u"abc", 3));
    EXPECT_EQ(withoutGroups.GetWidth(), 0);
}

} // namespace
