/*
 * Tests a list whose rows differ in height. Setup builds an archive of records with one template
 * row and four 10-wide bitmaps, opens the screen, adds three data records choosing a picture each,
 * lays out and updates the list. The tests read the row table of offsets and heights, the content
 * length and minimum offset, paging by pixel offsets with no snapping to rows, and a list with no
 * length.
 */
#include "libs/gui/widget/ListBoxMultiSize.h"
#include "libs/graphics/Bitmap.h"
#include "support/GuiArchive.h"

#include <gtest/gtest.h>

namespace gui::widget
{
namespace
{

using Record = tv::test::GuiArchive::Record;

// A list 60 pixels long whose rows show one of three pictures (30, 50 and 20 pixels high) as their
// neighbour, chosen by the record's "pic" field; the template alone is 10 pixels high.
class ListBoxMultiSizeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        gui.Add("Screen", Record().Type(8).Size(100, 60).Children({NameId("Multi")}));
        gui.Add("Multi", Record().Type(40).Size(100, 60).Vertical(true).Neighbour2(NameId("Row")));
        gui.Add("Row", Record()
                           .Type(8)
                           .Size(100, 10)
                           .SizeFromContent(true)
                           .Children({NameId("Dot")})
                           .Neighbour1(NameId("pic"))
                           .Binding(0x10));
        for (auto [name, height] :
             {std::pair{"Dot", 10}, std::pair{"Tall", 30}, std::pair{"Mid", 50}, std::pair{"Short", 20}})
        {
            gui.Add(name, Record().Type(9).Bitmap(0, std::string(name) + ".api"));
            graphics::Bitmap bitmap;
            // Each bitmap is 10 wide and as high as listed, stored under the same name the
            // record's Bitmap refers to.
            ASSERT_TRUE(bitmap.Create(10, height, 1));
            ASSERT_TRUE(gui.writer.AddBitmap(std::string(name) + ".api", bitmap));
        }
        ASSERT_TRUE(gui.Open());
        // Layout space matches the 100 by 60 screen record.
        gui.registry->m_layoutWidth = 100;
        gui.registry->m_layoutHeight = 60;
        gui.registry->Open(NameId("Screen"), 0);
        list = dynamic_cast<ListBoxMultiSize*>(gui.registry->FindWidget(NameId("Multi")));
        ASSERT_NE(list, nullptr);
        for (const char* pic : {"Tall", "Mid", "Short"})
        {
            auto record = std::make_unique<DataRecord>();
            record->Add("pic", pic);
            list->Items().Add(std::move(record));
        }
        // Layout runs first, then Update builds the row table from the three items.
        gui.registry->LayoutTop();
        list->Update();
    }

    tv::test::GuiArchive gui;
    ListBoxMultiSize* list = nullptr;
};

TEST_F(ListBoxMultiSizeTest, RowsAreMeasuredIntoTheTable)
{
    std::vector<std::pair<std::int32_t, std::int32_t>> rows;
    for (const auto& row : list->Rows().get<1>())
        rows.emplace_back(row.offset, row.height);
    // Offsets add up the heights, 0, 30 and 30 + 50 = 80, giving 100 of content; the minimum
    // offset is 60 - 100 = -40.
    EXPECT_EQ(rows, (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 30}, {30, 50}, {80, 20}}));
    EXPECT_EQ(list->m_contentLength, 100);
    EXPECT_EQ(list->m_minOffset, -40);
    // The template is given three quarters of the list's width.
    EXPECT_EQ(gui.registry->FindWidget(NameId("Row"))->m_size.width, 75);
    // At offset 0 the 60-pixel view holds row 0 (0 to 30) and row 1 (30 to 80).
    EXPECT_EQ(list->m_firstBound, 0);
    EXPECT_EQ(list->m_lastBound, 1);
}

TEST_F(ListBoxMultiSizeTest, PagesArePixelExact)
{
    EXPECT_EQ(list->m_pageLength, 60);
    list->m_offset = -10;
    list->UpdateVisibleRows();
    EXPECT_EQ(list->GetCurrentPage(), 2);
    list->m_offset = -30;
    // Paging forward from -30 by 60 would reach -90, so it is held at the minimum -40.
    list->PageForward();
    EXPECT_EQ(list->m_offset, -40);
    list->UpdateVisibleRows();
    // At -40 the view covers 40 to 100: rows 1 (30 to 80) and 2 (80 to 100).
    EXPECT_EQ(list->m_firstBound, 1);
    EXPECT_EQ(list->m_lastBound, 2);
    // No snapping: an offset between rows stays.
    list->m_offset = -35;
    list->Update();
    EXPECT_EQ(list->m_offset, -35);
    // Paging back from -35 by 60 would reach 25, so it is held at 0; 100 pixels of content in
    // pages of 60 gives 2 pages.
    list->PageBack();
    EXPECT_EQ(list->m_offset, 0);
    EXPECT_EQ(list->GetPageCount(), 2);
    list->ScrollToEnd();
    EXPECT_EQ(list->m_offset, -40);
}

TEST_F(ListBoxMultiSizeTest, AListWithoutLengthHasNoPages)
{
    // With no height the list has no page length, and Reset leaves it with no pages.
    list->m_size.height = 0;
    list->Reset(true, false);
    EXPECT_EQ(list->GetPageCount(), 0);
}

} // namespace
} // namespace gui::widget
