/*
 * Gives Container's layout hooks their direction: the vertical box sums child heights and takes
 * the widest child, and the horizontal box does the reverse. Container::Measure feeds each child's
 * size to AddChildSize. Arrange then calls AddPercentSizes, FitChildren and GetRemainder to split
 * the leftover main-axis space among stretching children, and asks GetChildSize for each child.
 * MoveChildren places each child with PlaceChild and steps on with AdvancePosition. Only the
 * vertical box shrinks children when its content overflows.
 */
#include "libs/gui/widget/BoxLayout.h"

#include <algorithm>

namespace gui::widget
{

VerticalBox::~VerticalBox() = default;

void VerticalBox::AddChildSize(Size& content, Size child)
{
    content.height = ToS16(content.height + child.height);
    content.width = std::max(content.width, child.width);
}

void VerticalBox::FitChildren(Size& share)
{
    // A negative value means the content is taller than the box. For example, height 100 with
    // content 130 gives -30; each child that accepts LimitHeight(30) is re-measured, and the
    // height it lost is subtracted until the deficit is gone.
    std::int32_t free = m_size.height - m_content.height;
    if (free < 0)
    {
        for (WidgetBase* child : AllChildren())
        {
            if (!child->LimitHeight(-free))
                continue;
            const std::int16_t before = child->m_measured.height;
            Size size;
            child->Measure(size, m_scaleX, m_scaleY);
            // given is how far the child shrank. Re-measuring with the stored scales keeps the
            // scaling of the first pass.
            const std::int32_t given = before - child->m_measured.height;
            free += given;
            m_content.height = ToS16(m_content.height - given);
            // The box's own measured size is refreshed after each shrink so that it follows the
            // reduced content.
            m_measured = _AddMargins(OwnMeasuredSize());
            if (free >= 0)
                break;
        }
    }
    // Uses integer division: 25 free pixels over 3 stretching children give 8 each, and
    // GetRemainder hands out the 1 left over. A deficit that remains gives a negative share.
    share = {0, ToS16(m_stretchCount != 0 ? free / m_stretchCount : 0)};
}

void VerticalBox::GetRemainder(Size& remainder)
{
    // Uses the content as left after FitChildren. A negative difference gives a negative
    // remainder, for example -7 % 3 is -1.
    remainder = {0, ToS16(m_stretchCount != 0 ? (m_size.height - m_content.height) % m_stretchCount : 0)};
}

void VerticalBox::GetChildSize(Size& out, WidgetBase& child, Size share)
{
    out = child.m_measured;
    if (Stretches(child))
        out.height = ToS16(out.height + share.height);
    // Children that do not keep their cross size, or that are sized from content, get the box's
    // full width.
    if (!IsCrossFixed(child) || child.m_sizeFromContent)
        out.width = m_size.width;
}

void VerticalBox::AdvancePosition(std::int16_t&, std::int16_t& y, Size outer)
{
    y = ToS16(y + outer.height);
}

void VerticalBox::PlaceChild(WidgetBase& child, std::int16_t x, std::int16_t y)
{
    Container::PlaceChild(child, x, y);
    // Cross-fixed children keep their width and are centred horizontally, overriding the x offset
    // just set.
    if (IsCrossFixed(child))
        child.m_xWord = placement::kCentre;
}

void VerticalBox::AddPercentSizes(Size& content)
{
    // A percent child adds its share of the box height to the content; for example, 40 percent of
    // 200 adds 80.
    for (WidgetBase* child : AllChildren())
        if (child->m_heightPercent)
            content.height = ToS16(content.height + m_size.height * child->m_initial.height / 100);
}

HorizontalBox::~HorizontalBox() = default;

void HorizontalBox::AddChildSize(Size& content, Size child)
{
    content.width = ToS16(content.width + child.width);
    content.height = std::max(content.height, child.height);
}

void HorizontalBox::FitChildren(Size& share)
{
    // There is no shrinking pass here, so a width overflow is shared out as a negative amount.
    share = {ToS16(m_stretchCount != 0 ? (m_size.width - m_content.width) / m_stretchCount : 0), 0};
}

void HorizontalBox::GetRemainder(Size& remainder)
{
    remainder = {ToS16(m_stretchCount != 0 ? (m_size.width - m_content.width) % m_stretchCount : 0), 0};
}

void HorizontalBox::GetChildSize(Size& out, WidgetBase& child, Size share)
{
    out = child.m_measured;
    if (Stretches(child))
        out.width = ToS16(out.width + share.width);
    if (!IsCrossFixed(child) || child.m_sizeFromContent)
        out.height = m_size.height;
}

void HorizontalBox::AdvancePosition(std::int16_t& x, std::int16_t&, Size outer)
{
    x = ToS16(x + outer.width);
}

void HorizontalBox::PlaceChild(WidgetBase& child, std::int16_t x, std::int16_t y)
{
    Container::PlaceChild(child, x, y);
    // Cross-fixed children are centred vertically, replacing the y offset just set.
    if (IsCrossFixed(child))
        child.m_yWord = placement::kCentre;
}

void HorizontalBox::AddPercentSizes(Size& content)
{
    for (WidgetBase* child : AllChildren())
        if (child->m_widthPercent)
            content.width = ToS16(content.width + m_size.width * child->m_initial.width / 100);
}

} // namespace gui::widget
