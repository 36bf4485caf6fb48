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

// Values are step x step size + minimum in 64 bits: ranges that span all of 32 bits snap and report
// without overflow, and a step whose value lies past 32 bits reports the largest value.
TEST(SliderValues, ExtremeRangesStayWithin32Bits)
{
    constexpr std::int32_t kMin = INT32_MIN;
    constexpr std::int32_t kMax = INT32_MAX;
    struct Case
    {
        std::int32_t minimum, step, steps, position;
        std::int32_t currentStep, value;
    };
    const Case cases[] = {
        {kMin, 1, kMax, kMax, kMax, -1},
        {kMin, kMax, 2, kMax, 2, kMax - 1},
        {0, kMax, 1, kMax, 1, kMax},
        // The position rounds up to a step whose value is 2^31 + 1: held at the largest value.
        {1, kMax, 1, kMax, 1, kMax},
        {0, 1 << 30, 4, kMax, 2, kMax},
        {-5, 1 << 30, 4, kMin, 0, -5},
        {kMax, 1, 99, kMax, 0, kMax},
        {kMax, kMax, kMax, kMax, 0, kMax},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.minimum << " + n x " << c.step << ", n <= " << c.steps << " at " << c.position);
        Slider slider;
        slider.SetMinimum(c.minimum);
        slider.SetStep(c.step);
        slider.SetMaximum(c.steps);
        slider.SetPosition(c.position);
        EXPECT_EQ(slider.m_currentStep, c.currentStep);
        EXPECT_EQ(slider.GetValue(), c.value);
        EXPECT_EQ(slider.GetText(), std::to_string(c.value));
    }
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

// With every step of 32 bits on a 100-pixel track the thumb's position is scaled in 64 bits.
TEST_F(SliderDragTest, AllStepsOf32BitsOnAShortTrack)
{
    slider->SetMaximum(INT32_MAX);
    slider->SetStep(3);
    EXPECT_TRUE(slider->OnMouseMove(55, 5, 5, 5));
    // 50 of 100 pixels: 50 x (2^31 - 1) / 100, rounded down; its value lies past 32 bits.
    EXPECT_EQ(slider->m_currentStep, 1073741823);
    EXPECT_EQ(slider->GetText(), std::to_string(INT32_MAX));
    // At a standstill a step forward keeps the step: half a step is less than a pixel.
    slider->StepForward();
    EXPECT_EQ(slider->m_currentStep, 1073741823);
    slider->OnMouseUp(55, 5);
    slider->Update();
    EXPECT_EQ(ThumbX(), 49);
    EXPECT_TRUE(slider->OnMouseMove(200, 5, 55, 5));
    EXPECT_EQ(slider->m_currentStep, INT32_MAX);
    slider->Update();
    EXPECT_EQ(ThumbX(), 100);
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
