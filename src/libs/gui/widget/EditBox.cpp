/*
 * Keeps an editable UTF-8 text, shows it as UTF-16 (or asterisks), lays it out through the current
 * canvas and scrolls it so the caret stays in view. Setting text runs _SetEditText, which rebuilds
 * the layout and then the scroll; scrolling, drawing and hit testing do nothing until a layout
 * exists, since each asks it for caret positions. Caret and anchor are UTF-16 indices into the
 * display text, and the edge bytes choose the leading or trailing side. Multi-line boxes break
 * lines through the canvas, keep the line records, and ask the active ActrlSez to lay the screen
 * out again when their line count changes and they size from content. A text binding hands text
 * access to WidgetBase instead.
 */
#include "libs/gui/widget/EditBox.h"

#include "libs/common/string/UnicodeCodec.h"
#include "libs/graphics/canvas/Canvas.h"
#include "libs/graphics/text/TextLayout.h"
#include "libs/gui/widget/ActrlSez.h"
#include "libs/gui/widget/CurrentCanvas.h"
#include "libs/gui/widget/SolidBackground.h"

#include <algorithm>

namespace gui::widget
{

// Starts with an empty text record, so an unbound box reports text present before anything is set.
EditBox::EditBox() : m_editText(std::make_unique<common::string::Utf8String>()) {}

EditBox::~EditBox() = default;

void EditBox::InitFlags()
{
    m_flags |= 0xCC1;
}

std::int32_t EditBox::GetMemorySize()
{
    std::int32_t size = WidgetBase::GetMemorySize() + static_cast<std::int32_t>(sizeof(EditBox));
    // Charges the text's allocated capacity plus a fixed amount, and nothing for a box without a
    // record.
    if (m_editText)
        size += 16 + static_cast<std::int32_t>(m_editText->Capacity());
    return size;
}

void EditBox::SetMultiLine(bool on)
{
    m_editFlags = on ? (m_editFlags | kEditMultiLine) : (m_editFlags & ~kEditMultiLine);
    m_mask |= prop::kBorderWidth;
}

void EditBox::SetClassField(ClassField field, std::uint32_t a, std::uint32_t b)
{
    // m_classPairs gets the first look at each field; when it takes one, the box's own handling is
    // skipped.
    if (m_classPairs.Take(field, a, b))
        return;
    switch (field)
    {
    case ClassField::EditMultiLine:
        SetMultiLine(a != 0);
        break;
    default:
        break;
    }
}

bool EditBox::CopyStateFrom(WidgetBase& other)
{
    if (auto* box = dynamic_cast<EditBox*>(&other))
    {
        // Only another EditBox supplies multi-line mode and style; any other widget still gets the
        // relayout below.
        SetMultiLine(box->IsMultiLine());
        m_style = box->m_style;
    }
    m_mask |= prop::kBorderWidth;
    // Layout comes before scrolling, because the caret position that scrolling needs comes from
    // the layout.
    _EnsureLayout();
    _EnsureCaretVisible();
    // Set after the relayout, so the next multi-line relayout sees a changed line count and, when
    // sizing from content, lays the screen out again.
    m_lastLineCount = -1;
    return true;
}

void EditBox::SetOptionFlags(std::uint8_t flags)
{
    m_mask |= prop::kOption;
    m_optionByte = flags;
    // Only the end-aligned bit of the option byte is mirrored into the edit flags; the full byte
    // is stored as is.
    m_editFlags = (flags & kEndAligned) ? (m_editFlags | kEndAligned) : (m_editFlags & ~kEndAligned);
}

void EditBox::SetColor(std::uint32_t style)
{
    m_style = style;
    m_mask |= prop::kColor;
}

// --- the text ---

const char* EditBox::GetText()
{
    // With the text bound, every text accessor defers to WidgetBase and the box's own record is
    // left alone.
    if (m_binding & bind::kText)
        return WidgetBase::GetText();
    // An empty C string stands in when no record exists, so callers never get null.
    return m_editText ? m_editText->c_str() : "";
}

bool EditBox::HasText()
{
    return (m_binding & bind::kText) ? WidgetBase::HasText() : m_editText != nullptr;
}

common::string::Utf8String* EditBox::GetTextRecord()
{
    return (m_binding & bind::kText) ? WidgetBase::GetTextRecord() : m_editText.get();
}

common::string::Utf8String* EditBox::EnsureTextRecord(bool create)
{
    if (m_binding & bind::kText)
        return WidgetBase::EnsureTextRecord(create);
    if (!m_editText && create)
        m_editText = std::make_unique<common::string::Utf8String>();
    return m_editText.get();
}

void EditBox::SetText(const char* text, std::size_t length, bool bound)
{
    if (bound)
        return WidgetBase::SetText(text, length, bound);
    m_mask |= prop::kText;
    _SetEditText(text, length);
}

const std::u16string& EditBox::GetDisplayText()
{
    // Rebuilt from the UTF-8 text on every call; the returned reference stays valid until the next
    // call replaces it.
    m_wide = common::string::Utf8ToWide(m_editText ? m_editText->c_str() : "");
    // Asterisks go out only for a non-empty text with the kSelectedRow behaviour flag; their count
    // is the UTF-16 length, so caret indices mean the same in both forms.
    if (m_wide.empty() || !(m_flags & behaviour::kSelectedRow))
        return m_wide;
    // The mask is rebuilt only when the length changes: "abc" gives "***", reused while the length
    // stays 3.
    if (m_maskString.size() != m_wide.size())
        m_maskString.assign(m_wide.size(), u'*');
    return m_maskString;
}

void EditBox::_SetEditText(const char* text, std::size_t length)
{
    // A null pointer or zero length empties the box instead of storing an empty record.
    if (text == nullptr || length == 0)
        return _ClearText();
    if (!m_editText)
        m_editText = std::make_unique<common::string::Utf8String>();
    *m_editText = common::string::Utf8String(text, static_cast<int>(length));
    // Caret and anchor both go to the end in UTF-16 units: "héllo" is 6 UTF-8 bytes but puts them
    // at 5.
    m_caret = m_anchor = static_cast<std::int32_t>(GetDisplayText().size());
    m_caretEdge = m_anchorEdge = 1;
    // The layout is rebuilt first so the caret point used for scrolling matches the new text.
    _EnsureLayout();
    _EnsureCaretVisible();
    MarkRedraw();
    UpdateMemory();
}

void EditBox::SetSelection(std::int32_t anchor, std::int32_t caret)
{
    const auto length = static_cast<std::int32_t>(GetDisplayText().size());
    // Both ends are clamped to the text: with length 5, anchor -3 becomes 0 and caret 9 becomes 5.
    // The edges are left as they were.
    m_anchor = std::clamp(anchor, 0, length);
    m_caret = std::clamp(caret, 0, length);
    _EnsureCaretVisible();
    MarkRedraw();
}

std::int32_t EditBox::GetTextW(std::u16string& out)
{
    // Reads the real text, not the asterisks, so a masked box still hands out its selected
    // characters.
    const std::u16string wide = common::string::Utf8ToWide(m_editText ? m_editText->c_str() : "");
    const std::int32_t from = std::min(m_caret, m_anchor);
    const std::int32_t to = std::max(m_caret, m_anchor);
    out.clear();
    // Empty when there is no selection or the range runs past the text; caret 2 and anchor 5 on
    // "abcdef" yield "cde" and return 3.
    if (m_caret != m_anchor && to <= static_cast<std::int32_t>(wide.size()))
        out = wide.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    return static_cast<std::int32_t>(out.size());
}

void EditBox::_ClearText()
{
    if (m_editText)
        m_editText->Clear();
    if (m_layout)
        m_layout->Clear();
    if (IsMultiLine())
    {
        m_multiString.clear();
        m_multiText.reset();
        m_lastLineCount = -1;
    }
    m_caret = m_anchor = 0;
    // An end-aligned box starts scrolled by its full width, any other by zero.
    m_scrollX = (m_editFlags & kEndAligned) ? m_size.width : 0;
    m_scrollY = 0;
    MarkRedraw();
    // A multi-line box sized from content asks for a new screen layout, since its height follows
    // its text.
    if (IsMultiLine() && m_sizeFromContent)
        _LayScreenOutAgain();
}

void EditBox::_LayScreenOutAgain()
{
    // Does nothing when no ActrlSez registry is active.
    if (ActrlSez* registry = ActrlSez::GetActive())
        registry->LayoutTop();
}

// --- layout ---

void EditBox::_EnsureLayout()
{
    graphics::Canvas* canvas = CurrentCanvas();
    // Without a canvas or a text record nothing is laid out; the box keeps its text and lays it
    // out on a later call.
    if (canvas == nullptr || !m_editText)
        return;
    // The layout and the line pitch are each fetched once, with the style current at that time; a
    // pitch of 0 means not fetched yet.
    if (!m_layout)
        m_layout = canvas->CreateTextLayout(m_style);
    if (m_linePitch == 0)
        m_linePitch = canvas->LinePitch(m_style);
    _Relayout();
}

void EditBox::_Relayout()
{
    graphics::Canvas* canvas = CurrentCanvas();
    if (canvas == nullptr || !m_layout)
        return;
    const std::u16string& display = GetDisplayText();
    if (!IsMultiLine())
    {
        // A single-line box lays out the display text in one run and keeps no line records.
        m_layout->Layout(display.data(), static_cast<std::int32_t>(display.size()));
        return;
    }
    if (!m_multiText)
    {
        // Built once with the current style and the box's fixed alignment; later calls only reset
        // its position and text.
        m_multiText = std::make_unique<graphics::EditTextMultiLine>();
        m_multiText->style = m_style;
        m_multiText->alignment = 0x11;
    }
    m_multiText->x = m_multiText->y = 0;
    m_multiString = display;
    // The string handed to BreakLines always ends in a newline; an empty text becomes a single
    // "\n".
    if (m_multiString.empty() || m_multiString.back() != u'\n')
        m_multiString.push_back(u'\n');
    // m_multiText holds pointers into m_multiString, m_lines and m_segments, which Draw then
    // reads.
    m_multiText->text = m_multiString.c_str();
    m_multiText->length = static_cast<std::int32_t>(m_multiString.size());
    // Lines are broken to the box width; on failure the records are emptied so zero lines are laid
    // out rather than stale ones.
    if (!canvas->BreakLines(*m_multiText, m_lines, m_segments, 1, m_size.width))
    {
        m_lines.clear();
        m_segments.clear();
    }
    const auto count = static_cast<std::int32_t>(m_lines.size());
    m_multiText->lineCount = count;
    m_multiText->lines = m_lines.data();
    m_multiText->segments = m_segments.data();
    // The layout gets the display text without the added newline.
    m_layout->LayoutLines(m_lines.data(), m_segments.data(), count, m_linePitch, display.data(),
                          static_cast<std::int32_t>(display.size()));
    // A changed line count alters a content-sized box's height; an m_lastLineCount of -1 forces
    // this branch on the next multi-line relayout.
    if (count != m_lastLineCount)
    {
        m_lastLineCount = count;
        if (m_sizeFromContent)
            _LayScreenOutAgain();
    }
}

graphics::TextPoint EditBox::_CaretPoint(std::int32_t index, std::uint8_t edge) const
{
    // A nonzero edge asks for the leading side; with no layout the point is the origin.
    return m_layout ? m_layout->GetCaretPos(index, edge != 0) : graphics::TextPoint{};
}

bool EditBox::_RunsLeft() const
{
    const bool rtl = m_layout && m_layout->rtl();
    const bool endAligned = (m_editFlags & kEndAligned) != 0;
    // True when exactly one holds; end-aligned right-to-left text gives false.
    return endAligned != rtl;
}

void EditBox::_EnsureCaretVisible()
{
    if (!m_editText || !m_layout)
        return;
    const std::int32_t w = m_size.width;
    const std::int32_t h = m_size.height;
    const graphics::TextPoint caret = _CaretPoint(m_caret, m_caretEdge);
    if (IsMultiLine())
    {
        // Total height of all lines; text shorter than the box never scrolls vertically.
        const std::int32_t total = m_linePitch * static_cast<std::int32_t>(m_lines.size());
        if (total < h)
        {
            m_scrollY = 0;
            return;
        }
        // Height 100, pitch 20, 10 lines (200 high), caret.y 120, scroll 0: 0+20+120 ≥ 100 so the
        // scroll becomes -40 and the caret line sits at 80 to 100; the later checks leave it, as
        // 200-40 ≥ 100 and -40 ≤ 0.
        if (m_scrollY + m_linePitch + caret.y >= h)
            m_scrollY = h - m_linePitch - caret.y;
        if (m_scrollY + caret.y < 0)
            m_scrollY = -caret.y;
        // No gap is left below the last line, and the scroll never goes positive, so the first
        // line never moves down from the top.
        if (total + m_scrollY < h)
            m_scrollY = h - total;
        if (m_scrollY > 0)
            m_scrollY = 0;
        return;
    }
    const std::int32_t l = m_layout->GetWidth();
    // Text narrower than the box is pinned to the right edge (w - l - 1) when _RunsLeft, else to
    // 0.
    if (l < w)
    {
        m_scrollX = _RunsLeft() ? w - l - 1 : 0;
    }
    else if (m_scrollX + caret.x >= w)
    {
        // Width 100, text 300, caret.x 150 and scroll 0: the scroll becomes -51 and the caret
        // lands at x 99.
        m_scrollX = w - caret.x - 1;
    }
    else if (m_scrollX + caret.x < 0)
    {
        // A caret left of the box is scrolled to x 0.
        m_scrollX = -caret.x;
    }
    else if (m_scrollX + l < w)
    {
        // The text's end has come inside the box, so it is pulled back to the right edge.
        m_scrollX = w - l - 1;
    }
    else
    {
        if (m_scrollX > 0)
            m_scrollX = 0;
        // In a right-to-left run the text's right end stays where it was when the text grows.
        if (m_layout->IsRtlAt(m_caret, m_caretEdge != 0) && l != m_lastLayoutWidth)
        {
            // kept leaves the right end where the last width had it: 300 wide at scroll -50
            // growing to 320 gives -70, used only if the caret stays in view.
            const std::int32_t kept = m_scrollX + m_lastLayoutWidth - l;
            if (kept + caret.x >= 0 && kept + caret.x < w)
                m_scrollX = std::min(kept, 0);
        }
    }
    // Stored on every single-line call, so the comparison above is against the previous call's
    // width.
    m_lastLayoutWidth = l;
}

std::int32_t EditBox::_HitTest(std::int32_t x, std::int32_t y)
{
    if (!m_layout)
        return -1;
    // Box coordinates become text coordinates by removing the scroll; y is adjusted only for
    // multi-line.
    x -= m_scrollX;
    bool leading = true;
    std::int32_t index = 0;
    if (IsMultiLine())
        index = m_layout->HitTestLines(
            x, y - m_scrollY, leading, m_lines.data(), static_cast<std::int32_t>(m_lines.size()),
            m_multiText ? m_multiText->alignment : 0x11, m_linePitch, m_size.width);
    else
        index = m_layout->HitTest(x, leading);
    // Sets the caret edge even when the caller does not take the index.
    m_caretEdge = leading ? 1 : 0;
    return index;
}

bool EditBox::OnMouseMove(std::int32_t x, std::int32_t y, std::int32_t, std::int32_t)
{
    // Only a box being edited with non-empty text follows the mouse; otherwise the move goes
    // unhandled.
    if (!m_editText || m_editText->IsEmpty() || !(m_editFlags & kEditing))
        return false;
    // Coordinates are made relative to the box origin; only the caret moves, so the anchor stays
    // and dragging grows the selection.
    const std::int32_t index = _HitTest(x - m_originX, y - m_originY);
    if (index >= 0 && index != m_caret)
    {
        m_caret = index;
        _EnsureCaretVisible();
        MarkRedraw();
    }
    // Reported handled even when the caret did not move.
    return true;
}

void EditBox::Measure(Size& out, float sx, float sy)
{
    // Only a multi-line box sized from content measures itself; all others use WidgetBase.
    if (!IsMultiLine() || !m_sizeFromContent)
        return WidgetBase::Measure(out, sx, sy);
    m_scaleX = sx;
    m_scaleY = sy;
    ScaleMargins();
    std::int32_t height = 0;
    if (graphics::Canvas* canvas = CurrentCanvas())
        height = static_cast<std::int32_t>(m_lines.size()) * m_linePitch - canvas->LinePitch(m_style) +
                 canvas->LineHeight(m_style);
    // A cap set by LimitHeight applies; -1 means none.
    if (m_maxHeight >= 0)
        height = std::min(height, m_maxHeight);
    // Width is 0 before margins; only the height comes from the text.
    m_measured = _AddMargins({0, ToS16(height)});
    out = m_measured;
}

bool EditBox::LimitHeight(std::int32_t amount)
{
    if (!IsMultiLine() || !m_sizeFromContent)
        return false;
    // Caps later measures at the last measured height less the amount, not below 0: 56 less 20
    // gives 36.
    m_maxHeight = std::max(0, m_measured.height - amount);
    return true;
}

// --- drawing ---

void EditBox::Draw(graphics::Canvas& canvas, const graphics::ClipRect& rect, const graphics::ClipRect* clip)
{
    // The background is drawn only when the state has a nonzero background colour.
    if (GetBackgroundColorForState() != 0)
        WidgetBase::Draw(canvas, rect, clip);
    // Style 0 or an empty text draws no text and no selection.
    if (m_style == 0 || !m_editText || m_editText->IsEmpty())
        return;
    const std::u16string& display = GetDisplayText();
    const std::int32_t lineHeight = canvas.LineHeight(m_style);
    const std::uint32_t selection = canvas.SelectionColour(m_style);
    if (!IsMultiLine())
    {
        graphics::EditText text;
        text.x = rect.left + m_scrollX;
        text.y = rect.top;
        text.style = m_style;
        text.measureHint = 64;
        text.alignment = 0x31;
        text.text = display.c_str();
        text.length = static_cast<std::int32_t>(display.size());
        if (_HasSelection() && m_layout)
        {
            // Selection ends come from the layout's caret x values, ordered so start ≤ end in
            // either selecting direction.
            const std::int32_t a = _CaretPoint(m_anchor, m_anchorEdge).x;
            const std::int32_t c = _CaretPoint(m_caret, m_caretEdge).x;
            text.selectionStartX = std::min(a, c);
            text.selectionEndX = std::max(a, c);
            // The selection band is one line height tall, centred vertically in the rectangle.
            const std::int32_t top = (rect.bottom - rect.top - lineHeight) / 2 + text.y;
            canvas.FillRect(text.x + text.selectionStartX + 1, top, text.x + text.selectionEndX,
                            top + lineHeight, selection, 0, 0, clip, true, true, true, true);
        }
        canvas.DrawText(text, clip, m_size.width, m_size.height);
        return;
    }
    // Nothing is drawn until a relayout has built the multi-line text.
    if (!m_multiText)
        return;
    m_multiText->x = rect.left;
    m_multiText->y = rect.top + m_scrollY;
    m_multiText->selectionStart = m_multiText->selectionEnd = graphics::TextPoint{};
    if (_HasSelection() && m_layout)
    {
        graphics::TextPoint first = _CaretPoint(m_anchor, m_anchorEdge);
        graphics::TextPoint second = _CaretPoint(m_caret, m_caretEdge);
        // Ends are ordered by line, then by x, so first is always the earlier end.
        if (second.y < first.y || (second.y == first.y && second.x < first.x))
            std::swap(first, second);
        m_multiText->selectionStart = first;
        m_multiText->selectionEnd = second;
        const bool endAligned = (m_editFlags & kEndAligned) != 0;
        for (std::size_t i = 0; i < m_lines.size(); ++i)
        {
            const std::int32_t y = static_cast<std::int32_t>(i) * m_linePitch;
            // Only lines whose top lies between the two ends get a band; the first starts at the
            // selection, the last ends at it, others run to their width.
            if (y < first.y || y > second.y)
                continue;
            const std::int32_t o = endAligned ? m_size.width - m_lines[i].lineWidth : 0;
            const std::int32_t left = y == first.y ? first.x + m_multiText->x : 0;
            const std::int32_t right =
                y == second.y ? second.x + m_multiText->x : m_lines[i].lineWidth + m_multiText->x;
            canvas.FillRect(left + o, y + m_multiText->y, right + o, y + m_multiText->y + m_linePitch,
                            selection, 0, 0, clip, true, true, true, true);
        }
    }
    canvas.DrawText(*m_multiText, clip, m_size.width, m_size.height);
}

void EditBox::_DrawCaret(graphics::Canvas& canvas, const graphics::ClipRect& rect,
                         const graphics::ClipRect* clip)
{
    // The caret shows only while editing and once a layout exists.
    if (!(m_editFlags & kEditing) || !m_layout)
        return;
    graphics::TextPoint point = _CaretPoint(m_caret, m_caretEdge);
    point.x += m_scrollX;
    point.y += m_scrollY;
    std::int32_t top = 0;
    std::int32_t height = 0;
    if (IsMultiLine())
    {
        // The caret's line index comes from its unscrolled y over the pitch, used to shift
        // end-aligned lines as Draw does.
        const std::size_t line =
            m_linePitch > 0 ? static_cast<std::size_t>(std::max(0, point.y - m_scrollY) / m_linePitch) : 0;
        if ((m_editFlags & kEndAligned) && line < m_lines.size())
            point.x += m_size.width - m_lines[line].lineWidth;
        top = rect.top + point.y;
        height = m_linePitch;
    }
    else
    {
        height = canvas.LineHeight(m_style);
        // A single-line caret is one line height tall, centred like the selection band.
        top = rect.top + (rect.bottom - rect.top - height) / 2;
    }
    if (_RunsLeft())
        point.x -= 1;
    // The one-pixel caret is cut to the rectangle's top and bottom.
    const std::int32_t from = std::max(top, rect.top);
    const std::int32_t to = std::min(top + height, rect.bottom);
    canvas.FillRect(rect.left + point.x, from, rect.left + point.x + 1, to, canvas.StyleColour(m_style), 0, 0,
                    clip, true, true, true, true);
}

} // namespace gui::widget
