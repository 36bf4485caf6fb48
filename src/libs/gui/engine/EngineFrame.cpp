// One frame of the engine: update, dirty rectangle, drawing, message lines, presenting.

#include "libs/common/string/UnicodeCodec.h"
#include "libs/graphics/Bitmap.h"
#include "libs/graphics/canvas/Canvas.h"
#include "libs/graphics/canvas/Renderer.h"
#include "libs/graphics/canvas/TextObjects.h"
#include "libs/gui/engine/Engine.h"
#include "libs/gui/widget/ActrlSez.h"
#include "libs/gui/widget/EditBox.h"
#include "libs/gui/widget/WalkDepth.h"
#include "libs/platform/Tick.h"
#include "libs/gui/graphic/BitmapCache.h"

#include <algorithm>

namespace gui::engine
{

using gui::widget::WidgetBase;
namespace behaviour = gui::widget::behaviour;

namespace
{
// True only when the two rectangles overlap in a non-empty area; a shared edge with no area does
// not count.
bool Meets(const graphics::ClipRect& a, const graphics::ClipRect& b)
{
    return !graphics::Intersect(a, b).IsEmpty();
}

// A dialog first has the screen registry's backdrop widget drawn beneath it, unless its binding
// carries kDialogNoBackdrop.
bool NeedsBackdrop(const WidgetBase& widget)
{
    return widget.m_type == gui::widget::kTypeDialog &&
           !(widget.m_binding & gui::widget::bind::kDialogNoBackdrop);
}

// Kinds 1 to 3 get their own colour; every other kind, including 0 and negative kinds, gets the
// default colour.
std::uint32_t LineColour(std::int32_t kind)
{
    switch (kind)
    {
    case 1:
        return 0xFF0000;
    case 2:
        return 0xFFFF00;
    case 3:
        return 0x8080FF;
    default:
        return 0xFFFFFF;
    }
}
} // namespace

// With an owner, Publish queues the event for the owner's loop; without one, Emit delivers it at
// once. Either way the event is allocated here and handed to the signal.
void Engine::_PublishDraw(bool drawn, bool noSurface)
{
    auto* event = new DrawEvent(drawn, noSurface);
    if (m_drawSignal.GetOwner() != nullptr)
        m_drawSignal.Publish(event);
    else
        m_drawSignal.Emit(event);
}

// With a skip interval N, the call after a working frame sets the countdown to N, and the next N
// calls return false at once with no draw event. For N=2: call 1 works, calls 2 and 3 are skipped,
// and call 4 works.
bool Engine::Redraw(bool force)
{
    const std::uint32_t start = platform::GetTickCount();
    if (m_skipCountdown != 0)
    {
        --m_skipCountdown;
        return false;
    }
    if (m_skipInterval != 0)
        m_skipCountdown = m_skipInterval;
    // Without a back buffer, a canvas or a shown display, no widgets are updated and nothing is
    // drawn, but the frame is still reported with noSurface set.
    if (m_display.backBuffer == nullptr || m_display.state == Display::kStateHidden || m_canvas == nullptr)
    {
        _PublishDraw(false, true);
        return false;
    }
    // The cache is animated with this frame's start tick before the widgets update. Its changed
    // flags are cleared afterwards, so each frame starts with none set.
    if (m_cache != nullptr)
        m_cache->Animate(start);
    _UpdateControls();
    if (m_cache != nullptr)
        m_cache->ClearChangedFlags();

    bool drawn = false;
    graphics::ClipRect dirty;
    // anyDirty is false when there is no screen registry; dirty is then left unused unless the
    // message lines changed.
    const bool anyDirty = m_screen != nullptr && m_screen->GetDirtyRect(dirty, m_display.backBuffer->Width(),
                                                                        m_display.backBuffer->Height());
    if (anyDirty || m_linesChanged)
    {
        // The box is blended over what lies below it, so what it covers is drawn again with it;
        // taken before expired lines are dropped, it also erases them.
        if (!m_lines.empty())
        {
            const graphics::ClipRect box = _MessageBox();
            // Union of the two boxes. For example, dirty {10,10,50,50} and box {0,200,320,232}
            // give {0,10,320,232}. When only the lines changed, the box alone is drawn.
            dirty =
                anyDirty
                    ? graphics::ClipRect{std::min(dirty.left, box.left), std::min(dirty.top, box.top),
                                         std::max(dirty.right, box.right), std::max(dirty.bottom, box.bottom)}
                    : box;
        }
        // BeginDraw's result is the first value of drawn, but the widgets are drawn into the
        // rectangle even when it returns false.
        drawn = m_canvas->BeginDraw(dirty.left, dirty.top, dirty.right, dirty.bottom);
        // The canvas cleared the rectangle: what lies in it is drawn again even when only the
        // message lines changed.
        if (m_screen != nullptr)
            _DrawControls(dirty);
        // Either condition marks the frame as drawn, so it is presented, counted and reported as
        // drawn.
        if (drawn || m_linesChanged)
        {
            _DrawMessageLines();
            drawn = true;
        }
        m_linesChanged = false;
    }
    // force presents the back buffer even when nothing was drawn. While a slide runs, SlideDialog
    // presents its own composed images, so Present is skipped here.
    if (drawn || force)
    {
        if (m_showDebugText)
            _DrawDebugText();
        if (!m_transitionRunning)
            m_display.Present();
        if (m_debugFrame)
            _HighlightRect(m_debugRect);
    }
    // Every frame that reaches this point is reported, whether or not it was drawn.
    _PublishDraw(drawn, false);
    if (drawn)
    {
        ++m_framesDrawn;
        // Draw times are summed over drawn frames only. Every 16th drawn frame turns the sum into
        // the average, so a sum of 320 ms gives 20.
        m_drawTimeSum += static_cast<std::uint32_t>(platform::TickDiff(platform::GetTickCount(), start));
        if (m_framesDrawn % 16 == 0)
        {
            m_averageDrawTime = m_drawTimeSum / 16;
            m_drawTimeSum = 0;
        }
    }
    return drawn;
}

// --- updating ---

void Engine::_UpdateControls()
{
    // Nothing is updated while no block is open. The walk starts at GetTop and follows Next.
    if (m_screen == nullptr || m_screen->GetTopBlock() == nullptr)
        return;
    // The edited widget is marked for redraw once per kRedrawEdited. _DrawControls clears the flag
    // after drawing.
    if (m_pointerFlags & kRedrawEdited)
        if (WidgetBase* edited = FindWidget(m_editedId))
            edited->MarkRedraw();
    for (AcsBlok* p = m_screen->GetTop(); p != nullptr; p = p->Next())
        _UpdateWidget(*p->widget);
}

// Recursive walk. A false WalkDepth, or a widget marked for removal, ends the walk at this widget,
// so its neighbours and children are skipped too.
void Engine::_UpdateWidget(WidgetBase& widget)
{
    gui::widget::WalkDepth depth;
    if (!depth || (widget.m_flags & behaviour::kMarkedForRemoval))
        return;
    // A pending layout is done against the back buffer's size. The current layer's trigger is then
    // set to dialog-laid-out before the dialog's actions are loaded and run.
    if (widget.IsDialog() && widget.m_layoutPending && m_display.backBuffer != nullptr)
    {
        gui::widget::LayoutTopLevel(1, m_display.backBuffer->Width(), widget, m_display.backBuffer->Height());
        m_layer.trigger = gui::widget::kTriggerDialogLaidOut;
        ExecuteActions(false, &widget, true, true, false);
    }
    const std::int32_t type = widget.m_type;
    // Only these four types run actions every frame, and only when they carry actions.
    if ((type == gui::widget::kTypeTextBox || type == gui::widget::kTypePicture ||
         type == gui::widget::kTypeProgress || type == gui::widget::kTypeTrafficBar) &&
        widget.GetActionCount() != 0)
    {
        m_layer.trigger = gui::widget::kTriggerFrame;
        ExecuteActions(false, &widget, true, true, false);
    }
    widget.Update();
    // A widget whose ini text was resolved is redrawn.
    if (m_screen->ResolveIniText(widget))
        widget.MarkRedraw();
    for (WidgetBase* neighbour : widget.NeighbourWidgets())
        _UpdateWidget(*neighbour);
    // Child ids that FindWidget cannot resolve are skipped.
    for (std::uint32_t id : widget.VisibleChildIds())
        if (WidgetBase* child = FindWidget(id))
            _UpdateWidget(*child);
}

// --- drawing ---

void Engine::_DrawControls(const graphics::ClipRect& dirty)
{
    // Top-level blocks use the whole back buffer as their place, their parent rectangle and their
    // clip, with no scroll offset.
    const graphics::ClipRect screen{0, 0, m_display.backBuffer->Width(), m_display.backBuffer->Height()};
    for (AcsBlok* p = m_screen->GetTop(); p != nullptr; p = p->Next())
        _DrawWidget(*p->widget, screen, screen, screen, dirty, 0, 0);
    m_pointerFlags &= ~kRedrawEdited;
}

// LoadNeighbours may change a picture's size. Only a changed, content-sized picture without a
// named bitmap, whose parent is also content-sized, marks the widget its parent was loaded for as
// needing layout at the next update.
void Engine::_DrawPicture(WidgetBase& widget)
{
    const gui::widget::Size before = widget.m_size;
    m_screen->LoadNeighbours(widget);
    if (widget.m_size == before || (widget.m_binding & gui::widget::bind::kBitmapName) ||
        !widget.m_sizeFromContent)
        return;
    AcsBlok* parentBlock = m_screen->Find(widget.m_parentId);
    if (parentBlock == nullptr || !parentBlock->widget->m_sizeFromContent)
        return;
    if (WidgetBase* screen = FindWidget(static_cast<std::uint32_t>(parentBlock->loadedFor)))
        screen->m_layoutPending = true;
}

void Engine::_DrawWidget(WidgetBase& widget, const graphics::ClipRect& parentPlace,
                         const graphics::ClipRect& parentRect, const graphics::ClipRect& clip,
                         const graphics::ClipRect& dirty, std::int32_t dx, std::int32_t dy)
{
    gui::widget::WalkDepth depth;
    if (!depth || !widget.IsShown())
        return;
    if (widget.m_type == gui::widget::kTypePicture && widget.IsBitmapBackground(gui::widget::kStateNormal))
        _DrawPicture(widget);
    // The widget's place in its parent; it is drawn moved by the scroll offsets of the lists above it.
    const graphics::ClipRect place = widget.PlacementIn(parentPlace);
    // The widget is drawn shifted by the scroll offsets. For example, place {10,20,110,40} with
    // dy=-30 becomes {10,-10,110,10}.
    const graphics::ClipRect rect{place.left + dx, place.top + dy, place.right + dx, place.bottom + dy};
    graphics::ClipRect inner;
    const bool page = (widget.m_flags & behaviour::kPage) != 0;
    // A page draws over the whole dirty part of the back buffer, ignoring its clip and parent, and
    // draws no neighbours.
    if (page)
    {
        inner = graphics::Intersect(
            graphics::ClipRect{0, 0, m_display.backBuffer->Width(), m_display.backBuffer->Height()}, dirty);
    }
    else
    {
        // The checks are pairwise, so the four-way intersection can still be empty; it is tested
        // again below.
        if (!Meets(clip, dirty) || !Meets(clip, rect) || !Meets(clip, parentRect))
            return;
        inner = graphics::Intersect(graphics::Intersect(clip, dirty), graphics::Intersect(rect, parentRect));
        if (inner.IsEmpty())
            return;
        // The backdrop is drawn with the dialog's parent geometry, so it lies beneath the dialog.
        if (NeedsBackdrop(widget))
            if (WidgetBase* backdrop = FindWidget(m_screen->m_backdropId))
                _DrawWidget(*backdrop, parentPlace, parentRect, clip, dirty, dx, dy);
        if (!widget.IsDialog())
            m_screen->LoadNeighbours(widget);
    }
    widget.Draw(*m_canvas, rect, &inner);
    std::int32_t sx = 0;
    std::int32_t sy = 0;
    // Children and neighbours are clipped to this widget's inner rectangle and shifted by its
    // scroll offset added to the offset already built up.
    widget.GetScrollOffset(sx, sy);
    for (std::uint32_t id : widget.VisibleChildIds())
        if (WidgetBase* child = FindWidget(id))
            _DrawWidget(*child, place, rect, inner, dirty, dx + sx, dy + sy);
    if (!page)
        for (WidgetBase* neighbour : widget.NeighbourWidgets())
            _DrawWidget(*neighbour, place, rect, inner, dirty, dx + sx, dy + sy);
    // The caret is drawn last, above the edit box's children and neighbours.
    if (widget.m_id == m_editedId && (m_pointerFlags & kCaretShown))
        if (auto* edit = dynamic_cast<gui::widget::EditBox*>(&widget))
            edit->_DrawCaret(*m_canvas, rect, &inner);
}

// When HighlightRect draws nothing, the back buffer is not presented again.
void Engine::_HighlightRect(const graphics::ClipRect& rect)
{
    // The frame goes onto the back buffer after the frame was presented, so it is presented again
    // with it: shown at once, not one frame late.
    if (m_display.backBuffer != nullptr && graphics::HighlightRect(*m_display.backBuffer->Surface(), rect))
        m_display.Present();
}

// --- message lines and debug text ---

void Engine::SetMessageLines(std::int32_t x, std::int32_t y, std::int32_t width, float scale,
                             std::uint32_t lifetime, std::size_t kept)
{
    // A width of 0 makes the box reach from x to the back buffer's right edge.
    m_linesX = x;
    m_linesY = y;
    m_linesWidth = width;
    m_linesScale = scale;
    m_linesLifetime = lifetime;
    m_linesKept = kept;
}

// The arrival tick starts the line's lifetime. The changed flag makes Redraw draw even when
// nothing else is dirty.
void Engine::AddMessageLine(std::int32_t kind, const std::u16string& text)
{
    m_lines.push_back({platform::GetTickCount(), kind, text});
    m_linesChanged = true;
}

graphics::ClipRect Engine::_MessageBox() const
{
    const std::int32_t lineHeight =
        static_cast<std::int32_t>(static_cast<float>(m_canvas->LinePitch(kMessageStyle)) * m_linesScale);
    const std::int32_t width = m_linesWidth != 0 ? m_linesWidth : m_display.backBuffer->Width() - m_linesX;
    return {m_linesX, m_linesY, m_linesX + width,
            m_linesY + static_cast<std::int32_t>(m_lines.size()) * lineHeight};
}

void Engine::_DrawMessageLines()
{
    const std::uint32_t now = platform::GetTickCount();
    // Expired lines are dropped oldest first, but the newest m_linesKept lines always stay.
    while (m_lines.size() > m_linesKept &&
           static_cast<std::uint32_t>(platform::TickDiff(now, m_lines.front().arrival)) > m_linesLifetime)
        m_lines.pop_front();
    const std::int32_t lineHeight =
        static_cast<std::int32_t>(static_cast<float>(m_canvas->LinePitch(kMessageStyle)) * m_linesScale);
    // Only as many lines as fit in the back buffer's height are kept. For example, a height of 240
    // and lines of 24 allow 10. A line height of 0 skips this, which avoids dividing by zero.
    if (lineHeight > 0)
        while (static_cast<std::int32_t>(m_lines.size()) > m_display.backBuffer->Height() / lineHeight)
            m_lines.pop_front();
    if (m_lines.empty())
        return;
    const graphics::ClipRect box = _MessageBox();
    m_canvas->FillRect(box.left, box.top, box.right, box.bottom, 0x80000000, 0, 0, nullptr, true, true, true,
                       true);
    // The style colour is set for each line and restored after it, so kMessageStyle keeps its
    // colour outside the box.
    const std::uint32_t saved = m_canvas->StyleColour(kMessageStyle);
    std::int32_t y = box.top;
    for (const MessageLine& line : m_lines)
    {
        graphics::SingleLineText text(line.text, kMessageStyle, box.left, y);
        // The measure hint grows with the scale: 64 at scale 1, 96 at 1.5.
        text.measureHint = static_cast<std::int32_t>(64 * m_linesScale);
        m_canvas->SetColour(kMessageStyle, LineColour(line.kind));
        m_canvas->DrawText(text, &box, 0, 0);
        m_canvas->SetColour(kMessageStyle, saved);
        y += lineHeight;
    }
}

void Engine::_DrawDebugText()
{
    // The text's own width and line height are filled at (5,5) before the text is drawn over them.
    const std::u16string wide = common::string::Utf8ToWide(m_debugText);
    graphics::SingleLineText text(wide, kDebugStyle, 5, 5);
    m_canvas->Fill(5, 5, 5 + m_canvas->MeasureText(text), 5 + m_canvas->LineHeight(kDebugStyle), 0);
    m_canvas->DrawText(text, nullptr, 0, 0);
}

} // namespace gui::engine
