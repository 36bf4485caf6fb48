/*
 * Tests of the control registry, ActrlSez. GuiArchive builds an archive of named records and opens
 * it either mapped or streamed. The registry then loads widget trees, stacks dialogs, shares
 * command blocks, keeps an index of ids, reads INI-backed texts, reports dirty rectangles and
 * tracks memory totals. Most tests run in the same order: add records, call gui.Open, take
 * gui.registry, then Open a screen or Get a control by its id and check the widgets it produced.
 * AddScreen supplies the tree that several tests share.
 */
#include "libs/graphics/Bitmap.h"
#include "libs/gui/widget/ListBox.h"
#include "libs/gui/widget/Slider.h"
#include "libs/gui/widget/TextBox.h"
#include "support/GuiArchive.h"
#include "support/LogCapture.h"
#include "velmarlib/core/Settings.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace
{

using gui::widget::NameId;
using gui::widget::WidgetBase;
using Record = tv::test::GuiArchive::Record;
namespace behaviour = gui::widget::behaviour;

// Records and lookups both go through NameId, so the ids written into the archive and the ids the
// checks ask for agree.
std::uint32_t Id(const char* name)
{
    return NameId(name);
}

// Stores a bitmap of the given size under a name, so a record that refers to that name through
// Bitmap(...) finds it. A failing ASSERT here ends only this helper, not the calling test.
void AddPicture(tv::test::GuiArchive& gui, const std::string& name, std::uint32_t w, std::int32_t h)
{
    graphics::Bitmap bitmap;
    ASSERT_TRUE(bitmap.Create(w, h, 1));
    ASSERT_TRUE(gui.writer.AddBitmap(name, bitmap));
}

// A screen with a text box and its neighbour, a slider, a list with a row template and a picture; a
// variant record for the text box on this screen.
void AddScreen(tv::test::GuiArchive& gui)
{
    // The screen lists only four children. Label is reached only as Title's Neighbour1, and Row
    // only as List's Neighbour2. The tree test expects both to be loaded, with Title and List as
    // their parents.
    gui.Add("Screen",
            Record().Type(8).Size(200, 100).Children({Id("Title"), Id("Slider"), Id("List"), Id("Pic")}));
    gui.Add("Title", Record().Type(4).Text("Hello").Size(100, 20).Placement(10, 5).Neighbour1(Id("Label")));
    // A second Title record is keyed by the screen's id in its last argument. The tree test
    // expects its text and its zero placement, but keeps the first record's type 4 and its 100 x
    // 20 size.
    gui.Add("Title", Record().Text("Variant").Placement(0, 0).Field(0x1, Record::U32(0x99)).Type(9), 0,
            static_cast<std::int32_t>(Id("Screen")));
    gui.Add("Label", Record().Type(4).Text("label"));
    gui.Add("Slider", Record().Type(17).Maximum(40).Size(100, 10));
    gui.Add("List", Record().Type(19).Neighbour2(Id("Row")).Size(100, 60).Vertical(true));
    gui.Add("Row", Record().Type(8).Size(100, 20).Children({Id("RowText")}));
    gui.Add("RowText", Record().Type(4).Text("name").Binding(0x1));
    gui.Add("Pic", Record().Type(9).Bitmap(0, "picture.api"));
    // Pic's record gives no size, so the tree test expects the picture to take this bitmap's 6 x
    // 4.
    AddPicture(gui, "picture.api", 6, 4);
}

// The bool parameter picks mapped (true) or streamed opening of the archive, as the
// instantiation's names show.
class RegistryTreeTest : public testing::TestWithParam<bool>
{
};

TEST_P(RegistryTreeTest, OpeningAScreenLoadsItsTree)
{
    tv::test::GuiArchive gui;
    AddScreen(gui);
    ASSERT_TRUE(gui.Open(GetParam()));
    ActrlSez& registry = *gui.registry;
    // The layout area gets the screen's own 200 x 100 before the screen is opened.
    registry.m_layoutWidth = 200;
    registry.m_layoutHeight = 100;
    registry.Open(Id("Screen"), 0);

    ASSERT_NE(registry.GetTopBlock(), nullptr);
    EXPECT_EQ(registry.GetTopBlock()->widget->m_id, Id("Screen"));
    // Each row names a widget, the exact class its type code must produce and the parent id the
    // load must record for it.
    struct Expect
    {
        const char* name;
        const std::type_info& cls;
        const char* parent;
    };
    for (const Expect& e :
         {Expect{"Title", typeid(gui::widget::TextBox), "Screen"},
          Expect{"Label", typeid(gui::widget::TextBox), "Title"},
          Expect{"Slider", typeid(gui::widget::Slider), "Screen"},
          Expect{"List", typeid(gui::widget::ListBox), "Screen"}, Expect{"Row", typeid(WidgetBase), "List"},
          Expect{"RowText", typeid(gui::widget::TextBox), "Row"},
          Expect{"Pic", typeid(WidgetBase), "Screen"}})
    {
        WidgetBase* widget = registry.FindWidget(Id(e.name));
        ASSERT_NE(widget, nullptr) << e.name;
        // typeid on the dereferenced pointer gives the dynamic class, so a TextBox expected here
        // cannot pass as a plain WidgetBase.
        EXPECT_EQ(typeid(*widget), e.cls) << e.name;
        EXPECT_EQ(widget->m_id, Id(e.name)) << e.name;
        EXPECT_EQ(widget->m_parentId, Id(e.parent)) << e.name;
    }
    // The variant record changed the text and dropped the placement, never the id or the class.
    WidgetBase& title = *registry.FindWidget(Id("Title"));
    EXPECT_STREQ(title.GetText(), "Variant");
    EXPECT_EQ(title.m_type, 4);
    // The variant's Placement(0, 0) replaced the first record's (10, 5).
    EXPECT_EQ(title.m_initialXWord, 0u);
    EXPECT_EQ(title.m_size, (gui::widget::Size{100, 20}));
    // The picture takes its bitmap's size.
    WidgetBase& picture = *registry.FindWidget(Id("Pic"));
    ASSERT_NE(picture.GetBitmap(), nullptr);
    EXPECT_EQ(picture.m_size, (gui::widget::Size{6, 4}));
    auto& list = dynamic_cast<gui::widget::ListBox&>(*registry.FindWidget(Id("List")));
    EXPECT_EQ(list.m_rowTemplate, Id("Row"));
    EXPECT_TRUE(list.m_vertical);

    // Summing GetMemorySize over every block along the Next chain from GetHead must equal the
    // registry's running total. This shows that no load left the total stale.
    std::int32_t total = 0;
    for (AcsBlok* p = registry.GetHead(); p != nullptr; p = p->Next())
        total += p->widget->GetMemorySize();
    EXPECT_EQ(registry.GetMemoryTotal(), total);
}

// The lambda names the two instances Mapped and Streamed after the parameter.
INSTANTIATE_TEST_SUITE_P(Archive, RegistryTreeTest, testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Mapped" : "Streamed"; });

// Closing the screen and opening Other must reuse the very same Title object (equal pointers). It
// is reloaded from Other's variant text, and loadedFor records Other's id.
TEST(Registry, ControlsAreReloadedForTheVariantsOfANewScreen)
{
    tv::test::GuiArchive gui;
    AddScreen(gui);
    gui.Add("Other", Record().Type(8).Size(200, 100).Children({Id("Title")}));
    gui.Add("Title", Record().Text("Other variant"), 0, static_cast<std::int32_t>(Id("Other")));
    ASSERT_TRUE(gui.Open());
    ActrlSez& registry = *gui.registry;
    registry.Open(Id("Screen"), 0);
    WidgetBase* title = registry.FindWidget(Id("Title"));
    // With only the screen open, CloseTop leaves no top block.
    registry.CloseTop();
    EXPECT_EQ(registry.GetTopBlock(), nullptr);
    registry.Open(Id("Other"), 0);
    EXPECT_EQ(registry.FindWidget(Id("Title")), title);
    EXPECT_STREQ(title->GetText(), "Other variant");
    EXPECT_EQ(registry.Find(Id("Title"))->loadedFor, static_cast<std::int32_t>(Id("Other")));
}

// Every type 1 record resolves to one shared block whose widget carries kCommandBlockId rather
// than either record's id. After both Gets the block holds exactly one action, aimed at CmdB with
// trigger 0. Find answers for CmdA and for the shared id alike, and the block list holds nothing
// but this one block.
TEST(Registry, CommandControlsShareOneBlock)
{
    tv::test::GuiArchive gui;
    gui.Add("CmdA", Record().Type(1));
    gui.Add("CmdB", Record().Type(1));
    ASSERT_TRUE(gui.Open());
    ActrlSez& registry = *gui.registry;
    AcsBlok* shared = registry.Get(Id("CmdA"), 0, false);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->widget->m_id, ActrlSez::kCommandBlockId);
    EXPECT_EQ(shared->widget->m_type, 1);
    EXPECT_EQ(registry.GetHead(), shared);
    EXPECT_EQ(registry.Get(Id("CmdB"), 0, false), shared);
    ASSERT_EQ(shared->widget->GetActionCount(), 1u);
    EXPECT_EQ(shared->widget->GetActionTarget(0), Id("CmdB"));
    EXPECT_EQ(shared->widget->GetActionTrigger(0), 0u);
    EXPECT_EQ(registry.Find(Id("CmdA")), shared);
    EXPECT_EQ(registry.Find(ActrlSez::kCommandBlockId), shared);
    EXPECT_EQ(registry.GetHead()->Next(), nullptr);
}

TEST(Registry, DialogsStackOverTheScreen)
{
    tv::test::GuiArchive gui;
    AddScreen(gui);
    // Type 11 is opened below as a dialog; the Overlay record differs from it by a binding instead
    // of a bitmap.
    gui.Add("Dlg", Record().Type(11).Bitmap(0, "dialog.api"));
    gui.Add("Overlay", Record().Type(11).Binding(0x1));
    gui.Add("Backdrop", Record().Type(9).Bitmap(0, "backdrop.api"));
    AddPicture(gui, "dialog.api", 4, 4);
    AddPicture(gui, "backdrop.api", 4, 4);
    ASSERT_TRUE(gui.Open());
    ActrlSez& registry = *gui.registry;
    // The backdrop id is set before anything opens, so the dialog opened later has a backdrop to
    // load behind it.
    registry.m_backdropId = Id("Backdrop");
    registry.Open(Id("Screen"), 0);
    // The second argument becomes the dialog's parent id, checked at the next lines as Screen.
    registry.Open(Id("Dlg"), Id("Screen"));
    // Drawing the dialog loads the backdrop behind it.
    registry.Get(Id("Backdrop"), 0, false);
    // The dialog opened last is the tail of the block list.
    AcsBlok* dialog = registry.GetTail();
    ASSERT_EQ(dialog->widget->m_id, Id("Dlg"));
    EXPECT_EQ(dialog->widget->m_parentId, Id("Screen"));
    EXPECT_NE(dialog->widget->GetBitmap(), nullptr);

    // An overlay keeps the dialog below it drawn, with its bitmaps, and is passed over by GetTop.
    registry.Open(Id("Overlay"), Id("Dlg"));
    EXPECT_NE(dialog->widget->GetBitmap(), nullptr);
    // GetTop skips the overlay at the tail and returns the dialog below it.
    EXPECT_EQ(registry.GetTop(), dialog);
    // The dialog stands inside the stack below the tail: asking for it again gives nothing.
    EXPECT_EQ(registry.LoadBlok(registry.GetContainer(), Id("Dlg"), 0, false, false), nullptr);

    // The first CloseTop removes only the overlay, so the dialog is the tail again and still has
    // its bitmap.
    registry.CloseTop();
    EXPECT_EQ(registry.GetTail(), dialog);
    // Closing the dialog releases its bitmaps and the backdrop's; the screen stays the top.
    EXPECT_NE(registry.FindWidget(Id("Backdrop"))->GetBitmap(), nullptr);
    // The second CloseTop closes the dialog. Its bitmap and the backdrop's are released, while
    // both widgets stay findable.
    registry.CloseTop();
    EXPECT_EQ(dialog->widget->GetBitmap(), nullptr);
    EXPECT_EQ(registry.FindWidget(Id("Backdrop"))->GetBitmap(), nullptr);
    EXPECT_EQ(registry.GetTail(), registry.GetTopBlock());
    EXPECT_EQ(registry.GetTopBlock()->widget->m_id, Id("Screen"));
}

// AllocTempId starts at 0xFFFFFFFE. An index entry with a null block does not make it hand out a
// different id. The index starts at capacity 16 and doubles to 32 on the 17th id.
TEST(Registry, TemporaryIdsAndIndexGrowth)
{
    ActrlSez empty(nullptr);
    EXPECT_EQ(empty.AllocTempId(), 0xFFFFFFFEu);
    empty.IndexInsert(0xFFFFFFFE, nullptr);
    EXPECT_EQ(empty.AllocTempId(), 0xFFFFFFFEu);

    ActrlSez registry(nullptr);
    AcsBlok* blocks[17];
    for (std::uint32_t i = 0; i < 16; ++i)
    {
        blocks[i] = new AcsBlok(WidgetBase::Create(0));
        registry.Append(blocks[i]);
        // Ids go in descending, 100 down to 85, so blocks[i] is found under 100 - i, which puts
        // blocks[1] at 99.
        registry.IndexInsert(100 - i, blocks[i]);
    }
    EXPECT_EQ(registry.IndexCapacity(), 16u);
    blocks[16] = new AcsBlok(WidgetBase::Create(0));
    registry.Append(blocks[16]);
    registry.IndexInsert(50, blocks[16]);
    EXPECT_EQ(registry.IndexCount(), 17u);
    EXPECT_EQ(registry.IndexCapacity(), 32u);
    // Inserting an id that is already present replaces its block and leaves the count at 17.
    registry.IndexInsert(100, blocks[16]);
    EXPECT_EQ(registry.IndexCount(), 17u);
    EXPECT_EQ(registry.Find(100), blocks[16]);
    EXPECT_EQ(registry.Find(99), blocks[1]);
    registry.IndexRemove(99);
    // Removing an id that is absent changes nothing. Only the removal of 99 lowers the count to
    // 16.
    registry.IndexRemove(12345);
    EXPECT_EQ(registry.Find(99), nullptr);
    EXPECT_EQ(registry.IndexCount(), 16u);
}

// A text of the form "INI:[Section]Key" is looked up in the Settings that gui.Open receives. A
// readable value replaces the record's Value, as with Bright's 7 over 1. Broken lacks the closing
// bracket, so it keeps its own 3.
TEST(Registry, IniTextsReadTheSettings)
{
    tv::test::GuiArchive gui;
    tv::test::TempFolder config;
    config.Write("Tarvessa.ini", "[Display]\nBrightness=7\nNight=yes\n");
    // The Settings object reads Tarvessa.ini from the temporary folder and must exist before
    // gui.Open, which takes its address.
    velmarlib::core::Settings settings("", "", "", config.Path());
    gui.Add("Bright", Record().Type(3).Text("INI:[Display]Brightness").Value(1));
    gui.Add("Broken", Record().Type(3).Text("INI:[Display").Value(3));
    gui.Add("Night", Record().Type(24).Text("INI:[Display]Night").Children({Id("Off"), Id("On")}));
    gui.Add("Plain", Record().Type(24).Text("plain").Children({Id("Off"), Id("On")}));
    gui.Add("Empty", Record().Type(24).Text("plain").Value(1));
    ASSERT_TRUE(gui.Open(true, &settings));
    ActrlSez& registry = *gui.registry;
    EXPECT_EQ(registry.Get(Id("Bright"), 0, false)->widget->GetValue(), 7);
    EXPECT_EQ(registry.Get(Id("Broken"), 0, false)->widget->GetValue(), 3);
    WidgetBase& night = *registry.Get(Id("Night"), 0, false)->widget;
    // For this type, "yes" gives value 1 and leaves only the second child, On, visible. Plain text
    // leaves the first child, Off, visible.
    EXPECT_EQ(night.VisibleChildIds(), std::vector<std::uint32_t>{Id("On")});
    EXPECT_EQ(night.GetValue(), 1);
    WidgetBase& plain = *registry.Get(Id("Plain"), 0, false)->widget;
    EXPECT_EQ(plain.VisibleChildIds(), std::vector<std::uint32_t>{Id("Off")});
    WidgetBase& empty = *registry.Get(Id("Empty"), 0, false)->widget;
    EXPECT_TRUE(empty.VisibleChildIds().empty());
    // Empty has Value(1) but no children, so nothing is visible and the window still starts at 0.
    EXPECT_EQ(empty.m_windowFirst, 0);
}

TEST(Registry, DirtyRectanglesCoverTheMarkedWidgets)
{
    tv::test::GuiArchive gui;
    AddScreen(gui);
    gui.Add("Small", Record().Type(8).Size(20, 20).Children({Id("Page")}));
    gui.Add("Page", Record().Type(20).Size(150, 80));
    ASSERT_TRUE(gui.Open());
    ActrlSez& registry = *gui.registry;
    graphics::ClipRect dirty;
    // Before a screen is opened nothing is dirty. After Open, the first call returns the whole 200
    // x 100 and the second finds nothing left.
    EXPECT_FALSE(registry.GetDirtyRect(dirty, 200, 100));
    registry.Open(Id("Screen"), 0);
    ASSERT_TRUE(registry.GetDirtyRect(dirty, 200, 100));
    EXPECT_EQ(dirty, (graphics::ClipRect{0, 0, 200, 100}));
    EXPECT_FALSE(registry.GetDirtyRect(dirty, 200, 100));

    registry.FindWidget(Id("Title"))->MarkRedraw();
    ASSERT_TRUE(registry.GetDirtyRect(dirty, 200, 100));
    EXPECT_EQ(dirty, (graphics::ClipRect{0, 0, 100, 20}));

    // A full-redraw request is served first, as the whole area. The Slider's own mark survives it
    // and comes out on the next call as its 100 x 10.
    registry.RequestFullRedraw();
    registry.FindWidget(Id("Slider"))->MarkRedraw();
    ASSERT_TRUE(registry.GetDirtyRect(dirty, 200, 100));
    EXPECT_EQ(dirty, (graphics::ClipRect{0, 0, 200, 100}));
    ASSERT_TRUE(registry.GetDirtyRect(dirty, 200, 100));
    EXPECT_EQ(dirty, (graphics::ClipRect{0, 0, 100, 10}));

    // A page is clipped by the screen, not by its smaller parent.
    WidgetBase& screen = *registry.GetTopBlock()->widget;
    screen.AddChild(Id("Small"));
    registry.LoadWithRelated(Id("Small"), screen.m_id);
    // Loading Small leaves something dirty. This call consumes it, so the next rectangle comes
    // from the page alone.
    EXPECT_TRUE(registry.GetDirtyRect(dirty, 200, 100));
    registry.FindWidget(Id("Page"))->MarkRedraw();
    ASSERT_TRUE(registry.GetDirtyRect(dirty, 200, 100));
    // The page keeps its full 150 x 80 inside the 20 x 20 Small, clipped only by the screen.
    EXPECT_EQ(dirty, (graphics::ClipRect{0, 0, 150, 80}));
}

// A style is a background control of the archive: every widget naming it shares that one background.
TEST(Registry, StylesShareTheirBackground)
{
    tv::test::GuiArchive gui;
    gui.Add("Panel", Record().Type(32).BackgroundColour(0xFF102030));
    gui.Add("First", Record().Type(7).Style(0, Id("Panel"), "Panel"));
    gui.Add("Second",
            Record().Type(7).Style(0, Id("Panel"), "Panel").Ext(0x2000000, Record::U32(Id("Panel"))));
    ASSERT_TRUE(gui.Open());
    ActrlSez& registry = *gui.registry;
    WidgetBase& first = *registry.Get(Id("First"), 0, false)->widget;
    WidgetBase& second = *registry.Get(Id("Second"), 0, false)->widget;
    // Panel was never asked for by name; it is loaded because First and Second refer to it.
    WidgetBase* panel = registry.FindWidget(Id("Panel"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(first.GetBackground(0), panel);
    EXPECT_EQ(second.GetBackground(0), panel);
    EXPECT_TRUE(first.IsBackgroundShared(0));
    EXPECT_EQ(first.GetBackgroundColor(), 0xFF102030u);
    EXPECT_EQ(WidgetBase::StyleColour(Id("Panel")), 0xFF102030u);
    // The shared background is not counted in First's footprint, which stays at
    // sizeof(WidgetBase).
    EXPECT_EQ(first.GetMemorySize(), static_cast<std::int32_t>(sizeof(WidgetBase)));
}

// Opening a dialog drops the pages shown on the screen below: loaded pages leave the child list,
// generated ones are marked for removal.
TEST(Registry, PurgingMarkedPages)
{
    tv::test::GuiArchive gui;
    gui.Add("Screen", Record().Type(8).Size(200, 100).Children({Id("Page"), Id("Keep")}));
    gui.Add("Page", Record().Type(20));
    gui.Add("Keep", Record().Type(7));
    ASSERT_TRUE(gui.Open());
    ActrlSez& registry = *gui.registry;
    registry.Open(Id("Screen"), 0);
    WidgetBase& screen = *registry.GetTopBlock()->widget;
    // This page is made directly by CreateBlok rather than loaded from a record, which is the
    // generated case that gets marked instead of removed.
    AcsBlok* generated = registry.CreateBlok(20);
    generated->widget->SetType(20);
    screen.AddChild(generated->widget->m_id);
    graphics::ClipRect dirty;
    // This call consumes the dirt left by opening the screen, so the true result further down
    // comes from the purge.
    registry.GetDirtyRect(dirty, 200, 100);
    registry.PurgeMarked(nullptr);
    EXPECT_EQ(std::vector<std::uint32_t>(screen.GetChildren().begin(), screen.GetChildren().end()),
              (std::vector<std::uint32_t>{Id("Keep"), generated->widget->m_id}));
    EXPECT_TRUE(generated->widget->m_flags & behaviour::kMarkedForRemoval);
    ASSERT_TRUE(registry.GetDirtyRect(dirty, 200, 100));
    EXPECT_EQ(dirty, (graphics::ClipRect{0, 0, 200, 100}));
}

// Controls that name themselves or each other as children load once each and the load ends.
TEST(Registry, LoopingArchivesLoadAndLayOut)
{
    // Log lines from the Dialogs category are captured so the count of reports about the loops can
    // be checked, and the capture is deleted at the end.
    auto* log = new test_support::LogCapture("Dialogs", 1);
    tv::test::GuiArchive gui;
    gui.Add("Loop", Record().Type(8).Size(50, 50).Children({Id("Loop"), Id("A")}));
    gui.Add("A", Record().Type(8).Children({Id("B")}).Neighbour1(Id("B")));
    gui.Add("B", Record().Type(8).Children({Id("A"), Id("Loop")}));
    ASSERT_TRUE(gui.Open());
    gui.registry->Open(Id("Loop"), 0);
    // Loop lists itself and A but keeps only one child. B's children, A and Loop, were already
    // loaded, so B keeps none.
    EXPECT_EQ(gui.registry->FindWidget(Id("Loop"))->GetChildren().size(), 1u);
    EXPECT_TRUE(gui.registry->FindWidget(Id("B"))->GetChildren().empty());
    graphics::ClipRect dirty;
    EXPECT_TRUE(gui.registry->GetDirtyRect(dirty, 50, 50));
    // The load writes exactly three log entries.
    EXPECT_EQ(log->Take().size(), 3u);
    delete log;
}

} // namespace
