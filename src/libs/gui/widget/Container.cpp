/*
 * Runs the shared part of box layout in three passes. Measure sizes the children bottom-up and
 * counts those that stretch. Arrange shares the leftover main-axis space and sets each child's
 * size. MoveChildren places the children one after another and recurses into them. The pure
 * virtual hooks decide the direction, and each pass uses ShownChildren so the same children take
 * part throughout. Each pass returns early when its WalkDepth guard tests false. Arrange reads
 * m_content and m_stretchCount, which Measure sets, so Measure must run first.
 */
#include "libs/gui/widget/Container.h"

#include "libs/gui/widget/ActrlSez.h"
#include "libs/gui/widget/WalkDepth.h"

#include <algorithm>

namespace gui::widget
{

void Container::InitFlags()
{
    m_flags |= behaviour::kVisible | behaviour::kHasChildren;
}

Container::~Container() = default;

void Container::ApplyProperties(std::uint32_t newId, WidgetBase& source)
{
    WidgetBase::ApplyProperties(newId, source);
    if (auto* other = dynamic_cast<Container*>(&source))
    {
        // Copies the layout settings only from another container; any other source leaves them
        // unchanged.
        m_stretchCount = other->m_stretchCount;
        m_centre = other->m_centre;
    }
}

std::int32_t Container::GetMemorySize()
{
    return static_cast<std::int32_t>(sizeof(Container)) + OwnedDataSize();
}

void Container::SetClassField(ClassField field, std::uint32_t a, std::uint32_t)
{
    if (field == ClassField::ContainerCentre)
        m_centre = a != 0 ? 1 : 0;
}

bool Container::Stretches(const WidgetBase& child)
{
    // A picture stretches only when its bitmap name was set as bound.
    return child.m_sizeFromContent && !child.m_limitByContent &&
           (child.m_type != kTypePicture || (child.m_binding & bind::kBitmapName));
}

bool Container::IsCrossFixed(const WidgetBase& child)
{
    return child.m_type == kTypePicture || (child.HasBitmapBackground() && child.m_type != kTypeTextBox);
}

std::vector<WidgetBase*> Container::ShownChildren() const
{
    std::vector<WidgetBase*> children = VisibleChildren();
    // Starts from the visible children and drops those that are not shown.
    std::erase_if(children, [](const WidgetBase* w) { return !w->IsShown(); });
    return children;
}

Size Container::OwnMeasuredSize() const
{
    // A container not sized from content uses its scaled design size and ignores the children's
    // total.
    return m_sizeFromContent ? m_content : ScaledInitialSize();
}

void Container::Measure(Size& out, float sx, float sy)
{
    WalkDepth depth;
    if (!depth)
        return;
    m_scaleX = sx;
    m_scaleY = sy;
    // Content starts from zero on each pass, so measuring again does not add up.
    ResetMeasure();
    ScaleMargins();
    // Rebuilt on every pass; Arrange and the share division in the subclasses read it.
    m_stretchCount = 0;
    for (WidgetBase* child : ShownChildren())
    {
        Size size;
        child->Measure(size, sx, sy);
        AddChildSize(m_content, child->m_measured);
        if (Stretches(*child))
            ++m_stretchCount;
    }
    // A percent-sized container keeps the zero size left by ResetMeasure before its margins are
    // added.
    if (!m_widthPercent && !m_heightPercent)
        m_measured = OwnMeasuredSize();
    m_measured = _AddMargins(m_measured);
    out = m_measured;
}

void Container::Arrange()
{
    WalkDepth depth;
    if (!depth)
        return;
    Size share;
    Size remainder;
    // Percent children are added to m_content first, so FitChildren and GetRemainder see that much
    // less free space.
    AddPercentSizes(m_content);
    FitChildren(share);
    GetRemainder(remainder);
    Size step;
    if (m_centre)
    {
        // Centring splits only the remainder; for example, a remainder of 5 starts the first child
        // 2 pixels in.
        m_startX = remainder.width / 2;
        m_startY = remainder.height / 2;
        remainder = Size{};
    }
    else
    {
        m_startX = m_startY = 0;
        // Without centring, the remainder goes out one pixel per stretching child. For example, a
        // share of 8 and a remainder of 1 over three children give 9, 8 and 8.
        step.width = remainder.width > 0 ? 1 : remainder.width < 0 ? -1 : 0;
        step.height = remainder.height > 0 ? 1 : 0;
    }
    for (WidgetBase* child : ShownChildren())
    {
        // TakeRemainderPixel runs before the child's size is taken, so the first stretching child
        // already gets the initial step.
        if (!m_centre && Stretches(*child))
            TakeRemainderPixel(remainder, step);
        if (child->m_widthPercent)
            child->m_measured.width = ToS16(m_size.width * child->m_initial.width / 100);
        if (child->m_heightPercent)
            child->m_measured.height = ToS16(m_size.height * child->m_initial.height / 100);
        Size size;
        GetChildSize(size, *child, {ToS16(share.width + step.width), ToS16(share.height + step.height)});
        child->SetSize(size, true);
    }
}

void Container::MoveChildren(float sx, float sy)
{
    WalkDepth depth;
    if (!depth)
        return;
    std::int16_t x = 0;
    std::int16_t y = 0;
    // Starts at the offset Arrange stored when centring, and at 0, 0 otherwise.
    GetStartOffset(x, y);
    for (WidgetBase* child : ShownChildren())
    {
        PrepareChild(*child);
        PlaceChild(*child, x, y);
        child->MoveChildren(sx, sy);
        Size padded;
        // Advances by the padded size the child reports after it has been placed and its own
        // children moved.
        child->GetPaddedSize(padded);
        AdvancePosition(x, y, padded);
    }
    WidgetBase* last = nullptr;
    // The last child in the list, found through the active registry, goes to GenerateCells whether
    // or not it is shown. It stays null when there is no registry or no children.
    if (ActrlSez* registry = ActrlSez::GetActive(); registry != nullptr && !GetChildren().empty())
        last = registry->FindWidget(GetChildren().back());
    // The base GenerateCells does nothing.
    GenerateCells(x, y, last, sx, sy);
}

void Container::GetContentSize(Size& out)
{
    WalkDepth depth;
    if (!depth)
        return;
    Size content;
    for (WidgetBase* child : ShownChildren())
    {
        Size size;
        child->GetContentSize(size);
        AddChildSize(content, size);
    }
    // The children are summed by the direction's rule, then the margins on both sides of each axis
    // are added.
    out = {ToS16(content.width + m_margin[kLeft] + m_margin[kRight]),
           ToS16(content.height + m_margin[kTop] + m_margin[kBottom])};
}

void Container::GetStartOffset(std::int16_t& x, std::int16_t& y)
{
    x = ToS16(m_startX);
    y = ToS16(m_startY);
}

void Container::TakeRemainderPixel(Size& remainder, Size& step)
{
    for (auto [r, s] : {std::pair{&remainder.width, &step.width}, std::pair{&remainder.height, &step.height}})
    {
        // At zero, the step for that axis drops to 0. Otherwise the remainder moves one pixel
        // toward zero and the step stays for this child.
        if (*r == 0)
            *s = 0;
        else
            *r = ToS16(*r > 0 ? *r - 1 : *r + 1);
    }
}

void Container::PlaceChild(WidgetBase& child, std::int16_t x, std::int16_t y)
{
    // Offsets are measured from 0 and include the child's own leading margin; kPlacement marks the
    // placement as set.
    child.m_xWord = placement::WithOffset(0, x + child.m_margin[kLeft]);
    child.m_yWord = placement::WithOffset(0, y + child.m_margin[kTop]);
    child.m_mask |= prop::kPlacement;
}

void Container::GenerateCells(std::int16_t, std::int16_t, WidgetBase*, float, float) {}

void Container::ResetMeasure()
{
    m_measured = m_content = Size{};
}

void Container::PrepareChild(WidgetBase&) {}

void Container::AddPercentSizes(Size&) {}

} // namespace gui::widget
