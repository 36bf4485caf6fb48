/*
 * Turns the widget's text record into what a text box shows. The text is translated unless it is
 * verbatim, converted to UTF-16, stripped of up to two highlight marks, and replaced by asterisks
 * when the selected-row flag is set. It is then laid out for each of the three states that has a
 * style. Single-line text may be rendered into a per-state bitmap; multi-line text is broken into
 * per-state lines. Draw picks the state from the disabled and pressed flags.
 */
#include "libs/gui/widget/TextBox.h"

#include "libs/common/string/UnicodeCodec.h"
#include "libs/common/translation/TranslationDomain.h"
#include "libs/graphics/Bitmap.h"
#include "libs/graphics/canvas/Canvas.h"
#include "libs/gui/widget/ActrlSez.h"
#include "libs/gui/widget/CurrentCanvas.h"

#include <algorithm>

namespace gui::widget
{

namespace
{
// Marks the start and the end of the highlighted range in the source text; both marks are removed
// from the displayed text.
constexpr char16_t kHighlightMark = 0x0001;
} // namespace

TextBox::TextBox()
{
    m_textObject.measureHint = 64;
    m_textObject.alignment = 0;
}

TextBox::~TextBox() = default;

std::int32_t TextBox::GetMemorySize()
{
    std::int32_t size = WidgetBase::GetMemorySize() + static_cast<std::int32_t>(sizeof(TextBox));
    for (const StateLines& state : m_states)
        size += static_cast<std::int32_t>(8 * (state.lines.size() + state.segments.size()));
    return size;
}

void TextBox::SetMultiLine(bool on)
{
    m_textFlags = on ? (m_textFlags | kMultiLine) : (m_textFlags & ~kMultiLine);
    m_mask |= prop::kBorderWidth;
}

void TextBox::SetVerbatim(bool on)
{
    m_textFlags = on ? (m_textFlags | kVerbatim) : (m_textFlags & ~kVerbatim);
    m_mask |= prop::kKind13;
}

void TextBox::SetClassField(ClassField field, std::uint32_t a, std::uint32_t b)
{
    // Fields claimed by the class-pair table are handled there and skip the switch.
    if (m_classPairs.Take(field, a, b))
        return;
    switch (field)
    {
    case ClassField::TextMultiLine:
        SetMultiLine(a != 0);
        break;
    case ClassField::TextVerbatim:
        SetVerbatim(a != 0);
        break;
    case ClassField::TextCutAtCommas:
        m_textFlags = a != 0 ? (m_textFlags | kCutAtCommas) : (m_textFlags & ~kCutAtCommas);
        break;
    default:
        break;
    }
}

bool TextBox::CopyStateFrom(WidgetBase& other)
{
    auto* box = dynamic_cast<TextBox*>(&other);
    if (box == nullptr)
        return true;
    SetColor(box->GetColor());
    SetColor2(box->m_pressedStyle);
    SetColor3(box->m_disabledStyle);
    // Only the multi-line and verbatim bits are copied; cut-at-commas and the other bits keep
    // their current values.
    m_textFlags = static_cast<std::uint8_t>((m_textFlags & ~(kMultiLine | kVerbatim)) |
                                            (box->m_textFlags & (kMultiLine | kVerbatim)));
    m_mask |= prop::kBorderWidth | prop::kKind13;
    // A zero wrap width makes the next multi-line build use the current width.
    if (IsMultiLine())
        m_wrapWidth = 0;
    return true;
}

void TextBox::ApplyProperties(std::uint32_t newId, WidgetBase& source)
{
    WidgetBase::ApplyProperties(newId, source);
    if (auto* box = dynamic_cast<TextBox*>(&source))
    {
        m_textObject.measureHint = box->m_textObject.measureHint;
        // Verbatim is copied only when the source marked it as set. Cut-at-commas can only be
        // added here, never cleared.
        if (source.m_mask & prop::kKind13)
            SetVerbatim((box->m_textFlags & kVerbatim) != 0);
        m_textFlags |= box->m_textFlags & kCutAtCommas;
    }
}

void TextBox::SetOptionFlags(std::uint8_t flags)
{
    m_mask |= prop::kOption;
    m_optionByte = flags;
    m_textObject.alignment = flags;
}

void TextBox::SetColor2(std::uint32_t style)
{
    m_pressedStyle = style;
    m_mask |= prop::kColor2;
}

void TextBox::SetColor3(std::uint32_t style)
{
    m_disabledStyle = style;
    m_mask |= prop::kColor3;
}

int TextBox::StateIndex() const
{
    // Disabled takes priority over pressed, and a state without its own style falls back to
    // normal.
    if (m_disabledStyle != 0 && IsDisabled())
        return kStateDisabled;
    if (m_pressedStyle != 0 && (m_flags & behaviour::kPressed))
        return kState1;
    return kStateNormal;
}

std::uint32_t TextBox::StyleOf(int state) const
{
    return state == kStateDisabled ? m_disabledStyle : state == kState1 ? m_pressedStyle : m_colour;
}

void TextBox::Invalidate()
{
    m_textObject.measureHint = -1;
}

void TextBox::Measure(Size& out, float sx, float sy)
{
    // Once a build has sized the box from its text, the stored size is reused and only the scale
    // is recorded.
    if (!m_measuredFlag)
        return WidgetBase::Measure(out, sx, sy);
    m_scaleX = sx;
    m_scaleY = sy;
    out = m_measured;
}

void TextBox::SetSize(Size size, bool force)
{
    WidgetBase::SetSize(size, force);
    // Unless the size came from measuring the text, a resize drops the wrap width so that the
    // lines rewrap to the new width.
    if (IsMultiLine() && !m_measuredFlag)
        m_wrapWidth = 0;
    _BuildText();
}

void TextBox::SetText(const char* text, std::size_t length, bool bound)
{
    WidgetBase::SetText(text, length, bound);
    if (!bound)
    {
        _BuildText();
        MarkRedraw();
    }
}

void TextBox::GetContentSize(Size& out)
{
    Size content;
    if (graphics::Canvas* canvas = CurrentCanvas())
    {
        const StateLines& normal = m_states[kStateNormal];
        if (IsMultiLine())
        {
            std::int32_t width = 0;
            for (const graphics::LineRecord& line : normal.lines)
                width = std::max(width, line.lineWidth);
            content = {ToS16(width), ToS16(static_cast<std::int32_t>(normal.lines.size()) * normal.pitch)};
        }
        else
        {
            graphics::SingleLineText text = m_textObject;
            text.style = m_colour;
            content = {ToS16(canvas->MeasureText(text)), ToS16(canvas->LineHeight(m_colour))};
        }
    }
    out = _AddMargins(content);
}

bool TextBox::OnMouseMove(std::int32_t, std::int32_t y, std::int32_t, std::int32_t previousY)
{
    if (!(m_textFlags & kScrollable))
        return true;
    m_scrollOffset += y - previousY;
    // The offset stays between minus the overflow and 0. For example, pitch 12, 10 lines and
    // height 100 give an overflow of 20, so the offset cannot go below -20; dragging down past the
    // top snaps it back to 0.
    if (m_scrollOffset >= 1)
    {
        m_scrollOffset = 0;
    }
    else
    {
        const StateLines& state = m_states[StateIndex()];
        const std::int32_t overflow =
            state.pitch * static_cast<std::int32_t>(state.lines.size()) - m_size.height;
        m_scrollOffset = std::max(m_scrollOffset, overflow > 0 ? -overflow : 0);
    }
    MarkRedraw();
    return true;
}

// --- building what is shown ---

void TextBox::_PointAtDisplay()
{
    // The text object points into m_display, so this must run again after every change to
    // m_display.
    m_textObject.text = m_display.c_str();
    m_textObject.length = static_cast<std::int32_t>(m_display.size());
}

void TextBox::_ClearState(int state)
{
    if (state == kStateNormal || IsBitmapBackground(state))
        if (GetBitmapOfState(state) != nullptr)
            SetBitmapForState(state, nullptr);
    m_states[state].lines.clear();
    m_states[state].segments.clear();
}

void TextBox::_BuildText()
{
    const common::string::Utf8String* record = EnsureTextRecord(false);
    std::string text = record != nullptr ? record->c_str() : "";
    if (!(m_textFlags & kVerbatim) && !text.empty())
        text = TranslationDomain::TranslateGlobal(text.c_str());
    if (IsMultiLine())
        m_scrollOffset = 0;
    if (text.empty())
    {
        for (int state = 0; state < 3; ++state)
            _ClearState(state);
        m_source.clear();
        m_display.clear();
        m_textObject.text = nullptr;
        m_textObject.length = 0;
        UpdateMemory();
        return;
    }
    if (IsMultiLine() && text.back() != '\n')
        text.push_back('\n');
    const std::u16string wide = common::string::Utf8ToWide(text);
    // Unchanged text skips the marking step. With cut-at-commas the display must also still be
    // uncut, because a cut display differs from the source.
    const bool same = wide == m_source && (!(m_textFlags & kCutAtCommas) || wide == m_display);
    if (!same)
    {
        m_source = m_display = wide;
        m_textObject.highlightStart = m_textObject.highlightEnd = -1;
        // The first mark becomes the highlight start. The second mark, searched from the same
        // index after the first is erased, becomes the end. For example, a, mark, bc, mark, d
        // shows abcd with a highlight from 1 to 3.
        std::size_t mark = m_display.find(kHighlightMark);
        if (mark != std::u16string::npos)
        {
            m_textObject.highlightStart = static_cast<std::int32_t>(mark);
            m_display.erase(mark, 1);
            mark = m_display.find(kHighlightMark, mark);
            if (mark != std::u16string::npos)
            {
                m_textObject.highlightEnd = static_cast<std::int32_t>(mark);
                m_display.erase(mark, 1);
            }
        }
        if (m_flags & behaviour::kSelectedRow)
            m_display.assign(m_display.size(), u'*');
        _PointAtDisplay();
    }
    for (int state = 0; state < 3; ++state)
        if (StyleOf(state) != 0)
            _BuildState(state);
    UpdateMemory();
}

void TextBox::_BuildState(int state)
{
    graphics::Canvas* canvas = CurrentCanvas();
    if (canvas == nullptr)
        return;
    m_textObject.style = StyleOf(state);
    StateLines& lines = m_states[state];
    if (!IsMultiLine())
    {
        std::int32_t w = canvas->MeasureText(m_textObject);
        // Comma-separated parts are removed from the end one at a time until the text fits or no
        // comma remains.
        if ((m_textFlags & kCutAtCommas) && m_size.width < w)
        {
            for (std::size_t comma = m_display.rfind(u','); m_size.width < w && comma != std::u16string::npos;
                 comma = m_display.rfind(u','))
            {
                m_display.erase(comma);
                _PointAtDisplay();
                w = canvas->MeasureText(m_textObject);
            }
        }
        // A box sized from its content takes the text's own size instead, and this state gets no
        // bitmap.
        if (m_sizeFromContent && m_limitByContent)
        {
            m_size = {ToS16(w), ToS16(canvas->LineHeight(m_colour))};
            m_measured = _AddMargins(m_size);
            m_measuredFlag = 1;
            _ClearState(state);
            return;
        }
        // Text wider than the box, or with alignment value 4, is rendered into the state's bitmap,
        // which is created on first use. If drawing fails, or neither condition holds, the state
        // is cleared.
        if (m_size.width < w || (m_textObject.alignment & 0x0F) == 4)
        {
            graphics::Bitmap* bitmap = GetBitmapOfState(state);
            if (bitmap == nullptr)
            {
                bitmap = new graphics::Bitmap();
                SetBitmapForState(state, bitmap);
            }
            graphics::ScratchedText scratched(m_textObject);
            scratched.bitmap = bitmap;
            if (canvas->DrawText(scratched, nullptr, m_size.width, m_size.height))
            {
                UpdateMemory();
                return;
            }
        }
        _ClearState(state);
        return;
    }
    // The wrap width is fixed once, except that a box attached on both sides follows its current
    // width.
    if (m_wrapWidth == 0 || (m_attachLeft && m_attachRight && m_wrapWidth != m_size.width))
        m_wrapWidth = m_size.width;
    if (!canvas->BreakLines(m_textObject, lines.lines, lines.segments, 1, m_wrapWidth))
    {
        lines.lines.clear();
        lines.segments.clear();
    }
    lines.pitch = ToS16(canvas->LinePitch(m_textObject.style));
    if (m_sizeFromContent && m_limitByContent && m_wrapWidth != 0)
    {
        std::int32_t width = 0;
        for (const graphics::LineRecord& line : m_states[kStateNormal].lines)
            width = std::max(width, line.lineWidth);
        const auto count = static_cast<std::int32_t>(lines.lines.size());
        m_size = {ToS16(width), ToS16(canvas->LineHeight(m_colour) + lines.pitch * count - lines.pitch)};
        m_measured = _AddMargins(m_size);
        m_measuredFlag = 1;
        // The parent is flagged to lay out again unless propagation is off or the text is bound.
        if (!m_noPropagation && !(m_binding & bind::kText))
            if (ActrlSez* registry = ActrlSez::GetActive())
                if (WidgetBase* parent = registry->FindWidget(m_parentId))
                    parent->m_layoutPending = true;
    }
}

void TextBox::Draw(graphics::Canvas& canvas, const graphics::ClipRect& rect, const graphics::ClipRect* clip)
{
    const int state = StateIndex();
    m_textObject.x = rect.left;
    m_textObject.y = rect.top;
    m_textObject.style = StyleOf(state);
    const StateLines& lines = m_states[state];
    if (IsMultiLine())
    {
        // A scrolled text moves up by its scroll offset.
        graphics::MultiLineText text(m_textObject);
        text.y += m_scrollOffset;
        text.lineCount = static_cast<std::int32_t>(lines.lines.size());
        text.lines = lines.lines.data();
        text.segments = lines.segments.data();
        canvas.DrawText(text, clip, m_size.width, m_size.height);
        return;
    }
    // A single-line state that has a bitmap draws it through the base class; otherwise plain text
    // is drawn only when the state has a style.
    if (GetBitmapOfState(state) != nullptr)
        WidgetBase::Draw(canvas, rect, clip);
    else if (m_textObject.style != 0)
        canvas.DrawText(m_textObject, clip, m_size.width, m_size.height);
}

} // namespace gui::widget
