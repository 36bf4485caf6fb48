/*
 * Keeps a table of every item's measured size and its start position along the list axis, and
 * scrolls over it by pixels with m_offset, which is 0 at the top and grows negative as content
 * moves back. _BuildRowTable fills the table once, binding each item into the first child's
 * template, and stays lazy: ClearRowTable and SetChildrenSize empty it, and UpdateVisibleRows
 * rebuilds it when needed. UpdateVisibleRows keeps the shown window of items [m_firstBound,
 * m_lastBound] in step with the rows that overlap the visible length. SetContentLength sets
 * m_minOffset so the last row can end exactly at the end of the view.
 */
#include "libs/gui/widget/ListBoxMultiSize.h"

#include "libs/gui/widget/ActrlSez.h"

#include <algorithm>

namespace gui::widget
{

ListBoxMultiSize::ListBoxMultiSize()
{
    // This applies to the hashed item index, so its buckets hold on average at most one record
    // each.
    m_rows.max_load_factor(1.0f);
}

ListBoxMultiSize::~ListBoxMultiSize() = default;

// Looks the item up in the hashed index and projects the hit onto the sequenced index, so callers
// compare the result against the sequence's end() whether or not the item was found.
ListBoxMultiSize::Sequence::const_iterator ListBoxMultiSize::_Find(std::int32_t item) const
{
    const auto& byItem = m_rows.get<ByItem>();
    const auto found = byItem.find(item);
    return found == byItem.end() ? m_rows.get<1>().end() : m_rows.project<1>(found);
}

// After the base class binds the item, the row is measured at the list's scale and sized to its
// own content, so each table record gets that row's real width and height.
WidgetBase* ListBoxMultiSize::GetRowWidget(AcsBlok* row, std::int32_t item)
{
    WidgetBase* widget = ListBox::GetRowWidget(row, item);
    if (widget == nullptr)
        return nullptr;
    Size size;
    widget->Measure(size, m_scaleX, m_scaleY);
    widget->GetContentSize(size);
    widget->SetSize(size, true);
    for (WidgetBase* child : VisibleChildren())
        if (child->IsShown())
            child->MoveChildren(m_scaleX, m_scaleY);
    return widget;
}

void ListBoxMultiSize::SetContentLength(std::int32_t total, std::int32_t page)
{
    // Example: visible length 400 and content 1000 give -600, which brings content position 1000
    // to the view's end at 400. Content that fits gives 0, so there is no scrolling.
    m_minOffset = m_visibleLength < total ? m_visibleLength - total : 0;
    m_lastPageLength = page;
}

std::int32_t ListBoxMultiSize::GetContentLength()
{
    // Records are appended with running positions, so the last one ends the content. An empty
    // table falls back to one row length.
    if (m_rows.empty())
        return m_rowLength;
    const RowRecord& last = m_rows.get<1>().back();
    return last.offset + last.height;
}

void ListBoxMultiSize::ClearRowTable()
{
    m_rows.clear();
}

bool ListBoxMultiSize::SnapsToRows()
{
    return false;
}

void ListBoxMultiSize::GetRowSize(Size& out, std::uint32_t templateId)
{
    // Stays zero-sized when there is no active registry or no widget with that id.
    out = Size{};
    if (ActrlSez* registry = ActrlSez::GetActive())
        if (WidgetBase* templ = registry->FindWidget(templateId))
            templ->GetContentSize(out);
}

std::int32_t ListBoxMultiSize::GetVisibleLength()
{
    // The view counts as at least one row long.
    return std::max(m_visibleLength, m_rowLength);
}

// The size is ignored: any resize discards the measured rows and measures them again.
void ListBoxMultiSize::SetChildrenSize(Size)
{
    m_rows.clear();
    _BuildRowTable();
}

void ListBoxMultiSize::GetAxisSize(Size& size, bool both)
{
    if (m_vertical)
    {
        // The cross axis gets three quarters of the list's own size; for example, a width of 200
        // gives 150.
        size.width = ToS16(m_size.width * 75 / 100);
        if (both)
            size.height = m_size.height;
    }
    else
    {
        size.height = ToS16(m_size.height * 75 / 100);
        if (both)
            size.width = m_size.width;
    }
}

void ListBoxMultiSize::_BuildRowTable()
{
    ActrlSez* registry = ActrlSez::GetActive();
    // Returns at once when the table already has rows, so each clear leads to a single build.
    if (registry == nullptr || GetChildren().empty() || !m_rows.empty())
        return;
    // Every item is bound into this one template block, taken from the first child.
    AcsBlok* first = registry->Find(GetChildren().front());
    std::int32_t position = 0;
    const std::int32_t count = ItemCount();
    for (std::int32_t item = 0; item < count; ++item)
    {
        WidgetBase* widget = GetRowWidget(first, item);
        // An item with no widget is skipped and takes no space in the positions.
        if (widget == nullptr)
            continue;
        // push_back fails for an item already in the hashed index, and then the position does not
        // advance. Example: heights 30, 50 and 20 give offsets 0, 30 and 80, and a content length
        // of 100.
        if (m_rows.get<1>().push_back({item, widget->m_size.width, widget->m_size.height, position}).second)
            position += widget->m_size.height;
    }
    const std::int32_t length = GetContentLength();
    // The minimum offset and the scroll bar change only when the total length has changed.
    if (length != m_contentLength)
    {
        m_contentLength = length;
        SetContentLength(length, m_pageLength);
        _UpdateScrollBar();
    }
}

// Returns false when rows cannot be laid out, and true once the window is settled. An existing
// window is first trimmed at both ends. An empty window is rebuilt from the first row that reaches
// the view. A non-empty one is then extended up and down until it covers the view.
bool ListBoxMultiSize::UpdateVisibleRows()
{
    if (m_rowLength <= 0)
        return false;
    _UpdateContentLength();
    const std::int32_t count = ItemCount();
    if (count == 0)
    {
        // With no items, content still left from before is reset, which counts as a change.
        if (m_contentLength <= 0)
            return false;
        Reset(false, true);
        return true;
    }
    const Sequence& rows = m_rows.get<1>();
    if (m_firstBound != -1 && m_lastBound != -1)
    {
        auto first = _Find(m_firstBound);
        if (first == rows.end())
            return false;
        // Drops rows that end at or above the view's start. Example: at offset -45 the row at 0
        // with height 30 ends at -15 and is dropped, while the row at 30 with height 50 ends at 35
        // and stays.
        while (m_offset + first->offset + first->height <= 0)
        {
            _DropFirst();
            ++m_firstBound;
            if (m_firstBound >= count || ++first == rows.end())
                break;
        }
        auto last = _Find(m_lastBound);
        if (last == rows.end())
            return false;
        // Drops rows that start at or past the view's end, walking back from the last shown row.
        while (m_lastBound >= 0 && m_offset + last->offset >= m_visibleLength)
        {
            _DropLast();
            --m_lastBound;
            if (last == rows.begin())
                break;
            --last;
        }
        // When both trims pass each other nothing is shown, and the window is rebuilt below.
        if (m_lastBound < m_firstBound)
            m_firstBound = m_lastBound = -1;
    }
    if (m_firstBound == -1 || m_lastBound == -1)
    {
        m_firstBound = m_lastBound = -1;
        ResetWindow();
        // When the content lies wholly outside the view, the window is left empty and this still
        // counts as done.
        if (m_offset >= m_visibleLength || m_offset <= -m_contentLength)
            return true;
        if (m_rows.empty())
            _BuildRowTable();
        auto row = rows.begin();
        // Skips rows that end before the view's start.
        while (row != rows.end() && m_offset + row->offset + row->height < 0)
            ++row;
        if (row == rows.end())
            return false;
        // The first row found starts the window.
        m_firstBound = std::max(row->item, 0);
        // Shows every row that starts before the view's end. _ShowRow places a row only when rows
        // are not the list's own children.
        for (; row != rows.end() && m_offset + row->offset < m_visibleLength; ++row)
            if (row->item < count && !m_rowsAreChildren)
                _ShowRow(_TakeNext(), row->item, row->offset);
        // The row the loop stopped on was not shown, so the window ends one item before it. When
        // the loop ran to the end of the table, the window ends at the last item.
        m_lastBound = row != rows.end() && row->item < count ? row->item - 1 : count - 1;
        return true;
    }
    auto first = _Find(m_firstBound);
    auto last = _Find(m_lastBound);
    if (first == rows.end() || last == rows.end())
        return false;
    // Adds rows above while the first shown row still starts below the view's start, taking
    // widgets from the front.
    while (m_firstBound > 0 && m_offset + first->offset > 0 && first != rows.begin())
    {
        --m_firstBound;
        --first;
        if (!m_rowsAreChildren)
            _ShowRow(_TakePrevious(), first->item, first->offset);
    }
    // Adds rows below while the last shown row ends before the view's end.
    while (m_lastBound < count - 1 && m_offset + last->offset + last->height < m_visibleLength)
    {
        if (++last == rows.end())
            break;
        ++m_lastBound;
        if (!m_rowsAreChildren)
            _ShowRow(_TakeNext(), last->item, last->offset);
    }
    return true;
}

void ListBoxMultiSize::PageForward()
{
    if ((!IsBuilt() && !_EnsureBuilt()) || m_firstBound == -1)
        return;
    // Moves the content back one page, but no further than the minimum offset. Example: offset
    // -100, page 300 and minimum -600 give -400.
    m_offset = std::max(m_offset - m_pageLength, m_minOffset);
    MarkRedraw();
}

void ListBoxMultiSize::PageBack()
{
    if ((!IsBuilt() && !_EnsureBuilt()) || m_firstBound == -1)
        return;
    // Moves toward the top, and stops at 0.
    m_offset = std::min(m_offset + m_pageLength, 0);
    MarkRedraw();
}

std::int32_t ListBoxMultiSize::GetCurrentPage()
{
    if (!IsBuilt() && !_EnsureBuilt())
        return 1;
    if (m_firstBound == -1 || m_pageLength == 0)
        return 1;
    // Counts the pages scrolled past and adds one for a partly scrolled page. Example: offset -450
    // and page 300 give 1 + 1 + 1 = 3, while offset -300 gives 2.
    return -m_offset / m_pageLength + 1 + (-m_offset % m_pageLength > 0 ? 1 : 0);
}

std::int32_t ListBoxMultiSize::GetPageCount()
{
    if (!IsBuilt() && !_EnsureBuilt())
        return 0;
    if (ItemCount() == 0 || (m_flags & behaviour::kMarkedForRemoval))
        return 1;
    if (m_visibleLength == 0)
        return 0;
    // Rounds up, using the visible length rather than the page length. Example: content 1000 and
    // view 400 give 3 pages.
    return (m_contentLength + m_visibleLength - 1) / m_visibleLength;
}

void ListBoxMultiSize::ScrollToEnd()
{
    if (!IsBuilt() || GetPageCount() <= 1)
        return;
    // Puts the last row's end at the view's end.
    m_offset = m_minOffset;
    _UpdateScrollBar();
    MarkRedraw();
}

} // namespace gui::widget
