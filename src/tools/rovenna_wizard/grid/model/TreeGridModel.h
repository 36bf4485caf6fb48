#pragma once

#include "tools/rovenna_wizard/grid/model/ItemInfo.h"
#include "tools/rovenna_wizard/grid/model/TreeItem.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// What a tree grid's window does for its model: repaint after a change, scroll a row into view.
class TreeGridObserver
{
public:
    virtual ~TreeGridObserver() = default;
    // Rows, checks, the selection or the current column changed.
    virtual void OnGridChanged() = 0;
    virtual void EnsureRowVisible(int32_t row) = 0;
};

// A rectangle in content coordinates: x from the left edge of column 0, y from the top of row 0.
struct GridRect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    bool Contains(int32_t x, int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
};

// The tree grid without a display: a tree of CTreeItem nodes shown as rows, each indented by its
// depth, with an expand box, a check and an icon in column 0 and further columns of text. It keeps the
// whole tree, the shown rows, the selection, the cell cursor and a running drag, lays the rows out and
// turns clicks, keys and drops into changes of the tree. A window paints it and feeds it input; a
// derived model vetoes or follows each action through the virtual hooks. UI thread only.
class TreeGridModel
{
public:
    enum class Align
    {
        Left,
        Right,
        Center
    };
    struct Column
    {
        std::string title;
        Align align = Align::Left;
        int32_t width = 0;
    };

    // What lies under a point.
    enum class HitArea
    {
        Nothing,   // below the last row or right of the last column
        Indent,    // column 0 left of the node's content (tree lines)
        ExpandBox, // the node's expand or collapse box
        Icon,
        Check,
        Label, // the text of column 0
        Cell,  // a further column
    };
    struct HitInfo
    {
        int32_t row = -1;
        int32_t column = -1;
        HitArea area = HitArea::Nothing;
    };

    enum class Key
    {
        Left,
        Right,
        Up,
        Down,
        Home,
        End,
        PageUp,
        PageDown,
        Enter,
        Space,
        Delete,
        KeypadMultiply,
        KeypadAdd,
        KeypadSubtract,
    };

    // What the window does after a click or a key.
    struct InputResult
    {
        bool consumed = false;  // false: the window's own default handling goes on
        bool beginEdit = false; // start an in-place edit of (row, column)
        int32_t row = -1;
        int32_t column = -1;
    };

    TreeGridModel();
    virtual ~TreeGridModel();
    TreeGridModel(const TreeGridModel&) = delete;
    TreeGridModel& operator=(const TreeGridModel&) = delete;

    void SetObserver(TreeGridObserver* observer) { m_observer = observer; }

    // --- Tree ---------------------------------------------------------------------------------------
    // A new root after the last one (shown), with an empty info when none is given.
    CTreeItem* InsertRootItem(std::unique_ptr<CItemInfo> info);
    // A new last child of parent (null when there is no parent). Hidden: the parent is collapsed.
    // Shown: the parent opens and the child shows when the parent itself shows.
    CTreeItem* InsertItem(CTreeItem* parent, std::unique_ptr<CItemInfo> info, bool show);
    // Shows the direct children of a collapsed node (each collapsed); the row of the last child, or
    // `row` when nothing changed.
    int32_t Expand(CTreeItem* item, int32_t row);
    // Hides every descendant of an expanded node; expanded descendants collapse on the way.
    void Collapse(CTreeItem* item);
    // Expands the node and every descendant; lastRow receives the last row reached.
    void ExpandAll(CTreeItem* item, int32_t& lastRow);
    // Deletes the node with its subtree. When row - 1 is not negative, the row that now has the index
    // `row` (or the last row) is selected.
    void DeleteItem(int32_t row, CTreeItem* item);
    // Deletes every root, then calls OnAllDeleted.
    void DeleteAll();
    // The node's row, or -1 while it is hidden or not in this tree.
    int32_t RowOf(const CTreeItem* item) const;
    const std::vector<std::unique_ptr<CTreeItem>>& GetRoots() const { return m_roots; }
    // Depth-first order within the subtree of `start`, regardless of expansion: the node that follows
    // `current`, or null after the last.
    static CTreeItem* GetNext(const CTreeItem* start, const CTreeItem* current);
    // Calls visit for every node of every root, depth first, shown or hidden.
    void ForEachItem(const std::function<void(CTreeItem&)>& visit) const;

    // --- Rows and selection ---------------------------------------------------------------------------
    int32_t GetRowCount() const { return static_cast<int32_t>(m_rows.size()); }
    CTreeItem* GetTreeItem(int32_t row) const;
    int32_t GetSelectedRow() const;
    // -1 clears the selection.
    void SelectRow(int32_t row);
    int32_t GetCurrentColumn() const { return m_currentColumn; }
    void SetCurrentColumn(int32_t column);
    // The image the row carries in the list, which its drag image shows; -1 for none or no such row.
    int32_t GetListImage(int32_t row) const;
    // Drawing a row asks ListImageOf for its node and gives the row that image when it is one (not -1).
    void UpdateListImage(int32_t row);
    // Rows in one page of the window, for Page Up and Page Down.
    void SetPageRows(int32_t rows) { m_pageRows = rows > 0 ? rows : 1; }

    // --- Columns --------------------------------------------------------------------------------------
    void InsertColumn(int32_t index, const std::string& title, Align align, int32_t width);
    void DeleteAllColumns();
    int32_t GetColumnCount() const { return static_cast<int32_t>(m_columns.size()); }
    const Column& GetColumn(int32_t index) const { return m_columns.at(static_cast<size_t>(index)); }
    void SetColumnWidth(int32_t index, int32_t width);

    // --- Options --------------------------------------------------------------------------------------
    // Checks answer clicks and the space key only with check boxes switched on.
    void SetCheckBoxes(bool on) { m_checkBoxes = on; }
    bool HasCheckBoxes() const { return m_checkBoxes; }
    void SetEnterEdits(bool on) { m_enterEdits = on; }
    void SetDragEnabled(bool on) { m_dragEnabled = on; }
    bool IsDragEnabled() const { return m_dragEnabled; }

    // --- Layout ---------------------------------------------------------------------------------------
    // The size of one image of the image strip: the indentation step and the box geometry.
    void SetImageSize(int32_t width, int32_t height);
    int32_t GetImageWidth() const { return m_imageWidth; }
    int32_t GetImageHeight() const { return m_imageHeight; }
    void SetRowHeight(int32_t height) { m_rowHeight = height > 0 ? height : 1; }
    int32_t GetRowHeight() const { return m_rowHeight; }
    int32_t GetTotalWidth() const;
    int32_t GetColumnLeft(int32_t column) const;
    GridRect RowRect(int32_t row) const;
    GridRect CellRect(int32_t row, int32_t column) const;
    // Column 0 parts of a shown node; an empty rectangle for a part it lacks.
    GridRect ExpandBoxRect(int32_t row) const;
    GridRect IconRect(int32_t row) const;
    GridRect CheckRect(int32_t row) const;
    // From the left of the node's content to the right edge of column 0; the text starts 2 pixels in.
    GridRect LabelRect(int32_t row) const;
    HitInfo HitTest(int32_t x, int32_t y) const;

    // --- Input ----------------------------------------------------------------------------------------
    InputResult OnLeftClick(int32_t x, int32_t y);
    InputResult OnDoubleClick(int32_t x, int32_t y);
    InputResult OnKey(Key key);
    // The end of an in-place edit: with a text (not cancelled) and a row, OnCellTextEdited.
    void EndEdit(int32_t row, int32_t column, const std::string* text);

    // --- Drag and drop --------------------------------------------------------------------------------
    // Starts a drag of `row` (drag enabled and the row shown); false otherwise.
    bool BeginDrag(int32_t row);
    bool IsDragging() const { return m_dragging; }
    // Rows of the dragged node and of the node under the pointer; -1 when none or hidden.
    int32_t GetDragSource() const { return RowOf(m_dragSource); }
    int32_t GetDropTarget() const { return RowOf(m_dropTarget); }
    void SetDropTarget(int32_t row);
    // A drag hovering over a collapsed node with children opens it (with CanExpand / AfterExpand).
    bool ExpandDropTarget();
    // Ends the drag, moving the source under the target when that is allowed; true when moved.
    bool Drop();
    // Ends the drag without moving anything.
    void CancelDrag();
    // Whether the node of `source` may move under the node of `target`.
    bool CanDrop(int32_t source, int32_t target) const;

    // --- Hooks ----------------------------------------------------------------------------------------
    // A copy of an info for a dragged node; the default copies everything.
    virtual std::unique_ptr<CItemInfo> CloneItemInfo(const CItemInfo& info);
    // The list image of a node's row, asked for each time the row is drawn; -1 leaves it as it is.
    virtual int32_t ListImageOf(CTreeItem* item);
    // After a click or the space key toggled a check.
    virtual void OnItemClicked(CItemInfo* info, int32_t row);
    // An in-place edit ended with a text: stored into the info (column 0: text, column n: sub-item n-1).
    virtual void OnCellTextEdited(CTreeItem* item, int32_t row, int32_t column, const std::string& text);
    // After a click that no box consumed; true starts an in-place edit of the cell (the default).
    virtual bool OnCellClicked(const HitInfo& hit);
    virtual bool CanExpand(CTreeItem* item, int32_t row);
    virtual void AfterExpand(CTreeItem* item, int32_t row);
    virtual bool CanCollapse(CTreeItem* item);
    virtual void AfterCollapse(CTreeItem* item);
    virtual bool CanDeleteItem(CTreeItem* item, int32_t row);
    virtual void OnAllDeleted();
    virtual bool CanExpandAll(CTreeItem* item, int32_t row);
    virtual bool CanCollapseByKey(CTreeItem* item, int32_t row);
    virtual bool CanExpandByKey(CTreeItem* item, int32_t row);
    virtual bool BlocksEnterEdit();
    // First step of a click or double click; false stops all handling of it.
    virtual bool CanHandleClick(const HitInfo& hit);

protected:
    void NotifyChanged();
    void NotifyVisible(int32_t row);

private:
    // Rows are kept up to date change by change, each costing the rows it touches and those after
    // them, so a list built top down costs time linear in its rows.
    static CTreeItem* _Link(std::vector<std::unique_ptr<CTreeItem>>& siblings,
                            std::unique_ptr<CTreeItem> node);
    static int32_t _LastShownRow(const CTreeItem* item);
    static void _CollectShown(CTreeItem* item, std::vector<CTreeItem*>& rows);
    // One past the last row of a shown node's shown descendants.
    size_t _SubtreeRowsEnd(const CTreeItem* item) const;
    // Replaces the rows [first, end) by `rows` and numbers what moved.
    void _SpliceRows(size_t first, size_t end, const std::vector<CTreeItem*>& rows);
    // The rows below a node after its subtree opened or closed; nothing for a hidden node.
    void _RefreshSubtreeRows(CTreeItem* item);
    void _RemoveRows(CTreeItem* item);
    void _InsertRow(int32_t row, CTreeItem* item);
    void _CollapseSubtree(CTreeItem* item);
    void _ExpandAll(CTreeItem* item, int32_t& lastRow);
    std::unique_ptr<CTreeItem> _CloneSubtree(const CTreeItem& source, CTreeItem* parent);
    std::unique_ptr<CTreeItem> _Unlink(CTreeItem* item);
    bool _ToggleCheck(int32_t row);
    bool _ToggleExpansion(CTreeItem* item, int32_t row);
    int32_t _ContentLeft(const CTreeItem& item) const;

    TreeGridObserver* m_observer = nullptr;
    std::vector<std::unique_ptr<CTreeItem>> m_roots;
    std::vector<CTreeItem*> m_rows;
    CTreeItem* m_selected = nullptr;
    std::vector<Column> m_columns;
    int32_t m_currentColumn = 0;
    int32_t m_pageRows = 10;
    bool m_checkBoxes = false;
    bool m_enterEdits = false;
    bool m_dragEnabled = false;
    bool m_dragging = false;
    CTreeItem* m_dragSource = nullptr;
    CTreeItem* m_dropTarget = nullptr;
    int32_t m_imageWidth = 16;
    int32_t m_imageHeight = 16;
    int32_t m_rowHeight = 20;
};
