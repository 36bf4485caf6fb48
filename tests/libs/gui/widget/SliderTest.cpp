#include "CanvasFixture.h"
#include "RegistryFixture.h"
#include "libs/gui/widget/ColorPicker.h"

#include <gtest/gtest.h>

namespace gui::widget
{
namespace
{

TEST(SliderValues, PositionsSnapToSteps)
{
    Slider slider;
    slider.SetMinimum(10);
    slider.SetStep(5);
    slider.SetMaximum(20);
    slider.SetPosition(23);
    EXPECT_EQ(slider.m_currentStep, 3);
    EXPECT_EQ(slider.GetValue(), 25);
    EXPECT_STREQ(slider.GetText(), "25");
    slider.SetPosition(500);
    EXPECT_EQ(slider.m_currentStep, 20);
    slider.SetValue(23, false);
    EXPECT_EQ(slider.m_currentStep, 3);
    EXPECT_STREQ(slider.GetText(), "23");
    slider.SetMaximum(2);
    EXPECT_EQ(slider.m_currentStep, 2);
    EXPECT_STREQ(slider.GetText(), "20");
    slider.SetValue(77, true);
    EXPECT_EQ(slider.GetValue(), 77);
    EXPECT_EQ(slider.m_currentStep, 2);
}

class SliderDragTest : public test::RegistryFixture
{
protected:
    SliderDragTest()
    {
        slider = &dynamic_cast<Slider&>(Make(kTypeSlider));
        slider->m_size = {110, 10};
        slider->SetMaximum(10);
        thumb = &Make(kTypeSliderHandle, slider);
        thumb->m_size = {10, 10};
    }
    std::int32_t ThumbX() const { return placement::Offset(thumb->m_xWord); }

    Slider* slider = nullptr;
    WidgetBase* thumb = nullptr;
};

TEST_F(SliderDragTest, PressJumpsTowardThePointThenDragsTheThumb)
{
    ASSERT_TRUE(slider->OnMouseDown(55, 5, 320, 240));
    EXPECT_EQ(slider->m_currentStep, 5);
    EXPECT_EQ(ThumbX(), 50);
    EXPECT_TRUE(thumb->m_flags & 0x400);
    // Dragging 80 pixels on pushes the thumb 30 past the end of the track: it stays at the end, and
    // the next 30 pixels back do not move it.
    EXPECT_TRUE(slider->OnMouseMove(135, 5, 55, 5));
    EXPECT_EQ(ThumbX(), 100);
    EXPECT_EQ(slider->m_currentStep, 10);
    EXPECT_FALSE(slider->OnMouseMove(105, 5, 135, 5));
    EXPECT_EQ(ThumbX(), 100);
    EXPECT_TRUE(slider->OnMouseMove(80, 5, 105, 5));
    // 75 of 100 pixels is step 7.5: half a step is not enough to round up.
    EXPECT_EQ(ThumbX(), 75);
    EXPECT_EQ(slider->m_currentStep, 7);
    // While dragging the value is not set from outside.
    slider->SetValue(2, false);
    EXPECT_EQ(slider->m_currentStep, 7);
    slider->OnMouseUp(80, 5);
    slider->SetValue(2, false);
    slider->Update();
    EXPECT_EQ(ThumbX(), 20);
}

TEST(HuePicker, ColoursOfTheWheel)
{
    struct Case
    {
        std::int32_t step;
        std::int32_t r, g, b;
    };
    Hue hue;
    for (const Case& c : {Case{0, 255, 0, 0}, Case{30, 255, 127, 0}, Case{60, 255, 255, 0},
                          Case{180, 0, 255, 255}, Case{359, 255, 0, 4}})
    {
        hue.SetPosition(c.step);
        EXPECT_EQ(std::tie(hue.m_red, hue.m_green, hue.m_blue), std::tie(c.r, c.g, c.b)) << c.step;
    }
}

TEST(HuePicker, TableOfSixSegments)
{
    Hue hue;
    hue.SetSize({100, 10}, true);
    ASSERT_EQ(hue.m_tableLength, 100);
    auto rgb = [&](int i)
    {
        const ColorPicker::Rgb& e = hue.m_table[static_cast<std::size_t>(i)];
        return std::vector<int>{e.red, e.green, e.blue};
    };
    EXPECT_EQ(rgb(0), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(rgb(8), (std::vector<int>{255, 127, 0}));
    EXPECT_EQ(rgb(16), (std::vector<int>{255, 255, 0}));
    EXPECT_EQ(rgb(32), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ(rgb(95), (std::vector<int>{255, 0, 16}));
    for (int i = 96; i < 100; ++i)
        EXPECT_EQ(rgb(i), rgb(95)) << i;

    // A strip too short for a segment shows the first colour instead of reading before its start.
    hue.SetSize({4, 10}, true);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rgb(i), (std::vector<int>{255, 0, 0}));
}

class PickerDrawTest : public testing::Test, public test::CanvasFixture
{
protected:
    PickerDrawTest() : CanvasFixture(64, 8) {}
};

TEST_F(PickerDrawTest, StripsFollowTheirTables)
{
    Brightness brightness;
    brightness.SetSize({64, 8}, true);
    Draw(brightness, {0, 0, 64, 8});
    EXPECT_EQ(At(0, 4), graphics::Rgb888ToRgb565(0x000000));
    EXPECT_EQ(At(32, 4), graphics::Rgb888ToRgb565(0x7F7F7F));
    EXPECT_EQ(At(63, 4), graphics::Rgb888ToRgb565(0xFBFBFB));

    // A saturation whose brightness percent was never set paints black.
    Saturation saturation;
    saturation.SetSize({64, 8}, true);
    Draw(saturation, {0, 0, 64, 8});
    for (int x : {0, 20, 63})
        EXPECT_EQ(At(x, 4), 0) << x;
    EXPECT_TRUE(tv::test::MatchesReferencePicture("gui/saturation_unset", picture));
}

} // namespace
} // namespace gui::widget
