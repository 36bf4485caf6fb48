/*
 * Implements a list that scrolls one offset along its axis. The offset is 0 at the start of the
 * content and grows negative as the list scrolls, normally within [m_minOffset, 0]. Pointer events
 * move the offset and measure a velocity. Update builds the rows once through _EnsureBuilt, then
 * glides or eases the offset, then UpdateVisibleRows binds the items that fall in the view onto
 * rows taken from the ring. Each change of offset also repositions the scroll bar neighbour, and
 * Measure, Arrange and MoveChildren size and place the rows from a reference row.
 */
#include "libs/gui/widget/ListBox.h"

#include "libs/common/debug/Log.h"
#include "libs/common/ui/StringTable.h"
#include "libs/graphics/Bitmap.h"
#include "libs/gui/widget/ActrlSez.h"
#include "libs/gui/widget/WalkDepth.h"
#include "libs/platform/Tick.h"

#include <algorithm>

namespace gui::widget
{

namespace
{
// Divisions that have nothing to divide by answer 0.
std::int32_t Div(std::int32_t a, std::int32_t b)
{
    return b != 0 ? a / b : 0;
}

std::int32_t Mod(std::int32_t a, std::int32_t b)
{
    return b != 0 ? a % b : 0;
}

// Rounds up for a positive divisor, e.g. CeilDiv(7, 3) is 3; a divisor of zero or below gives 0.
std::int32_t CeilDiv(std::int32_t a, std::int32_t b)
{
    return b > 0 ? (a + b - 1) / b : 0;
}
} // namespace

ListBox::ListBox() : m_items(std::make_unique<DataSet>()) {}

ListBox::~ListBox() = default;

void ListBox::InitFlags()
{
    m_flags |= 0x4C3;
}

std::int32_t ListBox::GetMemorySize()
{
    // The object's own size plus whatever owned data it reports.
    return static_cast<std::int32_t>(sizeof(ListBox)) + OwnedDataSize();
}

void ListBox::SetClassField(ClassField field, std::uint32_t a, std::uint32_t b)
{
    // A field that the class pairs take is not looked at again here.
    if (m_classPairs.Take(field, a, b))
        return;
    switch (field)
    {
    case ClassField::RowTemplate:
        m_rowTemplate = a;
        break;
    case ClassField::RowsAreChildren:
        // Any nonzero value is stored as 1.
        m_rowsAreChildren = a != 0 ? 1 : 0;
        break;
    default:
        break;
    }
}

bool ListBox::CopyStateFrom(WidgetBase& other)
{
    // Only a list built from the same row template gives up its state, and only its orientation is
    // copied; the cleared fit limit makes Measure use the full table row count again.
    auto* list = dynamic_cast<ListBox*>(&other);
    if (list == nullptr || list->m_rowTemplate != m_rowTemplate)
        return false;
    m_vertical = list->m_vertical;
    m_mask |= prop::kVertical;
    m_fitLengthLimit = -1;
    return true;
}

// The first source that applies wins: placed children, then the item table, then the bound string
// table.
std::int32_t ListBox::ItemCount() const
{
    if (m_rowsAreChildren)
        return m_placedChildren;
    if (m_useItemTable && m_items)
        return m_items->Count();
    if (m_table)
        return static_cast<std::int32_t>(m_table->GetRowCount());
    return 0;
}

std::int32_t ListBox::GetItemCount()
{
    // Before a window exists, or when the rows are children, every child counts; otherwise only
    // the rows the ring currently holds.
    if (m_windowFirst == -1 || m_rowsAreChildren)
        return static_cast<std::int32_t>(GetChildren().size());
    return m_windowCount;
}

void ListBox::GetScrollOffset(std::int32_t& dx, std::int32_t& dy)
{
    dx = m_vertical ? 0 : m_offset;
    dy = m_vertical ? m_offset : 0;
}

void ListBox::Invalidate()
{
    // Rows are clones of the template, so the template is invalidated with the list.
    WidgetBase::Invalidate();
    if (m_rowsAreChildren)
        return;
    if (ActrlSez* registry = ActrlSez::GetActive())
        if (WidgetBase* templ = registry->FindWidget(m_rowTemplate))
            templ->Invalidate();
}

bool ListBox::LimitHeight(std::int32_t amount)
{
    // Only a list sized from its content and limited by it takes a limit, e.g. measured height 300
    // and amount 50 give 250, and an amount of 400 gives 0.
    if (!m_sizeFromContent || !m_limitByContent)
        return false;
    m_fitLengthLimit = std::max(0, m_measured.height - amount);
    return true;
}

// --- the ring of row widgets over the visible window ---

AcsBlok* ListBox::_TakeNext()
{
    // The window is m_windowCount children starting at m_windowFirst, wrapping modulo the child
    // count, e.g. 5 children, first 3, count 2 give child 0 next. A full ring, no children or a
    // negative first gives null.
    ActrlSez* registry = ActrlSez::GetActive();
    const auto n = static_cast<std::int32_t>(GetChildren().size());
    if (registry == nullptr || n == 0 || m_windowFirst < 0 || m_windowCount >= n)
        return nullptr;
    // An empty window always starts again at child 0.
    if (m_windowCount == 0)
        m_windowFirst = 0;
    const std::uint32_t id = GetChildren()[static_cast<std::size_t>((m_windowFirst + m_windowCount) % n)];
    ++m_windowCount;
    return registry->Find(id);
}

AcsBlok* ListBox::_TakePrevious()
{
    ActrlSez* registry = ActrlSez::GetActive();
    const auto n = static_cast<std::int32_t>(GetChildren().size());
    if (registry == nullptr || n == 0 || m_windowFirst < 0 || m_windowCount >= n)
        return nullptr;
    // Grows the window at its front, wrapping, e.g. first 0 of 5 children becomes 4.
    m_windowFirst = (m_windowFirst + n - 1) % n;
    ++m_windowCount;
    return registry->Find(GetChildren()[static_cast<std::size_t>(m_windowFirst)]);
}

void ListBox::_DropFirst()
{
    const auto n = static_cast<std::int32_t>(GetChildren().size());
    if (m_windowCount <= 0 || n == 0)
        return;
    --m_windowCount;
    // Shrinks from the front; an emptied window is put back at 0.
    m_windowFirst = m_windowCount == 0 ? 0 : (m_windowFirst + 1) % n;
}

void ListBox::_DropLast()
{
    if (m_windowCount <= 0)
        return;
    // Shrinks from the back, which leaves the first slot where it is unless the window empties.
    if (--m_windowCount == 0)
        m_windowFirst = 0;
}

WidgetBase* ListBox::_ReferenceRow() const
{
    ActrlSez* registry = ActrlSez::GetActive();
    if (registry == nullptr)
        return nullptr;
    if (m_rowsAreChildren)
        return GetChildren().empty() ? nullptr : registry->FindWidget(GetChildren().front());
    return registry->FindWidget(m_rowTemplate);
}

void ListBox::_MoveRowTo(WidgetBase& row, std::int32_t position)
{
    const std::int32_t margin = m_vertical ? row.m_margin[kTop] : row.m_margin[kLeft];
    // The content position is kept to its low 28 bits before the row's leading margin is added,
    // and the sum is masked into the placement word of the axis.
    const std::uint32_t word =
        (static_cast<std::uint32_t>((position & 0x0FFFFFFF) + margin)) & placement::kOffsetMask;
    (m_vertical ? row.m_yWord : row.m_xWord) = word;
    row.m_mask |= prop::kPlacement;
}

void ListBox::_ShowRow(AcsBlok* row, std::int32_t item, std::int32_t position)
{
    if (row == nullptr)
        return;
    if (WidgetBase* widget = GetRowWidget(row, item))
        _MoveRowTo(*widget, position);
}

WidgetBase* ListBox::GetRowWidget(AcsBlok* row, std::int32_t item)
{
    ActrlSez* registry = ActrlSez::GetActive();
    if (registry == nullptr || row == nullptr)
        return nullptr;
    // Items are bound onto the row's widget through the template, from a record of the item table
    // or, failing that, a row of the string table with the selection passed along.
    if (m_useItemTable && m_items)
        return registry->BindRecord(m_rowTemplate, row->widget->m_id, m_items->Get(item));
    if (m_table)
        return registry->BindTableRow(m_rowTemplate, row->widget->m_id, item, m_selectedRow, m_selectedId,
                                      m_table.get());
    return nullptr;
}

// --- lengths ---

void ListBox::SetContentLength(std::int32_t total, std::int32_t page)
{
    // The last page holds what is left after whole pages, or a whole page when nothing is left,
    // e.g. total 250 and page 100 give 50 and a minimum offset of -200, while total 300 gives 100
    // and -200.
    m_lastPageLength = page == 0 ? 0 : total % page;
    if (m_lastPageLength == 0)
        m_lastPageLength = page;
    m_minOffset = m_lastPageLength - total;
}

std::int32_t ListBox::GetContentLength()
{
    // A row length from a hostile record may be negative: such a list has no content, never a length
    // wrapped round to some positive value.
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(std::int64_t(m_rowLength) * ItemCount(), 0, INT32_MAX));
}

void ListBox::ClearRowTable() {}

// Virtual hook; settling and snapping look at it before aligning to rows.
bool ListBox::SnapsToRows()
{
    return true;
}

void ListBox::GetRowSize(Size& out, std::uint32_t templateId)
{
    // Without a registry or the template the row size stays zero.
    out = Size{};
    if (ActrlSez* registry = ActrlSez::GetActive())
        if (WidgetBase* templ = registry->FindWidget(templateId))
            templ->GetPaddedSize(out);
}

std::int32_t ListBox::GetVisibleLength()
{
    if (m_rowLength == 0)
        return 0;
    // A row longer than the view pages by the whole view, else the view is cut to whole rows, e.g.
    // view 250 and row 60 give 240.
    if (m_rowLength > m_visibleLength)
        return m_visibleLength;
    return m_visibleLength - m_visibleLength % m_rowLength;
}

void ListBox::SetChildrenSize(Size size)
{
    // Hidden children keep their size.
    for (WidgetBase* child : AllChildren())
        if (child->IsShown())
            child->SetSize(size, true);
}

void ListBox::GetAxisSize(Size& size, bool both)
{
    // The length across the axis always comes from the list; the length along it only when both is
    // asked for.
    if (m_vertical)
    {
        size.width = m_size.width;
        if (both)
            size.height = m_size.height;
    }
    else
    {
        size.height = m_size.height;
        if (both)
            size.width = m_size.width;
    }
}

void ListBox::_UpdateContentLength()
{
    const std::int32_t length = GetContentLength();
    // A changed length moves the minimum offset and the last page before the bar is redone; the
    // bar is redone either way.
    if (length != m_contentLength)
    {
        m_contentLength = length;
        SetContentLength(length, m_pageLength);
        _UpdateScrollBar();
    }
    _UpdateScrollBar();
}

// --- building and binding the rows ---

bool ListBox::_EnsureBuilt()
{
    ActrlSez* registry = ActrlSez::GetActive();
    if (registry == nullptr)
        return false;
    // A fresh build measures against the full table again.
    m_fitLengthLimit = -1;
    WidgetBase* reference = _ReferenceRow();
    if (m_rowsAreChildren && reference == nullptr)
        return false;
    if (!m_rowsAreChildren && !GetChildren().empty())
    {
        // Rows recoloured for another colour of their style are made again.
        WidgetBase* first = registry->FindWidget(GetChildren().front());
        WidgetBase* styled = first != nullptr ? first->FindColourStyled() : nullptr;
        const graphics::Bitmap* bitmap = styled != nullptr ? styled->GetBitmap() : nullptr;
        // Reset with both flags drops the rows and the bound data alike, so the rows are cloned
        // again below.
        if (bitmap != nullptr && bitmap->tintColor != StyleColour(styled->m_colourStyle1))
            Reset(true, true);
    }
    Size rowSize;
    GetRowSize(rowSize, reference != nullptr ? reference->m_id : m_rowTemplate);
    m_rowLength = Along(rowSize);
    // With no positive row length the built flag stays clear and the next Update tries again.
    if (m_rowLength <= 0)
        return false;
    m_visibleLength = OwnLength();
    // A list with no width or height builds nothing yet.
    if (m_size.width <= 0 || m_size.height <= 0)
        return false;
    m_pageLength = GetVisibleLength();
    // Cleared here and looked up again by _UpdateScrollBar.
    m_scrollBar = nullptr;
    if (m_rowsAreChildren)
    {
        // Children need no clones; runs before the built flag is set, which ScrollTo allows for
        // children.
        ScrollTo(0);
    }
    else
    {
        // Enough rows to cover a view that starts part way into a row, e.g. view 250 and row 60
        // want 6, capped by kMaxRowWidgets.
        const std::int32_t wanted = std::min(m_visibleLength / m_rowLength + 2, kMaxRowWidgets);
        if (!GetChildren().empty())
        {
            // Existing rows are kept but the offset, bounds and window start over.
            m_firstBound = m_lastBound = -1;
            m_offset = m_velocity = 0;
            m_windowFirst = m_windowCount = 0;
        }
        while (static_cast<std::int32_t>(GetChildren().size()) < wanted)
        {
            // A template that cannot be copied leaves the list with fewer rows.
            const std::uint32_t copy = registry->CloneBlok(m_rowTemplate, m_id);
            if (copy == 0)
                break;
            AddChild(copy);
        }
    }
    m_scrollFlags |= kRowsBuilt;
    return true;
}

bool ListBox::UpdateVisibleRows()
{
    if (m_rowLength < 1)
        return false;
    _UpdateContentLength();
    const std::int32_t count = ItemCount();
    // With no items the list only redraws when an overriding GetContentLength still reports
    // content, and then drops the data and the window.
    if (count == 0)
    {
        if (m_contentLength <= 0)
            return false;
        Reset(false, true);
        return true;
    }
    if (m_firstBound != -1 && m_lastBound != -1)
    {
        // Item i starts at m_offset + i * m_rowLength in the view; rows that end at or before 0
        // leave the front of the ring.
        while (m_firstBound <= m_lastBound && m_offset + (m_firstBound + 1) * m_rowLength < 1)
        {
            _DropFirst();
            if (++m_firstBound >= count)
                break;
        }
        // Rows that start at or past the end of the view leave the back of the ring.
        while (m_lastBound >= m_firstBound && m_offset + m_lastBound * m_rowLength >= m_visibleLength)
        {
            _DropLast();
            if (--m_lastBound < 0)
                break;
        }
        if (m_lastBound < m_firstBound)
            m_firstBound = m_lastBound = -1;
    }
    if (m_firstBound == -1 || m_lastBound == -1)
    {
        m_firstBound = m_lastBound = -1;
        ResetWindow();
        if (m_offset < m_visibleLength && m_offset > -m_contentLength)
        {
            // Rebuilds from the offset, e.g. offset -130 and row 60 give item 2 at view position
            // -10, then items 3 and 4 at 50 and 110 until the view ends.
            std::int32_t item = -(m_offset / m_rowLength);
            std::int32_t position = m_offset % m_rowLength;
            m_firstBound = std::max(item, 0);
            std::int32_t lastVisited = item;
            for (; position < m_visibleLength; ++item, position += m_rowLength)
            {
                if (item >= 0 && item < count && !m_rowsAreChildren)
                    _ShowRow(_TakeNext(), item, item * m_rowLength);
                lastVisited = item;
            }
            m_lastBound = std::min(lastVisited, count - 1);
        }
        return true;
    }
    // A gap before the first bound row is filled from the front of the ring.
    while (m_offset + m_firstBound * m_rowLength > 0 && m_firstBound > 0)
    {
        --m_firstBound;
        if (!m_rowsAreChildren)
            _ShowRow(_TakePrevious(), m_firstBound, m_firstBound * m_rowLength);
    }
    // The next row is added while it would start inside the view and items remain.
    while (m_offset + (m_lastBound + 1) * m_rowLength < m_visibleLength && m_lastBound < count - 1)
    {
        ++m_lastBound;
        if (!m_rowsAreChildren)
            _ShowRow(_TakeNext(), m_lastBound, m_lastBound * m_rowLength);
    }
    return true;
}

void ListBox::_UpdateScrollBar()
{
    ActrlSez* registry = ActrlSez::GetActive();
    // The scroll bar is the widget named by the first neighbour, and the track is the view less
    // the bar's design margins along the axis.
    WidgetBase* bar = registry != nullptr ? registry->FindWidget(m_neighbour1) : nullptr;
    m_scrollBar = bar;
    if (bar == nullptr)
        return;
    const std::int32_t nearMargin = m_vertical ? bar->m_designMargin[kTop] : bar->m_designMargin[kLeft];
    const std::int32_t margins =
        nearMargin + (m_vertical ? bar->m_designMargin[kBottom] : bar->m_designMargin[kRight]);
    const std::int32_t track = m_visibleLength - margins;
    std::int16_t& barLength = m_vertical ? bar->m_size.height : bar->m_size.width;
    if (bar->m_limitByContent)
    {
        // A bar limited by content is marked for removal while all content fits.
        if (m_visibleLength >= m_contentLength)
            bar->m_flags |= behaviour::kMarkedForRemoval;
        else
            bar->m_flags &= ~behaviour::kMarkedForRemoval;
        const std::int32_t scrolled = m_contentLength + m_pageLength - m_lastPageLength;
        if (m_contentLength != 0 && scrolled > 0)
        {
            // Thumb length is the view's share of the scrollable length, at least 5, e.g. content
            // 250, page 100, last page 50 and track 90 give 100 * 90 / 300 = 30.
            const std::int32_t thumb = std::max<std::int32_t>(
                5, static_cast<std::int32_t>(std::int64_t(m_visibleLength) * track / scrolled));
            if (thumb != barLength)
            {
                barLength = ToS16(thumb);
                bar->m_mask |= prop::kSize;
                bar->MarkRedraw();
            }
        }
    }
    // A bar that fills the view is not moved.
    if (barLength + margins >= m_visibleLength)
        return;
    std::int32_t position = -m_offset;
    if (m_visibleLength < m_contentLength)
    {
        // Past the end the bar is pinned to the far end, e.g. view 100, offset -210, bar 30 and
        // margins 10 give 270; within range it moves by the scrolled share of the free track, e.g.
        // track 90, bar 30, offset -100 and minimum -200 give 100 + 60 * 100 / 200 = 160.
        if (m_offset < m_minOffset)
            position = m_visibleLength - m_offset - (barLength + margins);
        else if (m_offset <= 0)
            position = m_minOffset == 0
                           ? 0
                           : -m_offset + static_cast<std::int32_t>(std::int64_t(track - barLength) *
                                                                   -m_offset / -m_minOffset);
    }
    const std::uint32_t word = (static_cast<std::uint32_t>(position) & placement::kOffsetMask) + nearMargin;
    std::uint32_t& barWord = m_vertical ? bar->m_yWord : bar->m_xWord;
    if (word != barWord)
    {
        barWord = word;
        bar->m_mask |= prop::kPlacement;
        bar->MarkRedraw();
    }
}

// --- scrolling ---

bool ListBox::OnMouseDown(std::int32_t, std::int32_t, std::int32_t, std::int32_t)
{
    // A press stops any glide and starts timing the drag.
    if (!IsBuilt())
        return false;
    m_scrollFlags |= kScrollPressed;
    m_velocity = 0;
    m_timeStamp = platform::GetTickCount();
    return true;
}

bool ListBox::OnMouseMove(std::int32_t x, std::int32_t y, std::int32_t previousX, std::int32_t previousY)
{
    // An unbuilt or non-kinetic list still reports the move as handled.
    if (!IsBuilt() || !(m_scrollFlags & kKinetic))
        return true;
    const std::int32_t delta = m_vertical ? y - previousY : x - previousX;
    m_offset += delta;
    // Movement keeps adding to the velocity while it goes the same way or pauses; a reversal
    // starts a new stroke and a new time stamp.
    if (m_velocity != 0 && (delta == 0 || (m_velocity > 0) == (delta > 0)))
    {
        m_velocity += delta;
    }
    else
    {
        m_velocity = delta;
        m_timeStamp = platform::GetTickCount();
    }
    // While dragging the offset cannot pass either end.
    m_offset = std::clamp(m_offset, std::min(m_minOffset, 0), 0);
    _UpdateScrollBar();
    MarkRedraw();
    return true;
}

bool ListBox::OnMouseUp(std::int32_t, std::int32_t)
{
    if (!IsBuilt())
        return false;
    m_scrollFlags &= ~kScrollPressed;
    // Time since the stroke began, at least 1 tick; the time stamp field then holds that duration.
    std::int32_t elapsed = platform::TickDiff(platform::GetTickCount(), m_timeStamp);
    if (elapsed <= 0)
        elapsed = 1;
    m_timeStamp = static_cast<std::uint32_t>(elapsed);
    // Converts the stroke to a per-step velocity, e.g. -120 over 30 ticks gives -280 and is
    // clamped to -200.
    m_velocity = std::clamp<std::int32_t>(static_cast<std::int32_t>(std::int64_t(m_velocity) * 70 / elapsed),
                                          -200, 200);
    if (m_scrollFlags & kKinetic)
        _Glide();
    return true;
}

void ListBox::_Glide()
{
    if ((m_scrollFlags & kScrollPressed) || m_velocity == 0)
        return;
    // Each step keeps three quarters of the velocity, e.g. 200, 150, 112, until it rounds to 0.
    m_velocity = m_velocity * 75 / 100;
    m_offset += m_velocity;
    // Hitting either end stops the glide at that end.
    if (m_visibleLength >= m_contentLength || m_offset > 0)
    {
        m_offset = 0;
        m_velocity = 0;
    }
    else if (m_offset < m_minOffset)
    {
        m_offset = m_minOffset;
        m_velocity = 0;
    }
    _UpdateScrollBar();
    MarkRedraw();
}

void ListBox::_Settle()
{
    if (m_scrollFlags & kScrollPressed)
        return;
    const std::int32_t before = m_offset;
    // Content that fits halves the offset back toward 0 on each call.
    if (m_visibleLength >= m_contentLength)
    {
        m_offset /= 2;
    }
    else if (m_offset > 0)
    {
        // Past the start the overshoot halves, with a last step of 1.
        m_offset -= m_offset == 1 ? 1 : m_offset / 2;
    }
    else if (m_offset < m_minOffset)
    {
        const std::int32_t excess = m_offset - m_minOffset;
        // Past the end the excess halves the same way, with a last step of -1.
        m_offset -= excess == -1 ? -1 : excess / 2;
    }
    else if (m_rowLength > 0 && m_rowLength < m_visibleLength && SnapsToRows())
    {
        // Distance into the current row, e.g. row 60 and offset -100 give 40, which is past half,
        // so 20 remain and the offset moves by 6 to -106.
        const std::int32_t m = -m_offset % m_rowLength;
        if (m != 0)
        {
            // Toward the next boundary (further down the list) or back to the previous one.
            const bool next = m > m_rowLength / 2;
            const std::int32_t remaining = next ? m_rowLength - m : m;
            const std::int32_t step = remaining <= 2 ? 1 : remaining / 3;
            m_offset += next ? -step : step;
        }
    }
    if (m_offset != before)
    {
        _UpdateScrollBar();
        MarkRedraw();
    }
}

void ListBox::_SnapNow()
{
    if (!IsBuilt())
        return;
    const std::int32_t before = m_offset;
    // The same cases as _Settle, but each is finished in one step, e.g. row 60 and offset -100 go
    // straight to -120.
    if (m_visibleLength >= m_contentLength || m_offset > 0)
    {
        m_offset = 0;
    }
    else if (m_offset < m_minOffset)
    {
        m_offset = m_minOffset;
    }
    else if (m_rowLength > 0 && m_rowLength < m_visibleLength && SnapsToRows())
    {
        const std::int32_t m = -m_offset % m_rowLength;
        if (m != 0)
            m_offset += m > m_rowLength / 2 ? -(m_rowLength - m) : m;
    }
    if (m_offset != before)
    {
        _UpdateScrollBar();
        MarkRedraw();
    }
}

void ListBox::Update()
{
    // Building may fail and leave the flag clear; settling below does not check it.
    if (!IsBuilt())
        _EnsureBuilt();
    if (m_scrollFlags & kKinetic)
    {
        if (IsBuilt() && m_velocity != 0)
            _Glide();
        else
            _Settle();
    }
    UpdateVisibleRows();
}

void ListBox::ScrollTo(std::int32_t item)
{
    if (!IsBuilt() && !m_rowsAreChildren)
        return;
    _UpdateContentLength();
    const std::int32_t before = m_offset;
    // Item i starts at offset -(i * row length), e.g. item 3 with row 60 gives -180; a negative
    // item goes to the start and one past the last goes to the minimum offset.
    if (m_visibleLength >= m_contentLength || item < 0)
        m_offset = 0;
    else if (item >= ItemCount())
        m_offset = m_minOffset;
    else
        m_offset = -(item * m_rowLength);
    if (m_offset != before)
        MarkRedraw();
    // Rows and the bar are updated even when the offset did not change.
    UpdateVisibleRows();
    _UpdateScrollBar();
}

void ListBox::SetScrollOffset(std::int32_t offset)
{
    _UpdateContentLength();
    // Rows are bound for the offset in place before the change; nothing here clamps the new
    // offset.
    UpdateVisibleRows();
    m_offset = offset;
    _UpdateScrollBar();
    MarkRedraw();
}

void ListBox::Reset(bool dropRows, bool dropData)
{
    ActrlSez* registry = ActrlSez::GetActive();
    if (registry == nullptr)
        return;
    // Scrolling, the content length and the bounds start over in every case.
    m_contentLength = m_offset = m_velocity = 0;
    m_firstBound = m_lastBound = -1;
    if (dropRows)
    {
        m_rowLength = 0;
        if (!m_rowsAreChildren)
        {
            // The ids are copied so that deleting rows cannot disturb the loop over them.
            const std::vector<std::uint32_t> rows(GetChildren().begin(), GetChildren().end());
            for (std::uint32_t id : rows)
                registry->DeleteGenerated(id);
            ClearChildren();
        }
        // The next Update builds the rows again.
        m_scrollFlags &= ~kRowsBuilt;
    }
    else
    {
        // Rows are kept and only the window empties, so they are rebound.
        ResetWindow();
    }
    if (dropData)
    {
        m_items->Clear();
        if (m_table)
            m_table->Clear();
        ClearRowTable();
    }
    _UpdateScrollBar();
    MarkRedraw();
}

// --- paging ---

std::int32_t ListBox::GetCurrentPage()
{
    if (!IsBuilt() && !_EnsureBuilt())
        return 1;
    if (m_firstBound == -1 || m_pageLength == 0)
        return 1;
    // One-based page nearest the offset, e.g. page 60 and offset -170 give 2 whole pages plus 50,
    // more than half, so page 4.
    return -m_offset / m_pageLength + 1 + (-m_offset % m_pageLength > m_pageLength / 2 ? 1 : 0);
}

std::int32_t ListBox::GetPageCount()
{
    if (!IsBuilt() && !_EnsureBuilt())
        return 0;
    const std::int32_t count = ItemCount();
    const bool noItems =
        m_useItemTable && m_items ? count == 0 : (!m_rowsAreChildren && !m_table) || count == 0;
    // An empty list or one marked for removal still has one page.
    if (noItems || (m_flags & behaviour::kMarkedForRemoval))
        return 1;
    // Rows longer than the view take several pages each, e.g. row 250 and view 100 give 3.
    if (m_visibleLength != 0 && m_rowLength > m_visibleLength)
        return CeilDiv(m_rowLength, m_visibleLength);
    // Otherwise pages hold the whole rows that fit, at least one, e.g. 10 items, view 250, row 60
    // give ceil(10 / 4) = 3.
    return CeilDiv(count, std::max(Div(m_visibleLength, m_rowLength), 1));
}

void ListBox::PageForward()
{
    if ((!IsBuilt() && !_EnsureBuilt()) || m_firstBound == -1)
        return;
    // Rows longer than the view page by page length within the range.
    if (m_rowLength > m_visibleLength)
    {
        m_offset = std::max(m_offset - m_pageLength, m_minOffset);
        MarkRedraw();
        return;
    }
    // Nearest zero-based page, then its next page's first item, e.g. 4 rows per view at offset
    // -240 gives page 1 and item 8.
    const std::int32_t page =
        Div(-m_offset, m_pageLength) + (Mod(-m_offset, m_pageLength) > m_pageLength / 2 ? 1 : 0);
    ScrollTo(Div(m_visibleLength, m_rowLength) * (page + 1));
}

void ListBox::PageBack()
{
    if ((!IsBuilt() && !_EnsureBuilt()) || m_firstBound == -1)
        return;
    if (m_rowLength > m_visibleLength)
    {
        m_offset = std::min(m_offset + m_pageLength, 0);
        MarkRedraw();
        return;
    }
    const std::int32_t page =
        Div(-m_offset, m_pageLength) + (Mod(-m_offset, m_pageLength) > m_pageLength / 2 ? 1 : 0);
    // From page 0 the item is negative, which ScrollTo takes to the start.
    ScrollTo(Div(m_visibleLength, m_rowLength) * (page - 1));
}

void ListBox::ScrollToEnd()
{
    if (!IsBuilt() || GetPageCount() <= 1)
        return;
    const std::int32_t count = ItemCount();
    // Nothing moves when the last item is bound and the content ends inside the view.
    if (m_lastBound == count - 1 && m_offset + count * m_rowLength <= m_visibleLength)
        return;
    // The last view's first item, e.g. 10 items with 4 per view give item 6.
    ScrollTo(count - Div(m_visibleLength, m_rowLength));
}

// --- layout ---

void ListBox::Measure(Size& out, float sx, float sy)
{
    m_scaleX = sx;
    m_scaleY = sy;
    m_measured = m_content = Size{};
    ScaleMargins();
    out = Size{};
    ActrlSez* registry = ActrlSez::GetActive();
    WidgetBase* templ = registry != nullptr ? registry->FindWidget(m_rowTemplate) : nullptr;
    if (!m_rowsAreChildren)
    {
        // Without a template a table list measures as nothing.
        if (templ == nullptr)
            return;
        if (templ->m_flags & behaviour::kVisible)
        {
            Size size;
            templ->Measure(size, sx, sy);
            m_content = templ->m_measured;
            (m_vertical ? m_content.height : m_content.width) = 0;
        }
    }
    if (!m_widthPercent && !m_heightPercent)
        m_measured = m_sizeFromContent ? m_content : ScaledInitialSize();
    m_measured = _AddMargins(m_measured);
    for (WidgetBase* child : AllChildren())
    {
        if (child->m_flags & behaviour::kVisible)
        {
            Size size;
            child->Measure(size, sx, sy);
        }
    }
    // Fitted to a table, the height is the template height times the row count, or the limit set
    // by LimitHeight.
    if (m_sizeFromContent && m_limitByContent && m_table && templ != nullptr)
        m_measured.height =
            ToS16(m_fitLengthLimit == -1
                      ? templ->m_measured.height * static_cast<std::int32_t>(m_table->GetRowCount())
                      : m_fitLengthLimit);
    out = m_measured;
}

void ListBox::Arrange()
{
    m_visibleLength = OwnLength();
    WidgetBase* reference = _ReferenceRow();
    if (reference != nullptr && (reference->m_flags & behaviour::kVisible))
    {
        Size size = reference->m_measured;
        // A fixed-size reference row is scaled along the axis and the template invalidated.
        if (!reference->m_sizeFromContent)
        {
            std::int16_t& axis = m_vertical ? size.height : size.width;
            axis = ScaleLength(axis);
            Invalidate();
        }
        GetAxisSize(size, reference->IsSizedFromContentOnly());
        reference->SetSize(size, true);
        const std::int32_t margins = m_vertical ? reference->m_margin[kTop] + reference->m_margin[kBottom]
                                                : reference->m_margin[kLeft] + reference->m_margin[kRight];
        // Row length includes the reference row's margins along the axis.
        m_rowLength = Along(reference->m_size) + margins;
        SetChildrenSize(size);
    }
    m_pageLength = GetVisibleLength();
    // The minimum offset follows the new page length.
    SetContentLength(m_contentLength, m_pageLength);
    _UpdateScrollBar();
}

void ListBox::MoveChildren(float sx, float sy)
{
    WalkDepth depth;
    // A false depth guard ends the walk here.
    if (!depth)
        return;
    ActrlSez* registry = ActrlSez::GetActive();
    if (!m_rowsAreChildren && registry != nullptr)
    {
        if (WidgetBase* templ = registry->FindWidget(m_rowTemplate); templ != nullptr && templ->IsShown())
        {
            templ->PlaceByMargins(sx, sy);
            templ->MoveChildren(sx, sy);
        }
    }
    m_placedChildren = 0;
    std::int32_t sum = 0;
    for (WidgetBase* child : AllChildren())
    {
        // Children are stacked along the axis at one row length per shown child before them, e.g.
        // row 60 puts shown children at 0, 60 and 120 plus their margins; a hidden child is placed
        // but does not advance the sum or the count.
        if (m_rowsAreChildren)
        {
            child->m_xWord = static_cast<std::uint32_t>(child->m_margin[kLeft] + (m_vertical ? 0 : sum)) &
                             placement::kOffsetMask;
            child->m_yWord = static_cast<std::uint32_t>(child->m_margin[kTop] + (m_vertical ? sum : 0)) &
                             placement::kOffsetMask;
            child->m_mask |= prop::kPlacement;
        }
        if (child->IsShown())
        {
            child->MoveChildren(sx, sy);
            ++m_placedChildren;
            sum += m_rowLength;
        }
    }
    // Layout ends by building the rows if they are not yet built.
    _EnsureBuilt();
}

} // namespace gui::widget
