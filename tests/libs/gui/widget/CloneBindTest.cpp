/*
 * Checks the registry's template cloning and data binding, using widgets written to a test
 * GuiArchive. SetUp adds the records and bitmaps, opens the archive and loads Holder and Row with
 * their related widgets, since a template must be loaded before CloneBlok can copy it. CloneBlok
 * copies a template tree under a parent as generated widgets, and DeleteGenerated removes that
 * tree again. BindRecord and BindTableRow fill the fields named in a template's binding mask from
 * a DataRecord or from one StringTable row, and a binding without a field empties it.
 * RemoveReferences takes a widget out of its parents' child lists.
 */
#include "libs/common/ui/StringTable.h"
#include "libs/graphics/Bitmap.h"
#include "libs/gui/widget/DataRecord.h"
#include "support/GuiArchive.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace
{

using gui::widget::DataRecord;
using gui::widget::NameId;
using gui::widget::WidgetBase;
using Record = tv::test::GuiArchive::Record;
namespace placement = gui::widget::placement;

// A row template: a text bound to the "name" field, a picture bound to "icon", a value bound to
// "count", a first neighbour bound to "badge" and an action whose target comes from "action".
class CloneBindTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Holder is the parent of every clone made in these tests.
        gui.Add("Holder", Record().Type(8).Size(100, 100));
        gui.Add("Row", Record().Type(8).Size(100, 20).Children({NameId("RowText"), NameId("RowIcon")}));
        // The tests check that text, value, first neighbour, the first action's target and,
        // through the Ext entry named "align", the horizontal placement come from data. The second
        // action and the placement word 0x20000010 come from the template.
        gui.Add("RowText", Record()
                               .Type(4)
                               .Text("name")
                               .Value(NameId("count"))
                               .Neighbour1(NameId("badge"))
                               .Placement(0x20000010, 0)
                               .Actions({{0, 1, {NameId("action")}}, {NameId("Fixed"), 2, {7}}})
                               .Ext(0x100000, Record::U32(NameId("align")))
                               .Binding(0x1 | 0x10 | 0x40 | 0x80 | 0x2000));
        gui.Add("RowIcon", Record().Type(9).Bitmap(0, "icon").Binding(0x2));
        gui.Add("Fixed", Record().Type(2));
        gui.Add("Go", Record().Type(2));
        // A widget that a record can name as the neighbour.
        gui.Add("Star", Record().Type(9).Bitmap(0, "star.api"));
        gui.Add("Dialog", Record().Type(11).Text("name").Binding(0x1).Children({NameId("RowText")}));
        // The tests expect the sound, the pressed bitmap and the greyed bitmap to be bound. The
        // normal bitmap "star.api" is not bound.
        gui.Add("Button", Record()
                              .Type(2)
                              .Sound("click")
                              .Bitmap(0, "star.api")
                              .Bitmap(1, "pressed")
                              .Bitmap(2, "greyed")
                              .Binding(0x8 | 0x4 | 0x100));
        graphics::Bitmap bitmap;
        ASSERT_TRUE(bitmap.Create(5, 5, 1));
        // Both bitmaps are written before Open, so the archive holds them when widgets look them
        // up.
        ASSERT_TRUE(gui.writer.AddBitmap("picture.api", bitmap));
        ASSERT_TRUE(gui.writer.AddBitmap("star.api", bitmap));
        ASSERT_TRUE(gui.Open());
        // The registry belongs to gui. These raw pointers stay valid only while the fixture lives.
        registry = gui.registry.get();
        holder = registry->LoadWithRelated(NameId("Holder"), 0)->widget.get();
        ASSERT_NE(registry->LoadWithRelated(NameId("Row"), 0), nullptr);
    }

    // The clone's child i.
    WidgetBase& Part(std::uint32_t copy, std::size_t i)
    {
        // A widget's children are ids, so each child is looked up again in the registry.
        return *registry->FindWidget(registry->FindWidget(copy)->GetChildren()[i]);
    }

    tv::test::GuiArchive gui;
    ActrlSez* registry = nullptr;
    WidgetBase* holder = nullptr;
};

// A widget's sound name and the bitmap names of its three states.
struct Names
{
    std::string sound, normal, pressed, greyed;
    // The defaulted comparison compares all four names, and the operator<< below lets gtest print
    // both sides of a failed EXPECT_EQ.
    bool operator==(const Names&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Names& names)
{
    return out << "sound '" << names.sound << "', bitmaps '" << names.normal << "', '" << names.pressed
               << "', '" << names.greyed << "'";
}

TEST_F(CloneBindTest, ClonesAreGeneratedCopiesOfTheWholeTree)
{
    const std::uint32_t copy = registry->CloneBlok(NameId("Row"), holder->m_id);
    // The first clone is expected to get the id 0xFFFFFFFE, and its block is marked as generated.
    ASSERT_EQ(copy, 0xFFFFFFFEu);
    AcsBlok* block = registry->Find(copy);
    EXPECT_TRUE(block->generated);
    EXPECT_EQ(block->widget->m_parentId, holder->m_id);
    ASSERT_EQ(block->widget->GetChildren().size(), 2u);
    WidgetBase& text = Part(copy, 0);
    // Children are cloned under new generated ids, with the clone as their parent.
    EXPECT_NE(text.m_id, NameId("RowText"));
    EXPECT_TRUE(registry->Find(text.m_id)->generated);
    EXPECT_EQ(text.m_parentId, copy);
    EXPECT_EQ(text.m_type, 4);
    // The neighbour comes from data: neither copied nor cloned.
    EXPECT_EQ(text.m_neighbour1, 0u);
    // The placement word is copied from the template unchanged.
    EXPECT_EQ(text.m_xWord, 0x20000010u);

    const std::uint32_t textId = text.m_id;
    // Deleting the clone also removes its generated child.
    EXPECT_TRUE(registry->DeleteGenerated(copy));
    EXPECT_EQ(registry->Find(copy), nullptr);
    EXPECT_EQ(registry->Find(textId), nullptr);
    // A template is not generated, so DeleteGenerated refuses it and leaves its child in place.
    EXPECT_FALSE(registry->DeleteGenerated(NameId("Row")));
    EXPECT_NE(registry->Find(NameId("RowText")), nullptr);
}

TEST_F(CloneBindTest, BindingARecordFillsTheBoundFields)
{
    const std::uint32_t copy = registry->CloneBlok(NameId("Row"), holder->m_id);
    DataRecord record;
    record.Add("name", "Alpha");
    record.Add("icon", "picture.api");
    record.Add("count", "12 pieces");
    record.Add("badge", "Star");
    // The test expects "[MOUSEUP]Go;Arg" to give target Go, trigger 2 and the argument Arg.
    record.Add("action", "[MOUSEUP]Go;Arg");
    ASSERT_NE(registry->BindRecord(NameId("Row"), copy, &record), nullptr);
    WidgetBase& text = Part(copy, 0);
    EXPECT_STREQ(text.GetText(), "Alpha");
    // "12 pieces" gives the value 12.
    EXPECT_EQ(text.GetValue(), 12);
    // The neighbour is taken by name from the record, and the test expects the named widget Star
    // to be present in the registry.
    EXPECT_EQ(text.m_neighbour1, NameId("Star"));
    EXPECT_NE(registry->FindWidget(NameId("Star")), nullptr);
    ASSERT_EQ(text.GetActionCount(), 2u);
    EXPECT_EQ(text.GetActionTarget(0), NameId("Go"));
    EXPECT_EQ(text.GetActionTrigger(0), 2u);
    EXPECT_EQ(text.GetActionArguments(0)[0], NameId("Arg"));
    EXPECT_EQ(text.GetActionTarget(1), NameId("Fixed"));
    EXPECT_NE(Part(copy, 1).GetBitmap(), nullptr);

    // Bound again to a record without those fields: empty text, no neighbour, value 0, no bitmap.
    DataRecord empty;
    // The same clone bound to an empty record loses every bound field.
    registry->BindRecord(NameId("Row"), copy, &empty);
    EXPECT_STREQ(text.GetText(), "");
    EXPECT_EQ(text.m_neighbour1, 0u);
    EXPECT_EQ(text.GetValue(), 0);
    EXPECT_EQ(Part(copy, 1).GetBitmap(), nullptr);
}

TEST_F(CloneBindTest, BindingATableRowAlignsAndSelects)
{
    const std::uint32_t copy = registry->CloneBlok(NameId("Row"), holder->m_id);
    common::util::StringTable table(4);
    table.SetColumnName("name", 0);
    table.SetColumnName("align", 1);
    table.SetColumnName("count", 2);
    std::span<std::string> first = table.AddRow();
    first[0] = "Beta";
    first[1] = "Hcenter";
    first[2] = "x7";
    std::span<std::string> second = table.AddRow();
    second[1] = "Right";
    second[2] = "42";
    // Captures messages of the "Dialogs" log. Exactly one message is expected from the first bind,
    // whose count "x7" yields the value 0.
    auto* log = new test_support::LogCapture("Dialogs", 2);

    // Binding row 0 of the table is expected to set kSelectedRow on the text.
    registry->BindTableRow(NameId("Row"), copy, 0, 0, NameId("RowText"), &table);
    WidgetBase& text = Part(copy, 0);
    EXPECT_STREQ(text.GetText(), "Beta");
    EXPECT_TRUE(text.m_flags & gui::widget::behaviour::kSelectedRow);
    // "Hcenter" replaces only the horizontal placement part of 0x20000010 and keeps the low 0x10.
    // The initial word follows, so a later restore keeps the alignment.
    EXPECT_EQ(text.m_xWord, placement::kCentre | 0x10);
    EXPECT_EQ(text.m_initialXWord, text.m_xWord);
    EXPECT_EQ(text.GetValue(), 0);
    EXPECT_EQ(log->Take().size(), 1u);

    // The second row leaves the name empty, so the text is cleared; "Right" gives kFarEdge and
    // "42" gives 42.
    registry->BindTableRow(NameId("Row"), copy, 1, 0, NameId("RowText"), &table);
    EXPECT_STREQ(text.GetText(), "");
    EXPECT_EQ(text.m_xWord, placement::kFarEdge | 0x10);
    EXPECT_EQ(text.GetValue(), 42);
    delete log;
}

// The sound and the bitmaps of the pressed and the disabled state come from the row, by record and by
// table row alike, each from its own field; a row without them empties them. The normal bitmap, not
// bound, stays the template's.
TEST_F(CloneBindTest, SoundAndStateBitmapsComeFromTheRow)
{
    ASSERT_NE(registry->LoadWithRelated(NameId("Button"), 0), nullptr);
    // Missing names become empty strings, so the Names comparison can handle them.
    const auto text = [](const char* name) { return std::string(name != nullptr ? name : ""); };
    const auto names = [&](WidgetBase& copy)
    {
        return Names{text(copy.GetSoundName()), text(copy.GetBitmapNameForState(0)),
                     text(copy.GetBitmapNameForState(1)), text(copy.GetBitmapNameForState(2))};
    };
    const Names full{"beep.wav", "star.api", "picture.api", "star.api"};
    const Names onlyPressed{"", "star.api", "picture.api", ""};
    // Each row also has a value under the normal bitmap's name, which is not bound.
    const std::vector<std::pair<std::string, std::string>> fields = {{"click", full.sound},
                                                                     {"star.api", "picture.api"},
                                                                     {"pressed", full.pressed},
                                                                     {"greyed", full.greyed}};

    const std::uint32_t byRecord = registry->CloneBlok(NameId("Button"), holder->m_id);
    DataRecord record;
    for (const auto& [name, value] : fields)
        record.Add(name, value);
    // BindRecord returns the clone's widget, which is used below to read back the names.
    WidgetBase* copy = registry->BindRecord(NameId("Button"), byRecord, &record);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(names(*copy), full);
    for (int state = 0; state < 3; ++state)
        EXPECT_NE(copy->GetBitmapOfState(state), nullptr) << "state " << state;
    // A record holding only the pressed name empties the sound and the greyed bitmap. The unbound
    // normal bitmap stays "star.api".
    DataRecord pressedOnly;
    pressedOnly.Add("pressed", full.pressed);
    registry->BindRecord(NameId("Button"), byRecord, &pressedOnly);
    EXPECT_EQ(names(*copy), onlyPressed);

    const std::uint32_t byTable = registry->CloneBlok(NameId("Button"), holder->m_id);
    // One column per field, named as in the record. The second row fills only column 2, the
    // pressed bitmap.
    common::util::StringTable table(static_cast<std::uint32_t>(fields.size()));
    std::span<std::string> first = table.AddRow();
    for (std::size_t column = 0; column < fields.size(); ++column)
    {
        table.SetColumnName(fields[column].first, static_cast<std::uint32_t>(column));
        first[column] = fields[column].second;
    }
    table.AddRow()[2] = full.pressed;
    copy = registry->BindTableRow(NameId("Button"), byTable, 0, -1, 0, &table);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(names(*copy), full);
    for (int state = 0; state < 3; ++state)
        EXPECT_NE(copy->GetBitmapOfState(state), nullptr) << "state " << state;
    // Binding the second row must empty the same fields that the pressed-only record emptied.
    registry->BindTableRow(NameId("Button"), byTable, 1, -1, 0, &table);
    EXPECT_EQ(names(*copy), onlyPressed);
}

TEST_F(CloneBindTest, DialogTemplatesBindOnlyTheirParts)
{
    ASSERT_NE(registry->LoadWithRelated(NameId("Dialog"), 0), nullptr);
    const std::uint32_t copy = registry->CloneBlok(NameId("Dialog"), holder->m_id);
    WidgetBase* dialog = registry->FindWidget(copy);
    DataRecord record;
    record.Add("name", "Gamma");
    // Binding a dialog clone returns the dialog itself.
    ASSERT_EQ(registry->BindRecord(NameId("Dialog"), copy, &record), dialog);
    // A bound text is not copied, and a dialog's own fields are not bound.
    EXPECT_STREQ(dialog->GetText(), "");
    EXPECT_STREQ(Part(copy, 0).GetText(), "Gamma");
    // An unknown template name binds nothing and returns null.
    EXPECT_EQ(registry->BindRecord(NameId("Missing"), copy, &record), nullptr);
}

TEST_F(CloneBindTest, RemovingReferencesUnlinksEverywhere)
{
    WidgetBase& text = *registry->FindWidget(NameId("RowText"));
    // Removing RowIcon's references takes it out of Row's children.
    registry->RemoveReferences(NameId("RowIcon"));
    EXPECT_EQ(registry->FindWidget(NameId("Row"))->GetChildren().size(), 1u);
    registry->RemoveReferences(NameId("RowText"));
    EXPECT_TRUE(registry->FindWidget(NameId("Row"))->GetChildren().empty());
    // Removing RowText also resets its parent id to 0.
    EXPECT_EQ(text.m_parentId, 0u);
}

} // namespace
