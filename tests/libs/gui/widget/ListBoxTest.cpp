/*
 * Tests the list with fixed-length rows. Setup replaces the clock with a fake tick, builds a
 * 70-pixel list of 20-pixel rows with a scroll bar, fills ten records and updates it. A small ring
 * of row widgets is bound again to whichever items the offset brings into view. The tests cover
 * paging, clamping of offsets, drags and glides timed by the fake clock, easing to a row, the
 * scroll bar's thumb, a failed row copy and the 64-bit content length.
 */
#include "libs/gui/widget/ListBox.h"
#include "libs/gui/widget/WalkDepth.h"
#include "libs/platform/Tick.h"
#include "support/GuiArchive.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace gui::widget
{
namespace
{

using Record = tv::test::GuiArchive::Record;

// The fake clock: tests advance it between mouse events so that drags and releases see elapsed
// time.
std::uint32_t g_now = 1000;
std::uint32_t FakeTick()
{
    return g_now;
}

// A vertical list 70 pixels long with rows of 20 (a text bound to "name") and a scroll bar, on a
// screen; ten records.
class ListBoxTest : public testing::Test
{
protected:
    void SetUp() override
    {
        platform::SetTickFunctionForTesting(&FakeTick);
        gui.Add("Screen", Record().Type(8).Size(100, 70).Children({NameId("List")}));
        gui.Add("List", Record()
                            .Type(19)
                            .Size(100, 70)
                            .Vertical(true)
                            .Neighbour1(NameId("Bar"))
                            .Neighbour2(NameId("Row")));
        gui.Add("Row", Record().Type(8).Size(100, 20).Children({NameId("RowText")}));
        gui.Add("RowText", Record().Type(4).Text("name").Binding(0x1));
        gui.Add("Bar", Record().Type(7).Size(4, 10).LimitByContent(true));
        ASSERT_TRUE(gui.Open());
        gui.registry->m_layoutWidth = 100;
        gui.registry->m_layoutHeight = 70;
        gui.registry->Open(NameId("Screen"), 0);
        list = dynamic_cast<ListBox*>(gui.registry->FindWidget(NameId("List")));
        ASSERT_NE(list, nullptr);
        for (int i = 0; i < 10; ++i)
        {
            auto record = std::make_unique<DataRecord>();
            record->Add("name", "Item " + std::to_string(i));
            list->Items().Add(std::move(record));
        }
        list->Update();
    }
    // Puts the real tick back so the fake clock does not leak into other tests.
    void TearDown() override { platform::SetTickFunctionForTesting(nullptr); }

    // The texts of the bound rows from top to bottom of the view, with their content positions.
    std::vector<std::pair<std::string, std::int32_t>> Shown()
    {
        std::vector<std::pair<std::string, std::int32_t>> rows;
        // Only the rows in view, top to bottom, each paired with its text and content position.
        for (std::uint32_t id : list->VisibleChildIds())
        {
            WidgetBase* row = gui.registry->FindWidget(id);
            WidgetBase* text = gui.registry->FindWidget(row->GetChildren()[0]);
            rows.emplace_back(text->GetText(), placement::Offset(row->m_yWord));
        }
        return rows;
    }

    WidgetBase& Bar() { return *gui.registry->FindWidget(NameId("Bar")); }

    tv::test::GuiArchive gui;
    ListBox* list = nullptr;
};

TEST_F(ListBoxTest, RowsPagesAndLimits)
{
    EXPECT_EQ(list->m_rowLength, 20);
    EXPECT_EQ(list->m_visibleLength, 70);
    // Three whole 20-pixel rows fit in 70, so a page is 60.
    EXPECT_EQ(list->m_pageLength, 60);
    EXPECT_EQ(list->m_lastPageLength, 20);
    // 10 items × 20 = 200 of content; -180 brings the last item, at 180, to the top of the view.
    EXPECT_EQ(list->m_minOffset, -180);
    // Five row widgets make up the ring, though only four start inside the 70 pixels at offset 0.
    EXPECT_EQ(list->GetChildren().size(), 5u);
    // The offset range 0 to -180 in pages of 60 gives four pages.
    EXPECT_EQ(list->GetPageCount(), 4);
    EXPECT_EQ(list->GetCurrentPage(), 1);
    EXPECT_EQ(Shown(), (std::vector<std::pair<std::string, std::int32_t>>{
                           {"Item 0", 0}, {"Item 1", 20}, {"Item 2", 40}, {"Item 3", 60}}));
}

// The ring of row widgets follows the offset: rows leaving the view are bound again to the items
// coming in.
TEST_F(ListBoxTest, ScrollingRebindsTheRing)
{
    list->ScrollTo(4);
    // ScrollTo sets the offset to minus the item index times the row length: 4 × 20 = 80.
    EXPECT_EQ(list->m_offset, -80);
    EXPECT_EQ(list->GetCurrentPage(), 2);
    EXPECT_EQ(Shown(), (std::vector<std::pair<std::string, std::int32_t>>{
                           {"Item 4", 80}, {"Item 5", 100}, {"Item 6", 120}, {"Item 7", 140}}));
    // At -90 the view covers 90 to 160: item 4 (80 to 100) is still partly shown and item 8 (160)
    // is not yet.
    list->SetScrollOffset(-90);
    list->UpdateVisibleRows();
    EXPECT_EQ(Shown().front(), (std::pair<std::string, std::int32_t>{"Item 4", 80}));
    EXPECT_EQ(Shown().back(), (std::pair<std::string, std::int32_t>{"Item 7", 140}));
    // Indices outside 0 to 9 are held to the ends: -1 gives 0 and 10 gives -180.
    list->ScrollTo(-1);
    EXPECT_EQ(list->m_offset, 0);
    list->ScrollTo(10);
    EXPECT_EQ(list->m_offset, -180);
    EXPECT_EQ(Shown().back(), (std::pair<std::string, std::int32_t>{"Item 9", 180}));
    // Paging back from -180 adds 60.
    list->PageBack();
    EXPECT_EQ(list->m_offset, -120);
}

// A glide that would pass the last row stops at the minimum offset.
TEST_F(ListBoxTest, AGlideStopsAtTheEnd)
{
    list->ScrollTo(3);
    ASSERT_TRUE(list->OnMouseDown(0, 0, 100, 70));
    g_now += 5;
    list->OnMouseMove(0, -25, 0, 0);
    list->OnMouseMove(0, -50, 0, -25);
    // The drag has moved the offset 50 from -60 (item 3) to -110.
    EXPECT_EQ(list->m_offset, -110);
    g_now += 10;
    list->OnMouseUp(0, 0);
    // The glide after release would pass the last row, so it stops at -180 and the velocity is
    // cleared.
    EXPECT_EQ(list->m_offset, -180);
    EXPECT_EQ(list->m_velocity, 0);
}

TEST_F(ListBoxTest, GlideStepsFollowTheReleaseVelocity)
{
    list->ScrollTo(0);
    ASSERT_TRUE(list->OnMouseDown(0, 0, 100, 70));
    g_now += 10;
    list->OnMouseMove(0, 0, 0, 50);
    // Clearing the offset before release leaves only the glide's steps in it: the first is -150
    // and each next is about three quarters of the last (150 → 112 → 84), held at -180.
    list->m_offset = 0;
    list->OnMouseUp(0, 0);
    const std::int32_t steps[] = {-150, -112, -84};
    std::int32_t offset = -150;
    EXPECT_EQ(list->m_offset, offset);
    for (int i = 1; i < 3; ++i)
    {
        list->Update();
        offset += steps[i];
        EXPECT_EQ(list->m_offset, std::max(offset, -180)) << i;
    }
}

TEST_F(ListBoxTest, DraggingStopsAtTheEnds)
{
    list->OnMouseDown(0, 0, 100, 70);
    list->OnMouseMove(0, 40, 0, 0);
    // Dragging down from the top stays at 0, and dragging far up stops at -180.
    EXPECT_EQ(list->m_offset, 0);
    list->OnMouseMove(0, -500, 0, 0);
    EXPECT_EQ(list->m_offset, -180);
}

TEST_F(ListBoxTest, SettlingEasesToTheNearestRow)
{
    list->m_offset = -50;
    std::vector<std::int32_t> offsets;
    for (int i = 0; i < 8; ++i)
    {
        list->Update();
        offsets.push_back(list->m_offset);
    }
    // From -50 the offset eases by shrinking steps to -40, the row boundary it settles on.
    EXPECT_EQ(offsets, (std::vector<std::int32_t>{-47, -45, -44, -43, -42, -41, -40, -40}));
    list->m_offset = 30;
    list->Update();
    // Above the start, one update halves the distance back to 0.
    EXPECT_EQ(list->m_offset, 15);
}

TEST_F(ListBoxTest, WithoutKineticScrollingOnlyCommandsScroll)
{
    // Without kKinetic, drags and settling leave the offset alone, while page commands still move
    // it, here from -50 to -120.
    list->m_scrollFlags &= ~ListBox::kKinetic;
    list->OnMouseDown(0, 0, 100, 70);
    list->OnMouseMove(0, -30, 0, 0);
    EXPECT_EQ(list->m_offset, 0);
    list->m_offset = -50;
    list->Update();
    EXPECT_EQ(list->m_offset, -50);
    list->PageForward();
    EXPECT_EQ(list->m_offset, -120);
}

TEST_F(ListBoxTest, ScrollBarFollowsTheOffset)
{
    WidgetBase& bar = Bar();
    // 70 * 70 / (200 + 60 - 20) = 20.
    EXPECT_EQ(bar.m_size.height, 20);
    EXPECT_EQ(placement::Offset(bar.m_yWord), 0);
    EXPECT_FALSE(bar.m_flags & behaviour::kMarkedForRemoval);
    list->ScrollTo(10);
    // At the minimum the bar sits at the track's end, compensated for the list's offset.
    EXPECT_EQ(placement::Offset(bar.m_yWord) + list->m_offset, 50);

    // With one item nothing scrolls, so the bar is marked for removal.
    list->Items().Clear();
    auto one = std::make_unique<DataRecord>();
    one->Add("name", "only");
    list->Items().Add(std::move(one));
    list->ScrollTo(0);
    EXPECT_TRUE(bar.m_flags & behaviour::kMarkedForRemoval);
}

TEST_F(ListBoxTest, ThumbIsAtLeastFivePixels)
{
    // 400 items at 20 pixels would make the thumb 70 × 70 / (8000 + 40), under one pixel, so it is
    // held at 5.
    for (int i = 10; i < 400; ++i)
    {
        auto record = std::make_unique<DataRecord>();
        record->Add("name", "more");
        list->Items().Add(std::move(record));
    }
    list->Update();
    EXPECT_EQ(Bar().m_size.height, 5);
}

// A row template that cannot be copied leaves the list with fewer rows instead of trying for ever.
TEST_F(ListBoxTest, RowsThatCannotBeCopiedEndTheBuild)
{
    auto* log = new test_support::LogCapture("Dialogs", 1);
    list->Reset(true, false);
    // Holding kMaxDepth walk depths during Update makes copying the row template fail; the list
    // ends with no rows instead of retrying.
    std::vector<std::unique_ptr<WalkDepth>> deep;
    for (int i = 0; i < WalkDepth::kMaxDepth; ++i)
        deep.push_back(std::make_unique<WalkDepth>());
    list->Update();
    deep.clear();
    EXPECT_TRUE(list->GetChildren().empty());
    delete log;
}

// The content length is row length x items in 64 bits, held to what 32 bits hold; a row length that is
// not positive gives no content.
TEST(ListBoxLength, RowLengthTimesItemsWithinThirtyTwoBits)
{
    struct Case
    {
        std::int32_t rowLength, items, length;
    };
    const Case cases[] = {
        {20, 10, 200},
        {32767, 65538, 2147483646},
        {32767, 65539, INT32_MAX},
        {1, INT32_MAX, INT32_MAX},
        {32767, INT32_MAX, INT32_MAX},
        {0, INT32_MAX, 0},
        {-20, 10, 0},
        {-32768, INT32_MAX, 0},
    };
    for (const Case& c : cases)
    {
        // A list on its own: with m_rowsAreChildren set, the content length is m_placedChildren
        // times the row length.
        ListBox list;
        list.m_rowsAreChildren = 1;
        list.m_placedChildren = c.items;
        list.m_rowLength = c.rowLength;
        // 32767 × 65538 = 2147483646 still fits; 65539 items overflow 32 bits and are held to
        // INT32_MAX.
        EXPECT_EQ(list.GetContentLength(), c.length) << c.rowLength << " x " << c.items;
    }
}

} // namespace
} // namespace gui::widget
