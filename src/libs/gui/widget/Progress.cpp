/*
 * A progress bar that stores a value, a positive maximum and a far-end flag. Each setter records
 * what it set in m_mask, and a bound value also sets a binding bit. Draw takes both colours from
 * the first solid background that applies among the disabled, pressed and normal states. It splits
 * the rectangle along its axis in proportion to the value and fills the two parts.
 */
#include "libs/gui/widget/Progress.h"

#include "libs/graphics/canvas/Canvas.h"

namespace gui::widget
{

Progress::~Progress() = default;

void Progress::InitFlags()
{
    m_flags |= behaviour::kVisible;
}

std::int32_t Progress::GetMemorySize()
{
    return static_cast<std::int32_t>(sizeof(Progress)) + OwnedDataSize();
}

bool Progress::CopyStateFrom(WidgetBase& other)
{
    m_vertical = other.m_vertical;
    // The orientation and the option flag are taken from the other widget.
    m_mask |= prop::kVertical;
    SetOptionFlag(other.GetOptionFlag());
    return true;
}

void Progress::SetValue(std::int32_t value, bool bound)
{
    m_value = value;
    m_mask |= prop::kValue;
    // A bound value sets only the binding bit, while a direct value redraws at once.
    if (bound)
        m_binding |= bind::kValue;
    else
        MarkRedraw();
}

void Progress::SetOptionFlag(bool on)
{
    m_progressFlags = on ? (m_progressFlags | kFarEnd) : (m_progressFlags & ~kFarEnd);
    m_mask |= prop::kColor3;
}

void Progress::SetMaximum(std::int32_t maximum)
{
    m_mask |= prop::kColor;
    // Maxima of zero or less are ignored, and the kColor bit is set either way, so a maximum
    // stored here keeps Draw's division nonzero.
    if (maximum > 0)
        m_maximum = maximum;
}

void Progress::Draw(graphics::Canvas& canvas, const graphics::ClipRect& rect, const graphics::ClipRect* clip)
{
    // The colours come from the present state's background only when it is a plain solid one.
    const WidgetBase* background = nullptr;
    // States are tried in this order, and normal always applies. A non-solid background in an
    // applying state is passed over, so a later state's solid one can still be used.
    for (int state : {kStateDisabled, kState1, kStateNormal})
    {
        const bool applies = state == kStateDisabled ? IsDisabled()
                             : state == kState1      ? (m_flags & behaviour::kPressed) != 0
                                                     : true;
        const WidgetBase* candidate = GetBackground(state);
        if (applies && candidate != nullptr && candidate->m_type == kTypeSolidBackground)
        {
            background = candidate;
            break;
        }
    }
    // Without a solid background both colours are 0.
    const std::uint32_t filledColour =
        background != nullptr ? const_cast<WidgetBase*>(background)->GetBackgroundColor() : 0;
    const std::uint32_t emptyColour =
        background != nullptr ? const_cast<WidgetBase*>(background)->GetBackgroundColor2() : 0;
    const std::int32_t start = m_vertical ? rect.top : rect.left;
    const std::int32_t end = m_vertical ? rect.bottom : rect.right;
    const std::int32_t length = end - start;
    // The split point along the axis: [start, split) filled (or [split, end) from the far end).
    std::int32_t filledFrom = start;
    std::int32_t filledTo = start;
    std::int32_t emptyFrom = start;
    std::int32_t emptyTo = end;
    // A value at or above the maximum fills everything, and a value of zero or less fills nothing.
    if (m_value >= m_maximum)
    {
        filledTo = end;
        emptyFrom = end;
    }
    else if (m_value > 0)
    {
        // Computed in 64 bits. Example: value 33, length 200 and maximum 99 give 66 filled pixels.
        const auto c = static_cast<std::int32_t>(std::int64_t(m_value) * length / m_maximum);
        // The far-end flag fills [end - c, end) and leaves the near side empty.
        if (m_progressFlags & kFarEnd)
        {
            filledFrom = end - c;
            filledTo = end;
            emptyFrom = start;
            emptyTo = end - c;
        }
        else
        {
            filledTo = start + c;
            emptyFrom = start + c;
        }
    }
    auto fill = [&](std::int32_t from, std::int32_t to, std::uint32_t colour)
    {
        if (m_vertical)
            canvas.FillRect(rect.left, from, rect.right, to, colour, 0, 0, clip, true, true, true, true);
        else
            canvas.FillRect(from, rect.top, to, rect.bottom, colour, 0, 0, clip, true, true, true, true);
    };
    if (filledTo > filledFrom)
        fill(filledFrom, filledTo, filledColour);
    // The filled part is drawn whatever its colour, but the empty part only when its colour is
    // nonzero.
    if (emptyTo > emptyFrom && emptyColour != 0)
        fill(emptyFrom, emptyTo, emptyColour);
}

} // namespace gui::widget
