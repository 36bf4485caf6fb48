/*
 * Tests TreeGridModel, a tree whose expanded parts are shown as grid rows, and FitText. A fixture
 * builds a small collapsed tree on RecordingModel, which logs the model's hooks and can refuse
 * some of them. The tests drive the tree through Expand, Collapse, clicks, keys, edits and drag
 * and drop, then check the shown rows, the selection and each node's state. ExpectConsistent
 * rebuilds the shown rows from the tree alone and compares them with what the model reports; a
 * seeded random run applies it after every change. FitText is checked against a measure that gives
 * every UTF-8 character ten pixels.
 */
#include "tools/rovenna_wizard/grid/model/TreeGridModel.h"
#include "tools/rovenna_wizard/grid/GridTestSupport.h"
#include "tools/rovenna_wizard/grid/model/TextFit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{

using grid::test::ShownRows;
using Key = TreeGridModel::Key;
using Rows = std::vector<std::string>;

// Each node gets one sub-item, its text plus "-size", so tests can see the size column travel with
// a moved node.
std::unique_ptr<CItemInfo> Info(const std::string& text, int32_t checkStyle = CItemInfo::kCheckNormal)
{
    auto info = std::make_unique<CItemInfo>();
    info->SetItemText(text);
    info->AddSubItemText(text + "-size");
    info->SetCheckStyle(checkStyle);
    return info;
}

// A model that records its hooks and can refuse some.
class RecordingModel : public TreeGridModel
{
public:
    void OnItemClicked(CItemInfo* info, int32_t row) override
    {
        // Logs text and row per call, so tests can count how often a check toggle reaches the
        // hook.
        clicked.push_back(info->GetItemText() + "@" + std::to_string(row));
    }
    // Each refusal hook answers from a public flag, so a test can switch refusal on and off
    // between steps.
    bool CanDeleteItem(CTreeItem*, int32_t) override { return allowDelete; }
    bool CanHandleClick(const HitInfo&) override { return allowClick; }
    bool CanExpand(CTreeItem*, int32_t) override { return allowExpand; }
    void OnAllDeleted() override { ++allDeleted; }
    // The list image named for the node's text, else the default.
    int32_t ListImageOf(CTreeItem* item) override
    {
        const auto found = listImages.find(item->GetInfo()->GetItemText());
        // Falls back to the base hook, whose default the tests expect to be 0.
        return found != listImages.end() ? found->second : TreeGridModel::ListImageOf(item);
    }

    // Keyed by node text; a value of -1 makes UpdateListImage keep the row's current image.
    std::map<std::string, int32_t> listImages;
    std::vector<std::string> clicked;
    bool allowDelete = true;
    bool allowClick = true;
    bool allowExpand = true;
    int allDeleted = 0;
};

// Tree: A { A1 { A1a, A1b (locked) }, A2 }, B; all hidden below the roots.
class TreeGridModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // With two columns, the cell cursor can only move between column 0 and column 1.
        m_model.InsertColumn(0, "Name", TreeGridModel::Align::Left, 300);
        m_model.InsertColumn(1, "Size", TreeGridModel::Align::Right, 80);
        m_model.SetCheckBoxes(true);
        a = m_model.InsertRootItem(Info("A"));
        // false leaves the new child hidden under its collapsed parent, so only A and B show as
        // rows.
        a1 = m_model.InsertItem(a, Info("A1"), false);
        a1a = m_model.InsertItem(a1, Info("A1a"), false);
        a1b = m_model.InsertItem(a1, Info("A1b", CItemInfo::kCheckLocked), false);
        a2 = m_model.InsertItem(a, Info("A2"), false);
        b = m_model.InsertRootItem(Info("B"));
    }

    // The centre of a part of a row, in content coordinates.
    static std::pair<int32_t, int32_t> Centre(const GridRect& rect)
    {
        // Integer midpoint of the rect in both directions.
        return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    }
    TreeGridModel::InputResult Click(const GridRect& rect)
    {
        const auto [x, y] = Centre(rect);
        return m_model.OnLeftClick(x, y);
    }

    RecordingModel m_model;
    CTreeItem* a = nullptr;
    CTreeItem* a1 = nullptr;
    CTreeItem* a1a = nullptr;
    CTreeItem* a1b = nullptr;
    CTreeItem* a2 = nullptr;
    CTreeItem* b = nullptr;
};

TEST_F(TreeGridModelTest, ExpandShowsChildrenCollapsedAndCollapseHidesTheSubtree)
{
    EXPECT_EQ(ShownRows(m_model), (Rows{"A [ ]", "B [ ]"}));
    // Expand returns the row of the last child it shows: A at row 0 shows A1 and A2 at rows 1 and
    // 2, so it returns 2.
    EXPECT_EQ(m_model.Expand(a, 0), 2);
    EXPECT_EQ(ShownRows(m_model), (Rows{"A [ ]", "  A1 [ ]", "  A2 [ ]", "B [ ]"}));
    // A1 at row 1 shows A1a and A1b at rows 2 and 3.
    EXPECT_EQ(m_model.Expand(a1, 1), 3);
    a1a->GetInfo()->SetCheck(1);
    const Rows open{"A [ ]", "  A1 [ ]", "    A1a [x]", "    A1b [ ]#", "  A2 [ ]", "B [ ]"};
    EXPECT_EQ(ShownRows(m_model), open);
    EXPECT_EQ(m_model.RowOf(a2), 4);
    // Levels count from 1 at the roots, so a grandchild is at level 3.
    EXPECT_EQ(a1b->GetLevel(), 3);

    m_model.Collapse(a);
    EXPECT_EQ(ShownRows(m_model), (Rows{"A [ ]", "B [ ]"}));
    // A hidden node has no row.
    EXPECT_EQ(m_model.RowOf(a1a), -1);
    // Opened again, the child that was open shows collapsed; its children keep their checks.
    m_model.Expand(a, 0);
    EXPECT_EQ(ShownRows(m_model), (Rows{"A [ ]", "  A1 [ ]", "  A2 [ ]", "B [ ]"}));
    EXPECT_TRUE(a1->IsCollapsed());
    m_model.Expand(a1, 1);
    EXPECT_EQ(ShownRows(m_model), open);

    // Expanding an open node or a leaf changes nothing.
    EXPECT_EQ(m_model.Expand(a, 0), 0);
    // When nothing opens, Expand returns the row passed in unchanged, even an arbitrary 5.
    EXPECT_EQ(m_model.Expand(b, 5), 5);
    m_model.Collapse(b);
    EXPECT_EQ(ShownRows(m_model), open);
}

TEST_F(TreeGridModelTest, ExpandAllOpensEveryDescendantAndGivesTheLastRow)
{
    int32_t last = -1;
    m_model.ExpandAll(a, last);
    // A's subtree opens fully: A, A1, A1a, A1b and A2 fill rows 0 to 4, so the last row is A2 at
    // 4, and B moves to 5.
    EXPECT_EQ(last, 4);
    EXPECT_EQ(m_model.GetRowCount(), 6);
    EXPECT_EQ(m_model.GetTreeItem(last), a2);
}

// A row takes the list image that the hook gives for its node when it is drawn (0 by default; -1 keeps
// what the row has); a row made anew, when its parent opens again, has none until it is drawn.
TEST_F(TreeGridModelTest, RowsTakeTheHooksListImageWhenDrawn)
{
    int32_t last = -1;
    m_model.ExpandAll(a, last);
    const auto listImages = [this]
    {
        std::vector<int32_t> images;
        for (int32_t row = 0; row < m_model.GetRowCount(); ++row)
            images.push_back(m_model.GetListImage(row));
        return images;
    };
    const auto drawAll = [this]
    {
        for (int32_t row = 0; row < m_model.GetRowCount(); ++row)
            m_model.UpdateListImage(row);
    };
    // Rows never drawn report -1.
    EXPECT_EQ(listImages(), std::vector<int32_t>(6, -1));
    m_model.listImages = {{"A1", 7}, {"B", -1}};
    drawAll();
    // A1's hook gives 7, B's -1 keeps B at -1, and every other row takes the default 0.
    EXPECT_EQ(listImages(), (std::vector<int32_t>{0, 7, 0, 0, 0, -1}));
    m_model.listImages = {{"A1", -1}, {"A1a", 5}, {"B", -1}};
    drawAll();
    // A1's -1 keeps the 7 from the last drawing, and A1a now takes 5.
    EXPECT_EQ(listImages(), (std::vector<int32_t>{0, 7, 5, 0, 0, -1}));

    // A1's rows below it are made anew, A1's own row and the rows after them keep their images.
    m_model.Collapse(a1);
    // Collapsing removes A1's child rows; A1 keeps 7 and B after it keeps -1.
    EXPECT_EQ(listImages(), (std::vector<int32_t>{0, 7, 0, -1}));
    m_model.Expand(a1, 1);
    // The rows made anew for A1a and A1b show -1 until drawn, while A2 and B keep theirs.
    EXPECT_EQ(listImages(), (std::vector<int32_t>{0, 7, -1, -1, 0, -1}));
    // Rows out of range give -1.
    EXPECT_EQ(m_model.GetListImage(-1), -1);
    EXPECT_EQ(m_model.GetListImage(6), -1);
}

TEST_F(TreeGridModelTest, DepthFirstWalkIgnoresExpansion)
{
    std::vector<std::string> seen;
    // GetNext stops at the end of A's subtree, so B is never reached; children of collapsed nodes
    // are visited.
    for (CTreeItem* node = a; node; node = TreeGridModel::GetNext(a, node))
        seen.push_back(node->GetInfo()->GetItemText());
    EXPECT_EQ(seen, (Rows{"A", "A1", "A1a", "A1b", "A2"}));
    seen.clear();
    // ForEachItem walks every root in turn.
    m_model.ForEachItem([&](CTreeItem& item) { seen.push_back(item.GetInfo()->GetItemText()); });
    EXPECT_EQ(seen, (Rows{"A", "A1", "A1a", "A1b", "A2", "B"}));
}

TEST_F(TreeGridModelTest, DeletingSelectsTheRowTakingItsPlaceButNeverAfterRowZero)
{
    struct Case
    {
        const char* deleted;
        const char* selectedBefore;
        int32_t selectedAfter;
        Rows rows;
    } cases[] = {
        {"A", "A", -1, {"B [ ]"}},
        {"A1", "A1", 1, {"A [ ]", "  A2 [ ]", "B [ ]"}},
        {"B", "B", 5, {"A [ ]", "  A1 [ ]", "    A1a [ ]", "    A1b [ ]#", "  A2 [ ]"}},
        {"A1a", "A2", 2, {"A [ ]", "  A1 [ ]", "    A1b [ ]#", "  A2 [ ]", "B [ ]"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.deleted);
        RecordingModel model;
        model.InsertColumn(0, "Name", TreeGridModel::Align::Left, 300);
        CTreeItem* root = model.InsertRootItem(Info("A"));
        // true shows each child at once, so each case starts with all six rows shown.
        CTreeItem* child = model.InsertItem(root, Info("A1"), true);
        model.InsertItem(child, Info("A1a"), true);
        model.InsertItem(child, Info("A1b", CItemInfo::kCheckLocked), true);
        model.InsertItem(root, Info("A2"), true);
        model.InsertRootItem(Info("B"));
        model.SelectRow(grid::test::FindRow(model, c.selectedBefore));
        const int32_t row = grid::test::FindRow(model, c.deleted);
        model.DeleteItem(row, model.GetTreeItem(row));
        EXPECT_EQ(ShownRows(model), c.rows);
        // The expected selection is the deleted row capped at the new last row. Deleting B at row
        // 5 leaves five rows, so row 4. Deleting A1a at row 2 moves the selection from A2 to row
        // 2. Deleting A leaves only B, and min(-1, 0) means nothing is selected.
        EXPECT_EQ(model.GetSelectedRow(), std::min(c.selectedAfter, model.GetRowCount() - 1));
    }
}

TEST_F(TreeGridModelTest, DeleteKeyAsksTheHookAndDeleteAllEmptiesTheTree)
{
    // In the collapsed tree, row 1 is B.
    m_model.SelectRow(1);
    m_model.allowDelete = false;
    m_model.OnKey(Key::Delete);
    EXPECT_EQ(m_model.GetRowCount(), 2);
    m_model.allowDelete = true;
    m_model.OnKey(Key::Delete);
    EXPECT_EQ(ShownRows(m_model), (Rows{"A [ ]"}));
    // The selection falls back to the last remaining row.
    EXPECT_EQ(m_model.GetSelectedRow(), 0);

    m_model.DeleteAll();
    EXPECT_EQ(m_model.GetRowCount(), 0);
    EXPECT_TRUE(m_model.GetRoots().empty());
    // DeleteAll calls OnAllDeleted once and clears the selection.
    EXPECT_EQ(m_model.allDeleted, 1);
    EXPECT_EQ(m_model.GetSelectedRow(), -1);
}

TEST_F(TreeGridModelTest, ChecksToggleByClickAndSpaceUnlessLockedHiddenOrOff)
{
    int32_t last = 0;
    // All of A opens, so A1a sits at row 2 and A1b at row 3.
    m_model.ExpandAll(a, last);
    const int32_t locked = m_model.RowOf(a1b);
    const int32_t normal = m_model.RowOf(a1a);

    // A locked check stays off under both click and Space, and the hook is not called for it.
    Click(m_model.CheckRect(locked));
    m_model.SelectRow(locked);
    m_model.OnKey(Key::Space);
    EXPECT_EQ(a1b->GetInfo()->GetCheck(), 0);
    EXPECT_EQ(m_model.GetSelectedRow(), locked);

    // Clicking a check box also selects its row, so the following Space toggles the same node.
    Click(m_model.CheckRect(normal));
    EXPECT_EQ(a1a->GetInfo()->GetCheck(), 1);
    EXPECT_EQ(m_model.GetSelectedRow(), normal);
    m_model.OnKey(Key::Space);
    EXPECT_EQ(a1a->GetInfo()->GetCheck(), 0);
    // Each toggle calls OnItemClicked once with the node and its row.
    EXPECT_EQ(m_model.clicked, (Rows{"A1a@2", "A1a@2"}));

    a1a->GetInfo()->SetCheckShown(false);
    // With its check hidden, Space does nothing.
    m_model.OnKey(Key::Space);
    a1a->GetInfo()->SetCheckShown(true);
    m_model.SetCheckBoxes(false);
    // With check boxes off for the whole model, neither Space nor a click toggles the check or
    // calls the hook.
    m_model.OnKey(Key::Space);
    Click(m_model.CheckRect(normal));
    EXPECT_EQ(a1a->GetInfo()->GetCheck(), 0);
    EXPECT_EQ(m_model.clicked.size(), 2u);
}

TEST_F(TreeGridModelTest, CheckImagesFollowTheStyle)
{
    struct Case
    {
        int32_t style;
        int32_t unchecked;
        int32_t checked;
    } cases[] = {{CItemInfo::kCheckNormal, 1, 3},
                 {CItemInfo::kCheckLocked, 0, 2},
                 {CItemInfo::kCheckRadio, 4, 5},
                 {0, 0, 1}};
    // The image indices the tests expect per style and state; a style of 0 uses 0 and 1.
    for (const Case& c : cases)
    {
        CItemInfo info;
        info.SetCheckStyle(c.style);
        EXPECT_EQ(info.GetCheckImage(), c.unchecked) << c.style;
        info.SetCheck(1);
        EXPECT_EQ(info.GetCheckImage(), c.checked) << c.style;
    }
}

TEST_F(TreeGridModelTest, ExpandBoxClicksToggleAndLeavesOnlySelect)
{
    EXPECT_EQ(
        m_model.HitTest(Centre(m_model.ExpandBoxRect(0)).first, Centre(m_model.ExpandBoxRect(0)).second).area,
        TreeGridModel::HitArea::ExpandBox);
    // Clicking the box expands A without selecting anything.
    Click(m_model.ExpandBoxRect(0));
    EXPECT_EQ(m_model.GetRowCount(), 4);
    EXPECT_EQ(m_model.GetSelectedRow(), -1);

    // Where a leaf's box would be there is none: the click selects the row and nothing else.
    const int32_t leaf = m_model.RowOf(a2);
    EXPECT_EQ(m_model.ExpandBoxRect(leaf).Width(), 0);
    // Where a level-2 node's box would be: level × width − width / 2 = 1.5 image widths, the
    // middle of its last indent slot.
    const int32_t x = a2->GetLevel() * m_model.GetImageWidth() - m_model.GetImageWidth() / 2;
    const int32_t y = leaf * m_model.GetRowHeight() + m_model.GetRowHeight() / 2;
    // The same spot on a leaf hits only the indent.
    EXPECT_EQ(m_model.HitTest(x, y).area, TreeGridModel::HitArea::Indent);
    m_model.OnLeftClick(x, y);
    EXPECT_EQ(m_model.GetSelectedRow(), leaf);
    EXPECT_EQ(m_model.GetRowCount(), 4);

    Click(m_model.ExpandBoxRect(0));
    EXPECT_EQ(ShownRows(m_model), (Rows{"A [ ]", "B [ ]"}));
    m_model.allowExpand = false;
    // With CanExpand refused, the box does nothing.
    Click(m_model.ExpandBoxRect(0));
    EXPECT_EQ(m_model.GetRowCount(), 2);
    m_model.allowExpand = true;
    // With CanHandleClick refused, neither the box nor the label reacts, not even by selecting.
    m_model.allowClick = false;
    Click(m_model.ExpandBoxRect(0));
    Click(m_model.LabelRect(1));
    EXPECT_EQ(m_model.GetRowCount(), 2);
    EXPECT_EQ(m_model.GetSelectedRow(), -1);
}

TEST_F(TreeGridModelTest, DoubleClickOnALabelTogglesTheSelectedNode)
{
    // The first click selects row 0. Each double click on its label then toggles that node: open
    // gives 4 rows, closed gives 2.
    Click(m_model.LabelRect(0));
    const auto [x, y] = Centre(m_model.LabelRect(0));
    m_model.OnDoubleClick(x, y);
    EXPECT_EQ(m_model.GetRowCount(), 4);
    m_model.OnDoubleClick(x, y);
    EXPECT_EQ(m_model.GetRowCount(), 2);
}

TEST_F(TreeGridModelTest, KeypadKeysExpandAndCollapseTheSelectedNode)
{
    m_model.SelectRow(0);
    m_model.OnKey(Key::KeypadAdd);
    EXPECT_EQ(m_model.GetRowCount(), 4);
    m_model.OnKey(Key::KeypadSubtract);
    EXPECT_EQ(m_model.GetRowCount(), 2);
    // Multiply opens every level, giving all 6 rows; one Subtract closes A and hides them all
    // again.
    m_model.OnKey(Key::KeypadMultiply);
    EXPECT_EQ(m_model.GetRowCount(), 6);
    m_model.OnKey(Key::KeypadSubtract);
    EXPECT_EQ(m_model.GetRowCount(), 2);
    EXPECT_EQ(m_model.GetSelectedRow(), 0);
}

TEST_F(TreeGridModelTest, ArrowsMoveTheSelectionAndTheCellCursorWithinBounds)
{
    struct Step
    {
        Key key;
        int32_t row;
        int32_t column;
    } steps[] = {{Key::Down, 0, 0},  {Key::Down, 1, 0}, {Key::Down, 1, 0}, {Key::Up, 0, 0},
                 {Key::Up, 0, 0},    {Key::End, 1, 0},  {Key::Home, 0, 0}, {Key::Right, 0, 1},
                 {Key::Right, 0, 1}, {Key::Left, 0, 0}, {Key::Left, 0, 0}};
    // Starting with no selection, Down selects row 0. Moves stop at row 1, the last of the two
    // shown rows, and at row 0. Right and Left stop at columns 1 and 0.
    for (const Step& step : steps)
    {
        m_model.OnKey(step.key);
        EXPECT_EQ(m_model.GetSelectedRow(), step.row);
        EXPECT_EQ(m_model.GetCurrentColumn(), step.column);
    }
}

TEST_F(TreeGridModelTest, CellClicksAndEnterStartEditsThatStoreTheText)
{
    auto result = Click(m_model.CellRect(1, 1));
    EXPECT_TRUE(result.beginEdit);
    EXPECT_EQ(result.row, 1);
    EXPECT_EQ(result.column, 1);
    EXPECT_EQ(m_model.GetCurrentColumn(), 1);
    const std::string text = "edited";
    // Column 1 maps to sub-item 0, and column 0 maps to the node's own text.
    m_model.EndEdit(1, 1, &text);
    EXPECT_EQ(b->GetInfo()->GetSubItem(0), "edited");
    m_model.EndEdit(1, 0, nullptr);
    // A null text or a row of -1 changes nothing.
    m_model.EndEdit(-1, 0, &text);
    EXPECT_EQ(b->GetInfo()->GetItemText(), "B");
    m_model.EndEdit(1, 0, &text);
    EXPECT_EQ(b->GetInfo()->GetItemText(), "edited");

    // Enter edits only when switched on; off, it is swallowed.
    result = m_model.OnKey(Key::Enter);
    EXPECT_TRUE(result.consumed);
    EXPECT_FALSE(result.beginEdit);
    m_model.SetEnterEdits(true);
    result = m_model.OnKey(Key::Enter);
    EXPECT_TRUE(result.beginEdit);
    // Enter edits the current column, which the earlier cell click left at 1.
    EXPECT_EQ(result.column, 1);
}

TEST_F(TreeGridModelTest, DropsOntoTheSubtreeTheParentOrFromARootChangeNothing)
{
    m_model.SetDragEnabled(true);
    int32_t last = 0;
    m_model.ExpandAll(a, last);
    const Rows before = ShownRows(m_model);
    struct Case
    {
        const char* source;
        const char* target;
    } refused[] = {{"A1", "A1a"}, {"A1", "A1"}, {"A1", "A"}, {"A", "B"}, {"A1a", nullptr}};
    // The refused drops are onto the node's own child, onto itself, onto its parent, a root
    // dragged, and a drop with no target row.
    for (const Case& c : refused)
    {
        SCOPED_TRACE(std::string(c.source) + " -> " + (c.target ? c.target : "none"));
        ASSERT_TRUE(m_model.BeginDrag(grid::test::FindRow(m_model, c.source)));
        m_model.SetDropTarget(c.target ? grid::test::FindRow(m_model, c.target) : -1);
        // A refused drop still ends the drag and leaves the rows as they were.
        EXPECT_FALSE(m_model.Drop());
        EXPECT_FALSE(m_model.IsDragging());
        EXPECT_EQ(ShownRows(m_model), before);
    }
}

TEST_F(TreeGridModelTest, DropMovesTheSubtreeWithItsContentUnderTheTarget)
{
    m_model.SetDragEnabled(true);
    int32_t last = 0;
    m_model.ExpandAll(a, last);
    a1a->GetInfo()->SetCheck(1);
    ASSERT_TRUE(m_model.BeginDrag(m_model.RowOf(a1)));
    m_model.SetDropTarget(m_model.RowOf(b));
    EXPECT_TRUE(m_model.Drop());
    // A1 becomes B's last child and keeps its expanded state, its check and its children.
    EXPECT_EQ(ShownRows(m_model),
              (Rows{"A [ ]", "  A2 [ ]", "B [ ]", "  A1 [ ]", "    A1a [x]", "    A1b [ ]#"}));
    // The selection goes to the target's row, B at row 2.
    EXPECT_EQ(m_model.GetSelectedRow(), 2);
    EXPECT_EQ(m_model.GetTreeItem(4)->GetInfo()->GetSubItem(0), "A1a-size");
    // The level is recomputed under the new parent; it stays 3 here because B is a root like A.
    EXPECT_EQ(m_model.GetTreeItem(4)->GetLevel(), 3);

    // Hovering over a collapsed node with children opens it.
    m_model.Collapse(a);
    // After A closes, row 1 is B, which now holds A1; closing B leaves 2 rows.
    m_model.Collapse(m_model.GetTreeItem(1));
    ASSERT_TRUE(m_model.BeginDrag(m_model.RowOf(a)));
    m_model.SetDropTarget(1);
    // Hovering a drag over the collapsed B opens it and shows A1 collapsed. A root can start a
    // drag even though dropping it is refused.
    EXPECT_TRUE(m_model.ExpandDropTarget());
    EXPECT_EQ(m_model.GetRowCount(), 3);
    m_model.CancelDrag();
    // BeginDrag on a row past the end fails.
    EXPECT_FALSE(m_model.BeginDrag(17));
}

TEST_F(TreeGridModelTest, DragNeedsTheOption)
{
    // Without SetDragEnabled, no drag begins.
    EXPECT_FALSE(m_model.BeginDrag(0));
}

// The shown rows as the tree itself says: depth first, into expanded nodes only.
void AppendShown(const CTreeItem* item, std::vector<const CTreeItem*>& rows)
{
    rows.push_back(item);
    // A collapsed node adds itself but not its children.
    if (!item->IsCollapsed())
    {
        for (const auto& child : item->GetChildren())
            AppendShown(child.get(), rows);
    }
}

// Rows, row numbers, levels, last-sibling marks and the depth-first walk agree with the tree.
void ExpectConsistent(const TreeGridModel& model)
{
    std::vector<const CTreeItem*> expected;
    for (const auto& root : model.GetRoots())
        AppendShown(root.get(), expected);
    ASSERT_EQ(model.GetRowCount(), static_cast<int32_t>(expected.size()));
    for (size_t row = 0; row < expected.size(); ++row)
        ASSERT_EQ(model.GetTreeItem(static_cast<int32_t>(row)), expected[row]) << "row " << row;

    std::vector<const CTreeItem*> walked;
    model.ForEachItem(
        [&](CTreeItem& item)
        {
            walked.push_back(&item);
            const CTreeItem* parent = item.GetParent();
            const auto& siblings = parent ? parent->GetChildren() : model.GetRoots();
            // Roots are at level 1, and each child is one level deeper than its parent.
            EXPECT_EQ(item.GetLevel(), parent ? parent->GetLevel() + 1 : 1);
            EXPECT_EQ(item.IsLastSibling(), siblings.back().get() == &item);
            const auto shown = std::find(expected.begin(), expected.end(), &item);
            // A node's row is its index in the rebuilt list, or -1 when it is hidden.
            EXPECT_EQ(model.RowOf(&item), shown == expected.end() ? -1 : int32_t(shown - expected.begin()));
        });
    size_t count = 0;
    // Walking each root with GetNext must visit exactly as many nodes as ForEachItem does.
    for (const auto& root : model.GetRoots())
        for (const CTreeItem* node = root.get(); node; node = TreeGridModel::GetNext(root.get(), node))
            ++count;
    EXPECT_EQ(walked.size(), count);
    EXPECT_GE(model.GetSelectedRow(), -1);
}

// Long random runs of every change of the tree keep the rows exactly where a full walk puts them.
TEST(TreeGridRowsTest, RowsFollowEveryChangeOfTheTree)
{
    // A fixed seed makes the failing run and step named in the trace reproducible.
    std::mt19937 random(20240611);
    for (int run = 0; run < 20; ++run)
    {
        TreeGridModel model;
        model.SetDragEnabled(true);
        std::vector<CTreeItem*> nodes;
        // Returns null until a node exists; the cases that need a node check for null, and the
        // others pass it on as is.
        const auto pick = [&]() -> CTreeItem*
        { return nodes.empty() ? nullptr : nodes[random() % nodes.size()]; };
        const auto forget = [&](CTreeItem* gone)
        { std::erase_if(nodes, [gone](CTreeItem* node) { return node->IsInSubtreeOf(gone); }); };
        for (int step = 0; step < 300; ++step)
        {
            SCOPED_TRACE("run " + std::to_string(run) + " step " + std::to_string(step));
            CTreeItem* node = pick();
            // Three of the nine cases insert a child, so the trees grow deep.
            switch (random() % 9)
            {
            case 0:
                nodes.push_back(model.InsertRootItem(Info("root")));
                break;
            case 1:
            case 2:
            case 3:
                if (node)
                    nodes.push_back(model.InsertItem(node, Info("child"), random() % 2 == 0));
                break;
            case 4:
                model.Expand(node, model.RowOf(node));
                break;
            case 5:
                model.Collapse(node);
                break;
            case 6:
            {
                int32_t last = -1;
                model.ExpandAll(node, last);
                break;
            }
            case 7:
                // Only one in four of these picks deletes, so the tree keeps growing across the
                // 300 steps.
                if (node && random() % 4 == 0)
                {
                    forget(node);
                    model.DeleteItem(model.RowOf(node), node);
                }
                break;
            case 8:
            {
                CTreeItem* target = pick();
                const int32_t from = model.RowOf(node);
                const int32_t to = model.RowOf(target);
                // CanDrop is asked first, so only drops it allows are attempted, and each of those
                // must succeed.
                if (model.CanDrop(from, to) && model.BeginDrag(from))
                {
                    model.SetDropTarget(to);
                    forget(node);
                    ASSERT_TRUE(model.Drop());
                    // The moved copy is the target's last child, with its subtree.
                    model.ForEachItem(
                        [&](CTreeItem& item)
                        {
                            // Nodes inside the target's newest child, the moved copy, rejoin the
                            // pool.
                            if (item.IsInSubtreeOf(target->GetChildren().back().get()))
                                nodes.push_back(&item);
                        });
                }
                break;
            }
            }
            ExpectConsistent(model);
            // A fatal failure in ExpectConsistent only leaves that helper; stopping here avoids
            // hundreds of follow-on failures from the same broken tree.
            if (::testing::Test::HasFatalFailure())
                return;
        }
        model.DeleteAll();
        EXPECT_EQ(model.GetRowCount(), 0);
    }
}

TEST(TextFitTest, LongTextsEndInDotsAndKeepAtLeastOneCharacter)
{
    // Every character is 10 pixels wide.
    const auto measure = [](std::string_view text)
    {
        int32_t characters = 0;
        for (char c : text)
            characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        return 10 * characters;
    };
    struct Case
    {
        const char* text;
        int32_t width;
        int32_t margin;
        const char* shown;
    } cases[] = {
        {"Germany", 75, 4, "Germany"},   {"Germany", 74, 4, "Ger..."},
        {"Germany", 100, 12, "Germany"}, {"Germany", 60, 4, "Ge..."},
        {"Germany", 5, 4, "G..."},       {"Česko a Morava", 70, 4, "Čes..."},
        {"Ďábel", 20, 4, "Ď..."},        {"", 0, 4, ""},
    };
    // The expected texts cut where text width plus margin stays below the width. "Germany" is 70
    // px, so 70 + 4 < 75 fits but 74 does not, and "Ger..." at 60 px is the longest that does. At
    // width 5 nothing fits, yet one character stays before the dots, and multi-byte letters are
    // never split.
    for (const Case& c : cases)
        EXPECT_EQ(FitText(c.text, c.width, c.margin, measure), c.shown) << c.text << " in " << c.width;
}

} // namespace
