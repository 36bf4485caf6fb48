#pragma once

#include "libs/gui/widget/DataRecord.h"
#include "libs/gui/widget/WidgetBase.h"

#include <memory>

class AcsBlok;

namespace gui::widget
{

// A list of items drawn by row widgets, scrolled with the pointer with gliding, easing back at the
// ends and snapping to rows. The items are the list's own children, the records of its item table or
// the rows of a bound string table; the latter two are bound onto a small ring of copies of the row
// template (the list's visible window over its children), a few more than fit the view. Lengths are
// along the list's axis: y with the vertical flag, x otherwise.
class ListBox : public WidgetBase
{
public:
    static constexpr std::uint32_t kScrollPressed = 0x1;
    static constexpr std::uint32_t kRowsBuilt = 0x2;
    static constexpr std::uint32_t kKinetic = 0x4;
    // Row widgets a list makes at most, whatever its length and row length.
    static constexpr std::int32_t kMaxRowWidgets = 1024;

    ListBox();
    ~ListBox() override;
    void InitFlags() override;
    bool CopyStateFrom(WidgetBase& other) override;
    std::int32_t GetMemorySize() override;
    bool OnMouseDown(std::int32_t x, std::int32_t y, std::int32_t screenW, std::int32_t screenH) override;
    bool OnMouseMove(std::int32_t x, std::int32_t y, std::int32_t previousX, std::int32_t previousY) override;
    bool OnMouseUp(std::int32_t x, std::int32_t y) override;
    void GetScrollOffset(std::int32_t& dx, std::int32_t& dy) override;
    void Invalidate() override;
    void Measure(Size& out, float sx, float sy) override;
    void Arrange() override;
    void MoveChildren(float sx, float sy) override;
    std::int32_t GetItemCount() override;
    void Update() override;
    bool LimitHeight(std::int32_t amount) override;
    void SetClassField(ClassField field, std::uint32_t a, std::uint32_t b) override;

    virtual WidgetBase* GetRowWidget(AcsBlok* row, std::int32_t item);
    virtual void SetContentLength(std::int32_t total, std::int32_t page);
    virtual std::int32_t GetContentLength();
    virtual void ClearRowTable();
    virtual bool SnapsToRows();
    virtual void GetRowSize(Size& out, std::uint32_t templateId);
    virtual std::int32_t GetVisibleLength();
    virtual void SetChildrenSize(Size size);
    virtual void GetAxisSize(Size& size, bool both);
    virtual void PageForward();
    virtual void PageBack();
    virtual std::int32_t GetCurrentPage();
    virtual std::int32_t GetPageCount();
    virtual bool UpdateVisibleRows();
    virtual void ScrollToEnd();

    void ScrollTo(std::int32_t item);
    void SetScrollOffset(std::int32_t offset);
    // Drops the row widgets (deleting the generated ones) and/or the bound data.
    void Reset(bool dropRows, bool dropData);
    // Puts an offset that the pointer left between rows or out of range on the nearest row at once.
    void _SnapNow();

    // The number of items: placed children, records of the item table, or rows of the bound table.
    std::int32_t ItemCount() const;
    DataSet& Items() { return *m_items; }
    void BindTable(std::shared_ptr<common::util::StringTable> table) { m_table = std::move(table); }
    bool IsVerticalList() const { return m_vertical; }

    std::uint32_t m_scrollFlags = kKinetic;
    std::int32_t m_offset = 0;
    std::int32_t m_contentLength = 0;
    std::int32_t m_velocity = 0;
    WidgetBase* m_scrollBar = nullptr;
    std::int32_t m_firstBound = -1;
    std::int32_t m_lastBound = -1;
    std::unique_ptr<DataSet> m_items;
    std::uint32_t m_rowTemplate = 0;
    std::int32_t m_rowLength = 0;
    std::int32_t m_lastPageLength = 0;
    std::int32_t m_visibleLength = 0;
    std::int32_t m_pageLength = 0;
    std::int32_t m_minOffset = 0;
    std::uint32_t m_timeStamp = 0;
    std::uint8_t m_useItemTable = 1;
    std::uint8_t m_rowsAreChildren = 0;
    std::int32_t m_placedChildren = 0;
    std::int32_t m_selectedRow = -1;
    std::uint32_t m_selectedId = 0;
    std::int32_t m_fitLengthLimit = -1;
    std::shared_ptr<common::util::StringTable> m_table;
    ClassPairs m_classPairs;

protected:
    bool _EnsureBuilt();
    void _UpdateContentLength();
    void _UpdateScrollBar();
    void _MoveRowTo(WidgetBase& row, std::int32_t position);
    void _Glide();
    void _Settle();
    // The length of a size along the list's axis, and across it.
    std::int32_t Along(Size size) const { return m_vertical ? size.height : size.width; }
    std::int32_t OwnLength() const { return Along(m_size); }
    // The registry block of the row widget the ring takes next (or before its first), or null.
    AcsBlok* _TakeNext();
    AcsBlok* _TakePrevious();
    void _DropFirst();
    void _DropLast();
    // The reference row: the first child when the rows are children, else the row template.
    WidgetBase* _ReferenceRow() const;
    // The row block's widget bound to the item and moved to its content position.
    void _ShowRow(AcsBlok* row, std::int32_t item, std::int32_t position);
    bool IsBuilt() const { return (m_scrollFlags & kRowsBuilt) != 0; }
};

} // namespace gui::widget
