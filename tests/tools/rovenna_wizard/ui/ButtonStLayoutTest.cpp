/*
 * Checks the layout and state helpers behind the image button with fixed inputs: where the image
 * and caption go for each alignment, when the idle "out" image is used, and which colour set is
 * chosen.
 */
#include "tools/rovenna_wizard/ui/ButtonStLayout.h"

#include <gtest/gtest.h>

namespace
{

TEST(ButtonStLayoutTest, ImagePlacementByAlignment)
{
    // The button's whole rectangle, 100 x 40, which every case lays out in.
    const ButtonRect item{0, 0, 100, 40};
    struct Case
    {
        const char* name;
        int align;
        bool caption;
        bool shift;
        ImagePlacement expected;
    };
    // A 16 x 10 image, margins 3 x 3, pressed offset 1 x 1.
    const Case cases[] = {
        {"left with caption", kImageLeft, true, false, {3, 15, {19, 0, 100, 40}}},
        {"left alone is centred", kImageLeft, false, false, {42, 15, item}},
        {"above with caption", kImageAbove, true, false, {42, 3, {0, 10, 100, 40}}},
        {"above alone is centred", kImageAbove, false, false, {42, 15, item}},
        {"right with caption", kImageRight, true, false, {81, 15, {3, 0, 81, 40}}},
        {"right alone keeps the top", kImageRight, false, false, {42, 0, item}},
        {"pressed moves the image", kImageLeft, true, true, {4, 16, {19, 0, 100, 40}}},
    };
    for (const Case& c : cases)
    {
        // Names the failing case in the test output.
        SCOPED_TRACE(c.name);
        // For left with caption the image sits at the margin 3 and is centred vertically at (40 -
        // 10) / 2 = 15, so the caption starts at 3 + 16 = 19. A pressed button adds the 1 x 1
        // offset, giving 4, 16. Right with caption puts the image at 100 - 3 - 16 = 81.
        EXPECT_EQ(PlaceButtonImage(c.align, c.caption, item, 16, 10, 3, 3, c.shift, 1, 1), c.expected);
    }
}

TEST(ButtonStLayoutTest, OutImageOnlyWhenIdle)
{
    // pressed, check-box mode, hovered, has "out" -> uses "out"
    EXPECT_TRUE(UsesOutImage(false, false, false, true));
    EXPECT_FALSE(UsesOutImage(false, false, true, true)); // hovered shows "in"
    EXPECT_TRUE(UsesOutImage(false, true, true, true));   // check-box mode ignores hovering
    EXPECT_FALSE(UsesOutImage(true, true, false, true));  // pressed shows "in"
    // Without an "out" image it is never used, even when idle.
    EXPECT_FALSE(UsesOutImage(false, false, false, false));
}

TEST(ButtonStLayoutTest, ColoursFollowHoverPressAndFocus)
{
    // The first or second flag set gives the "in" colours even with the third set. The third flag
    // alone gives the focus colours, and none of them gives the "out" colours.
    EXPECT_EQ(ChooseButtonColours(true, false, true), kColoursIn);
    EXPECT_EQ(ChooseButtonColours(false, true, false), kColoursIn);
    EXPECT_EQ(ChooseButtonColours(false, false, true), kColoursFocus);
    EXPECT_EQ(ChooseButtonColours(false, false, false), kColoursOut);
}

} // namespace
