// The layout passes of the widget base: placement in the parent, measuring, arranging and moving the
// children, and the top-level layout of a screen or dialog.

#include "libs/graphics/Bitmap.h"
#include "libs/gui/widget/ActrlSez.h"
#include "libs/gui/widget/WalkDepth.h"
#include "libs/gui/widget/WidgetBase.h"

#include <algorithm>
#include <cmath>

namespace gui::widget
{

namespace
{
// A design length times a scale factor, toward zero; a non-zero length never scales to 0.
std::int16_t ScaleValue(std::int32_t value, float factor)
{
    // Truncates toward zero, then lifts a result of 0 to 1 for a non-zero input: 3 × 0.25 = 0.75
    // gives 1, 10 × 0.5 gives 5, and 0 stays 0.
    const auto scaled = static_cast<std::int32_t>(static_cast<float>(value) * factor);
    return ToS16(scaled == 0 && value != 0 ? 1 : scaled);
}

// The start is 0 at the near edge, (parentLength - length) / 2 when centred, and parentLength -
// length at the far edge. The word's offset is then added, read as a percent of the parent when
// kPercent is set. With parent 200, length 50, centred and a 10 percent offset, the result is 75 +
// 20 = 95. The percent product is formed in 64 bits.
std::int32_t Align(std::uint32_t word, std::int32_t parentLength, std::int32_t length)
{
    std::int32_t position = 0;
    if (word & placement::kCentre)
        position = (parentLength - length) / 2;
    else if (word & placement::kFarEdge)
        position = parentLength - length;
    const std::int32_t offset = placement::Offset(word);
    if (word & placement::kPercent)
        position += static_cast<std::int32_t>(static_cast<std::int64_t>(parentLength) * offset / 100);
    else
        position += offset;
    return position;
}

// Scales the offset of a design placement word. Fixed-position and centred words come back
// unchanged, and as in ScaleValue a non-zero offset never scales to 0.
std::uint32_t ScaledWord(std::uint32_t initial, float factor, bool fixedPosition)
{
    if (fixedPosition || (initial & placement::kCentre))
        return initial;
    const std::int32_t offset = placement::Offset(initial);
    auto scaled = static_cast<std::int32_t>(static_cast<float>(offset) * factor);
    if (scaled == 0 && offset != 0)
        scaled = 1;
    return placement::WithOffset(initial, scaled);
}

// A child's own margins move it inwards from the edge it is placed against.
std::uint32_t WithMargin(std::uint32_t word, std::int16_t nearMargin, std::int16_t farMargin)
{
    // For a far-edge word the offset drops by the far margin; otherwise it grows by the near
    // margin. A right-aligned child with offset 0 and a right margin of 4 gets -4, which moves it
    // left.
    if (word & placement::kCentre)
        return word;
    const std::int32_t offset = placement::Offset(word);
    return placement::WithOffset(word,
                                 (word & placement::kFarEdge) ? offset - farMargin : offset + nearMargin);
}
} // namespace

// The landscape design size is used only when width exceeds height, so a square screen counts as
// portrait. The design word holds the width in its low 16 bits and the height in its high 16 bits:
// an 800 × 480 screen against a 400 × 240 design gives sx = sy = 2.
void ScaleFactors(std::int32_t width, std::int32_t height, float& sx, float& sy)
{
    sx = sy = 1.0f;
    const ActrlSez* registry = ActrlSez::GetActive();
    if (registry == nullptr)
        return;
    const std::uint32_t design =
        width > height ? registry->GetDesignLandscape() : registry->GetDesignPortrait();
    const std::uint32_t designW = design & 0xFFFF;
    const std::uint32_t designH = design >> 16;
    // A registry without design sizes lays out unscaled rather than dividing by 0.
    if (designW != 0)
        sx = static_cast<float>(static_cast<std::uint32_t>(width)) / static_cast<float>(designW);
    if (designH != 0)
        sy = static_cast<float>(static_cast<std::uint32_t>(height)) / static_cast<float>(designH);
}

// Only size mode 1 enlarges, by 3/2 in integer steps: 10 becomes 15 and 7 becomes 10.
std::int16_t ScaleLength(std::int16_t length)
{
    const ActrlSez* registry = ActrlSez::GetActive();
    if (registry == nullptr || registry->GetSizeMode() != 1)
        return length;
    return ToS16(length * 15 / 10);
}

// Measure runs first because it stores the scale factors and scaled margins that SetSize and
// PlaceByMargins use. Mode 1 re-arranges within the current m_size. Mode 0 forces a size, where
// dialogs and content-only pages take width × height and others take their measured size, and
// SetSize then arranges. Other modes skip sizing.
void LayoutTopLevel(int mode, std::int32_t width, WidgetBase& widget, std::int32_t height)
{
    float sx = 1.0f;
    float sy = 1.0f;
    ScaleFactors(width, height, sx, sy);
    Size measured;
    widget.Measure(measured, sx, sy);
    if (mode == 1)
    {
        widget.Arrange();
    }
    else if (mode == 0)
    {
        const bool screenSized =
            widget.IsDialog() || ((widget.m_flags & behaviour::kPage) && widget.IsSizedFromContentOnly());
        widget.SetSize(screenSized ? Size{ToS16(width), ToS16(height)} : widget.m_measured, true);
    }
    widget.MoveChildren(sx, sy);
    widget.MarkRedraw();
    widget.m_layoutPending = false;
}

std::vector<WidgetBase*> WidgetBase::NeighbourWidgets() const
{
    std::vector<WidgetBase*> widgets;
    if (ActrlSez* registry = ActrlSez::GetActive())
    {
        if (WidgetBase* first = registry->FindWidget(m_neighbour1))
            widgets.push_back(first);
        if (WidgetBase* second = registry->FindWidget(m_neighbour2))
            widgets.push_back(second);
    }
    return widgets;
}

// Neighbour widgets are appended after the children, and with shownOnly the hidden ones are
// removed from both groups.
std::vector<WidgetBase*> WidgetBase::LayoutParts(bool shownOnly) const
{
    std::vector<WidgetBase*> parts;
    if (m_flags & behaviour::kHasChildren)
        parts = shownOnly ? VisibleChildren() : AllChildren();
    for (WidgetBase* neighbour : NeighbourWidgets())
        parts.push_back(neighbour);
    if (shownOnly)
        std::erase_if(parts, [](const WidgetBase* w) { return !w->IsShown(); });
    return parts;
}

// A normal-state bitmap fixes the size; otherwise a zero width or height in m_size takes the
// parent's. The position is the parent origin plus the Align result of each placement word.
void WidgetBase::ComputePlacement(std::int32_t& x, std::int32_t& y, std::int32_t& w, std::int32_t& h,
                                  std::int32_t parentX, std::int32_t parentY, std::int32_t parentW,
                                  std::int32_t parentH)
{
    const graphics::Bitmap* bitmap = GetBitmapOfState(kStateNormal);
    if (bitmap != nullptr)
    {
        w = static_cast<std::int32_t>(bitmap->width);
        h = bitmap->height;
    }
    else
    {
        w = m_size.width != 0 ? m_size.width : parentW;
        h = m_size.height != 0 ? m_size.height : parentH;
    }
    x = parentX + Align(m_xWord, parentW, w);
    y = parentY + Align(m_yWord, parentH, h);
}

graphics::ClipRect WidgetBase::PlacementIn(const graphics::ClipRect& parent)
{
    graphics::ClipRect place;
    std::int32_t w = 0;
    std::int32_t h = 0;
    ComputePlacement(place.left, place.top, w, h, parent.left, parent.top, parent.right - parent.left,
                     parent.bottom - parent.top);
    place.right = place.left + w;
    place.bottom = place.top + h;
    return place;
}

void WidgetBase::ScaleMargins()
{
    for (int i = 0; i < 4; ++i)
    {
        if (m_fixedMargins)
            m_margin[i] = m_designMargin[i];
        else
            m_margin[i] = ScaleValue(m_designMargin[i], i == kLeft || i == kRight ? m_scaleX : m_scaleY);
    }
}

// Fixed-size widgets, pictures and widgets with a bitmap background keep their design size, except
// text boxes, which are scaled even with a bitmap background.
Size WidgetBase::ScaledInitialSize() const
{
    if (m_fixedSize || m_type == kTypePicture || (HasBitmapBackground() && m_type != kTypeTextBox))
        return m_initial;
    return {ScaleValue(m_initial.width, m_scaleX), ScaleValue(m_initial.height, m_scaleY)};
}

Size WidgetBase::_AddMargins(Size size) const
{
    return {ToS16(size.width + m_margin[kLeft] + m_margin[kRight]),
            ToS16(size.height + m_margin[kTop] + m_margin[kBottom])};
}

// The content size is the largest measured part in each dimension, not a sum, and each part's
// m_measured already includes its margins. Percent-sized widgets keep only their margins in
// m_measured until Arrange sets that dimension. When the WalkDepth check fails, out is left
// untouched.
void WidgetBase::Measure(Size& out, float sx, float sy)
{
    WalkDepth depth;
    if (!depth)
        return;
    m_scaleX = sx;
    m_scaleY = sy;
    m_measured = m_content = Size{};
    ScaleMargins();
    for (WidgetBase* part : LayoutParts(true))
    {
        Size size;
        part->Measure(size, sx, sy);
        m_content.width = std::max(m_content.width, part->m_measured.width);
        m_content.height = std::max(m_content.height, part->m_measured.height);
    }
    if (!m_widthPercent && !m_heightPercent)
    {
        if (m_type == kTypePicture && !(m_binding & bind::kBitmapName))
            m_measured = m_initial;
        else if (m_sizeFromContent)
            m_measured = m_content;
        else
            m_measured = ScaledInitialSize();
    }
    m_measured = _AddMargins(m_measured);
    out = m_measured;
}

void WidgetBase::Arrange()
{
    WalkDepth depth;
    if (!depth)
        return;
    for (WidgetBase* part : LayoutParts(false))
    {
        // Percent sizes come from this widget's m_size: a width of 300 and an initial width of 50
        // give 150.
        if (part->m_widthPercent)
            part->m_measured.width = ToS16(m_size.width * part->m_initial.width / 100);
        if (part->m_heightPercent)
            part->m_measured.height = ToS16(m_size.height * part->m_initial.height / 100);
        // Each shown part is offered this widget's whole inner size, and SetSize then arranges
        // that part's own parts in turn.
        if (part->IsShown())
            part->SetSize(m_size, false);
    }
}

void WidgetBase::SetSize(Size size, bool force)
{
    if ((m_type == kTypePicture || m_type == kTypeSliderHandle) && m_sizeFromContent &&
        IsBitmapBackground(kStateNormal))
        return;
    if (IsSizedFromContentOnly() || force)
    {
        m_size = size;
    }
    else
    {
        // Without force, a dimension stretches to the offer when the widget is attached on both
        // sides. Otherwise it stays at its measured length unless the offer is smaller and the
        // size is not fixed. With a measured width of 100, an offer of 80 gives 80 and an offer of
        // 120 gives 100.
        m_size.height = (m_attachTop && m_attachBottom)                     ? size.height
                        : (size.height >= m_measured.height || m_fixedSize) ? m_measured.height
                                                                            : size.height;
        m_size.width = ((m_attachLeft && m_attachRight) || (size.width < m_measured.width && !m_fixedSize))
                           ? size.width
                           : m_measured.width;
    }
    m_size.width = ToS16(m_size.width - m_margin[kLeft] - m_margin[kRight]);
    m_size.height = ToS16(m_size.height - m_margin[kTop] - m_margin[kBottom]);
    m_mask |= prop::kSize;
    Arrange();
}

// Rebuilds the content from the parts' own content sizes rather than their m_measured, taking the
// second neighbour before the first. A picture without a bound bitmap name reports its m_measured.
void WidgetBase::GetContentSize(Size& out)
{
    WalkDepth depth;
    if (!depth)
        return;
    if (m_type == kTypePicture && !(m_binding & bind::kBitmapName))
    {
        out = m_measured;
        return;
    }
    Size content;
    std::vector<WidgetBase*> parts;
    if (m_flags & behaviour::kHasChildren)
        parts = VisibleChildren();
    std::erase_if(parts, [](const WidgetBase* w) { return !w->IsShown(); });
    if (ActrlSez* registry = ActrlSez::GetActive())
    {
        if (WidgetBase* second = registry->FindWidget(m_neighbour2))
            parts.push_back(second);
        if (WidgetBase* first = registry->FindWidget(m_neighbour1))
            parts.push_back(first);
    }
    for (WidgetBase* part : parts)
    {
        Size size;
        part->GetContentSize(size);
        content.width = std::max(content.width, size.width);
        content.height = std::max(content.height, size.height);
    }
    out = _AddMargins(content);
}

void WidgetBase::PlaceByMargins(float sx, float sy)
{
    // The words are rebuilt from the initial design words every time, so repeated layouts do not
    // compound the scaling. Attach flags then override them, left over right and top over bottom,
    // and margins are applied last.
    m_xWord = ScaledWord(m_initialXWord, sx, m_fixedPosition);
    m_yWord = ScaledWord(m_initialYWord, sy, m_fixedPosition);
    m_mask |= prop::kPlacement;
    if (m_attachLeft)
        m_xWord = 0;
    else if (m_attachRight)
        m_xWord = placement::kFarEdge;
    if (m_attachTop)
        m_yWord = 0;
    else if (m_attachBottom)
        m_yWord = placement::kFarEdge;
    m_xWord = WithMargin(m_xWord, m_margin[kLeft], m_margin[kRight]);
    m_yWord = WithMargin(m_yWord, m_margin[kTop], m_margin[kBottom]);
}

void WidgetBase::MoveChildren(float sx, float sy)
{
    WalkDepth depth;
    if (!depth)
        return;
    // Only the parts are placed, so LayoutTopLevel never changes the top-level widget's own
    // placement words.
    for (WidgetBase* part : LayoutParts(true))
    {
        part->PlaceByMargins(sx, sy);
        part->MoveChildren(sx, sy);
    }
}

} // namespace gui::widget
