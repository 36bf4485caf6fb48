/*
 * Draws and drives a tree grid whose rows, columns, selection, hit testing and choice rules live
 * in a TreeGridModel. The control converts between window and content coordinates, scrolls, paints
 * and forwards input. It is the model's observer, so model changes come back through OnGridChanged
 * and EnsureRowVisible, and it detaches in the destructor. Scrolling is held in the first visible
 * row and a horizontal pixel offset, which every conversion combines with the header height. Drags
 * capture the mouse, paint a row picture under the pointer and use a one-shot timer to scroll or
 * expand; cell edits create an in-place editor that reports back when it goes.
 */
#include "tools/rovenna_wizard/grid/SuperGridCtrl.h"

#include "tools/rovenna_wizard/grid/ListEditCtrl.h"
#include "tools/rovenna_wizard/grid/model/TextFit.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/imaglist.h>
#include <wx/renderer.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include <algorithm>

namespace
{

const wxColour kTreeLineColour(192, 192, 192);
const wxColour kBoxBorderColour(198, 198, 198);
const wxColour kGridLineColour(224, 224, 224);

// Red is the low byte, green the next and blue the third: 0x00FF8040 gives red 0x40, green 0x80,
// blue 0xFF.
wxColour ToColour(GridColour colour)
{
    return wxColour(static_cast<unsigned char>(colour & 0xFF), static_cast<unsigned char>(colour >> 8 & 0xFF),
                    static_cast<unsigned char>(colour >> 16 & 0xFF));
}

// Drag scrolling and hover expansion wait this long.
constexpr int kDragTimerMs = 300;

} // namespace

CSuperGridCtrl::CSuperGridCtrl(std::unique_ptr<TreeGridModel> model)
    : m_model(model ? std::move(model) : std::make_unique<TreeGridModel>()), m_dragTimer(this)
{
    m_model->SetObserver(this);
}

CSuperGridCtrl::~CSuperGridCtrl()
{
    // The timer stops and the model forgets this window before the window is gone.
    m_dragTimer.Stop();
    m_model->SetObserver(nullptr);
}

bool CSuperGridCtrl::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
{
    // Set before the window exists, so the paint handler alone fills the background, with no
    // separate erase.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!wxWindow::Create(parent, id, pos, size,
                          wxVSCROLL | wxHSCROLL | wxWANTS_CHARS | wxBORDER_SUNKEN | wxFULL_REPAINT_ON_RESIZE))
        return false;
    m_font = GetFont();
    wxClientDC dc(this);
    dc.SetFont(m_font);
    const int textHeight = dc.GetCharHeight();
    // The header is 10 pixels taller than the text. A row is the larger of text plus 4 and image
    // height plus 2: 13-pixel text with 16-pixel images gives a 23-pixel header and 18-pixel rows.
    m_headerHeight = textHeight + 10;
    m_model->SetRowHeight(std::max(textHeight + 4, m_model->GetImageHeight() + 2));

    Bind(wxEVT_PAINT, &CSuperGridCtrl::OnPaint, this);
    Bind(wxEVT_SIZE, &CSuperGridCtrl::OnSize, this);
    for (const auto type : {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP,
                            wxEVT_SCROLLWIN_LINEDOWN, wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN,
                            wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE})
        Bind(type, &CSuperGridCtrl::OnScroll, this);
    Bind(wxEVT_MOUSEWHEEL, &CSuperGridCtrl::OnMouseWheel, this);
    Bind(wxEVT_LEFT_DOWN, &CSuperGridCtrl::OnLeftDown, this);
    Bind(wxEVT_LEFT_DCLICK, &CSuperGridCtrl::OnLeftDoubleClick, this);
    Bind(wxEVT_LEFT_UP, &CSuperGridCtrl::OnLeftUp, this);
    Bind(wxEVT_MOTION, &CSuperGridCtrl::OnMotion, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CSuperGridCtrl::OnCaptureLost, this);
    Bind(wxEVT_KEY_DOWN, &CSuperGridCtrl::OnKeyDown, this);
    Bind(wxEVT_SET_FOCUS, &CSuperGridCtrl::OnFocus, this);
    Bind(wxEVT_KILL_FOCUS, &CSuperGridCtrl::OnFocus, this);
    // Bound to the timer's id, so only m_dragTimer reaches OnDragTimer.
    Bind(wxEVT_TIMER, &CSuperGridCtrl::OnDragTimer, this, m_dragTimer.GetId());
    _UpdateScrollbars();
    return true;
}

void CSuperGridCtrl::SetImageList(std::unique_ptr<wxImageList> images)
{
    m_images = std::move(images);
    if (m_images)
    {
        int width = 0;
        int height = 0;
        // The size of image 0 stands for every image; the row height can only grow here, never
        // shrink.
        m_images->GetSize(0, width, height);
        m_model->SetImageSize(width, height);
        m_model->SetRowHeight(std::max(m_model->GetRowHeight(), height + 2));
    }
    OnGridChanged();
}

void CSuperGridCtrl::SetGridLines(bool on)
{
    m_gridLines = on;
    Refresh();
}

int CSuperGridCtrl::InsertColumn(int index, const std::string& title, TreeGridModel::Align align, int width)
{
    m_model->InsertColumn(index, title, align, width);
    // Returns the requested index, clamped to the last column's index after the insert.
    return std::min(index, m_model->GetColumnCount() - 1);
}

wxColour CSuperGridCtrl::SelectionColor() const
{
    return wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
}

// --- Geometry -----------------------------------------------------------------------------------------

wxPoint CSuperGridCtrl::_ToContent(const wxPoint& point) const
{
    // x is shifted by the horizontal offset; y is measured from the header's lower edge plus the
    // rows scrolled away. With an 18-pixel row, a 23-pixel header and top row 5, window y 50
    // becomes 50 − 23 + 90 = 117, which is row 6.
    return {point.x + m_xOffset, point.y - m_headerHeight + m_topRow * m_model->GetRowHeight()};
}

int CSuperGridCtrl::RowAt(const wxPoint& point) const
{
    if (point.y < m_headerHeight)
        return -1;
    const wxPoint content = _ToContent(point);
    const int row = content.y / m_model->GetRowHeight();
    // Both a point in the header and a point below the last row give −1.
    return row < m_model->GetRowCount() ? row : -1;
}

wxRect CSuperGridCtrl::GetCellRect(int row, int column) const
{
    // The inverse of _ToContent. Column 0 uses the label rectangle, the text area, rather than the
    // whole cell.
    const GridRect cell = column == 0 ? m_model->LabelRect(row) : m_model->CellRect(row, column);
    const int top = cell.top - m_topRow * m_model->GetRowHeight() + m_headerHeight;
    return {cell.left - m_xOffset, top, cell.Width(), cell.Height()};
}

int CSuperGridCtrl::_PageRows() const
{
    const int height = GetClientSize().GetHeight() - m_headerHeight;
    // At least one row, even when the window is shorter than the header plus a row.
    return std::max(height / m_model->GetRowHeight(), 1);
}

void CSuperGridCtrl::_UpdateScrollbars()
{
    // Before Create there is no native window and no client size to work from.
    if (!GetHandle())
        return;
    const int pageRows = _PageRows();
    m_model->SetPageRows(pageRows);
    const int rows = m_model->GetRowCount();
    const int width = GetClientSize().GetWidth();
    const int total = m_model->GetTotalWidth();
    // Clamped so the last page stays full: 50 rows at 10 per page allow top rows 0 to 40. The
    // offset is limited the same way by total width minus client width.
    m_topRow = std::clamp(m_topRow, 0, std::max(rows - pageRows, 0));
    m_xOffset = std::clamp(m_xOffset, 0, std::max(total - width, 0));
    // The vertical bar counts rows, the horizontal bar pixels.
    SetScrollbar(wxVERTICAL, m_topRow, pageRows, rows);
    SetScrollbar(wxHORIZONTAL, m_xOffset, width, total);
}

void CSuperGridCtrl::_ScrollTo(int topRow, int xOffset)
{
    m_topRow = topRow;
    m_xOffset = xOffset;
    // Callers may pass out-of-range values; the clamping in _UpdateScrollbars corrects them before
    // anything is drawn.
    _UpdateScrollbars();
    Refresh();
}

void CSuperGridCtrl::EnsureVisible(int row)
{
    if (row < 0 || row >= m_model->GetRowCount())
        return;
    const int pageRows = _PageRows();
    // A row above the page becomes the top row; a row below it becomes the bottom one. With 10
    // rows per page, top 0 and row 15, the top becomes 6.
    if (row < m_topRow)
        _ScrollTo(row, m_xOffset);
    else if (row >= m_topRow + pageRows)
        _ScrollTo(row - pageRows + 1, m_xOffset);
}

// --- Model notifications ------------------------------------------------------------------------------

void CSuperGridCtrl::OnGridChanged()
{
    _UpdateScrollbars();
    Refresh();
}

void CSuperGridCtrl::EnsureRowVisible(int32_t row)
{
    EnsureVisible(row);
}

// --- Painting -----------------------------------------------------------------------------------------

void CSuperGridCtrl::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    Paint(dc);
}

void CSuperGridCtrl::Paint(wxDC& dc)
{
    const wxSize client = GetClientSize();
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
    dc.Clear();
    dc.SetFont(m_font);
    const int rowHeight = m_model->GetRowHeight();
    {
        wxDCClipper rowsClip(
            dc, wxRect(0, m_headerHeight, client.GetWidth(), client.GetHeight() - m_headerHeight));
        // One row past the page, for the partly visible row at the bottom.
        const int last = std::min(m_model->GetRowCount(), m_topRow + _PageRows() + 1);
        for (int row = m_topRow; row < last; ++row)
        {
            const wxRect rowRect(-m_xOffset, m_headerHeight + (row - m_topRow) * rowHeight,
                                 m_model->GetTotalWidth(), rowHeight);
            DrawItem(dc, row, rowRect);
        }
        if (m_gridLines)
        {
            dc.SetPen(wxPen(kGridLineColour));
            // The column lines stop at the last painted row instead of running to the window's
            // bottom.
            const int bottom = m_headerHeight + (last - m_topRow) * rowHeight;
            for (int column = 1; column <= m_model->GetColumnCount(); ++column)
            {
                // Minus 1 puts each line on the last pixel of the column before; column equal to
                // the count draws the right edge of the last column.
                const int x = m_model->GetColumnLeft(column) - m_xOffset - 1;
                dc.DrawLine(x, m_headerHeight, x, bottom);
            }
        }
    }
    // The header is drawn after the rows' clip ends, on top of any row that reached it.
    _DrawHeader(dc);
    // The dragged row follows the pointer over everything, hot spot at its top left corner.
    if (m_dragImage)
        m_dragImage->Draw(0, dc, m_dragPoint.x, m_dragPoint.y, wxIMAGELIST_DRAW_TRANSPARENT);
}

void CSuperGridCtrl::_DrawHeader(wxDC& dc)
{
    wxRendererNative& renderer = wxRendererNative::Get();
    const int width = GetClientSize().GetWidth();
    for (int column = 0; column < m_model->GetColumnCount(); ++column)
    {
        const TreeGridModel::Column& info = m_model->GetColumn(column);
        const wxRect rect(m_model->GetColumnLeft(column) - m_xOffset, 0, info.width, m_headerHeight);
        wxHeaderButtonParams params;
        params.m_labelText = wxString::FromUTF8(info.title);
        params.m_labelFont = m_font;
        params.m_labelAlignment = info.align == TreeGridModel::Align::Right    ? wxALIGN_RIGHT
                                  : info.align == TreeGridModel::Align::Center ? wxALIGN_CENTER
                                                                               : wxALIGN_LEFT;
        renderer.DrawHeaderButton(this, dc, rect, 0, wxHDR_SORT_ICON_NONE, &params);
    }
    const int right = m_model->GetTotalWidth() - m_xOffset;
    // A plain header button fills the space right of the last column.
    if (right < width)
        renderer.DrawHeaderButton(this, dc, wxRect(right, 0, width - right, m_headerHeight));
}

void CSuperGridCtrl::DrawItem(wxDC& dc, int row, const wxRect& rowRect)
{
    const CTreeItem* item = m_model->GetTreeItem(row);
    if (!item || m_model->GetColumnCount() == 0)
        return;
    // The model refreshes the row's image before its info is read below.
    m_model->UpdateListImage(row);
    const CItemInfo& info = *item->GetInfo();
    const int offsetX = rowRect.x;
    // Model rectangles use content coordinates, with row r starting at r × row height; this offset
    // moves them to the row's place in the window.
    const int offsetY = rowRect.y - row * m_model->GetRowHeight();
    const auto toWindow = [&](const GridRect& r)
    { return wxRect(r.left + offsetX, r.top + offsetY, r.Width(), r.Height()); };
    const bool selected = m_model->GetSelectedRow() == row;
    const bool dropTarget = m_model->IsDragging() && m_model->GetDropTarget() == row;
    const int currentColumn = m_model->GetCurrentColumn();
    const wxColour windowText = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
    const wxColour highlightText = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT);
    const auto measure = [&dc](std::string_view text) {
        return static_cast<int32_t>(
            dc.GetTextExtent(wxString::FromUTF8(text.data(), text.size())).GetWidth());
    };

    // Column 0: tree lines, box, icon, check and text, clipped to the column.
    const wxRect column0 = toWindow(m_model->CellRect(row, 0));
    {
        wxDCClipper clip(dc, column0);
        const wxRect label = toWindow(m_model->LabelRect(row));
        // The label is highlighted when column 0 is the current column of the selected row, or
        // when the row is the drop target of a drag.
        const bool labelSelected = (selected && currentColumn == 0) || dropTarget;
        // The row colour goes first, so the selection highlight covers it.
        if (info.GetRowColour() != kNoColour)
        {
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(ToColour(info.GetRowColour())));
            dc.DrawRectangle(label);
        }
        if (labelSelected)
        {
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(SelectionColor()));
            dc.DrawRectangle(label);
        }
        _DrawTreeLines(dc, *item, rowRect);
        _DrawExpandBox(dc, row, *item);
        if (m_images)
        {
            const wxRect icon = toWindow(m_model->IconRect(row));
            // A zero-width icon or check rectangle means the row has none.
            if (icon.width > 0 && info.GetImage() < m_images->GetImageCount())
                m_images->Draw(info.GetImage(), dc, icon.x, icon.y, wxIMAGELIST_DRAW_TRANSPARENT);
            const wxRect check = toWindow(m_model->CheckRect(row));
            if (check.width > 0)
                m_images->Draw(info.GetCheckImage(), dc, check.x, check.y, wxIMAGELIST_DRAW_TRANSPARENT);
        }
        // The 4 here and 12 below equal the total side padding of the text: 2 pixels each side in
        // the label, 6 each side in other cells.
        const std::string text = FitText(info.GetItemText(), label.width, 4, measure);
        dc.SetTextForeground(labelSelected ? highlightText : windowText);
        const int textHeight = dc.GetCharHeight();
        dc.DrawText(wxString::FromUTF8(text), label.x + 2, label.y + (label.height - textHeight) / 2);
    }

    // Further columns.
    const wxSize client = GetClientSize();
    for (int column = 1; column < m_model->GetColumnCount(); ++column)
    {
        const wxRect cell = toWindow(m_model->CellRect(row, column));
        // Cells wholly left or right of the client area are skipped.
        if (cell.GetRight() < 0 || cell.x > client.GetWidth())
            continue;
        wxDCClipper clip(dc, cell);
        // Sub-item and cell colour indices start at column 1, hence column − 1.
        const GridColour colour = info.GetCellColour(column - 1);
        // The cell cursor is hidden while a drag runs.
        const bool cursor = selected && currentColumn == column && !m_model->IsDragging();
        if (colour != kNoColour || cursor)
        {
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(cursor ? SelectionColor() : ToColour(colour)));
            dc.DrawRectangle(cell);
        }
        if (cursor)
            wxRendererNative::Get().DrawFocusRect(this, dc, wxRect(cell).Deflate(1));
        int textRight = cell.GetRight() - 6;
        CItemInfo::CONTROLTYPE type = CItemInfo::edit;
        // Only the selected row shows the drop button of a combobox cell. The button is as wide as
        // a vertical scrollbar, and the text then ends 6 pixels before it.
        if (selected && info.GetControlType(column - 1, type) && type == CItemInfo::combobox)
        {
            const int buttonWidth = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
            const wxRect button(cell.GetRight() - buttonWidth + 1, cell.y, buttonWidth, cell.height);
            wxRendererNative::Get().DrawComboBoxDropButton(this, dc, button);
            textRight = button.x - 6;
        }
        const std::string text = FitText(info.GetSubItem(column - 1), cell.width, 12, measure);
        // The text rectangle runs from 6 pixels inside the left edge to textRight and never has a
        // negative width.
        const wxRect textRect(cell.x + 6, cell.y, std::max(textRight - cell.x - 6 + 1, 0), cell.height);
        const TreeGridModel::Align align = m_model->GetColumn(column).align;
        const int alignment =
            wxALIGN_CENTER_VERTICAL | (align == TreeGridModel::Align::Right    ? wxALIGN_RIGHT
                                       : align == TreeGridModel::Align::Center ? wxALIGN_CENTER_HORIZONTAL
                                                                               : wxALIGN_LEFT);
        dc.SetTextForeground(cursor ? highlightText : windowText);
        dc.DrawLabel(wxString::FromUTF8(text), textRect, alignment);
    }

    if (m_gridLines)
    {
        dc.SetPen(wxPen(kGridLineColour));
        dc.DrawLine(rowRect.x, rowRect.GetBottom(), rowRect.GetRight(), rowRect.GetBottom());
    }
}

void CSuperGridCtrl::_DrawTreeLines(wxDC& dc, const CTreeItem& item, const wxRect& rowRect)
{
    // Each level indents by one image width, and a level's line sits half a step left of its
    // indent: with 16-pixel images, level 2 draws at x + 24.
    const int step = m_model->GetImageWidth();
    const int top = rowRect.y;
    const int bottom = rowRect.GetBottom() + 1;
    // The vertical centre of where the icon sits in the row.
    const int middle = top + (rowRect.height - m_model->GetImageHeight()) / 2 + m_model->GetImageHeight() / 2;
    const auto lineX = [&](int level) { return rowRect.x + level * step - step / 2; };
    dc.SetPen(wxPen(kTreeLineColour));

    // Ancestors with siblings still to come carry their line through this row.
    for (const CTreeItem* ancestor = item.GetParent(); ancestor; ancestor = ancestor->GetParent())
    {
        if (!ancestor->IsLastSibling())
            dc.DrawLine(lineX(ancestor->GetLevel()), top, lineX(ancestor->GetLevel()), bottom);
    }
    // The elbow from the sibling line to the node; the first root has nothing above it.
    const int x = lineX(item.GetLevel());
    // The very first root starts its line at the middle, since nothing lies above it.
    const bool firstRoot = !item.GetParent() && m_model->GetRoots().front().get() == &item;
    // A last sibling ends its line at the elbow; the others run on to the row's bottom.
    dc.DrawLine(x, firstRoot ? middle : top, x, item.IsLastSibling() ? middle + 1 : bottom);
    dc.DrawLine(x, middle, rowRect.x + item.GetLevel() * step, middle);
    // An open node's line runs down from under its icon to its children.
    if (item.HasChildren() && !item.IsCollapsed())
    {
        const int childX = lineX(item.GetLevel() + 1);
        // With an icon, the child line starts under the icon rather than at the middle.
        const int from = item.GetInfo()->GetImage() != -1 ? middle + m_model->GetImageHeight() / 2 : middle;
        dc.DrawLine(childX, from, childX, bottom);
    }
}

void CSuperGridCtrl::_DrawExpandBox(wxDC& dc, int row, const CTreeItem& item)
{
    const GridRect box = m_model->ExpandBoxRect(row);
    // The model gives a zero-width box to rows without one.
    if (box.Width() <= 0)
        return;
    // The box comes in content coordinates, unlike the window rectangles of DrawItem.
    const int offsetY = m_headerHeight - m_topRow * m_model->GetRowHeight();
    const wxRect rect(box.left - m_xOffset, box.top + offsetY, box.Width(), box.Height());
    dc.SetPen(wxPen(kBoxBorderColour));
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawRectangle(rect);
    const int centreX = rect.x + rect.width / 2;
    const int centreY = rect.y + rect.height / 2;
    dc.SetPen(*wxBLACK_PEN);
    // The minus sign is always drawn; a collapsed node adds the vertical bar to make a plus, each
    // stroke about 5 pixels long.
    dc.DrawLine(centreX - 2, centreY, centreX + 3, centreY);
    if (item.IsCollapsed())
        dc.DrawLine(centreX, centreY - 2, centreX, centreY + 3);
}

std::unique_ptr<wxImageList> CSuperGridCtrl::MakeDragImage(int row)
{
    const CTreeItem* item = m_model->GetTreeItem(row);
    if (!item || m_model->GetColumnCount() == 0)
        return nullptr;
    // As wide as column 0 (at least 1 pixel) and one row high, with the row's image and its label
    // text.
    const wxSize size(std::max(m_model->GetColumn(0).width, 1), m_model->GetRowHeight());
    wxBitmap picture(size);
    {
        wxMemoryDC dc(picture);
        dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
        dc.Clear();
        const int32_t image = m_model->GetListImage(row);
        if (m_images && image >= 0 && image < m_images->GetImageCount())
            m_images->Draw(image, dc, 0, 0, wxIMAGELIST_DRAW_TRANSPARENT);
        dc.SetFont(m_font);
        dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
        dc.DrawText(wxString::FromUTF8(item->GetInfo()->GetItemText()), m_model->GetImageWidth() + 4, 0);
    }
    auto list = std::make_unique<wxImageList>(size.GetWidth(), size.GetHeight(), true, 1);
    // White is the mask colour, so pure white turns transparent, including the background wherever
    // the window colour is white.
    list->Add(picture, *wxWHITE);
    return list;
}

// --- Input --------------------------------------------------------------------------------------------

void CSuperGridCtrl::OnSize(wxSizeEvent& event)
{
    event.Skip();
    OnGridChanged();
}

void CSuperGridCtrl::OnScroll(wxScrollWinEvent& event)
{
    // Taking the focus here means the keys go to the grid after scrolling.
    if (FindFocus() != this)
        SetFocus();
    const bool vertical = event.GetOrientation() == wxVERTICAL;
    const int page = vertical ? _PageRows() : GetClientSize().GetWidth();
    // A horizontal line step is 16 pixels; a page is the client width.
    const int line = vertical ? 1 : 16;
    int position = vertical ? m_topRow : m_xOffset;
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_SCROLLWIN_TOP)
        position = 0;
    else if (type == wxEVT_SCROLLWIN_BOTTOM)
        position = vertical ? m_model->GetRowCount() : m_model->GetTotalWidth();
    else if (type == wxEVT_SCROLLWIN_LINEUP)
        position -= line;
    else if (type == wxEVT_SCROLLWIN_LINEDOWN)
        position += line;
    else if (type == wxEVT_SCROLLWIN_PAGEUP)
        position -= page;
    else if (type == wxEVT_SCROLLWIN_PAGEDOWN)
        position += page;
    else
        position = event.GetPosition();
    if (vertical)
        _ScrollTo(position, m_xOffset);
    else
        _ScrollTo(m_topRow, position);
}

void CSuperGridCtrl::OnMouseWheel(wxMouseEvent& event)
{
    // Three rows per notch, and a zero delta counts as no notches: rotation −240 with delta 120
    // scrolls down 6 rows.
    const int notches = event.GetWheelDelta() > 0 ? event.GetWheelRotation() / event.GetWheelDelta() : 0;
    _ScrollTo(m_topRow - 3 * notches, m_xOffset);
}

void CSuperGridCtrl::OnLeftDown(wxMouseEvent& event)
{
    SetFocus();
    // An open edit ends with its text before the click is handled.
    if (m_editor)
        m_editor->Finish(false);
    m_pressRow = -1;
    if (event.GetY() < m_headerHeight)
        return;
    const wxPoint content = _ToContent(event.GetPosition());
    // Taken before OnLeftClick runs, so it shows what was under the pointer at the press.
    const TreeGridModel::HitInfo hit = m_model->HitTest(content.x, content.y);
    const TreeGridModel::InputResult result = m_model->OnLeftClick(content.x, content.y);
    // A press on an expand box or a check never starts a drag.
    if (hit.area != TreeGridModel::HitArea::ExpandBox && hit.area != TreeGridModel::HitArea::Check)
    {
        m_pressRow = hit.row;
        m_pressPoint = event.GetPosition();
    }
    if (result.beginEdit)
        EditCell(result.row, result.column);
}

void CSuperGridCtrl::OnLeftDoubleClick(wxMouseEvent& event)
{
    SetFocus();
    if (event.GetY() < m_headerHeight)
        return;
    const wxPoint content = _ToContent(event.GetPosition());
    m_model->OnDoubleClick(content.x, content.y);
}

void CSuperGridCtrl::OnMotion(wxMouseEvent& event)
{
    if (!m_model->IsDragging())
    {
        const wxPoint moved = event.GetPosition() - m_pressPoint;
        // A drag starts once the pointer has moved more than 4 pixels in x plus y with the left
        // button down: 3 right and 2 down is enough.
        if (event.LeftIsDown() && m_pressRow >= 0 && std::abs(moved.x) + std::abs(moved.y) > 4 &&
            m_model->BeginDrag(m_pressRow))
        {
            m_dragImage = MakeDragImage(m_pressRow);
            m_dragPoint = event.GetPosition();
            CaptureMouse();
            SetCursor(wxCursor(wxCURSOR_HAND));
            Refresh();
        }
        return;
    }
    // Each motion restarts the wait, so the timer fires only when the pointer stays 300 ms in a
    // scroll band or over a collapsed parent.
    m_dragTimer.Stop();
    // Lost capture, another button, or Escape held down cancels the drag.
    if (!HasCapture() || event.RightIsDown() || event.MiddleIsDown() || wxGetKeyState(WXK_ESCAPE))
    {
        _EndDrag(false);
        return;
    }
    m_dragPoint = event.GetPosition();
    Refresh();
    const int target = RowAt(event.GetPosition());
    m_model->SetDropTarget(target);
    const int band = m_model->GetImageHeight();
    const int y = event.GetY();
    const CTreeItem* over = m_model->GetTreeItem(target);
    // The bands are one image height deep, just below the header and at the window's bottom.
    if ((y >= m_headerHeight && y <= m_headerHeight + band) || y >= GetClientSize().GetHeight() - band ||
        (over && over->IsCollapsed() && over->HasChildren()))
        m_dragTimer.StartOnce(kDragTimerMs);
}

void CSuperGridCtrl::OnDragTimer(wxTimerEvent&)
{
    if (!m_model->IsDragging())
        return;
    if (!HasCapture())
    {
        _EndDrag(false);
        return;
    }
    // A timer event has no position, so the pointer is read directly.
    const wxPoint point = ScreenToClient(wxGetMousePosition());
    const int band = m_model->GetImageHeight();
    const int before = m_topRow;
    if (point.y >= m_headerHeight && point.y <= m_headerHeight + band)
        _ScrollTo(m_topRow - 1, m_xOffset);
    else if (point.y >= GetClientSize().GetHeight() - band)
        _ScrollTo(m_topRow + 1, m_xOffset);
    // After a scroll the drop target moves and the wait starts again; when no scroll happened,
    // whether outside the bands or already at the end, the drop target is expanded instead.
    if (m_topRow != before)
    {
        m_model->SetDropTarget(RowAt(point));
        m_dragTimer.StartOnce(kDragTimerMs);
        return;
    }
    m_model->ExpandDropTarget();
}

void CSuperGridCtrl::OnLeftUp(wxMouseEvent& event)
{
    // Skipped so default handling of the release still runs.
    event.Skip();
    m_pressRow = -1;
    if (m_model->IsDragging())
        _EndDrag(true);
}

void CSuperGridCtrl::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    // Tidies up as _EndDrag(false) does, without releasing a capture that is already gone.
    m_dragTimer.Stop();
    SetCursor(wxNullCursor);
    m_dragImage.reset();
    m_model->CancelDrag();
    Refresh();
}

void CSuperGridCtrl::_EndDrag(bool drop)
{
    m_dragTimer.Stop();
    if (HasCapture())
        ReleaseMouse();
    SetCursor(wxNullCursor);
    m_dragImage.reset();
    if (drop)
    {
        // A busy cursor shows while the model performs the drop.
        wxBusyCursor wait;
        m_model->Drop();
    }
    else
    {
        m_model->CancelDrag();
    }
    Refresh();
}

void CSuperGridCtrl::OnKeyDown(wxKeyEvent& event)
{
    using Key = TreeGridModel::Key;
    Key key;
    switch (event.GetKeyCode())
    {
    case WXK_LEFT:
        key = Key::Left;
        break;
    case WXK_RIGHT:
        key = Key::Right;
        break;
    case WXK_UP:
        key = Key::Up;
        break;
    case WXK_DOWN:
        key = Key::Down;
        break;
    case WXK_HOME:
        key = Key::Home;
        break;
    case WXK_END:
        key = Key::End;
        break;
    case WXK_PAGEUP:
        key = Key::PageUp;
        break;
    case WXK_PAGEDOWN:
        key = Key::PageDown;
        break;
    case WXK_RETURN:
        key = Key::Enter;
        break;
    case WXK_SPACE:
        key = Key::Space;
        break;
    case WXK_DELETE:
        key = Key::Delete;
        break;
    case WXK_NUMPAD_MULTIPLY:
        key = Key::KeypadMultiply;
        break;
    case WXK_NUMPAD_ADD:
        key = Key::KeypadAdd;
        break;
    case WXK_NUMPAD_SUBTRACT:
        key = Key::KeypadSubtract;
        break;
    default:
        event.Skip();
        return;
    }
    // Only the keypad keys show a busy cursor while the model handles them.
    std::unique_ptr<wxBusyCursor> wait;
    if (key == Key::KeypadMultiply || key == Key::KeypadAdd || key == Key::KeypadSubtract)
        wait = std::make_unique<wxBusyCursor>();
    const TreeGridModel::InputResult result = m_model->OnKey(key);
    // Keys the model leaves alone go on to default handling.
    if (!result.consumed)
        event.Skip();
    if (result.beginEdit)
        EditCell(result.row, result.column);
}

void CSuperGridCtrl::OnFocus(wxFocusEvent& event)
{
    event.Skip();
    Refresh();
}

// --- Editing ------------------------------------------------------------------------------------------

void CSuperGridCtrl::EditCell(int row, int column)
{
    const CTreeItem* item = m_model->GetTreeItem(row);
    if (!item || column < 0 || column >= m_model->GetColumnCount())
        return;
    // An editor that is already open ends with its text before the new one opens.
    if (m_editor)
        m_editor->Finish(false);
    EnsureVisible(row);
    const int clientWidth = GetClientSize().GetWidth();
    long style = wxTE_LEFT;
    if (column > 0)
    {
        // Scroll the cell into the client area first.
        const GridRect cell = m_model->CellRect(row, column);
        // A cell reaching outside the client area is scrolled so its left edge meets the window's
        // left edge.
        if (cell.left - m_xOffset < 0 || cell.right - m_xOffset > clientWidth)
            _ScrollTo(m_topRow, cell.left);
        const TreeGridModel::Align align = m_model->GetColumn(column).align;
        style = align == TreeGridModel::Align::Right    ? wxTE_RIGHT
                : align == TreeGridModel::Align::Center ? wxTE_CENTRE
                                                        : wxTE_LEFT;
    }
    wxRect rect = GetCellRect(row, column);
    // Cut at the client's right edge, never narrower than 1 pixel.
    rect.width = std::max(std::min(rect.width, clientWidth - rect.x), 1);
    const std::string text =
        column == 0 ? item->GetInfo()->GetItemText() : item->GetInfo()->GetSubItem(column - 1);
    // The editor is a child window that destroys itself; m_editor only points at it until
    // _OnEditorGone clears it.
    m_editor =
        new CListEditCtrl(this, column == 0 ? kEditLabelId : kEditCellId, row, column, text, rect, style);
}

void CSuperGridCtrl::_OnEditorGone(CListEditCtrl* editor)
{
    // Cleared only for the current editor, so an older one finishing late does not forget the
    // newer one.
    if (m_editor == editor)
        m_editor = nullptr;
}
