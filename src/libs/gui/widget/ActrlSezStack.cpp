// The screen stack of the control registry, redraw marks and rectangles, "INI:" texts, links between
// controls and their deletion.

#include "libs/common/setting/ISetting.h"
#include "libs/gui/widget/ActrlSez.h"
#include "libs/gui/widget/ListBox.h"
#include "libs/gui/widget/WalkDepth.h"

#include <algorithm>
#include <string_view>

using gui::widget::WidgetBase;
namespace behaviour = gui::widget::behaviour;
namespace bind = gui::widget::bind;

namespace
{
// Overlay dialogs stand above a screen without replacing it. GetTop, Open and CloseTop all look
// past them.
bool IsOverlayDialog(const WidgetBase& widget)
{
    return widget.m_type == gui::widget::kTypeDialog && (widget.m_binding & bind::kDialogOverlay);
}

bool NeedsBackdrop(const WidgetBase& widget)
{
    return widget.m_type == gui::widget::kTypeDialog && !(widget.m_binding & bind::kDialogNoBackdrop);
}

bool Meets(const graphics::ClipRect& a, const graphics::ClipRect& b)
{
    return !graphics::Intersect(a, b).IsEmpty();
}

// "INI:[section]key" split into section and key; false for any other text.
bool SplitIniText(std::string_view text, std::string& section, std::string& key)
{
    // Example: "INI:[Display]Brightness" gives section "Display" and key "Brightness". Without "]"
    // the text is rejected, and "INI:[Display]" gives an empty key.
    constexpr std::string_view kPrefix = "INI:[";
    if (text.substr(0, kPrefix.size()) != kPrefix)
        return false;
    text.remove_prefix(kPrefix.size());
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos)
        return false;
    section = text.substr(0, close);
    key = text.substr(close + 1);
    return true;
}
} // namespace

void ActrlSez::_ReleaseBackdrop()
{
    if (WidgetBase* backdrop = FindWidget(m_backdropId))
        ReleaseResources(*backdrop);
}

// Loads a control as a screen and makes it current. The previous tail is remembered only when a
// stack exists and a parent is given, so that its bitmaps can be released unless the new control
// is an overlay dialog or the same block.
void ActrlSez::Open(std::uint32_t id, std::uint32_t parentId)
{
    m_currentScreen = id;
    AcsBlok* rememberedTail = m_top != nullptr && parentId != 0 ? GetTail() : nullptr;
    AcsBlok* block = LoadBlok(GetContainer(), id, parentId, true, false);
    if (block == nullptr)
        return;
    WidgetBase& widget = *block->widget;
    if (!IsOverlayDialog(widget))
    {
        if (rememberedTail != nullptr && rememberedTail != block)
            ReleaseResources(*rememberedTail->widget);
        // The shared backdrop is kept only while the newly opened control is a dialog that asks
        // for it.
        if (m_backdropId != 0 && (!widget.IsDialog() || (widget.m_binding & bind::kDialogNoBackdrop)))
            _ReleaseBackdrop();
    }
    if (m_top == nullptr)
    {
        // A screen loaded earlier may stand anywhere in the list: the stack runs from it to the tail.
        if (block != GetTail())
        {
            Remove(block, false);
            Append(block);
        }
        m_top = block;
        widget.m_parentId = 0;
    }
    if (widget.m_flags & behaviour::kHasChildren)
        LoadRelated(GetContainer(), block);
    // After layout, the pressed state of every loaded control is cleared, including controls
    // outside the stack.
    gui::widget::LayoutTopLevel(0, m_layoutWidth, widget, m_layoutHeight);
    for (AcsBlok* p = GetHead(); p != nullptr; p = p->Next())
        SetHighlighted(*p->widget, false);
}

// Releases the tail's bitmaps and list rows. Closing the top block empties the stack. Otherwise
// the tail moves in front of the top block, where it stays loaded but outside the stack.
void ActrlSez::CloseTop()
{
    if (m_top == nullptr)
        return;
    AcsBlok* tail = GetTail();
    ReleaseResources(*tail->widget);
    ResetListRows(*tail->widget);
    if (tail == m_top)
    {
        m_top = nullptr;
        m_currentScreen = 0;
        if (m_backdropId != 0)
            _ReleaseBackdrop();
        return;
    }
    Remove(tail, false);
    InsertBefore(tail, m_top);
    if (m_backdropId == 0)
        return;
    // Searches back from the new tail for a control that needs the backdrop. The search skips
    // overlay dialogs and stops at the first other control or at the top block. Example: after
    // closing, a tail that is a backdropped dialog keeps the backdrop; a plain screen left alone
    // at the top releases it.
    for (AcsBlok* p = GetTail(); p != nullptr; p = p->Prev())
    {
        if (NeedsBackdrop(*p->widget))
            return;
        if (p != m_top && IsOverlayDialog(*p->widget))
            continue;
        break;
    }
    _ReleaseBackdrop();
}

// Returns the last non-overlay block of the stack, never going past the top block, so the top
// block is returned when everything above it is an overlay.
AcsBlok* ActrlSez::GetTop() const
{
    if (m_top == nullptr)
        return nullptr;
    AcsBlok* p = GetTail();
    while (p != m_top && IsOverlayDialog(*p->widget))
        p = p->Prev();
    return p;
}

// Scales from the layout size, then measures, arranges and moves the children. It clears the
// pending-layout flag.
void ActrlSez::_Relayout(WidgetBase& widget)
{
    float sx = 1.0f;
    float sy = 1.0f;
    gui::widget::ScaleFactors(m_layoutWidth, m_layoutHeight, sx, sy);
    gui::widget::Size size;
    widget.Measure(size, sx, sy);
    widget.Arrange();
    widget.MoveChildren(sx, sy);
    widget.MarkRedraw();
    widget.m_layoutPending = false;
}

// Acts on the tail, which may be an overlay dialog, not on GetTop.
void ActrlSez::LayoutTop()
{
    if (AcsBlok* tail = GetTail())
        _Relayout(*tail->widget);
}

// An invisible widget and its whole subtree are left untouched. A disabled widget is always left
// unpressed. The children of list boxes and children of type kTypePointer10 are skipped.
void ActrlSez::SetHighlighted(WidgetBase& widget, bool on)
{
    gui::widget::WalkDepth depth;
    if (!depth || !(widget.m_flags & behaviour::kVisible))
        return;
    if (on && !widget.IsDisabled())
        widget.m_flags |= behaviour::kPressed;
    else
        widget.m_flags &= ~behaviour::kPressed;
    widget.MarkRedraw();
    for (WidgetBase* neighbour : widget.NeighbourWidgets())
        SetHighlighted(*neighbour, on);
    if ((widget.m_flags & behaviour::kHasChildren) && !gui::widget::IsListBoxType(widget.m_type))
        for (WidgetBase* child : widget.VisibleChildren())
            if (child->m_type != gui::widget::kTypePointer10)
                SetHighlighted(*child, on);
}

// Re-applying each visible child's own pressed state makes SetHighlighted mark that child and its
// visible subtree for redraw without changing the state.
void ActrlSez::Invalidate(WidgetBase& widget)
{
    gui::widget::WalkDepth depth;
    if (!depth)
        return;
    widget.MarkRedraw();
    for (WidgetBase* child : widget.VisibleChildren())
    {
        if (child->m_flags & behaviour::kHasChildren)
            Invalidate(*child);
        SetHighlighted(*child, (child->m_flags & behaviour::kPressed) != 0);
    }
}

// Drops the bitmap of each bitmap background and updates the memory figure. Unlike the other
// walks, it also visits invisible children.
void ActrlSez::ReleaseResources(WidgetBase& widget)
{
    gui::widget::WalkDepth depth;
    if (!depth)
        return;
    for (int state = 0; state < 3; ++state)
    {
        if (widget.IsBitmapBackground(state))
        {
            widget.GetBackground(state)->SetBitmap(nullptr);
            widget.UpdateMemory();
        }
    }
    for (WidgetBase* part : widget.NeighbourWidgets())
        ReleaseResources(*part);
    for (WidgetBase* child : widget.AllChildren())
        ReleaseResources(*child);
}

// A list box resets its rows and is not descended into; any other control passes the call to its
// visible children.
void ActrlSez::ResetListRows(WidgetBase& widget)
{
    gui::widget::WalkDepth depth;
    if (!depth)
        return;
    if (auto* list = dynamic_cast<gui::widget::ListBox*>(&widget))
    {
        list->Reset(true, true);
        return;
    }
    for (WidgetBase* child : widget.VisibleChildren())
        ResetListRows(*child);
}

bool ActrlSez::GetDirtyRect(graphics::ClipRect& out, std::int32_t width, std::int32_t height)
{
    // The rectangle starts inverted so that the first union with min/max replaces it. With no
    // stack it is returned still inverted, with false.
    out = {65535, 65535, -65535, -65535};
    if (m_top == nullptr)
        return false;
    // A full-redraw request returns the whole screen once and clears the request, but it leaves
    // the per-widget redraw flags set.
    if (m_fullRedraw)
    {
        m_fullRedraw = 0;
        out = {0, 0, width, height};
        return true;
    }
    m_screenWidth = width;
    m_screenHeight = height;
    const graphics::ClipRect screen{0, 0, width, height};
    bool added = false;
    // Only the stack from its topmost non-overlay block to the tail is checked, so controls hidden
    // beneath it add nothing.
    for (AcsBlok* p = GetTop(); p != nullptr; p = p->Next())
        added |= _DirtyRectOf(*p->widget, screen, screen, 0, 0, out);
    return added;
}

bool ActrlSez::_DirtyRectOf(WidgetBase& widget, const graphics::ClipRect& parent, graphics::ClipRect clip,
                            std::int32_t dx, std::int32_t dy, graphics::ClipRect& out)
{
    gui::widget::WalkDepth depth;
    if (!depth || !(widget.m_flags & behaviour::kVisible))
        return false;
    // The widget's place in its parent; its drawn rectangle is that place moved by the scroll offsets
    // of the lists above it.
    const graphics::ClipRect place = widget.PlacementIn(parent);
    // Example: a place of {10,10,50,50} inside a list scrolled by dy=-20 gives a drawn rect of
    // {10,-10,50,30}.
    const graphics::ClipRect rect{place.left + dx, place.top + dy, place.right + dx, place.bottom + dy};
    if (widget.m_flags & behaviour::kPage)
        clip = {0, 0, m_screenWidth, m_screenHeight};
    // A widget outside the clip is skipped together with its subtree, and its redraw flag stays
    // set for a later pass.
    if (!Meets(rect, clip))
        return false;
    // Example: rect {10,10,50,50} within clip {0,0,40,40} narrows the clip to {10,10,40,40}, and
    // that is what gets added.
    clip = graphics::Intersect(clip, rect);
    bool added = false;
    if (widget.m_flags & behaviour::kNeedsRedraw)
    {
        out.left = std::min(out.left, clip.left);
        out.top = std::min(out.top, clip.top);
        out.right = std::max(out.right, clip.right);
        out.bottom = std::max(out.bottom, clip.bottom);
        widget.m_flags &= ~behaviour::kNeedsRedraw;
        added = true;
    }
    std::int32_t sx = 0;
    std::int32_t sy = 0;
    widget.GetScrollOffset(sx, sy);
    dx += sx;
    dy += sy;
    std::vector<WidgetBase*> parts;
    // A dialog that needs the backdrop checks it as one of its parts, clipped to the dialog.
    if (NeedsBackdrop(widget))
        if (WidgetBase* backdrop = FindWidget(m_backdropId))
            parts.push_back(backdrop);
    for (WidgetBase* neighbour : widget.NeighbourWidgets())
        parts.push_back(neighbour);
    for (WidgetBase* child : widget.VisibleChildren())
        parts.push_back(child);
    for (WidgetBase* part : parts)
        added |= _DirtyRectOf(*part, place, clip, dx, dy, out);
    return added;
}

// Finds the parent's screen rect recursively, adds the parent's scroll offset, and places the
// widget within the result. A dialog with no parent, or an exhausted depth, is placed on the whole
// screen.
void ActrlSez::GetScreenRect(WidgetBase& widget, std::int32_t& x, std::int32_t& y, std::int32_t& w,
                             std::int32_t& h, std::int32_t screenW, std::int32_t screenH)
{
    gui::widget::WalkDepth depth;
    std::int32_t px = 0;
    std::int32_t py = 0;
    std::int32_t pw = screenW;
    std::int32_t ph = screenH;
    WidgetBase* parent =
        depth && (widget.m_parentId != 0 || !widget.IsDialog()) ? FindWidget(widget.m_parentId) : nullptr;
    if (parent != nullptr)
    {
        GetScreenRect(*parent, px, py, pw, ph, screenW, screenH);
        std::int32_t sx = 0;
        std::int32_t sy = 0;
        parent->GetScrollOffset(sx, sy);
        px += sx;
        py += sy;
    }
    widget.ComputePlacement(x, y, w, h, px, py, pw, ph);
}

// Returns true only for a selector whose on/off value the setting changed. A setting-value control
// takes the integer setting, with its current value as the default, and always returns false.
// Without settings the selector keeps its previous value.
bool ActrlSez::ResolveIniText(WidgetBase& widget)
{
    if (!widget.HasText() || (widget.m_binding & bind::kText))
        return false;
    const std::string_view text = widget.GetText();
    std::string section;
    std::string key;
    if (widget.m_type == gui::widget::kTypeSettingValue)
    {
        if (m_settings != nullptr && SplitIniText(text, section, key))
            widget.SetValue(m_settings->GetInt(section, key, widget.m_value).value, false);
        return false;
    }
    if (widget.m_type != gui::widget::kTypeSelector)
        return false;
    widget.ResetWindow();
    if (!SplitIniText(text, section, key))
    {
        widget.SelectChild(widget.m_value != 0 ? 1 : 0);
        return false;
    }
    const bool previous = widget.m_value != 0;
    const bool on = m_settings != nullptr ? m_settings->GetBool(section, key, previous).value : previous;
    widget.SelectChild(on ? 1 : 0);
    widget.SetValue(on ? 1 : 0, false);
    return on != previous;
}

// The control with this id only loses its parent. Every other control drops its unbound neighbour
// links and child entries that point to it, releases its bitmaps and is laid out again. Bound
// neighbour links are left alone.
void ActrlSez::RemoveReferences(std::uint32_t id)
{
    for (AcsBlok* p = GetHead(); p != nullptr; p = p->Next())
    {
        WidgetBase& widget = *p->widget;
        if (widget.m_id == id)
        {
            widget.m_parentId = 0;
            continue;
        }
        bool changed = false;
        if (widget.m_neighbour1 == id && !(widget.m_binding & bind::kNeighbour1))
        {
            if (WidgetBase* neighbour = FindWidget(id))
                ReleaseResources(*neighbour);
            widget.m_neighbour1 = 0;
            changed = true;
        }
        if (widget.m_neighbour2 == id && !(widget.m_binding & bind::kNeighbour2))
        {
            if (WidgetBase* neighbour = FindWidget(id))
                ReleaseResources(*neighbour);
            widget.m_neighbour2 = 0;
            changed = true;
        }
        if (widget.IndexOfChild(id) >= 0)
        {
            if (WidgetBase* child = FindWidget(id))
                ReleaseResources(*child);
            widget.RemoveChild(id);
            changed = true;
        }
        if (changed)
            _Relayout(widget);
    }
}

// Deletes a run-time control after first deleting its generated neighbours, row template and
// visible children. Loaded controls among them are refused by the recursion and stay in place. The
// bitmaps are dropped before the block is unindexed and freed.
bool ActrlSez::DeleteGenerated(std::uint32_t id)
{
    AcsBlok* block = Find(id);
    if (block == nullptr || !block->generated)
        return false;
    gui::widget::WalkDepth depth;
    if (!depth)
        return false;
    WidgetBase& widget = *block->widget;
    std::vector<std::uint32_t> parts = {widget.m_neighbour1, widget.m_neighbour2};
    if (auto* list = dynamic_cast<gui::widget::ListBox*>(&widget))
        parts.push_back(list->m_rowTemplate);
    for (std::uint32_t child : widget.VisibleChildIds())
        parts.push_back(child);
    for (std::uint32_t part : parts)
        if (part != id)
            DeleteGenerated(part);
    for (int state = 0; state < 3; ++state)
        if (widget.IsBitmapBackground(state))
            widget.GetBackground(state)->SetBitmap(nullptr);
    IndexRemove(id);
    _DeleteBlock(block);
    return true;
}

// A null widget means every block from the top block to the tail. Descendants are handled first. A
// page child that is generated is only marked for removal, while a loaded one is released and
// unlinked. Either way the parent is marked and a full redraw is requested.
void ActrlSez::PurgeMarked(WidgetBase* widget)
{
    if (widget == nullptr)
    {
        for (AcsBlok* p = m_top; p != nullptr; p = p->Next())
            PurgeMarked(p->widget.get());
        return;
    }
    gui::widget::WalkDepth depth;
    if (!depth)
        return;
    for (std::uint32_t childId : widget->VisibleChildIds())
    {
        AcsBlok* child = Find(childId);
        if (child == nullptr)
            continue;
        PurgeMarked(child->widget.get());
        if (!(child->widget->m_flags & behaviour::kPage))
            continue;
        if (child->generated)
        {
            child->widget->m_flags |= behaviour::kMarkedForRemoval;
        }
        else
        {
            ReleaseResources(*child->widget);
            widget->RemoveChild(childId);
        }
        widget->MarkRedraw();
        m_fullRedraw = 1;
    }
}
