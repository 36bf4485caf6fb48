// The engine's actions, dialogs, pointer input and second registry.

#include "libs/gui/engine/Engine.h"

#include "libs/common/debug/Log.h"
#include "libs/gui/widget/ActrlSez.h"
#include "libs/gui/resource/ResourceSet.h"
#include "libs/gui/widget/EditBox.h"
#include "libs/gui/widget/ListBox.h"
#include "libs/gui/widget/Slider.h"
#include "libs/gui/widget/WalkDepth.h"
#include "libs/system/SpeechQueue.h"

#include <algorithm>

namespace gui::engine
{

using gui::widget::WidgetBase;
namespace behaviour = gui::widget::behaviour;

namespace
{
// Only widgets with this flag bit can be hit by the pointer.
constexpr std::uint32_t kPointerSensitive = 0x40;
} // namespace

Engine::Engine(graphics::Canvas* canvas, ActrlSez* screen, common::setting::ISetting* settings)
    : m_canvas(canvas), m_screen(screen), m_settings(settings)
{
    // The second registry exists from construction whenever the resource set holds a voice
    // container.
    ResetVoiceRegistry();
}

Engine::~Engine() = default;

bool Engine::HandleCommand(std::uint32_t, std::uint32_t, const std::uint32_t*, std::uint32_t)
{
    // This definition handles no command. ExecuteActions takes false from a command widget's main
    // call as a stop, so such an action ends its layer.
    return false;
}

WidgetBase* Engine::FindWidget(std::uint32_t id) const
{
    // The second registry is searched first, so its widget wins over a screen widget with the same
    // id.
    if (m_second)
        if (WidgetBase* widget = m_second->FindWidget(id))
            return widget;
    return m_screen != nullptr ? m_screen->FindWidget(id) : nullptr;
}

WidgetBase* Engine::GetPressedWidget() const
{
    // The pressed widget is kept only as an id and looked up on each call, so a widget that is
    // gone gives null.
    return m_pressedId != 0 ? FindWidget(m_pressedId) : nullptr;
}

void Engine::ResetVoiceRegistry()
{
    if (m_second)
    {
        // Speech players are stopped and the screen is made active again before the registry is
        // destroyed, so nothing keeps playing from it or points to it as the active one.
        if (velmarlib::core::SpeechQueue* queue = velmarlib::core::SpeechQueue::GetInstance())
            queue->StopPlayers();
        if (ActrlSez::GetActive() == m_second.get())
            ActrlSez::SetActive(m_screen);
        m_second.reset();
    }
    gui::ResourceSet* set = gui::ResourceSet::GetInstance();
    if (set != nullptr && set->GetContainer(gui::ResourceSet::kVoiceTag) != nullptr)
    {
        m_second = std::make_unique<ActrlSez>(m_settings);
        m_second->m_kindTag = gui::ResourceSet::kVoiceTag;
    }
}

// --- action layers ---

void Engine::_LoadLayer(const WidgetBase& widget)
{
    // The words hold count target ids, then count trigger values, then count argument start
    // offsets, then the argument words. For example, count 2 with 10 words leaves 4 argument
    // words.
    const std::span<const std::uint32_t> words = widget.GetActionWords();
    // Growth happens already when the words would just fill the vector, and 10 spare words are
    // added.
    if (m_argumentCount + words.size() >= m_arguments.size())
        m_arguments.resize(m_argumentCount + words.size() + 10);
    std::copy(words.begin(), words.end(), m_arguments.begin() + static_cast<std::ptrdiff_t>(m_argumentCount));
    // Layers are stacked in one buffer: this layer's words start where the previous top ended.
    m_layer.base = static_cast<std::uint32_t>(m_argumentCount);
    m_layer.count = widget.GetActionCount();
    m_layer.words = static_cast<std::uint32_t>(words.size());
    m_layer.cursor = 0;
    m_argumentCount += words.size();
}

void Engine::_EndLayer()
{
    m_argumentCount = m_layer.base;
    m_layer.count = m_layer.trigger = m_layer.cursor = m_layer.words = 0;
}

bool Engine::_NextAction(std::uint32_t& target, std::vector<std::uint32_t>& arguments)
{
    bool found = false;
    while (!found && m_layer.cursor < m_layer.count)
    {
        const std::uint32_t n = m_layer.count;
        const std::uint32_t i = m_layer.cursor;
        const std::uint32_t* words = m_arguments.data() + m_layer.base;
        // Only actions whose trigger word equals the layer's current trigger are returned; the
        // caller sets the trigger before running.
        if (words[n + i] == m_layer.trigger)
        {
            target = words[i];
            const std::uint32_t argumentWords = m_layer.words - 3 * n;
            const std::uint32_t from = words[2 * n + i];
            // An action's arguments run to the next action's start offset, or to the end for the
            // last. Offsets 0 and 3 with 5 argument words give 3 and 2 arguments.
            const std::uint32_t to = i + 1 < n ? words[2 * n + i + 1] : argumentWords;
            std::size_t count = to - from;
            // Extra arguments are dropped, with a logged error.
            if (count > kMaxArguments)
            {
                LOG_ERROR(common::debug::channels::Dialogs,
                          "Action to 0x%X carries %u arguments: the first %u are used") %
                    target % count % kMaxArguments;
                count = kMaxArguments;
            }
            arguments.assign(words + 3 * n + from, words + 3 * n + from + count);
            found = true;
        }
        // The layer can end in the same step that found an action. That is fine, because its
        // arguments were already copied out before _EndLayer releases the words.
        if (++m_layer.cursor == m_layer.count)
            _EndLayer();
    }
    return found;
}

void Engine::PushActionLayer()
{
    // The owner is the widget of the screen's last block, so the layer can later be given back
    // only while that widget is on top.
    AcsBlok* tail = m_screen != nullptr && m_screen->GetTopBlock() != nullptr ? m_screen->GetTail() : nullptr;
    m_layer.owner = tail != nullptr ? tail->widget->m_id : 0;
    m_layers.push_back(m_layer);
    m_layer = ActionLayer{};
    // The new layer starts at the current argument top, above the saved layers' words.
    m_layer.base = static_cast<std::uint32_t>(m_argumentCount);
}

bool Engine::PopActionLayer()
{
    if (m_layers.empty() || m_argumentCount == 0)
        return false;
    // With a top block on screen, a layer saved under a different last widget is refused. With no
    // top block, the owner is not checked.
    if (m_screen != nullptr && m_screen->GetTopBlock() != nullptr &&
        m_layers.back().owner != m_screen->GetTail()->widget->m_id)
        return false;
    m_layer = m_layers.back();
    m_layers.pop_back();
    return true;
}

// The second registry is tried first when asked for, loading the block from its container if it is
// not found. from reports which registry supplied the block, because later steps, such as loading
// a sound's neighbours, go through it.
AcsBlok* Engine::_TargetBlock(bool useSecond, std::uint32_t target, std::uint32_t source, ActrlSez*& from)
{
    if (useSecond && m_second)
    {
        AcsBlok* block = m_second->Find(target);
        if (block == nullptr)
            block = m_second->LoadBase(m_second->GetContainer(), target);
        if (block != nullptr)
        {
            from = m_second.get();
            return block;
        }
    }
    from = m_screen;
    return m_screen != nullptr ? m_screen->Get(target, source, false) : nullptr;
}

void Engine::ExecuteActions(bool useSecond, WidgetBase* widget, bool load, bool run, bool keep)
{
    gui::widget::WalkDepth depth;
    if (!depth)
        return;
    // With keep, the current layer is reused. Otherwise a widget without actions runs nothing, and
    // load copies its words in as the new layer.
    if (!keep && widget != nullptr)
    {
        if (widget->GetActionCount() == 0)
            return;
        if (load)
            _LoadLayer(*widget);
    }
    if (!run)
        return;
    const std::uint32_t source = widget != nullptr ? widget->m_id : 0;
    std::uint32_t target = 0;
    std::vector<std::uint32_t> arguments;
    while (_NextAction(target, arguments))
    {
        ActrlSez* from = nullptr;
        AcsBlok* block = target != 0 ? _TargetBlock(useSecond, target, source, from) : nullptr;
        // A zero target, or one that neither registry yields, ends the whole layer.
        if (block == nullptr)
            break;
        WidgetBase& acted = *block->widget;
        if (acted.m_flags & behaviour::kCommand)
        {
            // Each argument that the handler answers for, given no arguments of its own, is
            // replaced by the target id before the main call.
            for (std::uint32_t& argument : arguments)
                if (HandleCommand(argument, 0, nullptr, target))
                    argument = target;
            if (!HandleCommand(target, static_cast<std::uint32_t>(arguments.size()), arguments.data(),
                               source))
            {
                _EndLayer();
                return;
            }
        }
        else if (acted.m_type == gui::widget::kTypeSound)
        {
            from->LoadNeighbours(acted);
            velmarlib::core::SpeechQueue* queue = velmarlib::core::SpeechQueue::GetInstance();
            if (queue != nullptr && acted.GetSound() != nullptr)
                queue->Push(acted.GetSound());
        }
        else if (acted.IsDialog())
        {
            // The dialog's insertion saves the rest of this layer, so the method returns without
            // ending it.
            InsertDialog(block);
            return;
        }
        else if (acted.m_flags & behaviour::kPage)
        {
            _OpenPage(block);
        }
        else
        {
            // The macro gives back the layer it saved even when taking its own last action emptied
            // the argument stack (where PopActionLayer refuses): else every macro run last would
            // leave a stale layer saved for the host to resume. A dialog that the macro opened keeps
            // its layers saved above it for the host.
            const std::size_t depth = m_layers.size();
            PushActionLayer();
            ExecuteActions(useSecond, &acted, true, true, false);
            // Exactly one more saved layer means the macro opened no dialog, and the layer pushed
            // above is taken back without PopActionLayer's checks.
            if (m_layers.size() == depth + 1)
            {
                m_layer = m_layers.back();
                m_layers.pop_back();
            }
            else
            {
                PopActionLayer();
            }
        }
    }
    _EndLayer();
}

void Engine::_OpenPage(AcsBlok* page)
{
    if (m_screen == nullptr || m_screen->GetTopBlock() == nullptr)
        return;
    WidgetBase& last = *m_screen->GetTail()->widget;
    const std::uint32_t pageId = page->widget->m_id;
    // A page that is already the last widget or one of its children is not opened again.
    if (last.m_id == pageId || last.IndexOfChild(pageId) >= 0)
        return;
    // The page's other references are dropped before it becomes a child of the last widget.
    m_screen->RemoveReferences(pageId);
    last.AddChild(pageId);
    // Loading may reload the page's block, and a failed reload deletes it: only the block that
    // loading hands back is used, and without one the page is taken off the screen again.
    AcsBlok* loaded = m_screen->LoadWithRelated(pageId, last.m_id);
    if (loaded == nullptr)
    {
        m_screen->RemoveReferences(pageId);
        return;
    }
    // The page is laid out to the back buffer's size, and only when there is a back buffer.
    if (m_display.backBuffer != nullptr)
        gui::widget::LayoutTopLevel(0, m_display.backBuffer->Width(), *loaded->widget,
                                    m_display.backBuffer->Height());
}

// --- dialogs ---

void Engine::_RunDialogActions(AcsBlok* block)
{
    // Dialog actions are matched against the init trigger and may resolve through the second
    // registry.
    m_layer.trigger = gui::widget::kTriggerDialogInit;
    ExecuteActions(true, block->widget.get(), true, true, false);
}

void Engine::InsertDialog(AcsBlok* block)
{
    if (block == nullptr || m_screen == nullptr)
        return;
    // The pointer timer, press, edit and scroll state are all cleared, so no press started before
    // the dialog carries into it.
    m_display.KillTimer(Display::kPointerTimer);
    m_pressedId = 0;
    m_pointerX = m_pointerY = 0;
    _CancelPress();
    _CancelScroll();
    m_screen->PurgeMarked(nullptr);
    AcsBlok* tail = m_screen->GetTopBlock() != nullptr ? m_screen->GetTail() : nullptr;
    const std::uint32_t parentId = tail != nullptr ? tail->widget->m_id : 0;
    if (tail != nullptr)
        if (auto* list = dynamic_cast<gui::widget::ListBox*>(tail->widget->FindListBox()))
            tail->widget->m_savedListPosition = list->m_offset;
    WidgetBase& dialog = *block->widget;
    LOG_INFO(common::debug::channels::Dialogs, "Open 0x%X (parent 0x%X)") % dialog.m_id % parentId;
    // The caller's remaining actions are saved with the parent as owner before the dialog opens.
    PushActionLayer();
    // When the slide does not take the dialog, it is opened at once and its init actions run here.
    if (!SlideDialog(block, dialog.m_kind & 0xFF, parentId))
    {
        m_screen->Open(dialog.m_id, parentId);
        _RunDialogActions(block);
    }
    // Mouse messages queued before the dialog opened are dropped, so they do not reach it.
    _FlushMouseInput();
    if (m_screen->GetTopBlock() != nullptr)
        m_screen->Invalidate(*m_screen->GetTail()->widget);
}

void Engine::_CancelPress()
{
    m_display.KillTimer(Display::kPressTimer);
    // Sets the redraw flag and clears the caret flag, keeping only the low 20 bits.
    m_pointerFlags = (m_pointerFlags | kRedrawEdited) & ~kCaretShown & 0xFFFFFu;
    if (auto* edit = dynamic_cast<gui::widget::EditBox*>(FindWidget(m_editedId)))
    {
        // The selection collapses onto the caret.
        edit->m_anchor = edit->m_caret;
        edit->m_anchorEdge = edit->m_caretEdge;
        edit->m_editFlags &= ~gui::widget::EditBox::kEditing;
        edit->MarkRedraw();
    }
    m_editedId = 0;
}

void Engine::_CancelScroll()
{
    m_display.KillTimer(Display::kScrollTimer);
    if (auto* list = dynamic_cast<gui::widget::ListBox*>(FindWidget(m_scrollingListId)))
    {
        list->m_velocity = 0;
        list->m_scrollFlags &= ~gui::widget::ListBox::kScrollPressed;
    }
    m_scrollingListId = 0;
}

void Engine::_FlushMouseInput()
{
    if (m_display.window != nullptr)
        m_display.window->FlushMouseInput();
}

// --- pointer input ---

WidgetBase* Engine::_HitTest(WidgetBase& widget, const graphics::ClipRect& parentPlace, std::int32_t dx,
                             std::int32_t dy, std::int32_t x, std::int32_t y)
{
    gui::widget::WalkDepth depth;
    if (!depth || !widget.IsShown())
        return nullptr;
    const graphics::ClipRect place = widget.PlacementIn(parentPlace);
    // rect is the widget's own place shifted by the accumulated scroll offsets, while children are
    // placed in the unshifted place with this widget's scroll added to the shift.
    const graphics::ClipRect rect{place.left + dx, place.top + dy, place.right + dx, place.bottom + dy};
    std::int32_t sx = 0;
    std::int32_t sy = 0;
    widget.GetScrollOffset(sx, sy);
    // What is drawn last lies on top: the neighbours, then the children from the last.
    std::vector<WidgetBase*> parts = widget.VisibleChildren();
    for (WidgetBase* neighbour : widget.NeighbourWidgets())
        parts.push_back(neighbour);
    for (auto it = parts.rbegin(); it != parts.rend(); ++it)
        if (WidgetBase* hit = _HitTest(**it, place, dx + sx, dy + sy, x, y))
            return hit;
    // Children and neighbours take the hit first. The widget itself is hit only when it is pointer
    // sensitive and holds the point, so a hit inside a non-sensitive child falls through to it.
    if ((widget.m_flags & kPointerSensitive) && rect.Contains(x, y))
        return &widget;
    return nullptr;
}

void Engine::OnMouse(std::uint32_t message, std::int32_t x, std::int32_t y)
{
    if (m_screen == nullptr || m_screen->GetTopBlock() == nullptr || m_display.backBuffer == nullptr)
        return;
    const std::int32_t w = m_display.backBuffer->Width();
    const std::int32_t h = m_display.backBuffer->Height();
    if (message == kButtonDown)
    {
        WidgetBase* hit = nullptr;
        const graphics::ClipRect screen{0, 0, w, h};
        // Blocks are tested from the last one back to the screen's top block, stopping at the
        // first hit.
        for (AcsBlok* p = m_screen->GetTail(); p != nullptr && hit == nullptr; p = p->Prev())
        {
            hit = _HitTest(*p->widget, screen, 0, 0, x, y);
            if (p == m_screen->GetTop())
                break;
        }
        // The pointer position is recorded even when nothing is hit, and later moves measure from
        // it.
        m_pointerX = x;
        m_pointerY = y;
        if (hit == nullptr || hit->IsDisabled())
            return;
        // A slider's handle is dragged by its slider.
        if (hit->m_type == gui::widget::kTypeSliderHandle)
            if (auto* slider = dynamic_cast<gui::widget::Slider*>(FindWidget(hit->m_parentId)))
                hit = slider;
        m_pressedId = hit->m_id;
        if (dynamic_cast<gui::widget::ListBox*>(hit) != nullptr)
            m_scrollingListId = hit->m_id;
        m_screen->SetHighlighted(*hit, true);
        hit->OnMouseDown(x, y, w, h);
        // The trigger is set before running, since only actions whose trigger matches it are run.
        m_layer.trigger = gui::widget::kTriggerMouseDown;
        ExecuteActions(false, hit, true, true, false);
        return;
    }
    WidgetBase* pressed = GetPressedWidget();
    if (message == kMouseMove)
    {
        // The widget gets the previous pointer position and is redrawn only when it reports a
        // change.
        if (pressed != nullptr && pressed->OnMouseMove(x, y, m_pointerX, m_pointerY))
            pressed->MarkRedraw();
        m_pointerX = x;
        m_pointerY = y;
        return;
    }
    if (message == kButtonUp && pressed != nullptr)
    {
        // The pressed id is cleared before the callbacks, so actions run on release see no pressed
        // widget. A release with nothing pressed is ignored.
        m_pressedId = 0;
        pressed->OnMouseUp(x, y);
        m_screen->SetHighlighted(*pressed, false);
        m_layer.trigger = gui::widget::kTriggerMouseUp;
        ExecuteActions(false, pressed, true, true, false);
    }
}

} // namespace gui::engine
