/*
 * Tests of WidgetBase and its factory-made subclasses without an archive. They cover placement
 * words, action tables, the type-code factory and its defaults, memory totals, margin scaling, the
 * size rules and design-size scale factors. Most tests build a bare WidgetBase or call
 * WidgetBase::Create. The tests that need a registry use RegistryFixture, which makes its registry
 * the active one for the test's life. Memory totals and ScaleFactors then follow that registry.
 */
#include "RegistryFixture.h"
#include "libs/gui/widget/BitmapBackground.h"
#include "libs/gui/widget/ColorPicker.h"
#include "libs/gui/widget/Font.h"
#include "libs/gui/widget/GradientBackground.h"
#include "libs/gui/widget/ListBoxMultiSize.h"
#include "libs/gui/widget/NameId.h"
#include "libs/gui/widget/Progress.h"
#include "libs/gui/widget/Set.h"
#include "libs/gui/widget/Style.h"
#include "libs/gui/widget/TableLayout.h"
#include "libs/gui/widget/TextBox.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace gui::widget
{
namespace
{

using test::RegistryFixture;

// One case holds a name for the generated test, the x placement word and the x expected for it.
struct PlacementCase
{
    const char* name;
    std::uint32_t word;
    std::int32_t expected;
};

class PlacementTest : public testing::TestWithParam<PlacementCase>
{
};

// A 20-wide widget in a parent at x 100 of width 200.
TEST_P(PlacementTest, WordsPlaceInTheParent)
{
    WidgetBase widget;
    widget.m_size = {20, 10};
    widget.m_xWord = GetParam().word;
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    // The parent sits at x 100, y 50 and measures 200 x 80. Only x and w are checked.
    widget.ComputePlacement(x, y, w, h, 100, 50, 200, 80);
    EXPECT_EQ(x, GetParam().expected);
    EXPECT_EQ(w, 20);
}

// The expected values trace as follows. The offset gives 100 + 15 = 115, and the negative word
// gives 96. Centre gives 100 + (200 - 20) / 2 = 190, and CentrePlusPercent lands 20 further on.
// FarEdge gives 100 + 200 - 20 = 280, and 5 less gives 275. Percent lands at 200.
INSTANTIATE_TEST_SUITE_P(Words, PlacementTest,
                         testing::Values(PlacementCase{"Offset", 15, 115},
                                         PlacementCase{"Negative", 0x1FFFFFFC, 96},
                                         PlacementCase{"Centre", 0x80000000, 190},
                                         PlacementCase{"CentrePlusPercent", 0xA000000A, 210},
                                         PlacementCase{"FarEdge", 0x40000000, 280},
                                         PlacementCase{"FarEdgeMinus5", 0x5FFFFFFB, 275},
                                         PlacementCase{"Percent", 0x20000032, 200}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WidgetPlacement, ZeroSizeTakesTheParentsSize)
{
    WidgetBase widget;
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    // A widget with a zero size takes the parent's whole size, and its position is the parent's
    // origin.
    widget.ComputePlacement(x, y, w, h, 3, 4, 200, 80);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 80);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);
}

TEST(WidgetActions, AddActionShiftsTheTableAndZeroesNewArguments)
{
    WidgetBase widget;
    widget.AddAction(0xA, 1, 1);
    widget.MutableActionArguments(0)[0] = 0xAA;
    widget.AddAction(0xB, 2, 2);
    // The words show that the first action's argument 0xAA survives the insertion of the second
    // action, and that the second action's two new arguments are 0.
    EXPECT_EQ(std::vector<std::uint32_t>(widget.GetActionWords().begin(), widget.GetActionWords().end()),
              (std::vector<std::uint32_t>{0xA, 0xB, 1, 2, 0, 1, 0xAA, 0, 0}));
    EXPECT_TRUE(WidgetBase::IsWellFormed(2, widget.GetActionWords()));
    EXPECT_EQ(widget.GetActionArguments(1).size(), 2u);
    widget.AddAction(0, 0, 0);
    // After the actions are added, m_binding carries the kActions bit.
    EXPECT_TRUE(widget.m_binding & bind::kActions);
}

TEST(WidgetActions, ActionTextsNameTriggerTargetAndArguments)
{
    WidgetBase widget;
    // A bracketed trigger name sets the trigger. A text with no bracket, or with an unknown name
    // such as BOGUS, gets kTriggerFrame. The target comes before the first ';' and each argument
    // after it.
    widget.AddActionsFromText("[MOUSEUP]Target;Argument");
    widget.AddActionsFromText("Plain");
    widget.AddActionsFromText("[BOGUS]Go;x;y");
    ASSERT_EQ(widget.GetActionCount(), 3u);
    EXPECT_EQ(widget.GetActionTrigger(0), kTriggerMouseUp);
    EXPECT_EQ(widget.GetActionTarget(0), NameId("Target"));
    ASSERT_EQ(widget.GetActionArguments(0).size(), 1u);
    EXPECT_EQ(widget.GetActionArguments(0)[0], NameId("Argument"));
    EXPECT_EQ(widget.GetActionTrigger(1), kTriggerFrame);
    EXPECT_TRUE(widget.GetActionArguments(1).empty());
    // A ';' at the second position makes the rest one name; the word reserved for the second
    // argument stays 0.
    EXPECT_EQ(widget.GetActionTrigger(2), kTriggerFrame);
    ASSERT_EQ(widget.GetActionArguments(2).size(), 2u);
    EXPECT_EQ(widget.GetActionArguments(2)[0], NameId("x;y"));
    EXPECT_EQ(widget.GetActionArguments(2)[1], 0u);
}

struct FactoryCase
{
    std::int32_t type;
    const std::type_info& cls;
    std::int32_t footprint;
};

TEST(WidgetFactory, EachCodeMakesItsClassWithItsFootprint)
{
    // Codes with no class of their own, such as 0, 6 and 200, make a plain WidgetBase. Font,
    // ListBoxMultiSize, TableLayoutDynamic and Hue report the footprint of WidgetBase, ListBox,
    // TableLayout and Slider, respectively.
    const std::vector<FactoryCase> cases = {
        {0, typeid(WidgetBase), sizeof(WidgetBase)},
        {6, typeid(WidgetBase), sizeof(WidgetBase)},
        {200, typeid(WidgetBase), sizeof(WidgetBase)},
        {5, typeid(Set), sizeof(Set)},
        {15, typeid(Style), sizeof(Style)},
        {16, typeid(Font), sizeof(WidgetBase)},
        {19, typeid(ListBox), sizeof(ListBox)},
        {40, typeid(ListBoxMultiSize), sizeof(ListBox)},
        {32, typeid(SolidBackground), sizeof(SolidBackground)},
        {33, typeid(GradientBackground), sizeof(GradientBackground)},
        {34, typeid(TableLayout), sizeof(TableLayout)},
        {39, typeid(TableLayoutDynamic), sizeof(TableLayout)},
        {35, typeid(Hue), sizeof(Slider)},
        {22, typeid(Progress), sizeof(Progress)},
    };
    for (const FactoryCase& c : cases)
    {
        std::unique_ptr<WidgetBase> widget = WidgetBase::Create(c.type);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(typeid(*widget), c.cls) << c.type;
        EXPECT_EQ(widget->GetMemorySize(), c.footprint) << c.type;
    }
}

TEST(WidgetFactory, ConstructorsSetTheirDefaults)
{
    auto font = WidgetBase::Create(16);
    // The Font constructor leaves m_type at 0, while the solid background's constructor sets 32
    // itself.
    EXPECT_EQ(font->m_type, 0);
    EXPECT_TRUE(dynamic_cast<Font&>(*font).m_fonts1.empty());
    auto solid = WidgetBase::Create(32);
    EXPECT_EQ(solid->m_type, 32);
    EXPECT_EQ(solid->GetBackgroundValue(), 1);
    EXPECT_TRUE(solid->m_flags & behaviour::kVisible);
    auto gradient = WidgetBase::Create(33);
    EXPECT_EQ(dynamic_cast<GradientBackground&>(*gradient).m_startPercent, 0);
    EXPECT_EQ(dynamic_cast<GradientBackground&>(*gradient).m_endPercent, 100);
    EXPECT_EQ(dynamic_cast<Hue&>(*WidgetBase::Create(35)).m_steps, 360);
    EXPECT_EQ(dynamic_cast<Slider&>(*WidgetBase::Create(17)).m_steps, 99);
    EXPECT_EQ(dynamic_cast<Progress&>(*WidgetBase::Create(22)).m_maximum, 99);
    auto table = WidgetBase::Create(34);
    // Here the flags are checked after SetType, not straight from the factory.
    table->SetType(34);
    EXPECT_EQ(table->m_flags, 0x3u);
}

using WidgetMemory = RegistryFixture;

// The registry's total follows every change of a widget's size and drops what a cleared widget held.
TEST_F(WidgetMemory, TotalsFollowTheWidgets)
{
    WidgetBase& a = Make(4);
    WidgetBase& b = Make(33);
    const std::int32_t start = registry.GetMemoryTotal();
    EXPECT_EQ(start, a.GetMemorySize() + b.GetMemorySize());
    // Each SetText changes a widget's size, and the registry total must move with it.
    a.SetText("some text", 9, false);
    b.SetText("some text", 9, false);
    EXPECT_GT(a.GetMemorySize(), static_cast<std::int32_t>(sizeof(TextBox)));
    // A gradient reports its own object alone, whatever its base part holds.
    EXPECT_EQ(b.GetMemorySize(), static_cast<std::int32_t>(sizeof(GradientBackground)));
    EXPECT_EQ(registry.GetMemoryTotal(), a.GetMemorySize() + b.GetMemorySize());
    a.SetBackgroundColor(0xFF00FF00);
    EXPECT_EQ(registry.GetMemoryTotal(), a.GetMemorySize() + b.GetMemorySize());
    // Clear drops everything a held, so the total falls to b's size alone.
    a.Clear();
    EXPECT_EQ(registry.GetMemoryTotal(), b.GetMemorySize());
}

TEST(WidgetLayout, ScaledMarginsNeverVanish)
{
    WidgetBase widget;
    widget.m_designMargin[WidgetBase::kLeft] = 1;
    widget.m_designMargin[WidgetBase::kTop] = 10;
    Size size;
    // At a factor of 0.4, the top margin of 10 becomes 4. The left margin of 1 would scale below 1
    // but is kept at 1, and a zero margin stays 0.
    widget.Measure(size, 0.4f, 0.4f);
    EXPECT_EQ(widget.m_margin[WidgetBase::kLeft], 1);
    EXPECT_EQ(widget.m_margin[WidgetBase::kTop], 4);
    EXPECT_EQ(widget.m_margin[WidgetBase::kRight], 0);
    // The padded size is the size with the scaled margins, not the design ones.
    widget.m_designMargin[WidgetBase::kBottom] = 5;
    widget.Measure(size, 0.4f, 0.4f);
    widget.m_size = {30, 20};
    Size padded;
    widget.GetPaddedSize(padded);
    // The bottom margin of 5 scales to 2. The width is 30 + 1 + 0 = 31 and the height is 20 + 4 +
    // 2 = 26, from the scaled margins, not the design ones.
    EXPECT_EQ(padded, (Size{31, 26}));
}

TEST(WidgetLayout, SetSizeFollowsTheContentAndAttachRules)
{
    WidgetBase widget;
    widget.m_measured = {50, 30};
    widget.m_sizeFromContent = true;
    // With only m_sizeFromContent set, SetSize takes the requested 80 x 40.
    widget.SetSize({80, 40}, false);
    EXPECT_EQ(widget.m_size, (Size{80, 40}));

    widget.m_limitByContent = true;
    // m_limitByContent caps the size at the measured 50 x 30, while a smaller request such as 40 x
    // 20 stands.
    widget.SetSize({80, 40}, false);
    EXPECT_EQ(widget.m_size, (Size{50, 30}));
    widget.SetSize({40, 20}, false);
    EXPECT_EQ(widget.m_size, (Size{40, 20}));

    widget.m_attachLeft = widget.m_attachRight = widget.m_attachTop = widget.m_attachBottom = true;
    // With all four sides attached, the request of 90 x 60 passes the content cap.
    widget.SetSize({90, 60}, false);
    EXPECT_EQ(widget.m_size, (Size{90, 60}));
}

using WidgetScale = RegistryFixture;

// Without design sizes the factors stay 1 rather than dividing by 0.
TEST_F(WidgetScale, FactorsOfTheDesignSize)
{
    float sx = 0, sy = 0;
    ScaleFactors(800, 480, sx, sy);
    EXPECT_EQ(sx, 1.0f);
    EXPECT_EQ(sy, 1.0f);
    // Each design size packs its width into the low 16 bits and its height into the high 16, so
    // these are 400 x 240 and 240 x 400. Against them, 800 x 480 and 480 x 800 both scale by 2.
    registry.SetDesignSizes(400 | (240u << 16), 240 | (400u << 16));
    ScaleFactors(800, 480, sx, sy);
    EXPECT_EQ(sx, 2.0f);
    EXPECT_EQ(sy, 2.0f);
    ScaleFactors(480, 800, sx, sy);
    EXPECT_EQ(sx, 2.0f);
    // Clearing both design sizes brings the factors back to 1.
    registry.SetDesignSizes(0, 0);
    ScaleFactors(480, 800, sx, sy);
    EXPECT_EQ(sx, 1.0f);
    registry.SetSizeMode(1);
    // In size mode 1 a negative length is scaled as well, -11 giving -16.
    EXPECT_EQ(ScaleLength(-11), -16);
}

} // namespace
} // namespace gui::widget
